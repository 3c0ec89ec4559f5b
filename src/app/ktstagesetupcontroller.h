#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QList>
#include <QSet>
#include <QUrl>

#include "items/ktdatabasedelegate.h"
#include "platform/ktobserverregistration.h"
#include "platform/ktoperationqueue.h"
#include "views/ktstagecontrollerbase.h"

class KTImportOperation;
class KTLibraryManager;
class KTOperation;
class QLabel;
class QProgressBar;
class QPushButton;

// The Photo List stage: the first screen of the main window, the list of everything the user
// added. Items come in through imports, library parses and updates that run one after another
// on the stage's own loading queue; the stage hands what they report to the library manager,
// whose announcements come back through the main window's controller and fill the Photo List.
// At the end of loading it asks once about the files found missing and says how many files the
// filtering settings skipped.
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

    // Ways in. The first URL decides: inside a package that is no photo library, the package
    // alert; a plain file, the files alert; otherwise everything is imported, except later URLs
    // inside a package that is no library. False when nothing was queued.
    bool importItemsAtURLs(const QList<QUrl> &urls) override;
    bool addLibraryItems(const std::vector<std::shared_ptr<KTLibraryItem>> &items) override;
    // The add button: the chooser, then importItemsAtURLs.
    void showOpenPanelToImportForDirectoryPath(const QString &directoryPath);
    // Refreshes every file of the Photo List unless something is loading.
    void updateFiles();
    void libraryManagerDidShowGrantAccess(const KTNotification &notification) override;
    // After the launch restore: asks about the missing items among them.
    void controllerDidRestoreItems(const std::optional<KTImageList> &items) override;
    void controllerDidAppendItems(const std::optional<KTImageList> &items) override;
    void controllerDidRemoveItems(const KTImageList &items) override;

    // Each queues one operation and answers whether it did (an empty list queues nothing).
    bool startImportOperationWithURLs(const QList<QUrl> &urls);
    bool importLibraryItems(const std::vector<std::shared_ptr<KTLibraryItem>> &items);
    bool importAllItemsInLibraries(const KTLibraryList &libraries);
    void startUpdateOperationWithFiles(const KTImageList &files);

    // Stops loading: no more operations run and none of their finishes is acted on (a
    // cancelled parse queues no import). What was already reported stays in the catalog and the
    // list; the missing items found so far are still asked about.
    void cancelLoading();
    // Returns when the loading queue has nothing left running. Any thread but the GUI thread
    // blocks; the GUI thread keeps its event loop turning.
    void waitUntilLoadingFinished();
    bool isLoading() const { return m_loadingOperationCount > 0; }
    quint64 loadingOperationCount() const { return m_loadingOperationCount; }
    KTImageList foundMissingItems() const { return m_foundMissingItems; }

    // Filtering settings, from the user defaults.
    // "DHMinFileSize" in the unit "DHMinFileSizeUnit" (0 bytes … 4 TB, decimal); 0: no minimum.
    quint64 minFileSize() const;
    quint64 maxFileSize() const { return 0; }
    // The smallest side the "DHMinImageSize" slider asks for; 0: no minimum.
    quint64 minImageSize() const;
    quint64 maxImageSize() const { return 0; }

    // Loading indicator.
    void showLoadingProgress(bool indeterminate);
    void hideLoadingProgress();
    void updateProgressWithValue(double value);

    // Commands: "updateFiles:", "addFolderButtonClicked:", "cancelLoading:".
    bool validateCommand(const QByteArray &command, QAction *item) override;

protected:
    QWidget *loadView() override;

private:
    struct Loading {
        std::weak_ptr<KTOperation> operation;
        std::vector<KTObserverRegistration> observers;
    };

    void queueOperation(const std::shared_ptr<KTOperation> &operation, Loading loading);
    // Applies the filtering settings, listens to the import and queues it.
    void queueImportOperation(const std::shared_ptr<KTImportOperation> &operation);
    // Forgets the operation's observers and counts it done; true when loading has ended.
    bool operationDidFinish(const KTOperation *operation);
    void loadingDidEnd(bool askAboutMissingItems);
    void importOperationDidCreateFiles(const KTNotification &notification);
    void importOperationDidFinish(const KTOperation *operation, const KTNotification &notification);
    void parseLibrariesOperationDidFinish(const KTOperation *operation,
                                          const KTNotification &notification);
    void noteMissingItem(const std::shared_ptr<KTImage> &item);
    void showMissingItemsWarningIfNeed();
    void showSkippedItemsMessage(quint64 count);
    void showPackageAlert();
    void showFilesAlert(const QUrl &file);
    // Asks which of the libraries an import found to add, and whether to import their photos.
    void runFoundLibrariesDialog(const KTLibraryList &created, const KTLibraryList &updated);
    void updateStatus();

    KTLibraryManager &m_libraryManager;
    KTOperationQueue m_loadingOperationQueue;
    quint64 m_loadingOperationCount = 0;
    std::vector<Loading> m_loading;
    KTImageList m_foundMissingItems;
    QSet<const KTImage *> m_foundMissingSet;
    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_loadingProgress = nullptr;
    QPushButton *m_loadingCancelButton = nullptr;
};
