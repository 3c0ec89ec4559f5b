#include "fileops/ktfileoperationimpl.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <QDir>
#include <QHash>

#include "fileops/ktfileerror.h"
#include "fileops/ktfileoperation.h"
#include "fileops/ktfiletransfer.h"
#include "fileops/ktresolveaction.h"
#include "fileops/kttrash.h"
#include "platform/ktlogging.h"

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

namespace {

QString cleanPath(const QString &path) { return path.isEmpty() ? path : QDir::cleanPath(path); }

// A free name beside `path` that says what the file is waiting for ("b (renaming).jpg").
QString asidePath(const QString &path, int attempt) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > slash + 1 && dot < path.size() - 1;
    const QString stem = hasExtension ? path.left(dot) : path;
    const QString extension = hasExtension ? path.mid(dot) : QString();
    QString aside = stem + QStringLiteral(" (renaming)");
    if (attempt > 1) aside += QLatin1Char(' ') + QString::number(attempt);
    return aside + extension;
}

}  // namespace

bool KTFileOperationImpl::transferItem(const std::shared_ptr<KTOperationItem> &item,
                                       const QString &sourcePath, QString &destinationPath,
                                       Transfer transfer, Transfer replace,
                                       const std::function<bool(const QString &)> &isMember) {
    if (cleanPath(sourcePath) == cleanPath(destinationPath)) return true;
    KTError error;
    // The end of the program does not wait for the rest of a large file.
    const ktfileops::KTTransferStop stop = [this] {
        return m_fileOperation.isStoppedWithoutAsking();
    };
    const auto attempt = [&](Transfer how) {
        error = destinationError(*item, destinationPath);
        return error.isNull() && how(sourcePath, destinationPath, stop, &error);
    };
    const auto keepBoth = [&] {
        const QString unique = ktfileops::uniqueFilePathForPath(destinationPath);
        if (unique.isEmpty()) {
            destinationPath.clear();
            return false;
        }
        destinationPath = unique;
        return true;
    };
    bool success = attempt(transfer);
    while (!success) {
        // Stopped midway: nothing to ask about, and nothing written.
        if (error.isUserCancelled()) return false;
        switch (m_errorHandler(item, destinationPath, error)) {
            case KTResolveAction::KeepBoth:
                if (!keepBoth()) return false;
                success = attempt(transfer);
                break;
            case KTResolveAction::Replace:
                // The file in the way belongs to this very request (a source a copy keeps, or
                // a file an earlier item was just put as): replacing it would lose it.
                if (isMember(destinationPath)) {
                    qCWarning(lcFileOps).noquote()
                        << "Kept both files instead of replacing" << destinationPath
                        << "which belongs to the same request";
                    if (!keepBoth()) return false;
                    success = attempt(transfer);
                } else {
                    success = attempt(replace);
                }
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
                                        Transfer replace, bool moving) {
    const size_t count = std::min(items.size(), size_t(destinationPaths.size()));
    // Where the file of each item lies now. A request never destroys one of its own files: a
    // move whose new name another item still holds (a.jpg → b.jpg, b.jpg → a.jpg) first moves
    // that item aside, and no answer replaces a file of the request.
    std::vector<QString> locations(count);
    std::vector<bool> done(count, false), aside(count, false);
    // The item whose file lies at each of those places (a copy's sources stay there).
    QHash<QString, size_t> holders;
    for (size_t index = 0; index < count; ++index) {
        locations[index] = cleanPath(items[index]->operationFilePath());
        holders.insert(locations[index], index);
    }
    const auto isMember = [&](const QString &path) { return holders.contains(cleanPath(path)); };
    const auto moveAside = [&](size_t index) {
        for (int attempt = 1; attempt < 1000; ++attempt) {
            const QString path = asidePath(locations[index], attempt);
            KTError error;
            if (ktfileops::moveFile(locations[index], path, &error)) {
                holders.remove(locations[index]);
                locations[index] = path;
                holders.insert(path, index);
                aside[index] = true;
                return;
            }
            const KTError cause = error.userInfo().value(kKTUnderlyingErrorKey).value<KTError>();
            if (cause.code() != EEXIST) {
                qCWarning(lcFileOps) << error;
                return;
            }
        }
    };
    // An item moved aside whose own move did not happen goes back to its name, or next to it
    // when that is taken now.
    const auto putBack = [&] {
        for (size_t index = 0; index < count; ++index) {
            if (!aside[index] || done[index]) continue;
            const QString original = cleanPath(items[index]->operationFilePath());
            KTError error;
            if (ktfileops::moveFile(locations[index], original, &error)) continue;
            const QString unique = ktfileops::uniqueFilePathForPath(original);
            if (unique.isEmpty() || !ktfileops::moveFile(locations[index], unique, &error)) {
                qCWarning(lcFileOps).noquote()
                    << "Left" << locations[index] << "for" << original << error;
            } else {
                qCWarning(lcFileOps).noquote() << "Put" << original << "back as" << unique;
            }
        }
    };

    for (size_t index = 0; index < count; ++index) {
        QString destinationPath = destinationPaths[qsizetype(index)];
        if (moving) {
            const QString wanted = cleanPath(destinationPath);
            const auto holder = holders.constFind(wanted);
            if (holder != holders.constEnd() && *holder > index && locations[index] != wanted)
                moveAside(*holder);
        }
        const bool success = transferItem(items[index], locations[index], destinationPath, transfer,
                                          replace, isMember);
        if (success) {
            done[index] = true;
            const QString written = cleanPath(destinationPath);
            if (moving) {
                if (holders.value(locations[index]) == index) holders.remove(locations[index]);
                locations[index] = written;
            }
            holders.insert(written, index);
        }
        if (m_progressHandler(items[index], destinationPath, success)) {
            putBack();
            return;
        }
    }
    putBack();
}

void KTFileOperationImpl::copyItems(const KTOperationItemList &items,
                                    const QStringList &destinationPaths) {
    transferItems(items, destinationPaths, &ktfileops::copyFile, &ktfileops::copyFileReplacing,
                  false);
}

void KTFileOperationImpl::moveItems(const KTOperationItemList &items,
                                    const QStringList &destinationPaths) {
    transferItems(items, destinationPaths, &ktfileops::moveFile, &ktfileops::moveFileReplacing,
                  true);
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
        if (!m_fileOperation.mayActOnItem(*item)) {
            if (m_progressHandler(item, QString(), false)) return;
            continue;
        }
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
            // The question may have been up for long: the check holds for the new attempt too.
            if (!m_fileOperation.mayActOnItem(*item)) break;
            error = KTError();
            success = deleting ? removeItem(*item, &error) : moveToTrashItem(*item, &error);
        }
        // Gone for good, not in the Trash: the summary must not send the user there for it.
        if (success && deleting) m_fileOperation.noteItemWasDeleted(item);
        if (m_progressHandler(item, QString(), success)) return;
    }
}
