/*
 * Checks how KTBatchRenamer builds a new name from a file name, a position in the batch and its
 * settings, and how those settings travel to and from KTUserDefaults. A renamer takes its starting
 * values from the user defaults it is constructed with, so these are registered first. The setters
 * then change single settings, and newName() asks for the result. The last tests follow the
 * settings the other way, through a save to the file into a second renamer, and through a reload
 * that signals what changed.
 */
#include "fileops/ktbatchrenamer.h"

#include <functional>

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/ktuserdefaults.h"
#include "support/ktfileopsfakes.h"

namespace {

using IndexAction = KTBatchRenamer::IndexAction;
using CaseKind = KTBatchRenamer::CaseKind;

// User defaults in a file of their own, with the renamer's defaults registered as at launch.
struct Defaults {
    // The folder is declared before the settings because their initialiser needs its path. Members
    // are destroyed in reverse order, so the folder also outlasts the settings object that uses a
    // file in it.
    QTemporaryDir folder;
    KTUserDefaults userDefaults{folder.filePath(QStringLiteral("settings.conf"))};
    Defaults() { userDefaults.registerDefaults(KTBatchRenamer::userDefaultsDictionary()); }
};

// The position counts from zero. The tests create nothing under /photos, so the expected names do
// not depend on a file being there.
QString newName(const KTBatchRenamer &renamer, const QString &fileName, quint64 position) {
    return renamer.provideNameForItem(*fileItem(QStringLiteral("/photos/") + fileName), position);
}

}  // namespace

