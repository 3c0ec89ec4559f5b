#pragma once

#include <memory>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include "platform/kterror.h"

struct sqlite3_stmt;
class KTSQLitePreparedStatement;

// The outcome of a step.
enum class KTSQLResultSetStatus {
    Done = 0,   // no more rows
    Row = 1,    // a row is ready
    Error = 2,  // stepping failed
};

// SQLite's storage class of a column in the current row.
enum class KTSQLiteColumnType {
    Integer = 1,
    Float = 2,
    Text = 3,
    Blob = 4,
    Null = 5,
};

// A cursor over the rows of a KTSQLitePreparedStatement, made by its executeQuery(). Keeps its
// statement alive and marks it in use until closed; closing resets the statement (its bindings
// stay) so that it can run again. Destroying an open result set closes it. Movable, not copyable.
//
// Columns are read by position (from 0) or by exact, case-sensitive name; a name that two
// columns share finds the later one. The getters convert SQLite's storage classes; a column of
// another class gives 0, false, a null QString, QByteArray or QDateTime, or an invalid QVariant,
// and the number and date getters also log. Every getter throws KTSQLiteException on a closed
// result set and for a position outside the columns (an unknown name logs, then throws).
//
// Thread safety: the thread that owns the connection.
class KTSQLiteResultSet {
public:
    // The position that columnIndexForName() answers for an unknown name.
    static constexpr int kColumnNotFound = -1;

    KTSQLiteResultSet(KTSQLiteResultSet &&other) noexcept;
    KTSQLiteResultSet &operator=(KTSQLiteResultSet &&other) noexcept;
    ~KTSQLiteResultSet();
    KTSQLiteResultSet(const KTSQLiteResultSet &) = delete;
    KTSQLiteResultSet &operator=(const KTSQLiteResultSet &) = delete;

    // Steps to the next row. A failure of SQLite gives Error and a kKTSQLiteStepError error
    // with the SQL text. The outcome is also kept as lastStatus().
    KTSQLResultSetStatus next(KTError *error = nullptr);
    KTSQLResultSetStatus lastStatus() const { return m_lastStatus; }
    // Hands the statement back. Nothing when already closed.
    void close();
    bool isClosed() const { return m_statement == nullptr; }

    int numberOfColumns() const;
    // SQLite's name of the column; a null QString at or past the column count.
    QString columnNameAtIndex(int index) const;
    // The position of the column of that name, or kColumnNotFound after logging
    // "Attempted to access unknown result column <name>".
    int columnIndexForName(const QString &name) const;
    // True when a column has exactly that name. Logs nothing: for readers of databases whose
    // columns differ from one version to the next.
    bool hasColumn(const QString &name) const;
    KTSQLiteColumnType columnTypeAtIndex(int index) const;

    // An INTEGER column: true for any value but 0. Other classes: false.
    bool boolForColumnIndex(int index) const;
    bool boolForColumn(const QString &name) const;
    // An INTEGER column as a 32-bit or 64-bit integer. Other classes: 0.
    int intForColumnIndex(int index) const;
    int intForColumn(const QString &name) const;
    qint64 longLongForColumnIndex(int index) const;
    qint64 longLongForColumn(const QString &name) const;
    // A REAL column. Other classes (an INTEGER column too): 0.
    double doubleForColumnIndex(int index) const;
    double doubleForColumn(const QString &name) const;
    // A TEXT column, read as UTF-16. Other classes, and on an untrusted connection a text over
    // its budget (KTSQLiteDatabase::openUntrusted()): a null QString.
    QString stringForColumnIndex(int index) const;
    QString stringForColumn(const QString &name) const;
    // A BLOB column (an empty blob gives an empty, non-null QByteArray). Other classes: null.
    QByteArray dataForColumnIndex(int index) const;
    QByteArray dataForColumn(const QString &name) const;
    bool isNullForColumnIndex(int index) const;
    bool isNullForColumn(const QString &name) const;
    // INTEGER as qint64, REAL as double, TEXT as QString, BLOB as QByteArray, NULL (and a text
    // over an untrusted connection's budget) as an invalid QVariant.
    QVariant objectForColumnIndex(int index) const;
    QVariant objectForColumn(const QString &name) const;
    // INTEGER as qint64, REAL as double; NULL gives an invalid QVariant, TEXT and BLOB give an
    // invalid QVariant after a log line.
    QVariant numberForColumnIndex(int index) const;
    QVariant numberForColumn(const QString &name) const;
    // INTEGER or REAL: that many seconds after 2001-01-01 00:00:00 UTC. NULL gives a null
    // QDateTime; TEXT and BLOB give a null QDateTime after a log line.
    QDateTime dateForColumnIndex(int index) const;
    QDateTime dateForColumn(const QString &name) const;

private:
    friend class KTSQLitePreparedStatement;

    KTSQLiteResultSet(std::shared_ptr<KTSQLitePreparedStatement> statement,
                      sqlite3_stmt *sqliteStatement);
    void assertNotClosed() const;
    // Asserts open and `index` in range, and answers SQLite's storage class there.
    int checkedColumnType(int index) const;
    const QHash<QString, int> &columnNames() const;

    std::shared_ptr<KTSQLitePreparedStatement> m_statement;
    sqlite3_stmt *m_sqliteStatement = nullptr;
    int m_columnCount = 0;
    KTSQLResultSetStatus m_lastStatus = KTSQLResultSetStatus::Done;
    // Built on the first lookup by name.
    mutable std::optional<QHash<QString, int>> m_columnNames;
};
