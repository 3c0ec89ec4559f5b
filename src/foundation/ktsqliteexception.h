#pragma once

#include <stdexcept>

#include <QString>

// The name of the exception that the SQLite layer raises on wrong use.
inline const QString kKTSQLiteException = QStringLiteral("KTSQLiteException");
// A second exception name, kept beside the first for callers that name it; nothing raises it.
inline const QString kKTSQLiteGenericException =
    QStringLiteral("com.quillary.Dupehound.exception.generic");

// Thrown by the SQLite layer on wrong use only: a closed statement or result set, a second
// result set of one statement, too few or unbindable parameter values, a column position out of
// range. Failures of SQLite itself never throw; they come back as KTError values.
//
// A caller on a worker thread or inside a slot catches it at that boundary: an exception that
// leaves a thread's entry point or a slot ends the process.
// Immutable after construction; share freely.
class KTSQLiteException : public std::runtime_error {
public:
    explicit KTSQLiteException(const QString &reason);

    // kKTSQLiteException.
    QString name() const { return kKTSQLiteException; }
    // The reason given when it was raised.
    QString reason() const { return QString::fromUtf8(what()); }
};
