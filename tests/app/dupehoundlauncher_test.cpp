#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString fromTests(const char *relative) {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QLatin1String(relative));
}

// The launcher, as a user starts the program.
QString launcherPath() { return fromTests(DH_PROGRAM_FROM_TESTS); }

}  // namespace

// The launcher names no folder of the clone it was built in, nor any clone's build folder (a
// compiler cache that clones share hands one clone's objects to another): its debug information
// names each file by its place in the source tree, as the program proper's does. (The program
// proper of a sanitized build is not asked: GCC 12 gives the sanitizers' own records of where
// each check lies as it found the files; scripts/check-install asks an optimised installation.)
TEST(DupehoundLauncher, TheLauncherNamesNoBuildFolder) {
    const QString source = fromTests(DH_SOURCE_FROM_TESTS);
    const QString build = fromTests(DH_BUILD_FROM_TESTS);
    // A build folder of this layout wherever a clone lies, "/build/debug" say.
    const QString anyClonesBuild = QLatin1Char('/') + QDir(source).relativeFilePath(build);
    QStringList forbidden = {source + QLatin1Char('/'), build, anyClonesBuild};
    for (const QString &folder : {source, build}) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && canonical != folder) forbidden << canonical;
    }
    QFile launcher(launcherPath());
    ASSERT_TRUE(launcher.open(QIODevice::ReadOnly)) << launcherPath().toStdString();
    const QByteArray contents = launcher.readAll();
    for (const QString &name : forbidden)
        EXPECT_FALSE(contents.contains(QFile::encodeName(name))) << name.toStdString();
}

// Where /proc is not mounted (a chroot, a sandbox), the launcher still finds the program proper:
// started by its path, and through a symbolic link in a folder of the PATH, which it resolves.
// Each run has a mount namespace of its own with an empty file system over /proc; where the
// system allows the test none, it is skipped.
TEST(DupehoundLauncher, StartsTheProgramWithoutProc) {
#ifdef __SANITIZE_ADDRESS__
    // Its runtime reads its options and, for the leak check at the exit, the process's threads
    // through /proc: without it every run of a program built with it fails at its end.
    GTEST_SKIP() << "AddressSanitizer needs /proc";
#endif
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) GTEST_SKIP() << "no unshare here to hide /proc with";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString links = folder.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(links));
    ASSERT_TRUE(QFile::link(launcherPath(), links + QStringLiteral("/dupehound")));

    // Runs `script` with /proc hidden, "$0" standing for `argument`.
    const auto runWithoutProc = [&](const QString &script, const QString &argument) {
        auto child = std::make_unique<QProcess>();
        child->start(unshare, {QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                               QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("mount -t tmpfs none /proc && ") + script, argument});
        // A bound for a hung child only.
        if (!child->waitForFinished(60000)) child->kill();
        child->waitForFinished();
        return child;
    };
    const auto probe = runWithoutProc(QStringLiteral("! test -e /proc/self/exe"), QString());
    if (probe->exitStatus() != QProcess::NormalExit || probe->exitCode() != 0)
        GTEST_SKIP() << "this system lets no test hide /proc: "
                     << probe->readAllStandardError().toStdString();

    struct Case {
        const char *name;
        QString script;
        QString argument;
    };
    const Case cases[] = {
        {"by its path", QStringLiteral("exec \"$0\" --version"), launcherPath()},
        {"through a link in the PATH", QStringLiteral("PATH=\"$0:$PATH\" exec dupehound --version"),
         links},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto child = runWithoutProc(c.script, c.argument);
        const QByteArray err = child->readAllStandardError();
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(child->exitCode(), 0) << err.toStdString();
        EXPECT_EQ(child->readAllStandardOutput(), QByteArray("Dupehound " DH_VERSION "\n"))
            << err.toStdString();
    }
}
