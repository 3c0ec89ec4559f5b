// The one main() of every test program: a QGuiApplication (a QApplication for the widgets' tests,
// built with DH_TEST_WIDGETS) on the offscreen platform (unless the
// environment chose one), a temporary HOME beside the program's own temporary folder, Qt's
// standard-paths test mode, and a pinned time zone and locale so that formatted dates and
// numbers are the same on every machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifdef DH_TEST_WIDGETS
#include <QApplication>
#include <QFontDatabase>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktdirectoryremoval.h"

namespace {

// The folder of the program's home, temporary and runtime folders, and the process that made it.
QByteArray s_root;
pid_t s_rootOwner = 0;

// Removes the folder through its raw names: a test may leave in it a name that is not valid
// UTF-8, which QDir cannot name and so cannot remove. Only the process that made it removes it:
// a child that a death test forks runs this too when it exits.
void removeRoot() {
    if (s_root.isEmpty() || ::getpid() != s_rootOwner) return;
    const int folder = ::open(s_root.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    ktfoundation::removeDirectoryContents(folder);
    ::close(folder);
    ::rmdir(s_root.constData());
}

// A folder `name` of the root, with `mode`; empty when it cannot be made.
QByteArray makeRootFolder(const char *name, mode_t mode = 0700) {
    const QByteArray path = s_root + '/' + name;
    return ::mkdir(path.constData(), mode) == 0 && ::chmod(path.constData(), mode) == 0
               ? path
               : QByteArray();
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest does it before each run) needs no application.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The home and the temporary folder, where every folder a test takes is made, go at exit,
    // also when a test left there what QTemporaryDir could not remove, and also at a death
    // test's exit, which returns from no main(). A child run of this program, which a test may
    // kill before it removes anything, makes its own inside the parent's temporary folder, which
    // goes with it.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/dupehound-tests-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(root.errorString()));
        return EXIT_FAILURE;
    }
    root.setAutoRemove(false);
    s_root = QFile::encodeName(root.path());
    s_rootOwner = ::getpid();
    std::atexit(removeRoot);
    // A test run as root that drops to an ordinary user must still reach the folders it opened
    // to everyone in the temporary folder, as it would in the shared one: the way through is
    // open to all, what lies in it is not listed.
    ::chmod(s_root.constData(), 0711);
    qputenv("HOME", makeRootFolder("home"));
    const QByteArray temporary = makeRootFolder("tmp", 0711);
    if (!temporary.isEmpty()) qputenv("TMPDIR", temporary);
    // Without a runtime folder Qt and the sound server's client make their own in the temporary
    // folder, where nothing removes them.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray runtime = makeRootFolder("runtime");
        if (!runtime.isEmpty()) qputenv("XDG_RUNTIME_DIR", runtime);
    }
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_DATA_HOME");
    qputenv("TZ", "UTC");
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
    // The media backend the application chooses at start-up.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");

    QStandardPaths::setTestModeEnabled(true);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("Dupehound"));
    TestApplication::setOrganizationName(QStringLiteral("Dupehound"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
#ifdef DH_TEST_WIDGETS
    // Text is measured in DejaVu Sans on every machine, so drawn geometry does not depend on
    // the fonts that happen to be installed.
    const int font = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (font >= 0)
        TestApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(font).value(0), 10));
#endif

    return RUN_ALL_TESTS();
}
