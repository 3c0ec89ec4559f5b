#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A corpus of files a hostile or damaged folder may hold, written by test code: cut-short files
// of every format we decode, random bytes under every image extension, headers that claim
// enormous pictures, crafted EXIF and colour-profile blocks, and entries that are no regular
// file at all (FIFOs, devices, links to devices, a folder named like a photo). The tests run
// every loading entry point over it; the benchmark of the same name measures time and memory.
namespace hostilefiles {

enum class Expect {
    // Neither pixels nor an image's properties can come out of it.
    Nothing,
    // The picture itself is sound (only its metadata is hostile): an image may come out.
    MaybeImage,
};

struct Entry {
    QString name;  // what the file is, for messages
    QString path;
    Expect expect = Expect::Nothing;
    bool isRegularFile = true;
};

// Writes the corpus into `folder` (which must exist) and lists it, followed by the device files
// /dev/null and /dev/zero themselves. Empty when a file cannot be written.
QList<Entry> writeCorpus(const QString &folder);

// The pixel count the loaders may be asked to allocate for the corpus's thumbnails and full
// images is bounded by this budget (bytes), apart from the requested output itself.
inline constexpr qint64 kAllocationBudget = qint64(64) << 20;

// Peak and current virtual size of this process in bytes (from /proc/self/status); 0 when
// unknown. A decoder that allocates for what a header claims raises the peak even when it never
// touches the pages.
qint64 peakVirtualBytes();
qint64 currentVirtualBytes();

}  // namespace hostilefiles
