#include "fileops/ktfileoperationimpl.h"

#include <algorithm>

#include "fileops/ktfileerror.h"
#include "fileops/ktfileoperation.h"
#include "fileops/ktfiletransfer.h"
#include "fileops/ktresolveaction.h"
#include "fileops/kttrash.h"

KTFileOperationImpl::KTFileOperationImpl(std::shared_ptr<KTFileOperationContext> context,
                                         KTFileOperation &operation)
    : m_fileContext(std::move(context)), m_fileOperation(operation) {}

bool KTFileOperationImpl::startCopyWithContext(KTFileOperationContext &, KTError *) { return true; }
bool KTFileOperationImpl::startMoveWithContext(KTFileOperationContext &, KTError *) { return true; }
bool KTFileOperationImpl::startMoveToTrashWithContext(KTFileOperationContext &, KTError *) {
    return true;
}
bool KTFileOperationImpl::finishCopyWithContext(KTFileOperationContext &, KTError *) {
    return true;
}
bool KTFileOperationImpl::finishMoveWithContext(KTFileOperationContext &, KTError *) {
    return true;
}
bool KTFileOperationImpl::finishMoveToTrashWithContext(KTFileOperationContext &, KTError *) {
    return true;
}

KTError KTFileOperationImpl::destinationError(const KTOperationItem &item,
                                              const QString &destinationPath) const {
    const QString folder = m_fileOperation.destinationFolderPath();
    QString name = destinationPath.mid(destinationPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (!folder.isEmpty()) {
        // The name is whatever follows the chosen folder: a name holding "/" or ".." would
        // otherwise reach past it.
        const QString prefix =
            folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        name = destinationPath.startsWith(prefix) ? destinationPath.mid(prefix.size())
                                                  : destinationPath;
    }
    if (ktfileops::isPlainFileName(name)) return {};
    return ktfileops::invalidFileNameError(item.operationFilePath(), name);
}

bool KTFileOperationImpl::transferItem(const std::shared_ptr<KTOperationItem> &item,
                                       QString &destinationPath, Transfer transfer,
                                       Transfer replace) {
    const QString sourcePath = item->operationFilePath();
    if (sourcePath == destinationPath) return true;
    KTError error;
    const auto attempt = [&](Transfer how) {
        error = destinationError(*item, destinationPath);
        return error.isNull() && how(sourcePath, destinationPath, &error);
    };
    bool success = attempt(transfer);
    while (!success) {
        switch (m_errorHandler(item, destinationPath, error)) {
            case KTResolveAction::KeepBoth: {
                const QString unique = ktfileops::uniqueFilePathForPath(destinationPath);
                if (unique.isEmpty()) {
                    destinationPath.clear();
                    return false;
                }
                destinationPath = unique;
                success = attempt(transfer);
                break;
            }
            case KTResolveAction::Replace:
                success = attempt(replace);
                break;
            case KTResolveAction::TryAgain:
                success = attempt(transfer);
                break;
            default:
                return false;
        }
    }
    return true;
}

void KTFileOperationImpl::transferItems(const KTOperationItemList &items,
                                        const QStringList &destinationPaths, Transfer transfer,
                                        Transfer replace) {
    const size_t count = std::min(items.size(), size_t(destinationPaths.size()));
    for (size_t index = 0; index < count; ++index) {
        QString destinationPath = destinationPaths[qsizetype(index)];
        const bool success = transferItem(items[index], destinationPath, transfer, replace);
        if (m_progressHandler(items[index], destinationPath, success)) return;
    }
}

void KTFileOperationImpl::copyItems(const KTOperationItemList &items,
                                    const QStringList &destinationPaths) {
    transferItems(items, destinationPaths, &ktfileops::copyFile, &ktfileops::copyFileReplacing);
}

void KTFileOperationImpl::moveItems(const KTOperationItemList &items,
                                    const QStringList &destinationPaths) {
    transferItems(items, destinationPaths, &ktfileops::moveFile, &ktfileops::moveFileReplacing);
}

bool KTFileOperationImpl::removeItem(const KTOperationItem &item, KTError *error) {
    const QString path = item.operationFilePath();
    if (path.isEmpty()) return false;
    return ktfileops::removeFile(path, error);
}

bool KTFileOperationImpl::moveToTrashItem(const KTOperationItem &item, KTError *error) {
    const QString path = item.operationFilePath();
    if (path.isEmpty()) return false;
    return ktfileops::moveToTrash(path, nullptr, error);
}

void KTFileOperationImpl::moveToTrashItems(const KTOperationItemList &items) {
    for (const auto &item : items) {
        KTError error;
        bool deleting = false;
        bool success = moveToTrashItem(*item, &error);
        while (!success) {
            const int action = m_errorHandler(item, QString(), error);
            if (action == KTResolveAction::DeletePermanently) {
                deleting = true;
            } else if (action == KTResolveAction::TryAgain) {
                // Trying again means the Trash again, even after a failed removal.
                deleting = false;
            } else {
                break;
            }
            error = KTError();
            success = deleting ? removeItem(*item, &error) : moveToTrashItem(*item, &error);
        }
        if (m_progressHandler(item, QString(), success)) return;
    }
}
