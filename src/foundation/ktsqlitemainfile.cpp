#include "foundation/ktsqlitemainfile.h"

#include <sqlite3.h>

#include <limits>

#include "foundation/ktsqlitedatabase.h"

KTSQLiteMainFile::KTSQLiteMainFile(const KTSQLiteDatabase &database) {
    sqlite3 *handle = database.sqliteHandle();
    if (!handle) return;
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK) return;
    // A file SQLite has not opened has no methods.
    if (file && file->pMethods && file->pMethods->xRead && file->pMethods->xFileSize) m_file = file;
}

qint64 KTSQLiteMainFile::size() const {
    sqlite3_int64 size = 0;
    if (!m_file || m_file->pMethods->xFileSize(m_file, &size) != SQLITE_OK) return -1;
    return size;
}

bool KTSQLiteMainFile::read(void *bytes, qint64 count, qint64 offset) const {
    if (!m_file || count < 0 || offset < 0 || count > std::numeric_limits<int>::max()) return false;
    // A read past the end answers SQLITE_IOERR_SHORT_READ with the rest zeroed: not the file's
    // bytes.
    return m_file->pMethods->xRead(m_file, bytes, int(count), offset) == SQLITE_OK;
}
