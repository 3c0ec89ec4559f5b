// Renders every top-level screen of the application offscreen into PNG files, so that a reviewer
// without a display sees the program: `dupehound_screenshots <folder>`. A new screen or sheet
// adds one line to kScreens.
#include <functional>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include "app/ktappdefaults.h"
#include "app/ktmainwindowcontroller.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserview.h"
#include "browser/ktbrowserviewdatasource.h"
#include "controls/ktapplicationlook.h"
#include "controls/ktcolors.h"
#include "engine/ktimagecache.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktvaluetransformers.h"
#include "views/dialogs/ktsimpleprogresswindowcontroller.h"
#include "views/dialogs/ktverysimpleprogresswindowcontroller.h"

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

// The main window as it opens on an empty Photo List, over a catalog of its own.
std::shared_ptr<QWidget> mainWindow() {
    auto folder = std::make_shared<QTemporaryDir>();
    auto manager = std::make_shared<KTLibraryManager>(
        QUrl::fromLocalFile(folder->filePath(QStringLiteral("Library.dhlib"))));
    auto *controller =
        new KTMainWindowController(*manager, nullptr, KTUserDefaults::standardUserDefaults());
    controller->showWindow();
    controller->window()->resize(1100, 720);
    // The window goes with its controller, and the catalog after both.
    return std::shared_ptr<QWidget>(controller->window(), [controller, manager, folder](QWidget *) {
        delete controller;
        manager->prepareToTerminate();
    });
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

const Screen kScreens[] = {
    {"main-window", mainWindow},
    {"browser-view", browserView},
    {"simple-progress-sheet", progressSheet<KTSimpleProgressWindowController>},
    {"very-simple-progress-sheet", progressSheet<KTVerySimpleProgressWindowController>},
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
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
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
