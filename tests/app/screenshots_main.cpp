// Renders every top-level screen of the application offscreen into PNG files, so that a reviewer
// without a display sees the program: `dupehound_screenshots <folder>`. A new screen or sheet
// adds one line to kScreens.
#include <functional>
#include <memory>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWidget>

#include "screenshots_catalogwarnings.h"
#include "screenshots_themedcontrols.h"

#include "app/ktappdefaults.h"
#include "app/ktcatalogwarning.h"
#include "app/ktmainwindowcontroller.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserview.h"
#include "browser/ktbrowserviewdatasource.h"
#include "browser/ktmoviepreviewview.h"
#include "controls/ktapplicationlook.h"
#include "controls/ktcolors.h"
#include "controls/ktdarkprogressindicator.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktautolockmanager.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "engine/ktimagecache.h"
#include "engine/ktrequestgroup.h"
#include "engine/ktresourcemanager.h"
#include "fileops/ktbatchrenamer.h"
#include "foundation/ktuttype.h"
#include "items/ktautolockitem.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymanager.h"
#include "items/ktoperationitem.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktpreferenceswindowcontroller.h"
#include "preferences/ktvaluetransformers.h"
#include "support/albumdatafixture.h"
#include "support/moviefixture.h"
#include "views/dialogs/ktbatchrenamedialogcontroller.h"
#include "views/dialogs/ktcompareprogresswindowcontroller.h"
#include "views/dialogs/ktcomparesettingsdialog.h"
#include "views/dialogs/ktfileoperationprogresswindowcontroller.h"
#include "views/dialogs/ktfoundlibrariesdialog.h"
#include "views/dialogs/ktsimpleprogresswindowcontroller.h"
#include "views/dialogs/ktverysimpleprogresswindowcontroller.h"
#include "views/ktattachedwindow.h"
#include "views/ktmaincontroller.h"
#include "views/ktnavigationcontroller.h"
#include "views/ktoverlaydroppableview.h"
#include "views/ktoverlaywindow.h"
#include "views/ktprogresswindow.h"
#include "views/marked/ktstagemarkedcontroller.h"
#include "views/mediapalette/ktaddlibrarypanel.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/photolist/ktadditemspanel.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/predicate/ktpredicateeditor.h"
#include "views/predicate/ktpredicateeditorrowtemplate.h"
#include "views/results/ktgroupstableview.h"
#include "views/results/ktgroupstableviewcontroller.h"
#include "views/results/ktgroupthumbnails.h"
#include "views/results/ktstageresultscontroller.h"
#include "views/review/ktfacetofaceitemview.h"
#include "views/review/ktfacetofaceviewcontroller.h"
#include "views/review/ktimageview.h"
#include "views/review/ktinfopanelcontroller.h"
#include "views/review/ktonebyoneviewcontroller.h"
#include "views/tipspalette/kttipspalettecontroller.h"

