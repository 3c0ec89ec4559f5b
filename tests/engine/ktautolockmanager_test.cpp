/*
 * Checks how KTAutoLockManager decides whether an item is locked, from a stored list of folders
 * and libraries and an optional stored rule. The manager writes accepted changes to the settings,
 * so the tests compare its answers with the raw stored values, and build a second manager over the
 * same settings to stand for the next launch. A listed folder locks by path, a listed library by
 * the items that belong to it, and the rule by an item's own values. Refused edits have to leave
 * the stored list as it was.
 */
#include "engine/ktautolockmanager.h"

#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QTemporaryDir>

#include "engine/automarkitems.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfakelibrary.h"
#include "support/ktfakelibrarymodel.h"
#include "support/logcapture.h"

namespace {

using namespace automarkitems;

KTPredicate comparison(const QString &keyPath, KTPredicateOperator operatorType,
                       const QVariant &constant) {
    return *KTPredicate::comparison(keyPath, operatorType, constant);
}

const KTPredicate kRatingFive =
    comparison(QStringLiteral("autoLockRating"), KTPredicateOperator::EqualTo, 5);
const KTPredicate kNameIMG = comparison(QStringLiteral("autoLockFileName"),
                                        KTPredicateOperator::BeginsWith, QStringLiteral("IMG"));
// Matches nothing. That is harmless inside an OR, but an AND holding such a row could never match,
// so the manager has to drop it instead of keeping the group as given.
const KTPredicate kEmptyRow = KTPredicate::falsePredicate();

class AutoLockManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<KTUserDefaults>(m_dir.filePath("defaults.conf"));
        m_manager = std::make_unique<KTAutoLockManager>(*m_defaults);
    }

    // Creates the folder on disk, whereas path() only builds a name. The difference matters
    // because a listed folder that does not exist locks nothing.
    QString folder(const QString &name) const {
        QDir(m_dir.path()).mkpath(name);
        return m_dir.filePath(name);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList storedPaths() const {
        QStringList paths;
        for (const QVariant &entry : m_defaults->arrayForKey(kKTAutoLockFoldersKey))
            paths.append(entry.toString());
        return paths;
    }
    QString storedRule() const { return m_defaults->stringForKey(kKTAutoLockPredicateKey); }

    // Destroyed in reverse order: the manager goes before the settings it was built on, and both
    // go before the folder that holds the settings file.
    QTemporaryDir m_dir;
    std::unique_ptr<KTUserDefaults> m_defaults;
    std::unique_ptr<KTAutoLockManager> m_manager;
};

TEST_F(AutoLockManagerTest, LockedFolderLocksItsTreeButNotItsNamesakes) {
    const QString photos = folder("Photos");
    folder("Photos2");
    ASSERT_TRUE(m_manager->addLockedItemAtPath(photos + "/"));
    EXPECT_EQ(m_manager->lockedFolderPaths(), QSet<QString>{photos});
    EXPECT_TRUE(m_manager->shouldItemBeLocked(*fileItem(1, path("Photos/x.jpg"))));
    EXPECT_TRUE(m_manager->shouldItemBeLocked(*fileItem(2, path("Photos/2012/x.jpg"))));
    // Photos2 begins with the text of the locked path, so a plain prefix test without the
    // separator would lock it too.
    EXPECT_FALSE(m_manager->shouldItemBeLocked(*fileItem(3, path("Photos2/x.jpg"))));

    // Adding it again changes nothing; so does removing past the end.
    EXPECT_FALSE(m_manager->addLockedItemAtPath(photos));
    EXPECT_FALSE(m_manager->addLockedItemAtPath(QStringLiteral("Photos")));
    EXPECT_FALSE(m_manager->removeLockedItemAtIndex(1));
    EXPECT_EQ(storedPaths(), QStringList{photos});

    // A new manager over the same settings locks at once, before anything else is asked.
    KTAutoLockManager afterLaunch(*m_defaults);
    EXPECT_TRUE(afterLaunch.shouldItemBeLocked(*fileItem(1, path("Photos/x.jpg"))));
    ASSERT_TRUE(afterLaunch.removeLockedItemAtIndex(0));
    EXPECT_TRUE(storedPaths().isEmpty());
    EXPECT_FALSE(afterLaunch.shouldItemBeLocked(*fileItem(1, path("Photos/x.jpg"))));
}