TEST(KTBatchRenamerTest, FindsTheLastRunOfDigits) {
    struct Case {
        QString name, number, before, after;
    };
    // Only the last run counts: 2019-05-03 gives 03, with 2019-05- before it. Without digits the
    // whole name is the part before, and the number and the part after are empty.
    const Case cases[] = {
        {QStringLiteral("IMG_0042 copy"), QStringLiteral("0042"), QStringLiteral("IMG_"),
         QStringLiteral(" copy")},
        {QStringLiteral("2019-05-03"), QStringLiteral("03"), QStringLiteral("2019-05-"), {}},
        {QStringLiteral("photo"), {}, QStringLiteral("photo"), {}},
        {QStringLiteral("42"), QStringLiteral("42"), {}, {}},
        {{}, {}, {}, {}},
        // Digits of other scripts count: Arabic-Indic ١٢ and Devanagari ३.
        {QStringLiteral("scan\u0661\u0662-x"), QStringLiteral("\u0661\u0662"),
         QStringLiteral("scan"), QStringLiteral("-x")},
        {QStringLiteral("a1b\u0969"), QStringLiteral("\u0969"), QStringLiteral("a1b"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The outputs start with a marker text, so a part that should be empty has to be written
        // as empty and cannot pass by being left alone.
        QString before = QStringLiteral("unset");
        QString after = QStringLiteral("unset");
        EXPECT_EQ(KTBatchRenamer::indexStringFromName(c.name, &before, &after), c.number);
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
        // Both outputs are optional, and the number found must not depend on them.
        EXPECT_EQ(KTBatchRenamer::indexStringFromName(c.name), c.number) << "without outputs";
    }
}

TEST(KTBatchRenamerTest, NamesItemsWithTheDefaults) {
    Defaults defaults;
    const KTBatchRenamer renamer(defaults.userDefaults);
    // The registered defaults renumber from 1 without padding. The whole run 0042 is replaced,
    // leading zeros included, so position 0 gives IMG_1.
    EXPECT_EQ(newName(renamer, QStringLiteral("IMG_0042.JPG"), 0), QStringLiteral("IMG_1.JPG"));
    // The number is start plus position, 1 + 2 = 3, and the text behind the old digits stays
    // behind the new ones.
    EXPECT_EQ(newName(renamer, QStringLiteral("IMG_0042 copy.JPG"), 2),
              QStringLiteral("IMG_3 copy.JPG"));
    EXPECT_EQ(newName(renamer, QStringLiteral("photo.png"), 0), QStringLiteral("photo1.png"));
    // Only the last extension is split off, so the number 1 + 4 = 5 lands before .gz and not
    // before .tar.
    EXPECT_EQ(newName(renamer, QStringLiteral("archive.tar.gz"), 4),
              QStringLiteral("archive.tar5.gz"));
    EXPECT_EQ(newName(renamer, QStringLiteral(".hidden"), 0), QStringLiteral(".hidden1"))
        << "a leading dot is no extension";
}

TEST(KTBatchRenamerTest, AppliesEachSettingInItsPlace) {
    struct Case {
        const char *what;
        std::function<void(KTBatchRenamer &)> set;
        QString fileName;
        // Zero-based and added to the start index in unsigned 64-bit arithmetic: a start of 2^63
        // and position 1 give 9223372036854775809, which is beyond the signed range.
        quint64 position;
        QString expected;
    };
    // The digit count is a minimum width: position 9 gives 1 + 9 = 10, padded to 010. Appending
    // leaves the old digits in place, so IMG_0042 at position 1 becomes IMG_0042 followed by 2. An
    // action value outside the known ones, such as 7, is treated as appending.
    const Case cases[] = {
        {"three digits", [](KTBatchRenamer &r) { r.setNumberOfDigits(3); },
         QStringLiteral("IMG_0042.JPG"), 9, QStringLiteral("IMG_010.JPG")},
        {"keep the number under a new base name",
         [](KTBatchRenamer &r) {
             // The kept number is the original text, zeros included, so position 5 has no
             // influence on 0042.
             r.setIndexAction(IndexAction::KeepNumber);
             r.setShouldChangeBaseName(true);
             r.setFileBaseName(QStringLiteral("Holiday"));
         },
         QStringLiteral("IMG_0042.JPG"), 5, QStringLiteral("Holiday0042.JPG")},
        {"append a number", [](KTBatchRenamer &r) { r.setIndexAction(IndexAction::AppendNumber); },
         QStringLiteral("photo.jpg"), 0, QStringLiteral("photo1.jpg")},
        {"append keeps the old digits",
         [](KTBatchRenamer &r) { r.setIndexAction(IndexAction::AppendNumber); },
         QStringLiteral("IMG_0042.JPG"), 1, QStringLiteral("IMG_00422.JPG")},
        {"an unknown action appends", [](KTBatchRenamer &r) { r.setIndexAction(IndexAction(7)); },
         QStringLiteral("IMG_0042.JPG"), 1, QStringLiteral("IMG_00422.JPG")},
        {"no number change", [](KTBatchRenamer &r) { r.setShouldChangeIndex(false); },
         QStringLiteral("IMG_0042.JPG"), 3, QStringLiteral("IMG_0042.JPG")},
        {"find in any case",
         [](KTBatchRenamer &r) {
             // The search ignores case, but the replacement goes in as it is written: IMG_ becomes
             // pic_.
             r.setShouldFindAndReplace(true);
             r.setFindString(QStringLiteral("img"));
             r.setReplaceString(QStringLiteral("pic"));
         },
         QStringLiteral("IMG_0042.JPG"), 0, QStringLiteral("pic_1.JPG")},
        {"find looks at the name only, not the number or extension",
         [](KTBatchRenamer &r) {
             // Both g's of img_g are replaced, while the one in .jpg stays.
             r.setShouldChangeIndex(false);
             r.setShouldFindAndReplace(true);
             r.setFindString(QStringLiteral("g"));
             r.setReplaceString(QStringLiteral("x"));
         },
         QStringLiteral("img_g.jpg"), 0, QStringLiteral("imx_x.jpg")},
        {"an empty find string replaces nothing",
         [](KTBatchRenamer &r) {
             // An empty string can be found at every position of a text, so it has to count as
             // nothing to find, or x would be spread through the name.
             r.setShouldChangeIndex(false);
             r.setShouldFindAndReplace(true);
             r.setFindString(QString());
             r.setReplaceString(QStringLiteral("x"));
         },
         QStringLiteral("IMG_0042.JPG"), 0, QStringLiteral("IMG_0042.JPG")},
        {"base name then number",
         [](KTBatchRenamer &r) {
             // The base name replaces the text before the number, and the number is still renewed:
             // 01 gives way to 1 + 6 = 7.
             r.setShouldChangeBaseName(true);
             r.setFileBaseName(QStringLiteral("Trip"));
         },
         QStringLiteral("DSC01.NEF"), 6, QStringLiteral("Trip7.NEF")},
        {"prefix, suffix and upper case, extension untouched",
         [](KTBatchRenamer &r) {
             // The prefix and suffix go around the whole name, including the text behind the
             // number. The case change comes after them, since a- and -z end up in upper case too.
             r.setShouldAddPrefix(true);
             r.setFilePrefix(QStringLiteral("a-"));
             r.setShouldAddSuffix(true);
             r.setFileSuffix(QStringLiteral("-z"));
             r.setShouldChangeCase(true);
             r.setCaseKind(CaseKind::UpperCase);
         },
         QStringLiteral("img_0042 copy.jpg"), 0, QStringLiteral("A-IMG_1 COPY-Z.jpg")},
        {"lower case",
         [](KTBatchRenamer &r) {
             r.setShouldChangeCase(true);
             r.setCaseKind(CaseKind::LowerCase);
         },
         QStringLiteral("IMG_0042.JPG"), 0, QStringLiteral("img_1.JPG")},
        {"capitalised words",
         [](KTBatchRenamer &r) {
             // A word starts after white space, not after an underscore, and the double space is
             // kept. Letters after the first are lowered, so pARIS becomes Paris.
             r.setShouldChangeIndex(false);
             r.setShouldChangeCase(true);
             r.setCaseKind(CaseKind::CapitalizedWords);
         },
         QStringLiteral("sUMMER  in pARIS_2019.jpg"), 0,
         QStringLiteral("Summer  In Paris_2019.jpg")},
        {"an unknown case kind leaves the case",
         [](KTBatchRenamer &r) {
             // A case kind outside the known ones changes no letters. The 1 in the result comes
             // from the default numbering.
             r.setShouldChangeCase(true);
             r.setCaseKind(CaseKind(9));
         },
         QStringLiteral("MiXed.jpg"), 0, QStringLiteral("MiXed1.jpg")},
        {"an empty name is untitled",
         [](KTBatchRenamer &r) {
             // With renumbering off, a new base name does not carry over the old 0042. An empty
             // one therefore leaves nothing before the extension, and the placeholder fills in.
             r.setShouldChangeIndex(false);
             r.setShouldChangeBaseName(true);
             r.setFileBaseName(QString());
         },
         QStringLiteral("IMG_0042.JPG"), 0, QStringLiteral("<untitled>.JPG")},
        {"no extension, no dot", [](KTBatchRenamer &) {}, QStringLiteral("README"), 0,
         QStringLiteral("README1")},
        {"the number is unsigned 64-bit",
         [](KTBatchRenamer &r) { r.setStartIndex(quint64(1) << 63); }, QStringLiteral("IMG_1.JPG"),
         1, QStringLiteral("IMG_9223372036854775809.JPG")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own settings file and renamer, so no setting carries over to the next
        // case.
        Defaults defaults;
        KTBatchRenamer renamer(defaults.userDefaults);
        c.set(renamer);
        EXPECT_EQ(newName(renamer, c.fileName, c.position), c.expected);
    }
}

TEST(KTBatchRenamerTest, AnAbsurdDigitCountStillGivesAName) {
    // A hand-edited setting must not make the renamer try to build a name of billions of zeros.
    Defaults defaults;
    KTBatchRenamer renamer(defaults.userDefaults);
    renamer.setNumberOfDigits(quint64(1) << 62);
    const QString name = newName(renamer, QStringLiteral("a.jpg"), 0);
    // The padding is cut to some limit but not dropped: zeros still follow the a, and the number 1
    // still ends the name. The exact limit is left open as long as the whole name stays under 300
    // characters.
    EXPECT_TRUE(name.startsWith(QStringLiteral("a000")));
    EXPECT_TRUE(name.endsWith(QStringLiteral("1.jpg")));
    EXPECT_LT(name.size(), 300);
}

TEST(KTBatchRenamerTest, DefaultsAreRegisteredUnderTheirKeys) {
    // The keys are spelled out here instead of using the constants, so changing a constant fails
    // the test. Values already saved under the old key would no longer be found.
    const QVariantMap expected{
        {QStringLiteral("DHRenameShouldChangeBaseName"), false},
        {QStringLiteral("DHRenameShouldAddPrefix"), false},
        {QStringLiteral("DHRenameShouldAddSuffix"), false},
        {QStringLiteral("DHRenameFilePrefix"), QString()},
        {QStringLiteral("DHRenameFileBaseName"), QString()},
        {QStringLiteral("DHRenameFileSuffix"), QString()},
        {QStringLiteral("DHRenameShouldFindAndReplace"), false},
        {QStringLiteral("DHRenameFindString"), QString()},
        {QStringLiteral("DHRenameReplaceString"), QString()},
        {QStringLiteral("DHRenameShouldChangeIndex"), true},
        {QStringLiteral("DHRenameIndexAction"), 0},
        {QStringLiteral("DHRenameStartIndex"), 1},
        {QStringLiteral("DHRenameNumberOfDigits"), 0},
        {QStringLiteral("DHRenameIndexSourceKind"), 0},
        {QStringLiteral("DHRenameShouldChangeCase"), false},
        {QStringLiteral("DHRenameCaseKind"), 0},
        {QStringLiteral("DHRenameSortKind"), 1},
    };
    const QVariantMap defaults = KTBatchRenamer::userDefaultsDictionary();
    // QVariantMap keeps its keys sorted, so the two lists compare equal whatever the order of
    // insertion.
    ASSERT_EQ(defaults.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant value = defaults.value(it.key());
        // The text comparison below cannot tell the bool false from the string "false", so bools
        // and strings are matched by type first. Numbers may differ in integer type.
        EXPECT_EQ(value.typeId() == QMetaType::Bool, it.value().typeId() == QMetaType::Bool);
        EXPECT_EQ(value.typeId() == QMetaType::QString, it.value().typeId() == QMetaType::QString);
        EXPECT_EQ(value.toString(), it.value().toString());
    }
}

TEST(KTBatchRenamerTest, SavedSettingsComeBackInANewRenamer) {
    Defaults defaults;
    KTBatchRenamer renamer(defaults.userDefaults);
    // The flags, texts and numbers set here all differ from the registered defaults, so a value
    // lost on the way cannot pass as one that was restored.
    renamer.setShouldAddPrefix(true);
    renamer.setFilePrefix(QStringLiteral("p"));
    renamer.setShouldChangeBaseName(true);
    renamer.setFileBaseName(QStringLiteral("b"));
    renamer.setShouldAddSuffix(true);
    renamer.setFileSuffix(QStringLiteral("s"));
    renamer.setShouldFindAndReplace(true);
    renamer.setFindString(QStringLiteral("f"));
    renamer.setReplaceString(QStringLiteral("r"));
    renamer.setShouldChangeIndex(false);
    renamer.setIndexAction(IndexAction::AppendNumber);
    // This is the largest quint64, 18446744073709551615, which must survive being written to the
    // file and read back.
    renamer.setStartIndex(~quint64(0));
    renamer.setNumberOfDigits(4);
    renamer.setIndexSourceKind(KTBatchRenamer::IndexSourceKind::FileTypes);
    renamer.setShouldChangeCase(true);
    renamer.setCaseKind(CaseKind::CapitalizedWords);
    renamer.setSortKind(KTBatchRenamer::SortKind::FileName);
    renamer.saveToUserDefaults();

    // Read back from the file by a fresh settings object, as at the next launch.
    KTUserDefaults reread(defaults.userDefaults.filePath());
    const KTBatchRenamer loaded(reread);
    const QMetaObject &meta = KTBatchRenamer::staticMetaObject;
    // The offset skips the properties inherited from QObject. The fixed count makes a new property
    // fail here until the test is extended, and it should then be given a value above as well.
    ASSERT_EQ(meta.propertyCount() - meta.propertyOffset(), 17);
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        SCOPED_TRACE(property.name());
        EXPECT_EQ(property.read(&loaded), property.read(&renamer));
    }
}

TEST(KTBatchRenamerTest, LoadingAnnouncesTheChangedSettings) {
    Defaults defaults;
    KTBatchRenamer renamer(defaults.userDefaults);
    // The spies are attached after construction, so they count only what the reload emits.
    QSignalSpy prefix(&renamer, &KTBatchRenamer::filePrefixChanged);
    QSignalSpy start(&renamer, &KTBatchRenamer::startIndexChanged);
    QSignalSpy sort(&renamer, &KTBatchRenamer::sortKindChanged);
    // The settings change behind the renamer, which still holds the old values until it loads
    // again. The sort kind is left alone to show that the reload compares before it signals.
    defaults.userDefaults.setString(kKTRenameFilePrefixKey, QStringLiteral("new"));
    defaults.userDefaults.setInteger(kKTRenameStartIndexKey, 10);
    renamer.loadFromUserDefaults();
    EXPECT_EQ(prefix.count(), 1);
    EXPECT_EQ(start.count(), 1);
    EXPECT_EQ(sort.count(), 0) << "an unchanged value announces nothing";
    EXPECT_EQ(renamer.filePrefix(), QStringLiteral("new"));
    EXPECT_EQ(renamer.startIndex(), 10u);
}
