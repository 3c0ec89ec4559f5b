/*
 * Steps a statement through its rows and reads the current row's columns as Qt values. A read by
 * name finds the column's index and calls the read by index, which checks the result set, the
 * range and the stored type before touching the value. The plain typed reads do not convert: a
 * value of another type gives zero, false or a null object. Columns may be read only after next()
 * has answered Row. Closing, also by destruction, checks the statement in so that it can run
 * again.
 */
#include "foundation/ktsqliteresultset.h"

#include <sqlite3.h>

#include <utility>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqliteexception.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "platform/ktdate.h"
#include "platform/ktlogging.h"

namespace {

void logUnhandledType(int type) {
    qCWarning(lcFoundation).noquote()
        << QStringLiteral("Unhandled SQLite column type %1").arg(type);
}

}  // namespace

// The raw handle is borrowed from the statement, which the shared pointer keeps alive. A statement
// without result columns, such as a plain INSERT, has a count of 0, so every index is out of
// range.
KTSQLiteResultSet::KTSQLiteResultSet(std::shared_ptr<KTSQLitePreparedStatement> statement,
                                     sqlite3_stmt *sqliteStatement)
    : m_statement(std::move(statement)),
      m_sqliteStatement(sqliteStatement),
      m_columnCount(sqlite3_column_count(sqliteStatement)) {}

// The source ends up without a statement, so its destructor does nothing and the check-in happens
// once, from the new owner.
KTSQLiteResultSet::KTSQLiteResultSet(KTSQLiteResultSet &&other) noexcept
    : m_statement(std::move(other.m_statement)),
      m_sqliteStatement(std::exchange(other.m_sqliteStatement, nullptr)),
      m_columnCount(other.m_columnCount),
      m_lastStatus(other.m_lastStatus),
      m_columnNames(std::move(other.m_columnNames)) {
    other.m_statement = nullptr;
}

// Closes first, so that the statement held until now is checked in; otherwise it would stay in use
// and refuse its next run. The self-test keeps an object moved onto itself from closing its own
// rows.
KTSQLiteResultSet &KTSQLiteResultSet::operator=(KTSQLiteResultSet &&other) noexcept {
    if (this != &other) {
        close();
        m_statement = std::move(other.m_statement);
        other.m_statement = nullptr;
        m_sqliteStatement = std::exchange(other.m_sqliteStatement, nullptr);
        m_columnCount = other.m_columnCount;
        m_lastStatus = other.m_lastStatus;
        m_columnNames = std::move(other.m_columnNames);
    }
    return *this;
}

// Leaving a scope early, by return or by exception, therefore still frees the statement for its
// next run.
KTSQLiteResultSet::~KTSQLiteResultSet() { close(); }

void KTSQLiteResultSet::close() {
    if (!m_statement) return;
    // Cleared first, so that a statement finalized at check-in is released only once.
    const std::shared_ptr<KTSQLitePreparedStatement> statement = std::move(m_statement);
    m_statement = nullptr;
    m_sqliteStatement = nullptr;
    // The local pointer keeps the statement alive through this call, even when the result set was
    // its last owner.
    statement->checkinResultSet();
}

// The second test catches a statement or connection closed underneath an open result set, when the
// raw handle must no longer be used.
void KTSQLiteResultSet::assertNotClosed() const {
    if (!m_statement || m_statement->isClosed()) {
        throw KTSQLiteException(QStringLiteral("Attempt to access already-closed result set."));
    }
}

// Callers stop at Done: SQLite starts a finished statement over when it is stepped again, so an
// INSERT would insert a second time.
KTSQLResultSetStatus KTSQLiteResultSet::next(KTError *error) {
    assertNotClosed();
    const int result = sqlite3_step(m_sqliteStatement);
    if (result == SQLITE_ROW) {
        m_lastStatus = KTSQLResultSetStatus::Row;
    } else if (result == SQLITE_DONE) {
        m_lastStatus = KTSQLResultSetStatus::Done;
    } else {
        // Any other code lands here, a busy database included, and is read from the connection
        // before another call can replace it.
        const KTError failure = m_statement->errorWithCode(
            kKTSQLiteStepError, QStringLiteral("Could not retrieve the next result row"));
        if (error) {
            *error = failure;
        } else {
            qCWarning(lcFoundation) << failure;
        }
        m_lastStatus = KTSQLResultSetStatus::Error;
    }
    return m_lastStatus;
}

int KTSQLiteResultSet::numberOfColumns() const {
    assertNotClosed();
    return m_columnCount;
}