TEST_F(AutoLockManagerTest, LockedLibraryLocksItsPhotosNotFilesInsideItsPackage) {
    ScopedFakeLibraryModel model;
    const QString libraryPath = folder("Family.aplibrary");
    ASSERT_TRUE(m_manager->addLockedItemAtPath(libraryPath));
    EXPECT_EQ(m_manager->lockedLibraryPaths(), QSet<QString>{libraryPath});
    EXPECT_TRUE(m_manager->lockedFolderPaths().isEmpty());

    auto library = std::make_shared<KTFakeLibrary>();
    // The URL ends in a slash while the listed path does not, and the match must not depend on
    // that. The photo's file lies outside the package, so only its membership of the library can
    // lock it.
    library->url = QUrl::fromLocalFile(libraryPath + "/");
    const auto photo = libraryItem(1, "/Volumes/Masters/x.jpg");
    library->addFile(photo);
    EXPECT_TRUE(m_manager->shouldItemBeLocked(*photo));
    EXPECT_FALSE(m_manager->shouldItemBeLocked(*fileItem(2, libraryPath + "/Masters/x.jpg")));
}

TEST_F(AutoLockManagerTest, LockedFolderOnAMissingDiskSurvivesAnEditOfTheList) {
    const QString missing = path("Unmounted/Archive");
    const QString present = folder("Present");
    m_defaults->setObject(kKTAutoLockFoldersKey, QVariantList{missing, present});
    KTAutoLockManager manager(*m_defaults);
    EXPECT_EQ(manager.allLockedItems(), (QStringList{missing, present}));
    EXPECT_EQ(manager.lockedFolderPaths(), QSet<QString>{present});
    EXPECT_FALSE(manager.shouldItemBeLocked(*fileItem(1, missing + "/x.jpg")));

    const QString added = folder("Added");
    ASSERT_TRUE(manager.addLockedItemAtPath(added));
    EXPECT_EQ(storedPaths(), (QStringList{missing, present, added}));
    // Indexes count the full list, missing folders included: 1 in {missing, present, added} is
    // present. Counted over the existing folders alone, it would have removed added.
    ASSERT_TRUE(manager.removeLockedItemAtIndex(1));
    EXPECT_EQ(storedPaths(), (QStringList{missing, added}));
    EXPECT_EQ(manager.lockedFolderPaths(), QSet<QString>{added});
}

