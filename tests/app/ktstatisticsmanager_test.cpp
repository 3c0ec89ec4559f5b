/*
 * Runs KTStatisticsManager against real files in a temporary folder and checks both what its
 * getters answer and what the property list on disk holds. Each test makes a Place, builds a
 * manager over its settings and path, calls startSession before anything else on it, and reads the
 * file back through Place instead of asking the manager. The DHVersion setting decides the fate of
 * a file found at the start: without it the file is thrown away, with 2 it is read or, if
 * unreadable, set aside. Times are passed in, so nothing depends on the clock.
 */
#include "app/ktstatisticsmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "foundation/ktpropertylist.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"

namespace {

// A settings file and a statistics file in a folder of their own; the statistics folder does
// not exist yet, as on a first launch.
struct Place {
    // Must stay the first member: the two below build their paths from it, and members are
    // initialised in the order they are declared.
    QTemporaryDir dir;
    KTUserDefaults defaults{dir.filePath(QStringLiteral("Dupehound.conf"))};
    QString path = dir.filePath(QStringLiteral("Dupehound/Statistics.plist"));

    // Reads the disk anew at each call, so a check sees what was written up to that moment. A
    // missing or unreadable file gives an empty map, which fails an expectation instead of
    // crashing.
    QVariantMap file() const {
        return ktfoundation::readPropertyListDictionary(path).value_or(QVariantMap());
    }
    QVariantList sessions() const { return file().value(QStringLiteral("DHSessions")).toList(); }
};

// Fixed to UTC, so the seconds expected in the file are the same in any time zone of the machine.
QDateTime at(int hour, int minute = 0) {
    return QDateTime(QDate(2024, 5, 17), QTime(hour, minute), QTimeZone::utc());
}

std::shared_ptr<KTImage> item(KTMediaSource source, KTMediaType type, quint64 size) {
    auto image = std::make_shared<KTImage>(1);
    image->setMediaSource(source);
    image->setMediaType(type);
    image->setFileSize(size);
    return image;
}

}  // namespace

TEST(KTStatisticsManager, AFirstLaunchStartsAFreshHistoryThatEndsAtQuit) {
    Place place;
    // A file of an older layout, which the first launch of this one throws away.
    ASSERT_TRUE(testutils::writeFile(place.path, "<plist><dict/></plist>"));

    // No DHVersion has been stored in these settings, and that is what makes this a first launch.
    KTStatisticsManager manager(place.defaults, place.path, QStringLiteral("1.2"));
    manager.startSession(at(9));
    EXPECT_EQ(place.defaults.integerForKey(QStringLiteral("DHVersion")), 2);
    EXPECT_TRUE(manager.previousSessions().isEmpty());

    QVariantList sessions = place.sessions();
    // An assertion, not an expectation, because the next line indexes the list.
    ASSERT_EQ(sessions.size(), 1);
    QVariantMap session = sessions[0].toMap();
    EXPECT_EQ(session.value(QStringLiteral("SessionAppVersion")), QStringLiteral("1.2"));
    // Seconds since 2001 as a real.
    EXPECT_EQ(session.value(QStringLiteral("SessionStartDate")).typeId(), QMetaType::Double);
    // 978307200 is 2001-01-01 00:00 UTC in Unix seconds, so 9:00 on this day is stored as
    // 1715936400 - 978307200 = 737629200.
    EXPECT_DOUBLE_EQ(session.value(QStringLiteral("SessionStartDate")).toDouble(),
                     at(9).toSecsSinceEpoch() - 978307200.0);
    // The session is written at its start with no end, which is how a run that was killed can be
    // told later.
    EXPECT_FALSE(session.contains(QStringLiteral("SessionEndDate")));
    EXPECT_EQ(session.value(QStringLiteral("FreedFileImageCount")).toLongLong(), 0);
    EXPECT_EQ(place.file().value(QStringLiteral("DHRateClicked")), false);

    manager.endSession(at(10, 30));
    session = place.sessions().value(0).toMap();
    EXPECT_DOUBLE_EQ(session.value(QStringLiteral("SessionEndDate")).toDouble(),
                     at(10, 30).toSecsSinceEpoch() - 978307200.0);
    // The older file is dropped without a copy; a .bad file is kept for contents that can't be
    // read.
    EXPECT_FALSE(QFile::exists(place.path + QStringLiteral(".bad")));
}

