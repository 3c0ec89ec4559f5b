/*
 * Refreshes a list of known files one after another and reports the work in batches. main() puts a
 * start and a finish message around updateFiles(), and each message goes through post(), which
 * hands it to the main thread. A cancel is noticed between two files.
 */
#include "libraries/ktupdateoperation.h"

#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktdispatch.h"
#include "platform/ktnotificationcenter.h"

KTUpdateOperation::KTUpdateOperation(KTLibraryManager &manager) : m_manager(manager) {}

void KTUpdateOperation::post(const QString &name, const QVariantMap &userInfo) {
    // The lambda holds this pointer, so the sender still exists when the main thread runs it.
    std::shared_ptr<KTUpdateOperation> self = shared_from_this();
    ktplatform::dispatchMain([self, name, userInfo] {
        KTNotificationCenter::defaultCenter().post(name, self.get(), userInfo);
    });
}

void KTUpdateOperation::main() {
    post(kKTUpdateOperationDidStartNotification);
    updateFiles(m_files);
    post(kKTUpdateOperationDidFinishNotification);
}

void KTUpdateOperation::updateFiles(const KTImageList &files) {
    const qsizetype count = files.size();
    KTBatchClock clock(m_clock);
    qsizetype batchStart = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (isCancelled()) break;
        const auto &file = files.at(i);
        if (!file->parentFolder()) {
            const QString path = file->filePath();
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            // For "/a.jpg" the slash is at 0 and left(0) would be empty, hence the explicit root.
            const QString directory = slash == 0 ? QStringLiteral("/") : path.left(slash);
            if (slash >= 0)
                if (const auto folder = m_manager.folderWithPath(directory)) folder->addFile(file);
        }
        if (file->reloadFileAttributes()) file->reloadFileInfo();
        if (clock.shouldReport(i == count - 1)) {
            // A copy of the range: the listener's list never changes under it.
            post(kKTUpdateOperationDidProgressNotification,
                 {{kKTUpdateOperationUpdatedFilesKey,
                   QVariant::fromValue(files.mid(batchStart, i + 1 - batchStart))},
                  {kKTUpdateOperationProgressKey, double(i + 1) / double(count)}});
            // Reports at indexes 3 and 9 of 10 files send mid(0, 4) with 0.4, then mid(4, 6) with
            // 1.0.
            batchStart = i + 1;
        }
    }
}
