#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ktapprun.h"
#include "app/ktcommandline.h"
#include "controls/ktsettingskeys.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"

// The program answers --help, --version and a wrong option before it needs a display: run where
// Qt has no platform to start, it still ends at once with the status of each.
TEST(DupehoundProgram, AnswersHelpVersionAndAWrongOptionWithoutADisplay) {
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/" DH_PROGRAM_FROM_TESTS);
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    struct Case {
        QStringList arguments;
        int status;
        QString out;
        QString errStart;
    };
    const Case cases[] = {
        {{"--help"}, 0, ktapp::commandLineUsage(), {}},
        {{"/tmp", "-h"}, 0, ktapp::commandLineUsage(), {}},
        {{"--version"}, 0, "Dupehound " DH_VERSION "\n", {}},
        {{"--bogus", "/tmp"}, 2, {}, "dupehound: unknown option '--bogus'\nUsage: dupehound"},
        {{"--check-files"}, 2, {}, "dupehound: option '--check-files' needs a file\nUsage: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // A window would need this platform, which does not exist: the program would abort.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nowhere"));
        child.setProcessEnvironment(environment);
        child.start(program, c.arguments);
        // A bound for a hung child only; the answer comes at once.
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), c.status);
        EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()), c.out);
        const QString err = QString::fromUtf8(child.readAllStandardError());
        if (c.errStart.isEmpty())
            EXPECT_EQ(err, QString());
        else
            EXPECT_TRUE(err.startsWith(c.errStart)) << err.toStdString();
    }
}

namespace {

// The launcher, as a user starts the program.
QString programPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" DH_PROGRAM_FROM_TESTS);
}

// The program proper, as a script may start it.
QString programProperPath() {
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/" DH_PROGRAM_PROPER_FROM_TESTS);
}

// The file `name` of the process's folder in /proc; empty once it is gone.
QByteArray processFile(qint64 pid, const char *name) {
    QFile file(QStringLiteral("/proc/%1/").arg(pid) + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the signal mask `field` ("SigCgt:" handled, "SigBlk:" blocked, "SigIgn:" ignored) of a
// process's status in /proc holds `signalNumber`.
bool statusMaskHas(const QByteArray &status, const QByteArray &field, int signalNumber) {
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith(field)) continue;
        bool ok = false;
        const qulonglong mask = line.mid(field.size()).trimmed().toULongLong(&ok, 16);
        return ok && (mask & (1ULL << (signalNumber - 1))) != 0;
    }
    return false;
}

// Whether the process has a handler of its own for `signalNumber`.
bool catchesSignal(qint64 pid, int signalNumber) {
    return statusMaskHas(processFile(pid, "status"), "SigCgt:", signalNumber);
}

// Sends `signalNumber` to the child while it runs; false, and nothing sent, once it has ended.
// Until QProcess has seen the end, the child's process id is still its own (at worst a zombie's),
// never another process's; after it, processId() is 0, which kill() would take for the whole
// process group, the test program included.
bool signalIfRunning(const QProcess &child, int signalNumber) {
    const qint64 pid = child.processId();
    if (child.state() != QProcess::Running || pid <= 0) return false;
    return ::kill(pid_t(pid), signalNumber) == 0;
}

// The runtime folder of a run in the home `home`, made open to its owner alone, as the session
// makes it; empty when it could not be made.
QString privateRuntimeFolder(const QTemporaryDir &home) {
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    const bool made =
        QDir().mkpath(runtime) &&
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return made ? runtime : QString();
}

// The environment of a run in the home `home` (with its runtime folder `runtime`): no display,
// Qt's offscreen platform, no session bus.
QProcessEnvironment environmentOfARun(const QTemporaryDir &home, const QString &runtime) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath("cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.filePath("no-bus"));
    return environment;
}

// The photos of the catalog at `path`.
qsizetype catalogFileCount(const QString &path) {
    KTLibraryManager manager(QUrl::fromLocalFile(path));
    manager.prepareToUse();
    manager.readDataFromDatabase();
    const qsizetype count = manager.allFiles().size();
    manager.prepareToTerminate();
    return count;
}

}  // namespace