// An index out of range gives a null string here, while the column reads throw for it.
QString KTSQLiteResultSet::columnNameAtIndex(int index) const {
    assertNotClosed();
    if (index < 0 || index >= m_columnCount) return QString();
    return QString::fromUtf8(sqlite3_column_name(m_sqliteStatement, index));
}

// Built at the first lookup and kept for the remaining rows. It makes no closed check of its own,
// so callers make it first.
const QHash<QString, int> &KTSQLiteResultSet::columnNames() const {
    if (!m_columnNames) {
        QHash<QString, int> names;
        names.reserve(m_columnCount);
        for (int index = 0; index < m_columnCount; ++index) {
            // With equal names the last column wins: for SELECT 1 AS id, 2 AS id the name "id"
            // leads to index 1. Lookups are case-sensitive.
            names.insert(QString::fromUtf8(sqlite3_column_name(m_sqliteStatement, index)), index);
        }
        m_columnNames = std::move(names);
    }
    return *m_columnNames;
}

// Logs a warning for an unknown name; hasColumn() asks the same question silently and suits
// optional columns.
int KTSQLiteResultSet::columnIndexForName(const QString &name) const {
    assertNotClosed();
    const int index = columnNames().value(name, kColumnNotFound);
    if (index == kColumnNotFound) {
        qCWarning(lcFoundation).noquote()
            << QStringLiteral("Attempted to access unknown result column %1").arg(name);
    }
    return index;
}

bool KTSQLiteResultSet::hasColumn(const QString &name) const {
    assertNotClosed();
    return columnNames().contains(name);
}

// Every read by index passes through here. With 3 columns, 0 to 2 are valid and 3 throws. The type
// is asked before the value is fetched, because SQLite leaves it undefined after a conversion.
int KTSQLiteResultSet::checkedColumnType(int index) const {
    assertNotClosed();
    if (index < 0 || index >= m_columnCount) {
        throw KTSQLiteException(
            QStringLiteral("Attempted to access out-of-range column index %1").arg(index));
    }
    return sqlite3_column_type(m_sqliteStatement, index);
}

// SQLite's type code is carried over unchanged, so the enumerators have to match those codes.
KTSQLiteColumnType KTSQLiteResultSet::columnTypeAtIndex(int index) const {
    return KTSQLiteColumnType(checkedColumnType(index));
}

bool KTSQLiteResultSet::boolForColumnIndex(int index) const {
    if (checkedColumnType(index) != SQLITE_INTEGER) return false;
    // Read in 64 bits so that 4294967296, whose low 32 bits are all zero, still counts as true.
    return sqlite3_column_int64(m_sqliteStatement, index) != 0;
}

// Meant for values within int: SQLite keeps only the low 32 bits, so 4294967297 would read as 1.
// Larger values need longLongForColumnIndex().
int KTSQLiteResultSet::intForColumnIndex(int index) const {
    if (checkedColumnType(index) != SQLITE_INTEGER) return 0;
    return sqlite3_column_int(m_sqliteStatement, index);
}

// A 0 may be a stored 0, a NULL or a value of another type; isNullForColumnIndex() or
// columnTypeAtIndex() tells them apart.
qint64 KTSQLiteResultSet::longLongForColumnIndex(int index) const {
    if (checkedColumnType(index) != SQLITE_INTEGER) return 0;
    return sqlite3_column_int64(m_sqliteStatement, index);
}

// An INTEGER is not widened: a stored integer 3 reads as 0. numberForColumnIndex() takes both
// kinds.
double KTSQLiteResultSet::doubleForColumnIndex(int index) const {
    if (checkedColumnType(index) != SQLITE_FLOAT) return 0;
    return sqlite3_column_double(m_sqliteStatement, index);
}

QString KTSQLiteResultSet::stringForColumnIndex(int index) const {
    if (checkedColumnType(index) != SQLITE_TEXT) return QString();
    // The text first, then its length, as SQLite asks. UTF-8, the form the catalog stores, so
    // that SQLite needs no converted copy of each value on the way.
    const unsigned char *text = sqlite3_column_text(m_sqliteStatement, index);
    const int bytes = sqlite3_column_bytes(m_sqliteStatement, index);
    // Asked with the length in bytes, before the text is copied into a QString. A refused text
    // gives the same null string as a NULL.
    if (!m_statement->m_database->acceptsTextOfSize(bytes)) return QString();
    // An empty text is still a text, not NULL.
    if (!text || bytes == 0) return QStringLiteral("");
    // Passing the length keeps a text with a zero character inside it whole.
    return QString::fromUtf8(reinterpret_cast<const char *>(text), bytes);
}

