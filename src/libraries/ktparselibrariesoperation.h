#pragma once

#include <memory>

#include <QString>
#include <QVariantMap>

#include "items/ktdatabasedelegate.h"
#include "platform/ktoperation.h"

// Notifications of a parse (sender: the operation), posted on the GUI thread: start, and finish
// (also after a cancel) with the libraries read successfully (a KTLibraryList, in list order).
inline const QString kKTParseLibrariesOperationDidStartNotification =
    QStringLiteral("kKTParseLibrariesOperationDidStartNotification");
inline const QString kKTParseLibrariesOperationDidFinishNotification =
    QStringLiteral("kKTParseLibrariesOperationDidFinishNotification");
inline const QString kKTParseLibrariesOperationParsedLibrariesKey =
    QStringLiteral("kKTParseLibrariesOperationParsedLibrariesKey");

// Reads a list of photo libraries again, one after the other; a library that cannot be read is
// left out with its error in the log, and the others are still read.
//
// Ownership: held by std::shared_ptr and run once by a KTOperationQueue; a posted notification
// keeps the operation alive until it has been delivered.
// Threads: the list is set before the operation is queued. Each read waits once for the GUI
// thread (KTLibraryInterface::reloadLibrary), so the GUI thread must not block on this operation.
class KTParseLibrariesOperation : public KTOperation,
                                  public std::enable_shared_from_this<KTParseLibrariesOperation> {
public:
    KTParseLibrariesOperation() = default;

    KTLibraryList importLibraries() const { return m_importLibraries; }
    void setImportLibraries(const KTLibraryList &libraries) { m_importLibraries = libraries; }
    // Final once the finish notification is posted.
    KTLibraryList parsedLibraries() const { return m_parsedLibraries; }

protected:
    void main() override;

private:
    void post(const QString &name, const QVariantMap &userInfo = {});

    KTLibraryList m_importLibraries;
    KTLibraryList m_parsedLibraries;
};
