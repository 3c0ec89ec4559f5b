#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QSet>
#include <QUrl>

#include "platform/ktobserverregistration.h"
#include "platform/ktoperationqueue.h"
#include "views/ktstagecontrollerbase.h"

class KTImportOperation;
class KTLibraryManager;
class KTOperation;
class QLabel;

// The Photo List stage: the first screen of the main window, the list of everything the user
// added. Items come in through imports that run one after another on the stage's own loading
// queue; the stage hands what they report to the library manager, whose announcements come back
// through the main window's controller and fill the Photo List.
//
// Ownership: owned by the main window's controller. The library manager outlives it.
// Threads: GUI thread; the operations run on the loading queue and report on the GUI thread.
class KTStageSetupController : public KTStageControllerBase {
    Q_OBJECT
public:
    KTStageSetupController(KTMainController *mainController, KTLibraryManager &libraryManager,
                           QObject *parent = nullptr);
    ~KTStageSetupController() override;

    QString displayName() const override;

    // Accepts folders and photo libraries: the first URL decides. False (and a beep) when it is
    // neither, or when nothing was queued.
    bool importItemsAtURLs(const QList<QUrl> &urls) override;
    // Queues an import of the folders and libraries; false for none.
    bool startImportOperationWithURLs(const QList<QUrl> &urls);

    // After the launch restore: remembers the missing items for the question at the end of
    // loading.
    void controllerDidRestoreItems(const std::optional<KTImageList> &items) override;
    void controllerDidAppendItems(const std::optional<KTImageList> &items) override;
    void controllerDidRemoveItems(const KTImageList &items) override;

    // Stops loading: no more operations run and none of their finishes is acted on. What was
    // already reported stays in the catalog and the list.
    void cancelLoading();
    // Returns when the loading queue has nothing left running (the event loop keeps turning).
    void waitUntilLoadingFinished();
    bool isLoading() const { return m_loadingOperationCount > 0; }
    quint64 loadingOperationCount() const { return m_loadingOperationCount; }

    KTImageList foundMissingItems() const { return m_foundMissingItems; }

    // Filtering settings, from the user defaults.
    // "DHMinFileSize" in the unit "DHMinFileSizeUnit" (0 bytes … 4 TB, decimal); 0: no minimum.
    quint64 minFileSize() const;
    // The smallest side the "DHMinImageSize" slider asks for; 0: no minimum.
    quint64 minImageSize() const;

protected:
    QWidget *loadView() override;

private:
    void queueOperation(const std::shared_ptr<KTOperation> &operation);
    void operationDidFinish(const KTOperation *operation);
    void importOperationDidCreateFiles(const KTNotification &notification);
    void updateStatus();

    KTLibraryManager &m_libraryManager;
    KTOperationQueue m_loadingOperationQueue;
    quint64 m_loadingOperationCount = 0;
    // The operations queued and not yet finished, with the observers of each.
    struct Loading {
        std::weak_ptr<KTOperation> operation;
        std::vector<KTObserverRegistration> observers;
    };
    std::vector<Loading> m_loading;
    // Found missing while loading, for the question at the end of loading.
    KTImageList m_foundMissingItems;
    QSet<const KTImage *> m_foundMissingSet;
    QLabel *m_statusLabel = nullptr;
};