QByteArray KTSQLiteResultSet::dataForColumnIndex(int index) const {
    if (checkedColumnType(index) != SQLITE_BLOB) return QByteArray();
    const void *data = sqlite3_column_blob(m_sqliteStatement, index);
    const int bytes = sqlite3_column_bytes(m_sqliteStatement, index);
    // SQLite answers a null pointer for an empty blob, which must not read back as NULL.
    if (!data || bytes == 0) return QByteArray("", 0);
    // Copies the bytes, as SQLite's pointer lasts only until the next step or reset.
    return QByteArray(static_cast<const char *>(data), bytes);
}

bool KTSQLiteResultSet::isNullForColumnIndex(int index) const {
    return checkedColumnType(index) == SQLITE_NULL;
}

// The result follows the stored type, not the type once bound: a bool comes back as qint64 1 or 0,
// and a date as a double of seconds.
QVariant KTSQLiteResultSet::objectForColumnIndex(int index) const {
    const int type = checkedColumnType(index);
    switch (type) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_sqliteStatement, index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_sqliteStatement, index));
        case SQLITE_TEXT: {
            // A text refused for its size reads as NULL.
            const QString text = stringForColumnIndex(index);
            return text.isNull() ? QVariant() : QVariant(text);
        }
        case SQLITE_BLOB:
            return QVariant(dataForColumnIndex(index));
        case SQLITE_NULL:
            return QVariant();
        default:
            logUnhandledType(type);
            return QVariant();
    }
}

// Text is not parsed: "42" gives an invalid QVariant and a warning, while NULL gives one silently.
QVariant KTSQLiteResultSet::numberForColumnIndex(int index) const {
    const int type = checkedColumnType(index);
    switch (type) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_sqliteStatement, index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_sqliteStatement, index));
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_TEXT:
            qCWarning(lcFoundation) << "Attempted to access text column as number.";
            return QVariant();
        case SQLITE_BLOB:
            qCWarning(lcFoundation) << "Attempted to access blob column as number.";
            return QVariant();
        default:
            logUnhandledType(type);
            return QVariant();
    }
}

QDateTime KTSQLiteResultSet::dateForColumnIndex(int index) const {
    const int type = checkedColumnType(index);
    switch (type) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            // Integers count as whole seconds, since a column with integer affinity stores a date
            // bound as 60.0 as the integer 60.
            return ktplatform::dateFromReferenceSeconds(
                sqlite3_column_double(m_sqliteStatement, index));
        // Mirrors binding, where an invalid date is written as NULL.
        case SQLITE_NULL:
            return QDateTime();
        case SQLITE_TEXT:
            qCWarning(lcFoundation) << "Attempted to access text column as date.";
            return QDateTime();
        case SQLITE_BLOB:
            qCWarning(lcFoundation) << "Attempted to access blob column as date.";
            return QDateTime();
        default:
            logUnhandledType(type);
            return QDateTime();
    }
}

// The forms by name.
bool KTSQLiteResultSet::boolForColumn(const QString &name) const {
    // Each read by name repeats the hash lookup; a loop over many rows can fetch the index once
    // with columnIndexForName() and use the forms by index.
    return boolForColumnIndex(columnIndexForName(name));
}
int KTSQLiteResultSet::intForColumn(const QString &name) const {
    return intForColumnIndex(columnIndexForName(name));
}
qint64 KTSQLiteResultSet::longLongForColumn(const QString &name) const {
    return longLongForColumnIndex(columnIndexForName(name));
}
double KTSQLiteResultSet::doubleForColumn(const QString &name) const {
    return doubleForColumnIndex(columnIndexForName(name));
}
QString KTSQLiteResultSet::stringForColumn(const QString &name) const {
    return stringForColumnIndex(columnIndexForName(name));
}
QByteArray KTSQLiteResultSet::dataForColumn(const QString &name) const {
    return dataForColumnIndex(columnIndexForName(name));
}
// Needed beside the typed reads, whose 0 or false does not show whether the column was NULL.
bool KTSQLiteResultSet::isNullForColumn(const QString &name) const {
    return isNullForColumnIndex(columnIndexForName(name));
}
QVariant KTSQLiteResultSet::objectForColumn(const QString &name) const {
    return objectForColumnIndex(columnIndexForName(name));
}
QVariant KTSQLiteResultSet::numberForColumn(const QString &name) const {
    return numberForColumnIndex(columnIndexForName(name));
}
// An invalid date can mean NULL, text or a blob; only the last two log a warning.
QDateTime KTSQLiteResultSet::dateForColumn(const QString &name) const {
    return dateForColumnIndex(columnIndexForName(name));
}
