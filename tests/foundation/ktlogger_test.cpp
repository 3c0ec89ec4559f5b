/*
 * Checks KTLogger by the files it leaves on disk: their names, their text and which older logs
 * survive. Apart from the first test, which uses the shared logger and the default folder, each
 * test gives a logger a path inside a temporary folder, logs through it and reads the result back.
 * Where names or stamps matter, the clock is pinned before the first line is logged, because that
 * line opens the file and fixes its name. A logger that has logged nothing has an empty
 * filePath(), so the path is asked for after logging.
 */
#include "foundation/ktlogger.h"

#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktpathmanager.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

// Month, day, hour and minute have one digit each, so missing zero padding would show: the file
// name must read 2014_03_07_09_05_00 and the stamp 2014:03:07 09:05:00.
const QDateTime kNow(QDate(2014, 3, 7), QTime(9, 5, 0));

// The caller owns the folder, and its destructor deletes the whole tree, so the pointer must stay
// in scope until the last check. EXPECT is used because ASSERT cannot appear in a function that
// returns a value.
std::unique_ptr<QTemporaryDir> makeWorkFolder() {
    auto folder =
        std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/work-XXXXXX"));
    EXPECT_TRUE(folder->isValid());
    return folder;
}

// A file that cannot be opened reads as an empty string, so a missing log fails the comparison in
// the test instead of stopping here.
QString readAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Hidden and system entries are listed too, so a dot file or link that was wrongly removed or
// added is noticed. Sorting by name lets the result be compared with a fixed list.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(KTLogger, LogsLieBesideTheCatalogInTheSupportFolder) {
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/Dupehound");
    EXPECT_EQ(KTLogger::defaultLogsDirectoryPath(), support + QStringLiteral("/Logs"));
    // Taking path() of both drops the last component, so this holds when Logs and the database
    // folder have the same parent.
    EXPECT_EQ(
        QFileInfo(KTLogger::defaultLogsDirectoryPath()).path(),
        QFileInfo(KTPathManager::defaultManager().databaseDirectoryURL().toLocalFile()).path());

    ktfoundation::logToFile(QStringLiteral("Launched: iPhoto"));
    const QString path = KTLogger::sharedLogger().filePath();
    EXPECT_EQ(QFileInfo(path).path(), support + QStringLiteral("/Logs"));
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(QStringLiteral(".log")));
    // Just the end of the file is compared, since the clock is not pinned here and the shared log
    // may already hold other lines.
    EXPECT_TRUE(readAll(path).endsWith(QStringLiteral(": Launched: iPhoto\n")));
}

TEST(KTLogger, LinesAreStampedAndKeepTheirOrder) {
    auto work = makeWorkFolder();
    const QString logs = work->filePath(QStringLiteral("Support/Logs"));
    KTLogger logger(logs);
    logger.setClockForTesting([] { return kNow; });

    logger.logMessage(QStringLiteral("Launched: iPhoto"));
    // The dash lies outside Latin-1, so the line survives the round trip only if the file is
    // written as UTF-8, which is how readAll() decodes it.
    logger.logMessage(QStringLiteral("Terminated: iPhoto — fine"));

    // The folder is made with its parents; the file is named after the time it was opened.
    const QString path = logs + QStringLiteral("/2014_03_07_09_05_00.log");
    EXPECT_EQ(logger.filePath(), path);
    EXPECT_EQ(readAll(path), QStringLiteral("2014:03:07 09:05:00: Launched: iPhoto\n"
                                            "2014:03:07 09:05:00: Terminated: iPhoto — fine\n"));
}

// The new log comes on top of the two kept: from logs dated 1 to 5 March, those of the 4th and 5th
// stay and the one of 7 March joins them. In the digit-run case plain text order would put
// run_9.log last and keep it in place of run_10.log.
TEST(KTLogger, FirstLineKeepsOnlyTheTwoNewestOldLogs) {
    const struct {
        const char *name;
        QStringList present;
        QStringList kept;
    } cases[] = {
        {"five dated logs",
         {"2014_03_01_10_00_00.log", "2014_03_02_10_00_00.log", "2014_03_03_10_00_00.log",
          "2014_03_04_10_00_00.log", "2014_03_05_10_00_00.log"},
         {"2014_03_04_10_00_00.log", "2014_03_05_10_00_00.log"}},
        // Digit runs compare by value.
        {"digit runs", {"run_9.log", "run_10.log", "run_100.log"}, {"run_10.log", "run_100.log"}},
        {"one old log", {"2014_03_01_10_00_00.log"}, {"2014_03_01_10_00_00.log"}},
    };
    // Neither counted nor deleted.
    const QStringList others = {"notes.txt", "2014_03_06_10_00_00.log.txt", ".2014_03_06.log"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto work = makeWorkFolder();
        const QString logs = work->filePath(QStringLiteral("Logs"));
        // Each of the others misses the pattern in one way: another suffix, more text after
        // ".log", or a leading dot.
        for (const QString &name : c.present + others)
            ASSERT_TRUE(testutils::writeFile(logs + QLatin1Char('/') + name, "old\n"));
        // A folder and a link named like logs are not ours to delete, and take no place.
        ASSERT_TRUE(QDir(logs).mkdir(QStringLiteral("2014_03_06_10_00_00.log")));
        // The link leads to an existing regular file, so it passes for a log if it is followed.
        // Its name, like the folder's, is newer than the old logs, so counting either would push a
        // log out of the two places.
        ASSERT_TRUE(QFile::link(work->filePath(QStringLiteral("Logs/notes.txt")),
                                logs + QStringLiteral("/2014_03_06_11_00_00.log")));

        KTLogger logger(logs);
        logger.setClockForTesting([] { return kNow; });
        logger.logMessage(QStringLiteral("first"));

        QStringList expected = c.kept + others;
        expected << QStringLiteral("2014_03_06_10_00_00.log")
                 << QStringLiteral("2014_03_06_11_00_00.log")
                 << QStringLiteral("2014_03_07_09_05_00.log");
        // The list was put together in groups, while entries() returns names in order.
        expected.sort();
        EXPECT_EQ(entries(logs), expected);
    }
}

