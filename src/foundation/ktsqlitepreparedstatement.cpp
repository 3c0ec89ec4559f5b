/*
 * Binds Qt values to a compiled SQLite statement and runs it, either row by row through a result
 * set or in a single step. Both whole-set binding calls share one loop and differ only in how they
 * find a parameter's value. The in-use flag links a statement to its result set: executeQuery()
 * raises it, the check-in lowers it, and a second run is refused in between. Wrong use throws,
 * while a failed step is reported as a KTError. Values are bound before the first step and outlast
 * the reset that ends a run.
 */
#include "foundation/ktsqlitepreparedstatement.h"

#include <sqlite3.h>

#include <atomic>
#include <limits>

#include <QDateTime>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqliteexception.h"
#include "platform/ktdate.h"
#include "platform/ktlogging.h"

namespace {

// Atomic because connections on different threads may count at the same moment.
std::atomic<qint64> updatesExecuted{0};

// Narrows only when the value fits: 2147483647 takes the 32-bit call, 2147483648 the 64-bit one.
// SQLite stores an INTEGER either way.
int bindInteger(sqlite3_stmt *statement, int n, qint64 value) {
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
        return sqlite3_bind_int(statement, n, int(value));
    }
    return sqlite3_bind_int64(statement, n, value);
}

// Being noreturn, it can end a case of bindValue() that has no result code to return.
[[noreturn]] void throwUnknownType(const QVariant &value) {
    throw KTSQLiteException(
        QStringLiteral("SQLite error binding unknown parameter type '%1'. Value: '%2'")
            .arg(QString::fromLatin1(value.typeName()), value.toString()));
}

}  // namespace

// make_shared needs a public constructor, so the tag marks it as meant for this function. Shared
// ownership is required: executeQuery() calls shared_from_this().
std::shared_ptr<KTSQLitePreparedStatement> KTSQLitePreparedStatement::create(
    std::shared_ptr<KTSQLiteDatabase> database, sqlite3_stmt *statement, QString queryString,
    bool closeAtCheckin) {
    return std::make_shared<KTSQLitePreparedStatement>(PrivateTag{}, std::move(database), statement,
                                                       std::move(queryString), closeAtCheckin);
}

// The parameter count is SQLite's highest parameter index, so a statement whose only parameter is
// ?5 counts as 5.
KTSQLitePreparedStatement::KTSQLitePreparedStatement(PrivateTag,
                                                     std::shared_ptr<KTSQLiteDatabase> database,
                                                     sqlite3_stmt *statement, QString queryString,
                                                     bool closeAtCheckin)
    : m_database(std::move(database)),
      m_queryString(std::move(queryString)),
      m_closeAtCheckin(closeAtCheckin),
      m_statement(statement),
      m_connection(sqlite3_db_handle(statement)),
      m_parameterCount(sqlite3_bind_parameter_count(statement)) {}

// Runs before the members are released, so the connection object is still there while the
// statement is finalized.
KTSQLitePreparedStatement::~KTSQLitePreparedStatement() { close(); }

// Can be true while m_statement is still set, which is why close() and checkinResultSet() test the
// pointer itself.
bool KTSQLitePreparedStatement::isClosed() const {
    // A statement of a connection that was closed (or closed and opened again) is as good as
    // closed: its handle belongs to a connection that is gone.
    return !m_statement || m_database->sqliteHandle() != m_connection;
}

void KTSQLitePreparedStatement::assertNotClosed() const {
    if (isClosed()) {
        throw KTSQLiteException(
            QStringLiteral("Attempt to access already-closed prepared statement."));
    }
}

// Includes the closed check, so callers that bind or execute need only this one.
void KTSQLitePreparedStatement::assertNotInUse() const {
    assertNotClosed();
    if (m_inUse) {
        throw KTSQLiteException(
            QStringLiteral("A KTSQLiteResultSet is already active and has not been properly "
                           "closed for prepared statement '%1'")
                .arg(m_queryString));
    }
}

int KTSQLitePreparedStatement::parameterCount() const {
    assertNotClosed();
    return m_parameterCount;
}

// The count is checked before anything is bound, but a failure inside the loop keeps what was
// bound so far: a throw at parameter 3 leaves 1 and 2 with their new values.
template <typename ValueForParameter>
void KTSQLitePreparedStatement::bindParametersWithStrategy(qsizetype count,
                                                           ValueForParameter valueForParameter) {
    assertNotInUse();
    if (count < m_parameterCount) {
        throw KTSQLiteException(
            QStringLiteral("KTSQLitePreparedStatement prepared statement provided invalid "
                           "parameter count (expected %1, but %2 were provided)")
                .arg(m_parameterCount)
                .arg(count));
    }
    for (int n = 1; n <= m_parameterCount; ++n) {
        const QVariant *value = valueForParameter(n);
        // Only the dictionary form can answer null; the count check already covers the list form.
        if (!value) {
            throw KTSQLiteException(QStringLiteral("Missing parameter %1 binding for query %2")
                                        .arg(n)
                                        .arg(m_queryString));
        }
        // The message is fetched at once, before another call on the connection can replace it.
        if (bindValue(n, *value) != SQLITE_OK) {
            throw KTSQLiteException(
                QStringLiteral("SQlite error binding parameter %1 for query %2: %3")
                    .arg(n)
                    .arg(m_queryString, m_database->lastErrorMessage()));
        }
    }
}

