#pragma once

#include <ctime>
#include <functional>

#include <QByteArray>
#include <QString>

class KTError;

namespace ktplatform {

struct KTAtomicWriteOptions {
    // Syncs the file before it takes its name and the folder after, so that a power failure
    // leaves the old file or the new one. Only files that are cheap to make again (a thumbnail)
    // go without: a sync for each of them costs a lot.
    bool durable = true;
    // Makes the folder chain when it is missing, instead of failing.
    bool makeFolders = false;
    // With it, the file's modification time is set to it before the file takes its name.
    const timespec *modified = nullptr;
    // A symbolic link at the path: followed, the file it names is replaced (a list the user keeps
    // elsewhere and reaches through a link); not followed, the link itself is (a cache file,
    // where a link is no one's choice and its target may be anything).
    bool followLinks = true;
};

// Writes `bytes` to `path` in place of whatever is there, so that the file is either all of
// `bytes` or, on any failure, left byte for byte as it was: the bytes go to a temporary file in
// the same folder, every write, sync and close is checked, and only then is the temporary file
// renamed over `path`. A file replaced keeps its permissions; a symbolic link keeps pointing at
// the file it names, which is the one replaced (unless `options.followLinks` is false). A file the
// user made read-only is not replaced: the write fails with EACCES and says the file is
// read-only. The temporary file's name stays within the file system's limit on names, so that
// any name the folder takes can be written. On failure the temporary file is removed and the
// error (the reason, naming `path` or the folder) is in `*error` when given.
// Any thread.
[[nodiscard]] bool writeFileAtomically(const QString &path, const QByteArray &bytes,
                                       KTError *error = nullptr,
                                       const KTAtomicWriteOptions &options = {});

// The steps of a write that a test can make fail.
enum class KTAtomicWriteStep { Write, Sync, Rename };

// For tests: `hook` is asked before each step and fails it with the errno it returns (0 lets the
// step run). Writes `bytesBeforeFailure` of the bytes first when a Write fails, as a disk that
// fills up part way does. Set and cleared only while no write runs; null removes it.
void setAtomicWriteFailureForTesting(std::function<int(KTAtomicWriteStep)> hook,
                                     qsizetype bytesBeforeFailure = 0);

}  // namespace ktplatform
