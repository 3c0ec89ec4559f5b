/*
 * Passes the reason to the base as UTF-8, which reason() decodes.
 */
#include "foundation/ktsqliteexception.h"

KTSQLiteException::KTSQLiteException(const QString &reason)
    : std::runtime_error(reason.toStdString()) {}