TEST(KTStatisticsManager, AKilledRunLeavesItsSessionWithoutAnEndAndUnknownKeysSurvive) {
    Place place;
    {
        // The block destroys this manager without endSession. Its destructor must not write an end
        // either, or the check on the first session below would fail.
        KTStatisticsManager first(place.defaults, place.path, QStringLiteral("1"));
        first.startSession(at(8));
        // Killed here: no endSession.
    }
    QVariantMap withExtra = place.file();
    withExtra.insert(QStringLiteral("SomeoneElses"), QVariantMap{{QStringLiteral("n"), 7}});
    ASSERT_TRUE(ktfoundation::writePropertyList(place.path, withExtra));

    KTStatisticsManager second(place.defaults, place.path, QStringLiteral("2"));
    second.startSession(at(12));
    // The session just started is not among the previous ones, though the file holds both by now.
    ASSERT_EQ(second.previousSessions().size(), 1);
    EXPECT_EQ(second.previousSessions()[0].sessionStartDate(), at(8));
    EXPECT_FALSE(second.previousSessions()[0].sessionEndDate().isValid());
    second.setAppRateIgnored(true);
    second.endSession(at(13));

    const QVariantMap file = place.file();
    const QVariantList sessions = file.value(QStringLiteral("DHSessions")).toList();
    ASSERT_EQ(sessions.size(), 2);
    // Sessions stay in the order they were started, the oldest first.
    EXPECT_EQ(sessions[0].toMap().value(QStringLiteral("SessionAppVersion")), QStringLiteral("1"));
    EXPECT_FALSE(sessions[0].toMap().contains(QStringLiteral("SessionEndDate")));
    EXPECT_EQ(sessions[1].toMap().value(QStringLiteral("SessionAppVersion")), QStringLiteral("2"));
    EXPECT_TRUE(sessions[1].toMap().contains(QStringLiteral("SessionEndDate")));
    EXPECT_EQ(file.value(QStringLiteral("SomeoneElses")).toMap().value(QStringLiteral("n")), 7);
    EXPECT_EQ(file.value(QStringLiteral("DHRateIgnored")), true);

    // A new manager can know the flag only from the file, which shows that it outlives the run
    // that set it.
    KTStatisticsManager third(place.defaults, place.path, QStringLiteral("2"));
    third.startSession(at(14));
    EXPECT_TRUE(third.appRateIgnored());
    EXPECT_FALSE(third.appRateClicked());
}

TEST(KTStatisticsManager, RemovalsCountBySourceAndKind) {
    Place place;
    KTStatisticsManager manager(place.defaults, place.path, QString());
    manager.startSession(at(9));

    // One file was deleted for good instead of trashed: freed alike, told apart.
    const auto deleted = item(KTMediaSource::FileSystem, KTMediaType::NotDetermined, 50);
    // The second list names which items of the first were deleted for good; the same pointer
    // stands in both. Freed in all: 100 + 50 + 7000 = 7150 bytes in 3 items, of which the file
    // system has 2 images with 150 bytes. The 999 bytes without a source appear in no total.
    manager.noteItemsWereRemoved(
        {
            item(KTMediaSource::FileSystem, KTMediaType::Image, 100),
            deleted,  // counts as an image
            item(KTMediaSource::IPhoto, KTMediaType::Movie, 7000),
            item(KTMediaSource::NotDetermined, KTMediaType::Image, 999),  // not counted
        },
        {deleted});
    EXPECT_EQ(manager.lastFreedCount(), 3u);
    EXPECT_EQ(manager.lastDeletedFileCount(), 1u);
    EXPECT_EQ(manager.lastFreedSize(), 7150u);
    EXPECT_EQ(manager.lastFreedFileCount(), 2u);
    EXPECT_EQ(manager.lastFreedFileImageSize(), 150u);
    EXPECT_EQ(manager.lastFreedIPhotoCount(), 1u);
    EXPECT_EQ(manager.lastFreedIPhotoMovieSize(), 7000u);

    manager.noteItemsWereRemoved({item(KTMediaSource::Lightroom, KTMediaType::Movie, 5),
                                  item(KTMediaSource::Aperture, KTMediaType::Image, 3)});
    // The last removal forgets the one before.
    EXPECT_EQ(manager.lastFreedFileCount(), 0u);
    // The second list was left out of this call, so the count falls from 1 back to 0.
    EXPECT_EQ(manager.lastDeletedFileCount(), 0u);
    EXPECT_EQ(manager.lastFreedIPhotoSize(), 0u);
    EXPECT_EQ(manager.lastFreedLightroomMovieCount(), 1u);
    EXPECT_EQ(manager.lastFreedApertureImageSize(), 3u);

    // The session adds both, and the file has it already.
    EXPECT_EQ(manager.currentSession().freedCount(), 5u);
    const QVariantMap session = place.sessions().value(0).toMap();
    EXPECT_EQ(session.value(QStringLiteral("FreedFileImageSize")).toLongLong(), 150);
    EXPECT_EQ(session.value(QStringLiteral("FreedFileImageCount")).toLongLong(), 2);
    EXPECT_EQ(session.value(QStringLiteral("FreedIPhotoMovieSize")).toLongLong(), 7000);
    EXPECT_EQ(session.value(QStringLiteral("FreedLightroomMovieCount")).toLongLong(), 1);
    EXPECT_EQ(session.value(QStringLiteral("FreedApertureImageCount")).toLongLong(), 1);
}