TEST(KTLogger, SecondStartInTheSameSecondAppends) {
    auto work = makeWorkFolder();
    const QString logs = work->filePath(QStringLiteral("Logs"));
    for (const char *line : {"first run", "second run"}) {
        // Each pass destroys its logger at the end, so the second run opens a file that already
        // exists under the same pinned name. Truncating it would lose "first run".
        KTLogger logger(logs);
        logger.setClockForTesting([] { return kNow; });
        logger.logMessage(QString::fromLatin1(line));
    }
    EXPECT_EQ(entries(logs), QStringList{QStringLiteral("2014_03_07_09_05_00.log")});
    EXPECT_EQ(readAll(logs + QStringLiteral("/2014_03_07_09_05_00.log")),
              QStringLiteral("2014:03:07 09:05:00: first run\n"
                             "2014:03:07 09:05:00: second run\n"));
}

TEST(KTLogger, LoggingNothingTouchesNothing) {
    auto work = makeWorkFolder();
    const QString logs = work->filePath(QStringLiteral("Logs"));
    ASSERT_TRUE(QDir().mkpath(logs));
    // Three logs are one more than pruning keeps, so pruning without a logged line would show.
    // They are listed in name order to match entries().
    const QStringList old = {"2014_03_01_10_00_00.log", "2014_03_02_10_00_00.log",
                             "2014_03_03_10_00_00.log"};
    for (const QString &name : old)
        ASSERT_TRUE(testutils::writeFile(logs + QLatin1Char('/') + name, "old\n"));
    {
        KTLogger logger(logs);
        EXPECT_TRUE(logger.filePath().isEmpty());
        // This logger is built and destroyed without logging, and not even the parent folder may
        // appear. The block closes before the checks so that both destructors have run by then.
        KTLogger missing(work->filePath(QStringLiteral("Missing/Logs")));
    }
    EXPECT_EQ(entries(logs), old);
    EXPECT_FALSE(QFileInfo::exists(work->filePath(QStringLiteral("Missing"))));
}

TEST(KTLogger, UnusableFolderDropsLinesWithOneWarning) {
    auto work = makeWorkFolder();
    // A file where a folder should be refuses everyone, root included.
    ASSERT_TRUE(testutils::writeFile(work->filePath(QStringLiteral("Support")), "not a folder"));

    // The capture has to be in place before the first line is logged, as that is when the folder
    // turns out to be unusable.
    LogCapture capture("kt.foundation");
    KTLogger logger(work->filePath(QStringLiteral("Support/Logs")));
    logger.logMessage(QStringLiteral("first"));
    logger.logMessage(QStringLiteral("second"));
    EXPECT_TRUE(logger.filePath().isEmpty());
    // Two lines are dropped but one warning is expected. ASSERT also guards the first() call below
    // against an empty list.
    ASSERT_EQ(capture.warnings().size(), 1);
    EXPECT_TRUE(capture.warnings().first().contains(QStringLiteral("log folder")));
}

TEST(KTLogger, LinesFromSeveralThreadsNeverInterleave) {
    auto work = makeWorkFolder();
    KTLogger logger(work->filePath(QStringLiteral("Logs")));
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        // The thread number is captured by value because the loop changes it; the logger can be
        // captured by reference because the threads are joined before it goes out of scope.
        threads.emplace_back([&logger, thread] {
            for (int line = 0; line < kLines; ++line)
                logger.logMessage(QStringLiteral("thread %1 line %2 %3")
                                      .arg(thread)
                                      .arg(line)
                                      .arg(QString(100, QLatin1Char('x'))));
        });
    }
    for (std::thread &thread : threads) thread.join();

    const QStringList lines = readAll(logger.filePath()).split(QLatin1Char('\n'));
    // The 4 × 200 lines end in a newline each, so splitting gives 801 pieces, the last one empty.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    // The pattern is anchored at both ends and wants exactly 100 x's, so a line cut short or mixed
    // with another thread's text cannot match. A single digit is enough for threads 0 to 3.
    const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}:\d\d:\d\d \d\d:\d\d:\d\d: thread \d line \d+ x{100}$)"));
    for (qsizetype index = 0; index + 1 < lines.size(); ++index)
        ASSERT_TRUE(shape.match(lines[index]).hasMatch()) << lines[index].toStdString();
}
