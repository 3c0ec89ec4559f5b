// The property-list exports of the stage base: the selection here, the whole lists of the stages
// through beginExport().
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>

#include "controls/ktalert.h"
#include "foundation/ktpropertylist.h"
#include "items/ktimage.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "views/dialogs/ktsimpleprogresswindowcontroller.h"
#include "views/ktfolderpanels.h"
#include "views/ktmaincontroller.h"
#include "views/ktstagecontrollerbase.h"

namespace {

// One export in flight: its sheet closes once both the delay and the writing are over.
struct KTExportRun {
    QPointer<KTSimpleProgressWindowController> sheet;
    bool delayIsOver = false;
    bool writingIsOver = false;
    bool written = false;
    std::optional<KTError> error;
};

}  // namespace

void KTStageControllerBase::exportSelectedItemsToXML() {
    exportItemsToXML(
        QStringLiteral("Selected.plist"), QString(), [this] { return selectedItems(); },
        m_exportSelectedCancelled);
}

void KTStageControllerBase::exportListToXML(const QString &fileName,
                                            std::function<KTImageList()> collectItems,
                                            ktviews::ExportPanelStart start) {
    // The first export goes to the Desktop where the desktop keeps one.
    exportItemsToXML(fileName, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                     std::move(collectItems), m_exportAllItemsCancelled, start);
}

void KTStageControllerBase::exportItemsToXML(const QString &fileName, const QString &directory,
                                             std::function<KTImageList()> collectItems,
                                             std::shared_ptr<std::atomic<bool>> &cancelled,
                                             ktviews::ExportPanelStart start) {
    if (!m_mainController) return;
    ktviews::chooseExportFile(
        this, window(), fileName, directory, m_mainController->userDefaults(),
        [this, collectItems = std::move(collectItems), &cancelled](const QUrl &url) {
            // Gathered here, on the GUI thread, before the worker starts.
            const KTImageList items = collectItems();
            cancelled = std::make_shared<std::atomic<bool>>(false);
            beginExport(url, cancelled, [items](const std::atomic<bool> &cancelledFlag) {
                return exportRootForItems(items, cancelledFlag);
            });
        },
        start);
}

QVariant KTStageControllerBase::exportRootForItems(const KTImageList &items,
                                                   const std::atomic<bool> &cancelled) {
    QVariantList files;
    files.reserve(items.size());
    for (const auto &item : items) {
        files.append(item ? item->dictionaryRepresentationForExport() : QVariantMap());
        if (cancelled.load()) return {};
    }
    return QVariantMap{{QStringLiteral("Files"), files}};
}

void KTStageControllerBase::beginExport(
    const QUrl &url, std::shared_ptr<std::atomic<bool>> cancelled,
    std::function<QVariant(const std::atomic<bool> &cancelled)> build) {
    auto run = std::make_shared<KTExportRun>();
    auto *sheet = new KTSimpleProgressWindowController(window());
    run->sheet = sheet;
    sheet->progressLabel()->setText(tr("Exporting to XML…"));
    // A busy bar: the list has no known length while it is written.
    sheet->progressIndicator()->setRange(0, 0);
    // Cancel ends the sheet with 0; the closing after the writing ends it with 1 and leaves the
    // flag alone.
    sheet->beginSheetForHostWindow(window(), QVariant(),
                                   [cancelled](int returnCode, const QVariant &) {
                                       if (returnCode == KTDialogController::kAlternateReturn)
                                           cancelled->store(true);
                                   });

    // The file is revealed only once it is whole, and the sheet stays up at least for the delay
    // so that it does not flash.
    auto finish = [this, run, url, cancelled] {
        if (!run->delayIsOver || !run->writingIsOver) return;
        if (run->sheet) {
            run->sheet->progressIndicator()->setRange(0, 1);
            run->sheet->defaultButtonClick();
            run->sheet->deleteLater();
        }
        if (cancelled->load()) return;
        if (run->error) {
            KTAlert *alert = KTAlert::alertWithError(*run->error, this).release();
            alert->beginSheetModalForWindow(window(), [alert](int) { alert->deleteLater(); });
        } else if (run->written && m_mainController) {
            m_mainController->revealExportedFile(url.toLocalFile());
        }
    };

    auto *delay = new QTimer(this);
    delay->setSingleShot(true);
    connect(delay, &QTimer::timeout, this, [delay, run, finish] {
        delay->deleteLater();
        run->delayIsOver = true;
        finish();
    });
    delay->start(m_exportSheetDelay);

    const QString path = url.toLocalFile();
    QPointer<KTStageControllerBase> self(this);
    ktplatform::dispatchGlobal(KTQueuePriority::Low,
                               [self, run, finish, build = std::move(build), cancelled, path] {
                                   const QVariant root = build(*cancelled);
                                   bool written = false;
                                   std::optional<KTError> error;
                                   // Cancelled after the list was built but before writing: nothing
                                   // is written.
                                   if (root.isValid() && !cancelled->load()) {
                                       KTError writeError;
                                       if (ktfoundation::writePropertyList(path, root, &writeError))
                                           written = true;
                                       else
                                           error = writeError;
                                   }
                                   ktplatform::dispatchMain([self, run, finish, written, error] {
                                       if (!self) return;
                                       run->writingIsOver = true;
                                       run->written = written;
                                       run->error = error;
                                       finish();
                                   });
                               });
}
