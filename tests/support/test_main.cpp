// The one main() of every test program: a QGuiApplication (a QApplication for the widgets' tests,
// built with DH_TEST_WIDGETS) on the offscreen platform (unless the
// environment chose one), a temporary HOME, Qt's standard-paths test mode, and a pinned time zone
// and locale so that formatted dates and numbers are the same on every machine.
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
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest does it before each run) needs no application.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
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
