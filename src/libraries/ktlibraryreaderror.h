#pragma once

#include "platform/kterror.h"

class KTLibrary;

namespace ktlibraries {

// Error 1 of kKTErrorDomain for a library whose files could not be read: "“<title>” could not be
// read." with the suggestion to open the library in its own application; `underlying`, when not
// null, goes under kKTUnderlyingErrorKey.
KTError libraryReadError(const KTLibrary &library, const KTError &underlying = KTError());

}  // namespace ktlibraries
