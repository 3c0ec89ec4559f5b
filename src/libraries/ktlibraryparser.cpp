/*
 * Holds what library readers share: the link to their library, the null check before they are
 * made, and a process-wide table of makers by class name. Each access to the table takes the same
 * mutex.
 */
#include "libraries/ktlibraryparser.h"

#include <mutex>

#include <QCoreApplication>
#include <QHash>

#include "libraries/ktlibrary.h"
#include "platform/ktlogging.h"

KTLibraryParser::KTLibraryParser(std::shared_ptr<KTLibrary> library)
    : m_library(std::move(library)) {}

bool KTLibraryParser::checkLibrary(const std::shared_ptr<KTLibrary> &library, KTError *error) {
    if (library) return true;
    qCWarning(lcLibraries).noquote()
        << QStringLiteral("Couldn't init a parser at URL: “%1”.").arg(QString());
    ktplatform::setError(error, KTError::withDescription(
                                    kKTCocoaErrorDomain, 1024,
                                    QCoreApplication::translate("KTLibrary", "Bad parameter.")));
    return false;
}

namespace ktlibraries {

namespace {

std::mutex tableMutex;

// Built on the first call, so a maker registered during static initialization finds a constructed
// table. Callers must hold tableMutex.
QHash<QString, KTLibraryParserMaker> &table() {
    static QHash<QString, KTLibraryParserMaker> makers;
    return makers;
}

}  // namespace

void registerParserMaker(const QString &className, KTLibraryParserMaker maker) {
    std::scoped_lock lock(tableMutex);
    if (maker) {
        table().insert(className, std::move(maker));
    } else {
        table().remove(className);
    }
}

KTLibraryParserMaker parserMaker(const QString &className) {
    std::scoped_lock lock(tableMutex);
    // Returns a copy, so the caller runs the maker after the lock is released and a maker may
    // itself use the table.
    return table().value(className);
}

void removeAllParserMakersForTesting() {
    std::scoped_lock lock(tableMutex);
    table().clear();
}

}  // namespace ktlibraries
