#pragma once

#include <memory>

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "foundation/ktsqliteresultset.h"
#include "platform/kterror.h"

struct sqlite3;
struct sqlite3_stmt;
class KTSQLiteDatabase;

// One compiled SQL statement of a KTSQLiteDatabase, made only by its prepareStatement(). It can
// be bound and executed again and again, but only one result set of it may be open at a time.
// Held by std::shared_ptr; it keeps its connection alive, and each of its result sets keeps it
// alive. Destroying it finalizes it.
//
// Binding a value (bindValueForParameter):
//   - an invalid QVariant, a null QString, a null QByteArray or an invalid QDateTime: SQL NULL;
//   - QByteArray: a blob (copied by SQLite);
//   - QDateTime: a REAL, the seconds since 2001-01-01 00:00:00 UTC;
//   - QString: TEXT in UTF-8 (copied by SQLite);
//   - double or float: a REAL;
//   - bool: the INTEGER 1 or 0; any other integer type: an INTEGER (unsigned values above the
//     largest signed 64-bit value cannot be bound);
//   - anything else cannot be bound.
//
// Wrong use throws KTSQLiteException: using a closed statement (or one whose connection was
// closed), binding or executing while a result set is open, too few values, a dictionary without
// a parameter's name, a value that cannot be bound.
//
// Thread safety: the thread that owns the connection.
class KTSQLitePreparedStatement : public std::enable_shared_from_this<KTSQLitePreparedStatement> {
    struct PrivateTag {};

public:
    KTSQLitePreparedStatement(PrivateTag, std::shared_ptr<KTSQLiteDatabase> database,
                              sqlite3_stmt *statement, QString queryString, bool closeAtCheckin);
    ~KTSQLitePreparedStatement();
    KTSQLitePreparedStatement(const KTSQLitePreparedStatement &) = delete;
    KTSQLitePreparedStatement &operator=(const KTSQLitePreparedStatement &) = delete;

    const QString &queryString() const { return m_queryString; }
    bool isClosed() const;
    // True while a result set of this statement is open.
    bool isInUse() const { return m_inUse; }

    int parameterCount() const;

    // Binds values[n - 1] to parameter n for every parameter. Fewer values than parameters
    // throw; extra values are ignored.
    void bindParameters(const QVariantList &values);
    // Binds each named parameter (":name", "@name" or "$name") to values["name"]. Fewer entries
    // than parameters, or a parameter without a name or without an entry, throw.
    void bindParameterDictionary(const QVariantMap &values);
    // Binds one value to parameter `n` (from 1) and answers SQLite's result code. Throws for a
    // value that cannot be bound.
    int bindValueForParameter(int n, const QVariant &value);
    // Every parameter back to NULL. Nothing on a closed statement.
    void clearBindings();

    // Opens a result set over the statement's rows. Throws while another one is open.
    KTSQLiteResultSet executeQuery();
    // Steps the statement once and resets it; the bindings stay. False only when stepping
    // failed (a row counts as success). Throws while a result set is open.
    [[nodiscard]] bool executeUpdate(KTError *error = nullptr);
    // Finalizes the statement. Nothing when it is already closed.
    void close();

    // How many times executeUpdate() has stepped a statement, on any connection of this process
    // so far: what a write of many rows costs, in statements.
    static qint64 updatesExecutedForTesting();

    // An error of kKTSQLiteErrorDomain with the connection's last code and message and this
    // statement's SQL text.
    KTError errorWithCode(int code, const QString &description) const;

private:
    friend class KTSQLiteDatabase;
    friend class KTSQLiteResultSet;

    static std::shared_ptr<KTSQLitePreparedStatement> create(
        std::shared_ptr<KTSQLiteDatabase> database, sqlite3_stmt *statement, QString queryString,
        bool closeAtCheckin);

    template <typename ValueForParameter>
    void bindParametersWithStrategy(qsizetype count, ValueForParameter valueForParameter);
    // bindValueForParameter() without the check, for the binding loop that made it once.
    int bindValue(int n, const QVariant &value);
    void assertNotClosed() const;
    void assertNotInUse() const;
    // Called by an open result set when it closes.
    void checkinResultSet();

    const std::shared_ptr<KTSQLiteDatabase> m_database;
    const QString m_queryString;
    const bool m_closeAtCheckin;
    sqlite3_stmt *m_statement;
    // The connection the statement was compiled on; the statement is dead once the connection's
    // handle differs from it.
    sqlite3 *const m_connection;
    int m_parameterCount;
    bool m_inUse = false;
};