// SIGTERM or SIGHUP (a logout without a session manager, a closed terminal) ends the program as
// the end of the session does, with status 0: at once after it starts (the launch's steps), or
// once the saved list is back. The window's place is kept, and the Photo List is saved or
// cleaned as the settings say, nobody being asked. Qt's options given with '=' reach Qt: with no
// display, "-platform=offscreen" is what the program runs on.
TEST(DupehoundProgram, ATerminationSignalEndsTheRunAsTheEndOfTheSession) {
    ktlibraries::installLibraryModel();
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = privateRuntimeFolder(home);
    ASSERT_FALSE(runtime.isEmpty());
    const QString catalog = home.filePath(QStringLiteral("data/Dupehound/Database/Library.dhlib"));
    const QString settingsPath = home.filePath(QStringLiteral("config/Dupehound/Dupehound.conf"));
    writeCatalogOfPhotos(catalog, home.filePath(QStringLiteral("Listed")), 3);
    ASSERT_FALSE(HasFatalFailure());

    struct Case {
        QStringList arguments;
        int signalNumber;
        bool afterLaunch;
        int keep;
        qsizetype savedAfter;
    };
    const Case cases[] = {
        {{"--platform=offscreen"}, SIGTERM, false, 0, 3},
        {{"-platform=offscreen"}, SIGTERM, true, 0, 3},
        {{"--platform", "offscreen"}, SIGHUP, true, 2, 0},
    };
    // Under nohup the child ignores SIGHUP, as it should.
    struct sigaction hangUp = {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &hangUp), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        if (c.signalNumber == SIGHUP && hangUp.sa_handler == SIG_IGN) continue;
        {
            KTUserDefaults settings(settingsPath);
            settings.removeObjectForKey(kKTMainWindowGeometryKey);
            settings.setBool(kKTLoadDefaultLibrariesOnLaunchKey, true);
            settings.setInteger(kKTKeepPhotosBetweenSessionKey, c.keep);
        }
        QProcessEnvironment environment = environmentOfARun(home, runtime);
        // Only the option can make the program start.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nowhere"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(programPath(), c.arguments);
        ASSERT_TRUE(child.waitForStarted());
        // Bounds for a hung child only.
        testutils::waitUntil(
            [&] {
                return child.state() != QProcess::Running ||
                       catchesSignal(child.processId(), c.signalNumber);
            },
            60000);
        const bool handled =
            child.state() == QProcess::Running && catchesSignal(child.processId(), c.signalNumber);
        if (handled && c.afterLaunch) {
            // The launch's last step stores that the Pictures folder was read.
            EXPECT_TRUE(testutils::waitUntil(
                [&] {
                    return child.state() != QProcess::Running ||
                           !KTUserDefaults(settingsPath)
                                .boolForKey(kKTLoadDefaultLibrariesOnLaunchKey);
                },
                60000));
        }
        signalIfRunning(child, c.signalNumber);
        if (!child.waitForFinished(60000)) child.kill();
        child.waitForFinished();
        const QByteArray err = child.readAllStandardError();
        EXPECT_TRUE(handled) << err.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(KTUserDefaults(settingsPath).hasStoredValueForKey(kKTMainWindowGeometryKey));
        EXPECT_EQ(catalogFileCount(catalog), c.savedAfter);
    }
}

