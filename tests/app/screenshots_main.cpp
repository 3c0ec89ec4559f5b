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

const Screen kScreens[] = {
    {"main-window", mainWindow},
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
