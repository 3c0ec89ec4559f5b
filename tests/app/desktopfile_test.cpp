/*
 * Checks the desktop entry whose path is compiled in as DH_DESKTOP_FILE, by its lines and with the
 * external validator.
 */
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString kDesktopFile = QStringLiteral(DH_DESKTOP_FILE);

}  // namespace

TEST(DesktopFile, OffersDupehoundForFoldersWithTheirPaths) {
    QFile file(kDesktopFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Whole lines are compared, so a second MIME type on the line would fail the test.
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_TRUE(lines.contains("Exec=dupehound %F"));
    EXPECT_TRUE(lines.contains("MimeType=inode/directory;"));
}

TEST(DesktopFile, PassesTheValidator) {
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
    QProcess process;
    process.start(validator, {kDesktopFile});
    ASSERT_TRUE(process.waitForFinished(30000));
    // The message is built only when the check fails, so after a pass the output is still unread
    // for the check below.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString()
                                     << process.readAllStandardError().toStdString();
    // Hints are printed but do not fail; warnings and errors do.
    EXPECT_FALSE(process.readAllStandardOutput().contains("error"));
}
