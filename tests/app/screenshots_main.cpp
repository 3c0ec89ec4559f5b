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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include "app/ktappdefaults.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktapplicationlook.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktvaluetransformers.h"
#include "views/dialogs/ktsimpleprogresswindowcontroller.h"
#include "views/dialogs/ktverysimpleprogresswindowcontroller.h"
#include "views/ktattachedwindow.h"
#include "views/ktoverlaydroppableview.h"
#include "views/ktoverlaywindow.h"
#include "views/ktprogresswindow.h"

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

const Screen kScreens[] = {
    {"main-window", mainWindow},
    {"simple-progress-sheet", progressSheet<KTSimpleProgressWindowController>},
    {"very-simple-progress-sheet", progressSheet<KTVerySimpleProgressWindowController>},
    {"overlay-window", overlayWindow},
    {"progress-overlay", progressOverlay},
    {"overlay-drop-view", dropView},
    {"attached-bubble", attachedBubble},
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