TEST(KTStatisticsManager, GarbageIsSetAsideAndANewHistoryBegins) {
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The first case gives its length because the bytes begin with a zero, where QByteArray would
    // otherwise stop and come out empty. 13 is the 12 characters and the closing zero.
    const Case cases[] = {
        {"not a property list", QByteArray("\x00\xff garbage \x01", 13)},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>DHSes"},
        {"an array at the top",
         "<plist version=\"1.0\"><array><integer>1</integer></array></plist>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that a .bad file left by one can't satisfy the check of
        // the next.
        Place place;
        // Marks the layout as current; otherwise the file would be thrown away as on a first
        // launch, and nothing set aside.
        place.defaults.setInteger(QStringLiteral("DHVersion"), 2);
        ASSERT_TRUE(testutils::writeFile(place.path, c.bytes));

        KTStatisticsManager manager(place.defaults, place.path, QString());
        manager.startSession(at(9));
        EXPECT_TRUE(manager.previousSessions().isEmpty());
        EXPECT_EQ(testutils::readAll(place.path + QStringLiteral(".bad")), c.bytes);
        EXPECT_EQ(place.sessions().size(), 1);
    }
}

TEST(KTStatisticsManager, DamagedSessionsReadAsWhatTheyStillSay) {
    Place place;
    place.defaults.setInteger(QStringLiteral("DHVersion"), 2);
    const QVariantMap file{
        {QStringLiteral("DHSessions"),
         QVariantList{
             QStringLiteral("not a session"),
             QVariantMap{{QStringLiteral("FreedFileImageCount"), QStringLiteral("lots")},
                         {QStringLiteral("FreedFileMovieCount"), 4},
                         {QStringLiteral("SessionStartDate"), QStringLiteral("yesterday")},
                         {QStringLiteral("SessionEndDate"), 100.0}},
             // A counter above the largest signed value keeps its bits.
             QVariantMap{{QStringLiteral("FreedFileImageSize"),
                          QVariant::fromValue(std::numeric_limits<quint64>::max())}},
         }},
        {QStringLiteral("DHRateClicked"), QStringLiteral("maybe")},
    };
    // The statistics folder does not exist yet, and the list is written here before any manager
    // could have made it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(place.path).path()));
    ASSERT_TRUE(ktfoundation::writePropertyList(place.path, file));

    KTStatisticsManager manager(place.defaults, place.path, QString());
    manager.startSession(at(9));
    // Of the three entries the string is dropped and the two dictionaries stay, however little of
    // them is readable.
    ASSERT_EQ(manager.previousSessions().size(), 2);
    const KTStatisticsSession &damaged = manager.previousSessions()[0];
    // A counter that is no number reads as 0 and does not spoil the one beside it, which still
    // gives 4.
    EXPECT_EQ(damaged.freedFileImageCount(), 0u);
    EXPECT_EQ(damaged.freedFileMovieCount(), 4u);
    EXPECT_FALSE(damaged.sessionStartDate().isValid());
    // 100 seconds after the start of 2001 is 00:01:40.
    EXPECT_EQ(damaged.sessionEndDate(),
              QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40), QTimeZone::utc()));
    // Taken as a signed 64-bit number, the same bits are -1.
    EXPECT_EQ(manager.previousSessions()[1].freedFileImageSize(),
              std::numeric_limits<quint64>::max());
    // QVariant::toBool would turn the text "maybe" into true, so a plain conversion would fail
    // here.
    EXPECT_FALSE(manager.appRateClicked());
    // The two sessions that were kept and the new one; the string is not written back.
    EXPECT_EQ(place.sessions().size(), 3);
}
