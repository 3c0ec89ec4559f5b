#pragma once

#include <memory>

#include <QString>
#include <QVariantMap>

#include "items/ktitemcontainer.h"
#include "libraries/ktbatchclock.h"
#include "platform/ktoperation.h"

class KTLibraryManager;

// Notifications of an update (sender: the operation), posted on the GUI thread: start; progress
// (repeated: the files processed since the previous one and the fraction done), about every
// 0.25 s of work and once at the end, none without files; finish, also after a cancel.
inline const QString kKTUpdateOperationDidStartNotification =
    QStringLiteral("kKTUpdateOperationDidStartNotification");
inline const QString kKTUpdateOperationDidProgressNotification =
    QStringLiteral("kKTUpdateOperationDidProgressNotification");
inline const QString kKTUpdateOperationDidFinishNotification =
    QStringLiteral("kKTUpdateOperationDidFinishNotification");
// User-info keys of the progress: a KTImageList (a range of `files`, changed or not) and a
// double from 0 to 1.
inline const QString kKTUpdateOperationUpdatedFilesKey =
    QStringLiteral("kKTUpdateOperationUpdatedFilesKey");
inline const QString kKTUpdateOperationProgressKey =
    QStringLiteral("kKTUpdateOperationProgressKey");

// Refreshes catalog files that are already known: re-reads their file-system attributes and
// picture metadata, and attaches a file that lost its folder to the catalog folder at its
// directory. The listener writes each progress batch back through the library manager.
//
// Ownership: held by std::shared_ptr and run once by a KTOperationQueue; a posted notification
// keeps the operation alive until it has been delivered. The library manager outlives it.
// Threads: `files` is set before the operation is queued; main() changes the records on the
// queue's thread (they lock themselves), and nobody else changes them meanwhile.
class KTUpdateOperation : public KTOperation,
                          public std::enable_shared_from_this<KTUpdateOperation> {
public:
    // Folders are looked up through `manager`.
    explicit KTUpdateOperation(KTLibraryManager &manager);

    KTImageList files() const { return m_files; }
    void setFiles(const KTImageList &files) { m_files = files; }

    // Test hook: the clock that paces the progress notifications.
    void setClockForTesting(KTBatchClock::Clock clock) { m_clock = std::move(clock); }

protected:
    void main() override;

private:
    void updateFiles(const KTImageList &files);
    void post(const QString &name, const QVariantMap &userInfo = {});

    KTLibraryManager &m_manager;
    KTBatchClock::Clock m_clock;
    KTImageList m_files;
};
