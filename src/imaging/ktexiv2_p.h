#pragma once

namespace ktimaging {

// Sets exiv2 up once per process: mutes its own logging (we log one line per failure
// ourselves) and initialises its XMP toolkit with a lock, so that namespaces the XMP parser
// registers while it decodes files are registered one thread at a time; turns on the reading of
// ISO media files (HEIF/HEIC, AVIF, CR3).
// Every code path that uses exiv2 calls this first; any thread.
void initializeExiv2();

}  // namespace ktimaging
