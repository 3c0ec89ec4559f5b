#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "app/ktcommandline.h"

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