void KTSQLitePreparedStatement::bindParameters(const QVariantList &values) {
    bindParametersWithStrategy(values.size(), [&](int n) { return &values.at(n - 1); });
}

// Goes by the statement's parameters, not by the map: with :a and :b, the entries a and c pass the
// count check, then b throws as missing. A name used twice in the SQL is one parameter and needs
// one entry.
void KTSQLitePreparedStatement::bindParameterDictionary(const QVariantMap &values) {
    bindParametersWithStrategy(values.size(), [&](int n) -> const QVariant * {
        const char *name = sqlite3_bind_parameter_name(m_statement, n);
        // The name keeps its leading ':', '@' or '$'.
        if (!name || !name[0] || !name[1]) return nullptr;
        // Skipping the first character turns ":path" into the key "path".
        const auto found = values.constFind(QString::fromUtf8(name + 1));
        return found == values.constEnd() ? nullptr : &found.value();
    });
}

// Hands back SQLite's code, for instance for an index out of range, where the whole-set calls
// would throw.
int KTSQLitePreparedStatement::bindValueForParameter(int n, const QVariant &value) {
    assertNotClosed();
    return bindValue(n, value);
}

// The variant's type alone picks the SQLite type, with no parsing: the string "42" is bound as
// text. Callers have already checked that the statement is open.
int KTSQLitePreparedStatement::bindValue(int n, const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return sqlite3_bind_null(m_statement, n);
        case QMetaType::QByteArray: {
            const QByteArray &data = *static_cast<const QByteArray *>(value.constData());
            // Null and empty differ here: an empty array that is not null becomes a blob of length
            // zero.
            if (data.isNull()) return sqlite3_bind_null(m_statement, n);
            return sqlite3_bind_blob64(m_statement, n, data.constData(), quint64(data.size()),
                                       SQLITE_TRANSIENT);
        }
        case QMetaType::QDateTime: {
            const QDateTime &date = *static_cast<const QDateTime *>(value.constData());
            if (!date.isValid()) return sqlite3_bind_null(m_statement, n);
            return sqlite3_bind_double(m_statement, n, ktplatform::referenceSecondsFromDate(date));
        }
        case QMetaType::QString: {
            const QString &text = *static_cast<const QString *>(value.constData());
            if (text.isNull()) return sqlite3_bind_null(m_statement, n);
            // This buffer ends with the case, so SQLite must take its own copy. The length is in
            // bytes, not characters: "é" counts 2.
            const QByteArray utf8 = text.toUtf8();
            return sqlite3_bind_text64(m_statement, n, utf8.constData(), quint64(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        case QMetaType::Double:
        case QMetaType::Float:
            return sqlite3_bind_double(m_statement, n, value.toDouble());
        case QMetaType::Bool:
            return sqlite3_bind_int(m_statement, n, value.toBool() ? 1 : 0);
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // 9223372036854775807 still fits; one more would turn negative in the cast below, so
            // it is refused.
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
                throwUnknownType(value);
            }
            return bindInteger(m_statement, n, qint64(value.toULongLong()));
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return bindInteger(m_statement, n, value.toLongLong());
        // Lists, maps and other compound types end here; callers convert them to text or a blob
        // first.
        default:
            throwUnknownType(value);
    }
}

// Resetting a statement keeps its bindings, so values of an earlier run stay until they are
// overwritten or cleared here.
void KTSQLitePreparedStatement::clearBindings() {
    if (m_statement) sqlite3_clear_bindings(m_statement);
}

// Nothing is stepped yet, so an execution error first shows at the result set's next().
KTSQLiteResultSet KTSQLitePreparedStatement::executeQuery() {
    assertNotInUse();
    m_inUse = true;
    return KTSQLiteResultSet(shared_from_this(), m_statement);
}

bool KTSQLitePreparedStatement::executeUpdate(KTError *error) {
    // The same as opening a result set, stepping it once and closing it, without making one.
    assertNotInUse();
    // Counted before the step, so failed steps count too.
    ++updatesExecuted;
    const int result = sqlite3_step(m_statement);
    bool ok = true;
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        // Built before the check-in, whose reset also touches the connection's error state.
        const KTError failure = errorWithCode(
            kKTSQLiteStepError, QStringLiteral("Could not retrieve the next result row"));
        if (error) {
            *error = failure;
        } else {
            qCWarning(lcFoundation) << failure;
        }
        ok = false;
    }
    // Raised only to take the same way out as a closing result set, which also finalizes a
    // statement made with m_closeAtCheckin.
    m_inUse = true;
    checkinResultSet();
    return ok;
}

qint64 KTSQLitePreparedStatement::updatesExecutedForTesting() { return updatesExecuted.load(); }

// The flag drops first, so it is cleared even when close() was called while the result set was
// open.
void KTSQLitePreparedStatement::checkinResultSet() {
    m_inUse = false;
    if (!m_statement) return;
    // A statement of a closed connection is only finalized.
    if (!isClosed()) sqlite3_reset(m_statement);
    if (m_closeAtCheckin) close();
}

// Clearing the pointer makes a second call harmless to the handle. An open result set notices
// through isClosed() and throws at its next use.
void KTSQLitePreparedStatement::close() {
    if (!m_statement) return;
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
}

KTError KTSQLitePreparedStatement::errorWithCode(int code, const QString &description) const {
    return m_database->errorWithCode(code, description, m_queryString);
}