TEST_F(AutoLockManagerTest, EmptyRowsAreDroppedFromTheTopLevelOfTheRule) {
    const auto codeRow =
        KTPredicate::codePredicate([](const KTPredicateValueSource &) { return true; });
    const auto foreignRow =
        comparison(QStringLiteral("filteredRating"), KTPredicateOperator::EqualTo, 5);
    struct Case {
        const char *name;
        std::optional<KTPredicate> set;
        std::optional<KTPredicate> kept;
    };
    // A group left with one row becomes that row, one left with none becomes no rule, and only the
    // top level is cleaned. The negated empty row goes as well: it would match every item and so
    // lock everything.
    const QList<Case> cases = {
        {"empty row OR rating", KTPredicate::orPredicate({kEmptyRow, kRatingFive}), kRatingFive},
        {"AND stays AND", KTPredicate::andPredicate({kRatingFive, kEmptyRow, kNameIMG}),
         KTPredicate::andPredicate({kRatingFive, kNameIMG})},
        {"OR stays OR", KTPredicate::orPredicate({kNameIMG, kRatingFive}),
         KTPredicate::orPredicate({kNameIMG, kRatingFive})},
        {"nested empty rows stay",
         KTPredicate::andPredicate({kRatingFive, KTPredicate::orPredicate({kEmptyRow, kNameIMG})}),
         KTPredicate::andPredicate({kRatingFive, KTPredicate::orPredicate({kEmptyRow, kNameIMG})})},
        {"NOT", KTPredicate::notPredicate(kRatingFive), KTPredicate::notPredicate(kRatingFive)},
        {"single row", kNameIMG, kNameIMG},
        {"only empty rows", KTPredicate::andPredicate({kEmptyRow, kEmptyRow}), std::nullopt},
        {"one empty row", kEmptyRow, std::nullopt},
        {"NOT of an empty row", KTPredicate::notPredicate(kEmptyRow), std::nullopt},
        {"no rule", std::nullopt, std::nullopt},
        {"evaluated by code", KTPredicate::orPredicate({codeRow, kRatingFive}), std::nullopt},
        {"other key paths", foreignRow, std::nullopt},
    };
    LogCapture log("kt.engine");
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Starts each case from a stored rule, so a case that expects none proves that the old
        // rule was cleared and not merely never set.
        m_manager->setPredicate(kNameIMG);
        m_manager->setPredicate(test.set);
        EXPECT_EQ(m_manager->predicate(), test.kept);
        EXPECT_EQ(storedRule(), test.kept ? test.kept->predicateFormat() : QString());
        // What is kept is what the next launch reads.
        EXPECT_EQ(KTAutoLockManager(*m_defaults).predicate(), test.kept);
    }
    // The log is not cleared between cases, so this is the total for the loop. More than two cases
    // drop an empty row, so dropping one cannot warn each time.
    EXPECT_EQ(log.warnings().size(), 2);
}

TEST_F(AutoLockManagerTest, RuleLocksTheItemsItMatches) {
    const auto rated = fileItem(1, path("a/DSC_1.jpg"));
    changeInfo(*rated, [](KTFileInfo &info) { info.setRating(5); });
    const auto named = fileItem(2, path("a/IMG_1.jpg"));
    const auto neither = fileItem(3, path("a/DSC_2.jpg"));
    EXPECT_FALSE(m_manager->shouldItemBeLocked(*rated));

    m_manager->setPredicate(KTPredicate::orPredicate({kRatingFive, kNameIMG}));
    EXPECT_TRUE(m_manager->shouldItemBeLocked(*rated));
    EXPECT_TRUE(m_manager->shouldItemBeLocked(*named));
    EXPECT_FALSE(m_manager->shouldItemBeLocked(*neither));

    // With AND, rated fails on its name and named on its rating, so neither lock from the OR rule
    // may linger.
    m_manager->setPredicate(KTPredicate::andPredicate({kRatingFive, kNameIMG}));
    EXPECT_FALSE(m_manager->shouldItemBeLocked(*rated));
    EXPECT_FALSE(m_manager->shouldItemBeLocked(*named));
}

TEST_F(AutoLockManagerTest, UnreadableStoredRuleIsNoRuleAndIsLoggedOnce) {
    m_defaults->setString(kKTAutoLockPredicateKey, QStringLiteral("autoLockRating == 5 AND ("));
    const auto item = fileItem(1, path("a/x.jpg"));
    changeInfo(*item, [](KTFileInfo &info) { info.setRating(5); });
    LogCapture log("kt.platform");
    // Built after the capture starts, so that a warning from reading the rule is counted whenever
    // the manager reads it. Two questions and still one warning show that the failure is not
    // reported again for each item.
    KTAutoLockManager manager(*m_defaults);
    EXPECT_FALSE(manager.predicate());
    EXPECT_FALSE(manager.shouldItemBeLocked(*item));
    EXPECT_FALSE(manager.shouldItemBeLocked(*item));
    EXPECT_EQ(log.warnings().size(), 1);

    // A rule that names a value no item has is no rule either.
    m_defaults->setString(kKTAutoLockPredicateKey, QStringLiteral("filteredRating == 5"));
    // This text is well formed, but filteredRating is a key path that setPredicate refuses as
    // well.
    EXPECT_FALSE(KTAutoLockManager(*m_defaults).predicate());

    // Clearing the rule clears the text.
    manager.setPredicate(std::nullopt);
    EXPECT_EQ(storedRule(), QString());
}

}  // namespace