namespace {

void endsWithStatusZeroWhenSignalledWhileTheToolkitStarts(const QString &program) {
    ktlibraries::installLibraryModel();
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = privateRuntimeFolder(home);
    ASSERT_FALSE(runtime.isEmpty());
    const QString catalog = home.filePath(QStringLiteral("data/Dupehound/Database/Library.dhlib"));
    writeCatalogOfPhotos(catalog, home.filePath(QStringLiteral("Listed")), 3);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    QFile catalogFile(catalog);
    ASSERT_TRUE(catalogFile.open(QIODevice::ReadOnly));
    const QByteArray before = catalogFile.readAll();
    catalogFile.close();
    const QByteArray rules = QFile::encodeName(home.filePath(QStringLiteral("rules")));
    ASSERT_EQ(::mkfifo(rules.constData(), 0600), 0);

    QProcessEnvironment environment = environmentOfARun(home, runtime);
    environment.insert(QStringLiteral("QT_LOGGING_CONF"), QFile::decodeName(rules));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(program, {});
    ASSERT_TRUE(child.waitForStarted());
    // A writer's open that does not wait succeeds once the program is reading the rules.
    int writer = -1;
    testutils::waitUntil(
        [&] {
            writer = ::open(rules.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0 || child.state() != QProcess::Running;
        },
        60000);
    ASSERT_GE(writer, 0) << "the program never read its logging rules";
    EXPECT_TRUE(signalIfRunning(child, SIGTERM));
    // No rules: the set-up goes on.
    ::close(writer);
    if (!child.waitForFinished(60000)) child.kill();
    child.waitForFinished();
    const QByteArray err = child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << err.toStdString();
    ASSERT_TRUE(catalogFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(catalogFile.readAll(), before);
    EXPECT_EQ(catalogFileCount(catalog), 3);
}

}  // namespace

// SIGTERM while the toolkit is still being set up, in the first moments of a launch, is taken as
// any later one: the run ends with status 0 and the catalog is as it was. The set-up is held
// where Qt reads its logging rules, from a FIFO, until the signal has been sent. Alike through
// the launcher and with the program proper started directly, which nothing holds back.
TEST(DupehoundProgram, ATerminationSignalAtTheStartEndsTheRunWithStatusZero) {
    for (const QString &program : {programPath(), programProperPath()}) {
        SCOPED_TRACE(program.toStdString());
        endsWithStatusZeroWhenSignalledWhileTheToolkitStarts(program);
    }
}

// A logout right after a launch: SIGTERM while the dynamic loader still loads the program's
// libraries, before any of its code runs, ends the run with status 0 and leaves the catalog as it
// was, as a later one does. The launcher holds the signal back (blocked) until the program has
// its handler. The loader is held at three moments (tests/app/loadinghold.c) until the signal
// has been sent: the program mapped and none of its libraries, Qt mapped with hundreds to go,
// and everything mapped before any initialiser runs. A SIGHUP that the launch was started to
// ignore (nohup) stays ignored all along.
TEST(DupehoundProgram, ATerminationSignalWhileTheLibrariesLoadEndsTheRunWithStatusZero) {
    ktlibraries::installLibraryModel();
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    const QString loadingHold = QCoreApplication::applicationDirPath() + "/loadinghold.so";
    ASSERT_TRUE(QFileInfo::exists(loadingHold)) << loadingHold.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = privateRuntimeFolder(home);
    ASSERT_FALSE(runtime.isEmpty());
    const QString catalog = home.filePath(QStringLiteral("data/Dupehound/Database/Library.dhlib"));
    writeCatalogOfPhotos(catalog, home.filePath(QStringLiteral("Listed")), 3);
    ASSERT_FALSE(HasFatalFailure());
    QFile catalogFile(catalog);
    ASSERT_TRUE(catalogFile.open(QIODevice::ReadOnly));
    const QByteArray before = catalogFile.readAll();
    catalogFile.close();

    struct Case {
        QByteArray moment;
        bool qtMapped;
        bool hangUpIgnored;
    };
    const Case cases[] = {
        {"program", false, false},  {"program", false, true}, {"libQt6Core", true, false},
        {"libQt6Core", true, true}, {"loaded", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moment.toStdString() + (c.hangUpIgnored ? ", SIGHUP ignored" : ""));
        QProcess child;
        QProcessEnvironment environment = environmentOfARun(home, runtime);
        environment.insert(QStringLiteral("LD_AUDIT"), loadingHold);
        child.setProcessEnvironment(environment);
        if (c.hangUpIgnored) child.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        child.start(programPath(), {});
        ASSERT_TRUE(child.waitForStarted());
        child.write(c.moment + '\n');
        // Bounds for a hung child only: the loader waits at the moment until told to go on.
        const QByteArray held = "held at " + c.moment + '\n';
        QByteArray err;
        for (QDeadlineTimer bound(60000); !err.contains(held) && !bound.hasExpired();) {
            if (child.state() != QProcess::Running) break;
            child.waitForReadyRead(1000);
            err += child.readAllStandardError();
        }
        ASSERT_TRUE(err.contains(held)) << err.toStdString();
        const qint64 pid = child.processId();
        // Held where it should be: the launcher's mask kept across exec, no handler yet.
        const QByteArray status = processFile(pid, "status");
        EXPECT_TRUE(statusMaskHas(status, "SigBlk:", SIGTERM));
        EXPECT_FALSE(statusMaskHas(status, "SigCgt:", SIGTERM));
        EXPECT_EQ(processFile(pid, "maps").contains("libQt6Core"), c.qtMapped);
        if (c.hangUpIgnored) {
            // Ignored, it is not held for the program: the run goes on, and the program leaves
            // it ignored once it handles SIGTERM.
            EXPECT_TRUE(signalIfRunning(child, SIGHUP));
            child.write("\n");
            testutils::waitUntil(
                [&] { return child.state() != QProcess::Running || catchesSignal(pid, SIGTERM); },
                60000);
            const QByteArray handled = processFile(pid, "status");
            EXPECT_TRUE(statusMaskHas(handled, "SigIgn:", SIGHUP));
            EXPECT_FALSE(statusMaskHas(handled, "SigCgt:", SIGHUP));
            EXPECT_TRUE(signalIfRunning(child, SIGTERM));
        } else {
            EXPECT_TRUE(signalIfRunning(child, SIGTERM));
            child.write("\n");
        }
        if (!child.waitForFinished(60000)) child.kill();
        child.waitForFinished();
        err += child.readAllStandardError();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << err.toStdString();
        ASSERT_TRUE(catalogFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(catalogFile.readAll(), before);
        catalogFile.close();
    }
    EXPECT_EQ(catalogFileCount(catalog), 3);
}

// A launcher that cannot start the program proper says which file and why, and ends with the
// status a shell gives: 127 when it is nowhere, 126 when it is there but cannot be started.
TEST(DupehoundProgram, ALauncherThatCannotStartTheProgramSaysWhy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        bool programThere;
        int status;
        const char *why;
    };
    const Case cases[] = {{false, 127, "No such file or directory"},
                          {true, 126, "Permission denied"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Two folders down, as the launcher lies in the build folder.
        const QString launcherFolder = folder.filePath(QString::number(c.status) + "/src/app");
        ASSERT_TRUE(QDir().mkpath(launcherFolder));
        const QString launcher = launcherFolder + QStringLiteral("/dupehound");
        ASSERT_TRUE(QFile::copy(programPath(), launcher));
        // As the launcher names it: its folder, then the way from there.
        const QString program = launcherFolder + QStringLiteral("/" DH_PROGRAM_PROPER_FROM_TESTS);
        if (c.programThere) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(program).path()));
            QFile notAProgram(program);
            ASSERT_TRUE(notAProgram.open(QIODevice::WriteOnly));
            notAProgram.write("not a program\n");
        }
        QProcess child;
        child.start(launcher, {QStringLiteral("--version")});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), c.status);
        EXPECT_EQ(child.readAllStandardOutput(), QByteArray());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        EXPECT_TRUE(err.startsWith(QStringLiteral("dupehound: cannot start the program ")))
            << err.toStdString();
        EXPECT_TRUE(err.endsWith(QStringLiteral(": ") + QLatin1String(c.why) + QLatin1Char('\n')))
            << err.toStdString();
        if (c.programThere) {
            EXPECT_TRUE(err.contains(program)) << err.toStdString();
        }
    }
}
