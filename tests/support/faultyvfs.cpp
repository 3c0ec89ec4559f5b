#include "support/faultyvfs.h"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <mutex>

namespace faultyvfs {

namespace {

std::atomic<qint64> s_bytesAllowed{-1};
std::atomic<qint64> s_bytesWritten{0};
std::atomic<bool> s_refused{false};

sqlite3_vfs *s_realVfs = nullptr;
sqlite3_vfs s_vfs{};

// The real file system's method tables (one per locking style) and our copies of them, which
// differ only in xWrite. Our file handles are the real ones with their method table swapped, so
// every other method works on them unchanged.
struct MethodsPair {
    const sqlite3_io_methods *real = nullptr;
    sqlite3_io_methods faulty{};
};
std::array<MethodsPair, 8> s_methods;
std::mutex s_methodsMutex;

const sqlite3_io_methods *realMethodsOf(const sqlite3_file *file) {
    std::scoped_lock lock(s_methodsMutex);
    for (const MethodsPair &pair : s_methods)
        if (pair.real && &pair.faulty == file->pMethods) return pair.real;
    return nullptr;
}

int faultyWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset) {
    const qint64 allowed = s_bytesAllowed.load();
    if (allowed >= 0 && s_bytesWritten.load() + amount > allowed) {
        s_refused = true;
        return SQLITE_FULL;
    }
    s_bytesWritten += amount;
    return realMethodsOf(file)->xWrite(file, data, amount, offset);
}

const sqlite3_io_methods *faultyMethodsFor(const sqlite3_io_methods *real) {
    std::scoped_lock lock(s_methodsMutex);
    for (MethodsPair &pair : s_methods) {
        if (pair.real == real) return &pair.faulty;
        if (!pair.real) {
            pair.real = real;
            pair.faulty = *real;
            pair.faulty.xWrite = faultyWrite;
            return &pair.faulty;
        }
    }
    return nullptr;  // more locking styles than we keep: the file is left as it is
}

int faultyOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags) {
    const int status = s_realVfs->xOpen(s_realVfs, name, file, flags, outFlags);
    if (status == SQLITE_OK && file->pMethods) {
        if (const sqlite3_io_methods *faulty = faultyMethodsFor(file->pMethods))
            file->pMethods = faulty;
    }
    return status;
}

}  // namespace

ScopedFullDisk::ScopedFullDisk(qint64 bytesAllowed) {
    sqlite3_initialize();
    s_realVfs = sqlite3_vfs_find(nullptr);
    s_vfs = *s_realVfs;
    s_vfs.zName = "dupehound-full-disk";
    s_vfs.pNext = nullptr;
    s_vfs.xOpen = faultyOpen;
    s_bytesAllowed = bytesAllowed;
    s_bytesWritten = 0;
    s_refused = false;
    sqlite3_vfs_register(&s_vfs, /*makeDflt=*/1);
}

ScopedFullDisk::~ScopedFullDisk() {
    sqlite3_vfs_unregister(&s_vfs);
    sqlite3_vfs_register(s_realVfs, /*makeDflt=*/1);
    s_bytesAllowed = -1;
}

qint64 ScopedFullDisk::bytesWritten() const { return s_bytesWritten.load(); }
bool ScopedFullDisk::hasRefusedAWrite() const { return s_refused.load(); }
void ScopedFullDisk::setBytesAllowed(qint64 bytesAllowed) { s_bytesAllowed = bytesAllowed; }

}  // namespace faultyvfs