namespace {

struct Screen {
    const char *name;
    std::function<std::shared_ptr<QWidget>()> make;
};

// The progress sheets as they stand half-way through a long step.
template <typename Sheet>
std::shared_ptr<QWidget> progressSheet() {
    auto sheet = std::make_shared<Sheet>();
    sheet->progressLabel()->setText(QStringLiteral("Loading the Photo List\u2026"));
    sheet->progressIndicator()->setValue(sheet->progressIndicator()->maximum() / 2);
    return sheet;
}

// A photo as the file operations see it: a file in the Pictures folder, taken on a day in May.
struct SampleItem : KTOperationItem {
    QString name;
    int mayDay = 1;
    QString operationItemTitle() const override { return name; }
    QDateTime operationItemDate() const override {
        return QDateTime(QDate(2019, 5, mayDay), QTime(10, 30));
    }
    QString operationFilePath() const override { return "/home/me/Pictures/" + name; }
    QString operationFileName() const override { return name; }
    QString operationFileType() const override { return QStringLiteral("public.jpeg"); }
    std::optional<qint64> operationFileID() const override { return std::nullopt; }
    std::optional<qint64> operationParentLibraryID() const override { return std::nullopt; }
    QUrl operationParentLibraryURL() const override { return {}; }
    QString operationParentLibraryVersion() const override { return {}; }
    std::optional<qint64> operationLibraryItemVersionID() const override { return std::nullopt; }
    QString operationLibraryItemVersionUUID() const override { return {}; }
    std::optional<qint64> operationLibraryItemVersionNumber() const override {
        return std::nullopt;
    }
    QString operationLibraryItemUUID() const override { return {}; }
    KTMediaSource operationMediaSource() const override { return KTMediaSource::FileSystem; }
};

// The rename sheet over five photos, adding a prefix and numbering with three digits.
std::shared_ptr<QWidget> batchRenameSheet() {
    auto renamer = std::make_unique<KTBatchRenamer>();
    renamer->setShouldAddPrefix(true);
    renamer->setFilePrefix(QStringLiteral("Holiday "));
    renamer->setNumberOfDigits(3);
    KTOperationItemList items;
    const char *names[] = {"IMG_0042.JPG", "IMG_0007.JPG", "DSC_1200.JPG", "IMG_0108.JPG",
                           "P1000311.JPG"};
    for (int index = 0; index < 5; ++index) {
        auto item = std::make_shared<SampleItem>();
        item->name = QString::fromLatin1(names[index]);
        item->mayDay = 5 - index;
        items.push_back(item);
    }
    return std::make_shared<KTBatchRenameDialogController>(std::move(renamer), items);
}

// A library found by an import, as the catalog sees it.
struct SampleLibrary : KTLibraryInterface {
    QString name, path;
    std::optional<qint64> libraryID() const override { return std::nullopt; }
    std::optional<qint64> libraryType() const override { return 1; }
    void setLibraryType(std::optional<qint64>) override {}
    QString libraryName() const override { return name; }
    void setLibraryName(const QString &) override {}
    QString libraryPath() const override { return path; }
    void setLibraryPath(const QString &) override {}
    QString libraryVersion() const override { return {}; }
    void setLibraryVersion(const QString &) override {}
    QUrl securityScopedURL() const override { return {}; }
    void setSecurityScopedURL(const QUrl &) override {}
    QString title() const override { return name; }
    void setTitle(const QString &) override {}
    QImage icon() const override { return {}; }
    void setIcon(const QImage &) override {}
    QImage iconSelected() const override { return {}; }
    void setIconSelected(const QImage &) override {}
    void addFile(const std::shared_ptr<KTFile> &) override {}
    void removeFile(const std::shared_ptr<KTFile> &) override {}
    bool containsFile(const std::shared_ptr<KTFile> &) const override { return false; }
    std::vector<std::shared_ptr<KTFile>> allFiles() const override { return {}; }
    bool reloadLibrary(KTError *) override { return false; }
    std::shared_ptr<KTLibraryItemInterface> itemWithID(qint64) const override { return nullptr; }
};

// Three libraries found, the second one unchecked.
// The Photo List's chooser of folders, libraries and catalogs, opened on the home folder.
std::shared_ptr<QWidget> addItemsPanel() {
    auto panel = std::make_shared<KTAddItemsPanel>();
    panel->setMessage(
        QStringLiteral("Select a folder with your photos and press the \u201CAdd\u201D "
                       "button to find all photos inside."));
    panel->setDirectoryPath(QDir::homePath());
    return panel;
}

// The Media Browser's library chooser on a Pictures folder holding two libraries, a catalog and
// a plain folder, one library selected.
std::shared_ptr<QWidget> addLibraryPanel() {
    const QDir pictures(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    for (const char *name :
         {"Family.photolibrary", "Travel 2018.aplibrary", "Trips/2019", "Work Previews.lrdata"})
        pictures.mkpath(QString::fromLatin1(name));
    QFile catalog(pictures.filePath(QStringLiteral("Work.lrcat")));
    if (catalog.open(QIODevice::WriteOnly)) catalog.close();
    auto panel = std::make_shared<KTAddLibraryPanel>();
    QTreeView *tree = panel->treeViewForTesting();
    const QPersistentModelIndex folder = tree->currentIndex();
    // The list is read on a thread of its own: the picture waits for its five entries.
    QDeadlineTimer listed(3000);
    while (!listed.hasExpired() && tree->model()->rowCount(folder) < 5)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    panel->selectPathsForTesting({pictures.filePath(QStringLiteral("Family.photolibrary"))});
    tree->scrollTo(tree->model()->index(0, 0, folder), QAbstractItemView::PositionAtTop);
    tree->scrollTo(folder, QAbstractItemView::PositionAtTop);
    return panel;
}

// The Photo List's chooser opened on a folder that holds an AlbumData.xml: its folders are
// greyed, and the line under the list says why.
std::shared_ptr<QWidget> addItemsPanelInsideALibrary() {
    const QDir pictures(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    for (const char *name : {"Family/Summer 2019", "Family/Winter 2020", "Trips"})
        pictures.mkpath(QString::fromLatin1(name));
    QFile albumData(pictures.filePath(QStringLiteral("Family/AlbumData.xml")));
    if (albumData.open(QIODevice::WriteOnly)) albumData.close();
    auto panel = std::make_shared<KTAddItemsPanel>();
    panel->setMessage(
        QStringLiteral("Select a folder with your photos and press the \u201CAdd\u201D "
                       "button to find all photos inside."));
    panel->setDirectoryPath(pictures.filePath(QStringLiteral("Family")));
    QTreeView *tree = panel->treeViewForTesting();
    const QPersistentModelIndex library = tree->currentIndex();
    // The list is read on a thread of its own: the picture waits for the library's folders.
    QDeadlineTimer listed(3000);
    while (!listed.hasExpired() && tree->model()->rowCount(library) < 2)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return panel;
}

std::shared_ptr<QWidget> foundLibrariesSheet() {
    KTLibraryList libraries;
    for (const char *name : {"Family", "Work", "Travel 2018"}) {
        auto library = std::make_shared<SampleLibrary>();
        library->name = QString::fromLatin1(name);
        library->path = "/home/me/Pictures/" + library->name + ".photolibrary";
        libraries.append(library);
    }
    auto sheet = std::make_shared<KTFoundLibrariesDialog>(libraries, KTLibraryList());
    sheet->setShouldImportItems(true);
    // Shown once on its own so that its title line is filled in.
    sheet->beginSheetForHostWindow(nullptr);
    auto *cell = sheet->tableView()->cellWidget(1, 0);
    if (auto *box = cell ? cell->findChild<QCheckBox *>() : nullptr) box->click();
    return sheet;
}

// The compare settings, for similar photos; the second one shows the histogram method's
// advanced part.
template <bool advanced>
std::shared_ptr<QWidget> compareSettingsSheet() {
    auto sheet = std::make_shared<KTCompareSettingsDialog>();
    // Shown once on its own so that its settings are loaded and its views bound.
    sheet->beginSheetForHostWindow(nullptr);
    if (advanced) {
        sheet->compareSettings()->setSimilarCompareMethod(
            KTCompareSettings::CompareMethod::Histogram);
        sheet->setShowAdvancedSettingsForSimilar(true);
    }
    return sheet;
}

// The progress of a copy, a third of the way through.
std::shared_ptr<QWidget> fileOperationProgressSheet() {
    auto sheet = std::make_shared<KTFileOperationProgressWindowController>();
    sheet->stageLabel()->setText(QStringLiteral("Copying 3 photos to \u201cHoliday\u201d\u2026"));
    sheet->stopButton()->setToolTip(QStringLiteral("Stop copying"));
    sheet->progressIndicator()->setRange(0, 3);
    sheet->progressIndicator()->setValue(1);
    sheet->fileLabel()->setText(QStringLiteral("IMG_0042.JPG"));
    return sheet;
}

// The size of the small laptop screen that every screen must fit: the screenshots' screen, and
// the size of the main window where a screen shows how it fits.
constexpr QSize kSmallScreen(1366, 768);

// The main window over a catalog of its own, `size` large, its Photo List filled by `fill`.
std::shared_ptr<QWidget> mainWindowWith(const std::function<void(KTMainWindowController &)> &fill,
                                        QSize size = QSize(1100, 720)) {
    auto folder = std::make_shared<QTemporaryDir>();
    auto manager = std::make_shared<KTLibraryManager>(
        QUrl::fromLocalFile(folder->filePath(QStringLiteral("Library.dhlib"))));
    auto *controller =
        new KTMainWindowController(*manager, nullptr, KTUserDefaults::standardUserDefaults());
    controller->showWindow();
    controller->window()->resize(size);
    if (fill) fill(*controller);
    // The window goes with its controller, and the catalog after both.
    return std::shared_ptr<QWidget>(controller->window(), [controller, manager, folder](QWidget *) {
        delete controller;
        manager->prepareToTerminate();
    });
}

// The main window as it opens on an empty Photo List.
std::shared_ptr<QWidget> mainWindow() { return mainWindowWith({}); }

// The Photo List's answer to a folder that is not there, as the launch with a folder that was
// moved away shows it.
std::shared_ptr<QWidget> missingFolderAlert() {
    std::shared_ptr<QWidget> window = mainWindowWith([](KTMainWindowController &controller) {
        if (KTStageSetupController *stage = controller.setupViewController())
            stage->importItemsAtURLs(
                {QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Vacances 2019"))});
    });
    auto *box = qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(window.get()));
    if (!box) qFatal("the missing folder alert did not come up");
    // The alert goes with the window.
    return std::shared_ptr<QWidget>(box, [window](QWidget *) {});
}

// Forty photos with thumbnails of their own colour, in the folder `folderOf` gives each.
KTImageList photoListItems(const std::function<QString(int)> &folderOf) {
    KTImageList items;
    for (int i = 0; i < 40; ++i) {
        auto item = KTImage::imageWithID(i + 1);
        item->setFilePath(QStringLiteral("/home/me/Pictures/%1/IMG_%2.JPG")
                              .arg(folderOf(i))
                              .arg(1000 + i, 4, 10, QLatin1Char('0')));
        item->setMediaSource(KTMediaSource::FileSystem);
        item->setFileSize(quint64(2'000'000 + i * 40'000));
        QImage thumbnail(360, 270, QImage::Format_RGB32);
        thumbnail.fill(QColor::fromHsv(i * 29 % 360, 90, 170));
        KTImageCache::cacheImage(thumbnail, item->browserItemUUID());
        items.append(item);
    }
    return items;
}

// The Photo List holding generated photos, their thumbnails cached, two of them marked and
// three selected.
std::shared_ptr<QWidget> filledPhotoList() {
    return mainWindowWith([](KTMainWindowController &controller) {
        const KTImageList items = photoListItems([](int) { return QStringLiteral("Trip"); });
        controller.itemsContainer()->addItems(items);
        controller.itemsContainer()->markItems({items.at(3), items.at(8)});
        if (KTStageSetupController *stage = controller.setupViewController())
            stage->imageBrowser()->setSelectionIndexes(KTIndexRangeSet({1, 2, 3}), false);
    });
}

// The Photo List narrowed by its filter bar to the photos of one folder.
std::shared_ptr<QWidget> filteredPhotoList() {
    return mainWindowWith([](KTMainWindowController &controller) {
        const KTImageList items = photoListItems(
            [](int i) { return i % 3 == 0 ? QStringLiteral("Trip") : QStringLiteral("Home"); });
        controller.itemsContainer()->addItems(items);
        KTStageSetupController *stage = controller.setupViewController();
        if (!stage) return;
        stage->performCommand("showFilterPanel:", nullptr);
        KTPredicateEditor *editor = stage->searchController()->predicateEditor();
        QComboBox *left = editor->templateForRow(0)->leftPopUp();
        const int folder = left->findData(QStringLiteral("filteredFolderName"));
        left->setCurrentIndex(folder);
        Q_EMIT left->activated(folder);
        QLineEdit *field = editor->templateForRow(0)->textField();
        field->setText(QStringLiteral("Trip"));
        Q_EMIT field->textEdited(field->text());
    });
}

// The filter bar shown again by Ctrl+F: its field has the keys, with the name it held selected
// so that the next one typed replaces it.
std::shared_ptr<QWidget> filterFocused() {
    return mainWindowWith([](KTMainWindowController &controller) {
        const KTImageList items = photoListItems([](int) { return QStringLiteral("Trip"); });
        for (const auto &item : items) item->setFileName(QFileInfo(item->filePath()).fileName());
        controller.itemsContainer()->addItems(items);
        KTStageSetupController *stage = controller.setupViewController();
        if (!stage) return;
        stage->performCommand("showFilterPanel:", nullptr);
        QLineEdit *field =
            stage->searchController()->predicateEditor()->templateForRow(0)->textField();
        field->setText(QStringLiteral("IMG_101"));
        Q_EMIT field->textEdited(field->text());
        stage->performCommand("showFilterPanel:", nullptr);
        stage->performCommand("showFilterPanel:", nullptr);
    });
}

// The Results stage after a comparison of duplicates: five groups with their pictures, the
// copies of two groups marked, the second group chosen; in `viewMode`, or the stored one.
std::shared_ptr<QWidget> resultsStageIn(std::optional<qint64> viewMode, bool chartVisible = true,
                                        QSize size = QSize(1100, 720)) {
    return mainWindowWith(
        [viewMode, chartVisible](KTMainWindowController &controller) {
            controller.userDefaults().setInteger(QStringLiteral("DHAutoMarkFirstAction"), 2);
            controller.userDefaults().setBool(kKTResultsChartViewIsVisibleKey, chartVisible);
            if (viewMode)
                controller.userDefaults().setInteger(QStringLiteral("DHResultsViewIndex"),
                                                     *viewMode);
            KTImageList items;
            const int sizes[] = {2, 3, 2, 4, 2};
            qint64 id = 1;
            for (int group = 0; group < 5; ++group) {
                for (int i = 0; i < sizes[group]; ++i, ++id) {
                    auto item = KTImage::imageWithID(id);
                    item->setFilePath(
                        QStringLiteral("/home/me/Pictures/Trip/IMG_%1%2.JPG")
                            .arg(1000 + group * 10)
                            .arg(i == 0 ? QString() : QStringLiteral(" copy %1").arg(i)));
                    item->setMediaSource(KTMediaSource::FileSystem);
                    item->setMediaType(KTMediaType::Image);
                    item->setFileSize(quint64(2'000'000 + group * 40'000));
                    item->setHashData(QByteArray(16, char('a' + group)));
                    QImage thumbnail(360, 270, QImage::Format_RGB32);
                    thumbnail.fill(QColor::fromHsv(group * 67 % 360, 110, 180 - i * 12));
                    KTImageCache::cacheImage(thumbnail, item->browserItemUUID());
                    items.append(item);
                }
            }
            controller.itemsContainer()->addItems(items);
            auto results = std::make_shared<KTCompareResults>();
            // A new object already holds the duplicates type: only a change flags the regroup.
            results->setComparatorType(KTComparatorType::SimilarBitmap);
            results->setComparatorType(KTComparatorType::Duplicates);
            results->setSplitGroups({KTRequestGroup::groupWithItems(items)});
            results->regroupIfNeeded();
            for (const auto &group : results->sortedGroups()) {
                QImage picture(64, 48, QImage::Format_RGB32);
                picture.fill(
                    QColor::fromHsv(int(group->items().first()->fileID()) * 13 % 360, 110, 180));
                KTGroupThumbnails::setImageForGroup(picture, group.get());
            }
            controller.setCompareResults(results);
            controller.itemsContainer()->markItems({results->itemAtIndex(1, 0),
                                                    results->itemAtIndex(1, 1),
                                                    results->itemAtIndex(2, 1)});
            controller.showResultsMode();
            // The switch slides the stage in; the picture shows it at rest.
            QDeadlineTimer settle(800);
            while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (KTStageResultsController *stage = controller.resultsViewController())
                stage->selectItemAtIndex(0, 1);
        },
        size);
}

std::shared_ptr<QWidget> resultsStage() { return resultsStageIn(std::nullopt); }

// The Results stage with its chart folded, on the small screen.
std::shared_ptr<QWidget> resultsStageChartHidden() {
    return resultsStageIn(0, false, kSmallScreen);
}

// The same results with every group in one browser.
std::shared_ptr<QWidget> allGroups() { return resultsStageIn(2); }

// Marked Photos after the Photo List: eight photos of two folders marked, one selected.
std::shared_ptr<QWidget> markedPhotos() {
    return mainWindowWith([](KTMainWindowController &controller) {
        KTImageList items;
        for (int i = 0; i < 20; ++i) {
            auto item = KTImage::imageWithID(i + 1);
            item->setFilePath(QStringLiteral("/home/me/Pictures/%1/IMG_%2.JPG")
                                  .arg(i % 2 ? QStringLiteral("Trip") : QStringLiteral("Home"))
                                  .arg(2000 + i));
            item->setMediaSource(KTMediaSource::FileSystem);
            item->setFileSize(quint64(1'800'000 + i * 60'000));
            QImage thumbnail(360, 270, QImage::Format_RGB32);
            thumbnail.fill(QColor::fromHsv(i * 37 % 360, 100, 175));
            KTImageCache::cacheImage(thumbnail, item->browserItemUUID());
            items.append(item);
        }
        controller.itemsContainer()->addItems(items);
        controller.itemsContainer()->markItems(items.mid(4, 8));
        controller.showMarkedMode();
        // The switch slides the stage in; the picture shows it at rest.
        QDeadlineTimer settle(800);
        while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (KTStageMarkedController *stage = controller.markedViewController())
            stage->imageBrowser()->setSelectionIndexes(KTIndexRangeSet({2}), false);
    });
}

// Waits, handling events, until `ready` or for at most `milliseconds`.
void settleUntil(const std::function<bool()> &ready, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired() && !ready())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Real JPEG files for the screens that show pictures large and read their properties: four
// photos of smooth colour gradients, each with an exact copy and the first two with a second.
// Written once; the folder lasts as long as the program.
// With `longNames`, every name runs to 150 characters and more, as a camera's name never does
// but a user's own names may.
QString reviewPhotosFolder(bool longNames = false) {
    static QTemporaryDir shortFolder;
    static QTemporaryDir longFolder;
    QTemporaryDir &folder = longNames ? longFolder : shortFolder;
    // 150 characters with the extension.
    static const QString longTail = QStringLiteral(
        " holiday at the lake with the whole family and the dog, taken from the boat on the "
        "second morning before the storm came in over the hills!");
    static bool writtenShort = false;
    static bool writtenLong = false;
    bool &written = longNames ? writtenLong : writtenShort;
    if (!written)
        written = [&folder, longNames] {
            for (int photo = 0; photo < 4; ++photo) {
                QImage image(1200, 800, QImage::Format_RGB32);
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const int across = x * 255 / image.width();
                        const int down = y * 255 / image.height();
                        image.setPixel(x, y,
                                       QColor::fromHsv((photo * 83 + across / 3) % 360,
                                                       120 + down / 3, 250 - down / 2)
                                           .rgb());
                    }
                }
                const QString name = folder.filePath(QStringLiteral("IMG_%1").arg(2000 + photo) +
                                                     (longNames ? longTail : QString()));
                if (!image.save(name + QStringLiteral(".JPG"), "JPEG", 92) ||
                    !QFile::copy(name + QStringLiteral(".JPG"), name + QStringLiteral(" copy.JPG")))
                    return false;
                if (photo < 2 && !QFile::copy(name + QStringLiteral(".JPG"),
                                              name + QStringLiteral(" copy 2.JPG")))
                    return false;
            }
            return true;
        }();
    if (!written) qWarning("Could not write the review photos");
    return folder.path();
}

// The review photos in the Photo List as an import leaves them: under their folder, which grants
// the reading of their pictures.
KTImageList addReviewPhotos(KTMainWindowController &controller, bool longNames = false) {
    static const auto folderOf = [](bool longNamed) {
        auto made = KTFolder::folderWithID(longNamed ? 2 : 1);
        made->setSecurityScopedURL(QUrl::fromLocalFile(reviewPhotosFolder(longNamed)));
        return made;
    };
    static const std::shared_ptr<KTFolder> shortFolder = folderOf(false);
    static const std::shared_ptr<KTFolder> longFolder = folderOf(true);
    const std::shared_ptr<KTFolder> &folder = longNames ? longFolder : shortFolder;
    KTImageList items;
    qint64 id = 1;
    for (const QFileInfo &file :
         QDir(reviewPhotosFolder(longNames)).entryInfoList(QDir::Files, QDir::Name)) {
        auto item = KTImage::imageWithID(id++);
        item->setFilePath(file.filePath());
        item->setFileName(file.fileName());
        item->setParentFolder(folder);
        item->setMediaSource(KTMediaSource::FileSystem);
        item->setMediaType(KTMediaType::Image);
        item->setFileSize(quint64(file.size()));
        const QImage picture(file.filePath());
        KTImageCache::cacheImage(
            picture.scaled(360, 270, Qt::KeepAspectRatio, Qt::SmoothTransformation),
            item->browserItemUUID());
        items.append(item);
    }
    controller.itemsContainer()->addItems(items);
    return items;
}

// The Results stage over the review photos, one group per photo with its copies, the second
// group chosen, in view mode `viewMode` with the info table open; the stage waits until the
// large pictures are in.
std::shared_ptr<QWidget> reviewResultsIn(qint64 viewMode, bool longNames = false,
                                         QSize size = QSize(1100, 720)) {
    return mainWindowWith(
        [viewMode, longNames](KTMainWindowController &controller) {
            KTUserDefaults &defaults = controller.userDefaults();
            defaults.setInteger(QStringLiteral("DHAutoMarkFirstAction"), 2);
            defaults.setInteger(QStringLiteral("DHResultsViewIndex"), viewMode);
            defaults.setBool(kKTResultsOneImageViewIsInfoVisibleKey, true);
            defaults.setBool(kKTResultsTwoImageViewIsInfoVisibleKey, true);
            defaults.setBool(kKTResultsChartViewIsVisibleKey, true);
            const KTImageList items = addReviewPhotos(controller, longNames);
            for (const auto &item : items) {
                // The copies share their original's content hash: "IMG_2001 copy" is of photo 1.
                item->setHashData(QByteArray(
                    16, char('a' + item->filePath().section('/', -1).mid(4, 4).toInt() % 26)));
            }
            auto results = std::make_shared<KTCompareResults>();
            // A new object already holds the duplicates type: only a change flags the regroup.
            results->setComparatorType(KTComparatorType::SimilarBitmap);
            results->setComparatorType(KTComparatorType::Duplicates);
            results->setSplitGroups({KTRequestGroup::groupWithItems(items)});
            results->regroupIfNeeded();
            for (const auto &group : results->sortedGroups()) {
                const QImage picture(group->items().first()->filePath());
                KTGroupThumbnails::setImageForGroup(
                    picture.scaled(64, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                    group.get());
            }
            controller.setCompareResults(results);
            controller.itemsContainer()->markItems({results->itemAtIndex(1, 1)});
            controller.showResultsMode();
            settleUntil([] { return false; }, 800);
            KTStageResultsController *stage = controller.resultsViewController();
            if (!stage) return;
            stage->selectItemAtIndex(0, 1);
            auto *table =
                qobject_cast<KTGroupsTableViewController *>(stage->presentationViewController());
            if (!table) return;
            // The picture of the item shown, not one of the item shown before, is in.
            const auto pictureIn = [](KTFaceToFaceItemView *view) {
                return view && view->requestUUID().isNull() && view->imageRect().width() > 10;
            };
            settleUntil(
                [&] {
                    if (KTFaceToFaceViewController *pair = table->faceToFaceController())
                        return pictureIn(pair->leftItemView()) && pictureIn(pair->rightItemView());
                    KTOneByOneViewController *one = table->oneByOneController();
                    return one && pictureIn(one->itemView());
                },
                10000);
        },
        size);
}

std::shared_ptr<QWidget> onePhoto() { return reviewResultsIn(0); }
std::shared_ptr<QWidget> twoPhotos() { return reviewResultsIn(1); }
// The same with file names of 150 characters, on the small screen.
std::shared_ptr<QWidget> onePhotoLongName() { return reviewResultsIn(0, true, kSmallScreen); }
std::shared_ptr<QWidget> twoPhotosLongName() { return reviewResultsIn(1, true, kSmallScreen); }

// The Photo List over the review photos with one selected and the info panel open on its
// preview, histogram and properties.
std::shared_ptr<QWidget> infoPanel() {
    return mainWindowWith([](KTMainWindowController &controller) {
        addReviewPhotos(controller);
        KTStageSetupController *stage = controller.setupViewController();
        if (!stage) return;
        stage->setInfoPanelVisible(true);
        stage->imageBrowser()->setSelectionIndexes(KTIndexRangeSet({2}), false);
        settleUntil(
            [&] {
                KTInfoPanelController *panel = stage->infoPanelController();
                return panel && panel->previewImage() && panel->loadingUUID().isNull();
            },
            10000);
        settleUntil([] { return false; }, 300);
    });
}

// The Photo List with a movie selected among the review photos and the info panel open on it:
// the still of its start above the play button, the histogram of its thumbnail and its rows.
std::shared_ptr<QWidget> infoPanelMovie() {
    return mainWindowWith([](KTMainWindowController &controller) {
        static QTemporaryDir movies;
        const QString path = movies.filePath(QStringLiteral("Clip.mp4"));
        if (!QFileInfo::exists(path) && !testutils::writeTestMovie(path, 640, 360))
            qWarning("No movie could be written: the info panel says so");
        static const std::shared_ptr<KTFolder> folder = [] {
            auto made = KTFolder::folderWithID(3);
            made->setSecurityScopedURL(QUrl::fromLocalFile(movies.path()));
            return made;
        }();
        addReviewPhotos(controller);
        auto movie = KTImage::imageWithID(500);
        movie->setFilePath(path);
        movie->setFileName(QFileInfo(path).fileName());
        movie->setParentFolder(folder);
        movie->setMediaSource(KTMediaSource::FileSystem);
        movie->setMediaType(KTMediaType::Movie);
        movie->setFileSize(quint64(QFileInfo(path).size()));
        controller.itemsContainer()->addItems({movie});
        KTStageSetupController *stage = controller.setupViewController();
        if (!stage) return;
        stage->setInfoPanelVisible(true);
        KTBrowserView *browser = stage->imageBrowser();
        for (qint64 i = 0; i < browser->numberOfItems(); ++i) {
            if (browser->itemAtIndex(i)->representedObject() == movie)
                browser->setSelectionIndexes(KTIndexRangeSet({i}), false);
        }
        settleUntil(
            [&] {
                KTInfoPanelController *panel = stage->infoPanelController();
                return panel && panel->previewImage() == movie && panel->loadingUUID().isNull() &&
                       panel->movieView() && !panel->movieView()->posterImage().isNull();
            },
            10000);
        settleUntil([] { return false; }, 300);
    });
}

// The Media Browser over a generated iPhoto library: the library and its albums in the outline,
// its photos in the browser with their thumbnails cached, two of them already in the Photo List
// (ticked) and one selected.
std::shared_ptr<QWidget> mediaPalette() {
    auto folder = std::make_shared<QTemporaryDir>();
    auto manager = std::make_shared<KTLibraryManager>(
        QUrl::fromLocalFile(folder->filePath(QStringLiteral("Library.dhlib"))));
    manager->prepareToUse();
    auto *controller =
        new KTMainWindowController(*manager, nullptr, KTUserDefaults::standardUserDefaults());
    controller->showWindow();
    KTMediaPaletteController &palette = controller->mediaPalette();
    palette.showPalette();
    palette.window()->resize(340, 640);
    const QString path = folder->filePath(QStringLiteral("Family.photolibrary"));
    albumdatafixture::writeLibrary(path, albumdatafixture::syntheticLibrary(path, 60));
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    palette.overlayViewPerformDragOperation(*palette.overlayDroppableView(), drop);
    QDeadlineTimer deadline(10000);
    while (palette.isReading() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    palette.setZoomValue(0.35);
    for (const auto &item : palette.filteredLibraryItems()) {
        QImage thumbnail(240, 180, QImage::Format_RGB32);
        thumbnail.fill(QColor::fromHsv(int(item->versionID().value_or(0)) * 23 % 360, 110, 190));
        KTImageCache::cacheImage(thumbnail, item->browserItemUUID());
    }
    KTImageList imported;
    for (int i : {0, 2})
        imported.append(manager->createFileWithLibraryItem(palette.filteredLibraryItems()[i]));
    manager->addFiles(imported);
    palette.reloadBrowserData();
    palette.imageBrowser()->setSelectionIndexes(KTIndexRangeSet({1}), false);
    return std::shared_ptr<QWidget>(palette.window(), [controller, manager, folder](QWidget *) {
        delete controller;
        manager->prepareToTerminate();
    });
}

// A plain window with a lighter panel and some text in it, for the overlays to lie over.
std::shared_ptr<QWidget> plainWindow(QWidget **panel) {
    auto window = std::make_shared<QWidget>();
    window->resize(480, 320);
    *panel = new QLabel(QStringLiteral("Photos of the Photo List"), window.get());
    (*panel)->setAutoFillBackground(true);
    QPalette light = (*panel)->palette();
    light.setColor(QPalette::Window, QColor(210, 210, 210));
    light.setColor(QPalette::WindowText, Qt::black);
    (*panel)->setPalette(light);
    (*panel)->setGeometry(20, 50, 440, 250);
    static_cast<QLabel *>(*panel)->setAlignment(Qt::AlignCenter);
    return window;
}

// A plain overlay shows only what it holds: here a note laid over the panel's top.
std::shared_ptr<QWidget> overlayWindow() {
    QWidget *panel = nullptr;
    auto window = plainWindow(&panel);
    auto *note = new QLabel(QStringLiteral("An overlay holding a note"), window.get());
    note->setAlignment(Qt::AlignCenter);
    note->setGeometry(20, 50, 440, 40);
    KTOverlayWindow::overlayWindowWithContentView(note)->show();
    return window;
}

// The spinner overlay as the results show it while they regroup.
std::shared_ptr<QWidget> progressOverlay() {
    QWidget *panel = nullptr;
    auto window = plainWindow(&panel);
    auto *overlay = KTProgressWindow::overlayWindowPositionedAboveView(panel);
    overlay->attachToWindow(window.get(), panel);
    overlay->startAnimation();
    return window;
}

// The solid drop view, as the media palette shows it while no library is known.
std::shared_ptr<QWidget> dropView() {
    QWidget *panel = nullptr;
    auto window = plainWindow(&panel);
    auto *drop = new KTOverlayDroppableView(window.get());
    drop->setGeometry(panel->geometry().adjusted(40, 40, -40, -40));
    drop->setSolid(true);
    return window;
}

// The time-gap bubble under a slider's middle, as the results show it while it is dragged.
std::shared_ptr<QWidget> attachedBubble() {
    QWidget *panel = nullptr;
    auto window = plainWindow(&panel);
    auto *gap = new QLabel(QStringLiteral("2 minutes"));
    gap->setAlignment(Qt::AlignCenter);
    gap->resize(100, 20);
    auto *bubble =
        new KTAttachedWindow(gap, QPointF(240, 40), window.get(), KTAttachedWindowSide::Below, 0);
    bubble->setBorderColor(QColor::fromRgbF(0.2, 0.2, 0.2));
    bubble->show();
    bubble->raise();
    return window;
}

// A browser over a few hundred generated photos in groups under headers, with every thumbnail
// cached, a few items selected and the view scrolled a little way down.
std::shared_ptr<QWidget> browserView() {
    struct Photo : KTBrowserItemInterface {
        QString name;
        int number = 0;
        QUrl previewItemURL() const override { return {}; }
        QString previewItemTitle() const override { return name; }
        QString browserItemSubtitleWithMask(qint32) const override {
            return QStringLiteral("4000 \u00d7 3000, 4.%1 MB").arg(number % 10);
        }
        QString infoStringWithMask(qint32) const override { return {}; }
        QString browserItemUUID() const override { return QStringLiteral("screenshot-") + name; }
        QString browserItemTitle() const override { return name; }
        QString browserItemSubtitle() const override { return {}; }
        QDateTime browserItemDate() const override { return {}; }
        std::optional<int> browserItemLabel() const override { return number % 9 == 0 ? 2 : 0; }
        std::optional<int> browserItemRating() const override { return number % 4; }
        QStringList browserItemKeywords() const override { return {}; }
        QImage browserItemIcon() const override { return {}; }
        QList<KTThumbnailLocation> browserItemThumbnailLocations() const override { return {}; }
        QSizeF browserItemImageSize() const override { return {4000, 3000}; }
        KTMediaType browserItemMediaType() const override { return KTMediaType::Image; }
        KTMediaSource browserItemMediaSource() const override { return KTMediaSource::FileSystem; }
        bool isBrowserItemMarked() const override { return number % 5 == 1; }
        bool isBrowserItemFlagged() const override { return false; }
        bool isBrowserItemRejected() const override { return false; }
        bool isBrowserItemReferenced() const override { return false; }
        bool isBrowserItemHidden() const override { return false; }
        bool isBrowserItemLocked() const override { return number % 11 == 3; }
        bool isBrowserItemMissing() const override { return false; }
    };
    struct Source : KTBrowserViewDataSource {
        std::vector<std::shared_ptr<KTBrowserItem>> items;
        qint64 numberOfGroupsInBrowserView(KTBrowserView *) override { return 100; }
        qint64 browserViewNumberOfItemsInGroup(KTBrowserView *, qint64 g) override {
            return 2 + g % 4;
        }
        std::shared_ptr<KTBrowserItem> browserViewItemAtIndex(KTBrowserView *, qint64 index,
                                                              qint64 g) override {
            auto photo = std::make_shared<Photo>();
            photo->number = int(g * 5 + index);
            photo->name = QStringLiteral("IMG_%1.JPG").arg(photo->number, 4, 10, QLatin1Char('0'));
            QImage thumbnail(360, 270, QImage::Format_RGB32);
            thumbnail.fill(QColor::fromHsv(int(g * 37 % 360), 90, 150 + int(index) * 20));
            KTImageCache::cacheImage(thumbnail, photo->browserItemUUID());
            return KTBrowserItem::itemWithRepresentedObject(photo);
        }
        void browserViewUpdateGroup(KTBrowserView *, KTBrowserGroup &group, qint64 g) override {
            group.setTitle(QStringLiteral("Group %1").arg(g + 1));
            group.setSubtitle(QStringLiteral("%1 photos").arg(2 + g % 4));
        }
        void browserViewUpdateItem(KTBrowserView *, KTBrowserItem &, qint64, qint64) override {}
    };
    auto source = std::make_shared<Source>();
    auto *view = new KTBrowserView;
    view->setFrameShape(QFrame::NoFrame);
    QPalette palette = view->viewport()->palette();
    palette.setColor(QPalette::Base, KTColors::browserViewDarkBackgroundColor());
    view->viewport()->setPalette(palette);
    view->setShowGroupHeaders(true);
    view->setDataSource(source.get());
    view->resize(1100, 720);
    view->show();
    view->reloadData();
    view->verticalScrollBar()->setValue(300);
    view->setSelectionIndexes(KTIndexRangeSet({14, 15, 17}), false);
    return std::shared_ptr<QWidget>(view, [source](QWidget *widget) { delete widget; });
}

// The comparison's sheet while it loads photos: the thumbnail on the left, the small bitmap the
// comparison reads on the right.
std::shared_ptr<QWidget> compareProgressSheet() {
    auto sheet = std::make_shared<KTCompareProgressWindowController>(nullptr);
    sheet->stageLabel()->setText(QStringLiteral("Loading photos:"));
    sheet->fileLabel()->setText(QStringLiteral("IMG_0042.JPG"));
    sheet->progressIndicator()->setMaxValue(1);
    sheet->progressIndicator()->setDoubleValue(0.4);
    QImage thumbnail(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < thumbnail.height(); ++y)
        for (int x = 0; x < thumbnail.width(); ++x)
            thumbnail.setPixel(x, y, qRgb(40 + x, 90 + y, 200 - x / 2));
    sheet->leftImageView()->setImage(thumbnail);
    sheet->rightImageView()->setImage(
        thumbnail.scaled(16, 12, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return sheet;
}

// What the groups table reads of the main window: the Photo List, the results and the settings.
struct ResultsMainController : KTMainController {
    QWidget *window() const override { return nullptr; }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return results; }
    KTUserDefaults &userDefaults() const override { return KTUserDefaults::standardUserDefaults(); }
    KTItemContainer container;
    std::shared_ptr<KTCompareResults> results;
};

// The groups table alone, in the two-photo mode, over twelve groups of generated duplicates with
// their pictures cached: some items marked, one locked, the third group chosen, the chart shown.
std::shared_ptr<QWidget> groupsTable() {
    auto main = std::make_shared<ResultsMainController>();
    KTRequestGroup::ItemList items;
    qint64 id = 1;
    for (int group = 0; group < 12; ++group) {
        for (int i = 0; i < 2 + group % 4; ++i, ++id) {
            auto item = KTImage::imageWithID(id);
            item->setMediaType(KTMediaType::Image);
            item->setMediaSource(KTMediaSource::FileSystem);
            const QString name =
                QStringLiteral("IMG_%1.JPG").arg(1000 + id, 4, 10, QLatin1Char('0'));
            item->setFileName(name);
            item->setFilePath(QStringLiteral("/home/me/Pictures/Trip/") + name);
            item->setFileSize(quint64(1'800'000 + group * 90'000));
            item->setHashData(QByteArray(16, char('a' + group)));
            QImage thumbnail(360, 270, QImage::Format_RGB32);
            thumbnail.fill(QColor::fromHsv(group * 29 % 360, 90 + i * 30, 190 - i * 25));
            KTImageCache::cacheImage(thumbnail, item->browserItemUUID());
            items.append(item);
        }
    }
    main->results = std::make_shared<KTCompareResults>();
    // A change of the comparator type is what asks for the regroup below.
    main->results->setComparatorType(KTComparatorType::SimilarBitmap);
    main->results->setComparatorType(KTComparatorType::Duplicates);
    main->results->setSplitGroups({KTRequestGroup::groupWithItems(items)});
    main->results->regroupIfNeeded();
    for (qsizetype group = 0; group < main->results->numberOfGroups(); ++group) {
        const auto requestGroup = main->results->groupAtIndex(group);
        QImage picture =
            KTImageCache::cachedImageForKey(requestGroup->firstItem()->browserItemUUID());
        KTGroupThumbnails::setImageForGroup(
            picture.scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            requestGroup.get());
    }
    main->container.addItems(items);
    KTImageList marked;
    for (qsizetype group = 0; group < main->results->numberOfGroups(); group += 2)
        marked.append(main->results->itemAtIndex(1, group));
    main->container.markItems(marked);
    main->container.lockItems({main->results->itemAtIndex(0, 3)});

    KTUserDefaults::standardUserDefaults().setBool(kKTResultsChartViewIsVisibleKey, true);
    auto *controller = new KTGroupsTableViewController(main.get());
    controller->showTwoImageMode();
    controller->view()->resize(1100, 720);
    controller->ktViewWillAppear(false);
    controller->selectItemAtIndex(0, 2);
    return std::shared_ptr<QWidget>(controller->view(),
                                    [controller, main](QWidget *) { delete controller; });
}

// The preferences window on one of its tabs.
std::shared_ptr<QWidget> preferencesTab(const QString &identifier) {
    // As the launch leaves them when nothing is excluded.
    for (KTUTType *type : KTResourceManager::supportedFileTypes()) type->setAvailable(true);
    auto *controller = new KTPreferencesWindowController(KTUserDefaults::standardUserDefaults());
    controller->selectTabWithIdentifier(identifier);
    // Away from the toolbar, whose first item would show the pointer over it.
    QCursor::setPos(4000, 4000);
    return std::shared_ptr<QWidget>(controller->window(),
                                    [controller](QWidget *) { delete controller; });
}

// The Auto Lock tab with a stored rule of two rows and one locked folder.
std::shared_ptr<QWidget> autoLockPreferences() {
    KTAutoLockManager &manager = KTAutoLockManager::defaultManager();
    manager.setPredicate(ktitems::autoLockItemKeyPathTable().predicateWithFormat(
        QStringLiteral("autoLockRating >= 4 OR ANY autoLockKeywords CONTAINS[cd] \"keep\"")));
    manager.addLockedItemAtPath(QStringLiteral("/home/me/Pictures/Family"));
    return preferencesTab(QStringLiteral("AutoLock"));
}

// The tips palette on its second page, the slide to it finished.
std::shared_ptr<QWidget> tipsPalette() {
    auto *palette = new KTTipsPaletteController(KTUserDefaults::standardUserDefaults());
    palette->showPalette();
    palette->nextPage();
    palette->navigationController()->finishTransition();
    return std::shared_ptr<QWidget>(palette->window(), [palette](QWidget *) { delete palette; });
}

const Screen kScreens[] = {
    {"main-window", mainWindow},
    {"photo-list-empty", mainWindow},
    {"photo-list-filled", filledPhotoList},
    {"photo-list-filtered", filteredPhotoList},
    {"photo-list-filter-focused", filterFocused},
    {"results-stage", resultsStage},
    {"results-stage-chart-hidden", resultsStageChartHidden},
    {"marked-photos", markedPhotos},
    {"all-groups", allGroups},
    {"one-photo", onePhoto},
    {"two-photos", twoPhotos},
    {"one-photo-long-name", onePhotoLongName},
    {"two-photos-long-name", twoPhotosLongName},
    {"info-panel", infoPanel},
    {"info-panel-movie", infoPanelMovie},
    {"browser-view", browserView},
    {"simple-progress-sheet", progressSheet<KTSimpleProgressWindowController>},
    {"very-simple-progress-sheet", progressSheet<KTVerySimpleProgressWindowController>},
    {"overlay-window", overlayWindow},
    {"progress-overlay", progressOverlay},
    {"overlay-drop-view", dropView},
    {"attached-bubble", attachedBubble},
    {"add-items-panel", addItemsPanel},
    {"add-items-panel-inside-a-library", addItemsPanelInsideALibrary},
    {"add-library-panel", addLibraryPanel},
    {"found-libraries-sheet", foundLibrariesSheet},
    {"batch-rename-sheet", batchRenameSheet},
    {"file-operation-progress-sheet", fileOperationProgressSheet},
    {"compare-progress-sheet", compareProgressSheet},
    {"compare-settings-sheet", compareSettingsSheet<false>},
    {"compare-settings-advanced-sheet", compareSettingsSheet<true>},
    {"catalog-warning-moved-aside-sheet",
     [] { return catalogWarningSheet(CatalogFault::MovedAside); }},
    {"catalog-warning-not-kept-sheet", [] { return catalogWarningSheet(CatalogFault::NotKept); }},
    {"catalog-warning-unplaced-sheet", [] { return catalogWarningSheet(CatalogFault::Unplaced); }},
    {"catalog-warning-unmarked-sheet", [] { return catalogWarningSheet(CatalogFault::Unmarked); }},
    {"catalog-warning-quits-save-busy-sheet",
     [] { return catalogWarningSheet(CatalogFault::QuitsSaveBusy); }},
    {"missing-folder-alert-sheet", missingFolderAlert},
    {"preferences-general", [] { return preferencesTab(QStringLiteral("General")); }},
    {"preferences-filtering", [] { return preferencesTab(QStringLiteral("Source")); }},
    {"preferences-advanced", [] { return preferencesTab(QStringLiteral("Advanced")); }},
    {"preferences-automark", [] { return preferencesTab(QStringLiteral("Automark")); }},
    {"preferences-autolock", autoLockPreferences},
    {"groups-table-presentation", groupsTable},
    {"media-browser-palette", mediaPalette},
    {"tips-palette", tipsPalette},
    {"themed-controls-gallery", themedControlsGallery},
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        qWarning("usage: dupehound_screenshots <folder>");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings and files stay out of the pictures, and untouched.
    QTemporaryDir home;
    // Offscreen, the screen is the small laptop's, so that windows that place themselves on the
    // screen (the preferences) show how they fit it.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile screens(home.filePath(QStringLiteral("offscreen-screens.json")));
        if (screens.open(QIODevice::WriteOnly)) {
            screens.write(
                QStringLiteral(
                    R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
                                  "screens": [{"name": "Laptop", "x": 0, "y": 0, "width": %1,
                                  "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96,
                                  "dpr": 1}]})")
                    .arg(kSmallScreen.width())
                    .arg(kSmallScreen.height())
                    .toUtf8());
            screens.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
        }
    }
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dupehound"));
    QApplication::setOrganizationName(QStringLiteral("Dupehound"));
    // The same font on every machine, as in the tests.
    const int font = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (font >= 0)
        QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(font).value(0), 10));
    ktapp::registerDefaults(KTUserDefaults::standardUserDefaults());
    // As the application starts: the pictures show its own look.
    ktpreferences::registerValueTransformers();
    ktcontrols::installApplicationLook(app);
    ktlibraries::installLibraryModel();

    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        qWarning("Could not make %s", argv[1]);
        return 1;
    }
    int failures = 0;
    for (const Screen &screen : kScreens) {
        const std::shared_ptr<QWidget> widget = screen.make();
        widget->show();
        QApplication::processEvents();
        const QString path = folder.filePath(QLatin1String(screen.name) + QStringLiteral(".png"));
        if (widget->grab().save(path)) {
            qInfo("%s", qPrintable(path));
        } else {
            qWarning("Could not write %s", qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
