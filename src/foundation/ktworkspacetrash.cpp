#include "foundation/ktworkspacetrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/kterror.h"

namespace {

// The file layer's code for a write that failed for another reason than the ones it names.
constexpr int kKTFileWriteUnknownError = 512;

KTError trashError(int code, const QUrl &url, const QString &description) {
    return KTError(kKTCocoaErrorDomain, code,
                   {{kKTLocalizedDescriptionKey, description},
                    {kKTURLErrorKey, url},
                    {kKTFilePathErrorKey, url.toLocalFile()}});
}

}  // namespace

namespace ktfoundation {

bool trashItemAtURL(const QUrl &url, QUrl *resultingItemURL, KTError *error) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(path);
    // A dangling symbolic link is still an item to trash.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink())) {
        ktplatform::setError(
            error, trashError(kKTFileNoSuchFileError, url,
                              QStringLiteral("The item “%1” couldn’t be moved to the Trash "
                                             "because it doesn’t exist.")
                                  .arg(path.isEmpty() ? url.toDisplayString() : info.fileName())));
        return false;
    }
    // Qt makes the home Trash inside the user's data folder but not that folder itself: when it
    // is missing (a new account), it ends up with a relative Trash path and moves the item
    // into "files/" under the current folder while reporting success.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile file(path);
    if (!file.moveToTrash()) {
        ktplatform::setError(
            error, trashError(kKTFileWriteUnknownError, url,
                              QStringLiteral("The item “%1” couldn’t be moved to the Trash. %2")
                                  .arg(info.fileName(), file.errorString())));
        return false;
    }
    // After a successful move the QFile names the item's place in the Trash.
    if (resultingItemURL) *resultingItemURL = QUrl::fromLocalFile(file.fileName());
    return true;
}

}  // namespace ktfoundation
