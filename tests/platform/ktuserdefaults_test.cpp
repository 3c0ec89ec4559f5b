/*
 * Checks a settings store that lays stored values over registered defaults and keeps the stored
 * ones in a text file. Apart from the last test, which looks only at the shared instance, each
 * test works on a path inside its own temporary folder, so no stored value passes from one to
 * another. What reached the file is checked by opening a second store on the same path: it has no
 * registered defaults, so whatever it finds was written by the first. The rest covers type
 * conversion, change signals and use from several threads.
 */
#include "platform/ktuserdefaults.h"

#include <cmath>
#include <limits>

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

// The temporary folder starts out empty, so the config folder does not exist yet: the store has to
// create it at its first write.
QString settingsPath(const QTemporaryDir &dir) {
    return dir.filePath(QStringLiteral("config/Dupehound.conf"));
}

// A file that cannot be opened reads as empty, so a check that some text is present fails for a
// missing file too.
QByteArray fileContents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(KTUserDefaults, RegisteredDefaultIsReadButNeverWritten) {
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    defaults.registerDefaults({{QStringLiteral("DHCompareSimilarTimeInterval"), 60},
                               {QStringLiteral("DHUseFastBitmapGenerator"), true}});
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DHCompareSimilarTimeInterval")), 60);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("DHUseFastBitmapGenerator")));
    EXPECT_FALSE(defaults.hasStoredValueForKey(QStringLiteral("DHUseFastBitmapGenerator")));

    // Storing an unrelated key gives the store a reason to write while the defaults are
    // registered, which is when they could slip into the file.
    defaults.setString(QStringLiteral("Other"), QStringLiteral("x"));
    EXPECT_FALSE(fileContents(settingsPath(dir)).contains("DHUseFastBitmapGenerator"));

    // Without registerDefaults() on this object, a valid value could only come from the file.
    KTUserDefaults fresh(settingsPath(dir));
    EXPECT_FALSE(fresh.objectForKey(QStringLiteral("DHUseFastBitmapGenerator")).isValid());
}

TEST(KTUserDefaults, StoredValueOverridesDefaultUntilRemoved) {
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    const QString key = QStringLiteral("DHResultsSortKind");
    defaults.registerDefaults({{key, 1}});
    defaults.setInteger(key, 4);
    EXPECT_EQ(defaults.integerForKey(key), 4);
    // The first store is still alive here, so the value must be in the file once setInteger() is
    // done, not only when the store is destroyed.
    EXPECT_EQ(KTUserDefaults(settingsPath(dir)).integerForKey(key), 4);

    // Removing the stored 4 uncovers the registered 1 rather than falling to 0, and the key is
    // gone from the file as well.
    defaults.removeObjectForKey(key);
    EXPECT_EQ(defaults.integerForKey(key), 1);
    EXPECT_FALSE(KTUserDefaults(settingsPath(dir)).objectForKey(key).isValid());
}

TEST(KTUserDefaults, AbsentKeyReadsAsEmpty) {
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    const QString key = QStringLiteral("Absent");
    // The typed reads below give the same results for a stored 0, false or empty value; only the
    // invalid variant shows that there is nothing at all.
    EXPECT_FALSE(defaults.objectForKey(key).isValid());
    EXPECT_FALSE(defaults.boolForKey(key));
    EXPECT_EQ(defaults.integerForKey(key), 0);
    EXPECT_EQ(defaults.doubleForKey(key), 0.0);
    EXPECT_TRUE(defaults.stringForKey(key).isEmpty());
    EXPECT_TRUE(defaults.arrayForKey(key).isEmpty());
    EXPECT_TRUE(defaults.dictionaryForKey(key).isEmpty());
    EXPECT_TRUE(defaults.dataForKey(key).isEmpty());
}

TEST(KTUserDefaults, TypedReadsConvertStoredValues) {
    struct Case {
        QVariant stored;
        qint64 integer;
        bool boolean;
        double number;
    };
    // Fractions are cut toward zero (90.9 gives 90, -2.7 gives -2). A string gives the number it
    // starts with after any spaces, so "  -12 apples" is -12, and "YES" is true though its number
    // is 0. A double too large for 64 bits gives the largest integer, and a list reads as 0 and
    // false.
    const Case cases[] = {
        {90.9, 90, true, 90.9},
        {QStringLiteral("90.9"), 90, true, 90.9},
        {-2.7, -2, true, -2.7},
        {QStringLiteral("  -12 apples"), -12, true, -12.0},
        {QStringLiteral("YES"), 0, true, 0.0},
        {QStringLiteral("true"), 0, true, 0.0},
        {QStringLiteral("no"), 0, false, 0.0},
        {QStringLiteral("1"), 1, true, 1.0},
        {QStringLiteral("0"), 0, false, 0.0},
        {QStringLiteral("abc"), 0, false, 0.0},
        {true, 1, true, 1.0},
        {false, 0, false, 0.0},
        {0.0, 0, false, 0.0},
        {2, 2, true, 2.0},
        {1e300, std::numeric_limits<qint64>::max(), true, 1e300},
        {QVariantList{1}, 0, false, 0.0},
    };
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    const QString key = QStringLiteral("Value");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // One key serves all the cases, so each value also replaces one that may be of another
        // type.
        defaults.setObject(key, c.stored);
        EXPECT_EQ(defaults.integerForKey(key), c.integer);
        EXPECT_EQ(defaults.boolForKey(key), c.boolean);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(key), c.number);
    }
}

TEST(KTUserDefaults, ValuesKeepTheirTypesThroughTheFile) {
    const QVariantMap rule{{QStringLiteral("identifier"), QStringLiteral("DHAutoMarkRuleSize")},
                           {QStringLiteral("use"), true},
                           {QStringLiteral("value"), 0}};
    // These are values a text file easily confuses: 60.0 with 60, the string "42" with the number,
    // a string holding "@data" with encoded bytes, and quotes, separators and control characters
    // with the syntax. The byte array is given its length because it starts with a zero byte.
    const QVariantMap values{
        {QStringLiteral("int"), 42},
        {QStringLiteral("bigInt"), qint64(1) << 40},
        {QStringLiteral("wholeDouble"), 60.0},
        {QStringLiteral("double"), 0.975},
        {QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral("bool"), false},
        {QStringLiteral("digitString"), QStringLiteral("42")},
        {QStringLiteral("awkwardString"),
         QStringLiteral("a, \"quoted\"; = @value\n\\ ünïcode {\"@data\"}")},
        {QStringLiteral("controlString"), QStringLiteral("tab\tcr\rback\bfeed\f\x01/end")},
        {QStringLiteral("emptyString"), QString()},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("date"), QDateTime(QDate(2015, 2, 4), QTime(12, 30, 1, 250), Qt::UTC)},
        {QStringLiteral("rules"),
         QVariantList{rule, QVariantMap{{QStringLiteral("nested"), QVariantList{1, 2.5, "x"}}}}},
        {QStringLiteral("emptyList"), QVariantList()},
        {QStringLiteral("emptyMap"), QVariantMap()},
        {QStringLiteral("group/slash key"), 7},
    };

    QTemporaryDir dir;
    {
        // This store is destroyed before the next one opens, so only the file carries the values
        // over.
        KTUserDefaults defaults(settingsPath(dir));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            defaults.setObject(it.key(), it.value());
    }
    KTUserDefaults fresh(settingsPath(dir));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariant read = fresh.objectForKey(it.key());
        // Int and LongLong count as one kind, since the width of a whole number may change on the
        // way; 1 << 40 still needs all its bits.
        EXPECT_EQ(
            read.typeId() == QMetaType::Int || read.typeId() == QMetaType::LongLong,
            it.value().typeId() == QMetaType::Int || it.value().typeId() == QMetaType::LongLong);
        if (it.value().typeId() == QMetaType::Int || it.value().typeId() == QMetaType::LongLong) {
            EXPECT_EQ(read.toLongLong(), it.value().toLongLong());
        } else if (it.key() == QLatin1String("nan")) {
            EXPECT_EQ(read.typeId(), QMetaType::Double);
            // NaN is not equal to itself, so the comparison used for the other values would fail.
            EXPECT_TRUE(std::isnan(read.toDouble()));
        } else {
            EXPECT_EQ(read.typeId(), it.value().typeId());
            EXPECT_EQ(read, it.value());
        }
    }
    // The nested rule kept its boolean and integer.
    const QVariantMap readRule = fresh.arrayForKey(QStringLiteral("rules")).first().toMap();
    // Comparing lists of variants treats true and 1 as equal, so a changed type inside the rule
    // would pass the loop above.
    EXPECT_EQ(readRule.value(QStringLiteral("use")).typeId(), QMetaType::Bool);
    EXPECT_EQ(readRule.value(QStringLiteral("value")).typeId(), QMetaType::Int);

    // Structured values stay readable in the file.
    const QByteArray text = fileContents(settingsPath(dir));
    EXPECT_TRUE(text.contains("DHAutoMarkRuleSize")) << text.constData();
    // The written ".0" is what sets this double apart from an integer when it is read back.
    EXPECT_TRUE(text.contains("wholeDouble=60.0")) << text.constData();
}

TEST(KTUserDefaults, ReadsValuesEditedByHand) {
    QTemporaryDir dir;
    ASSERT_TRUE(testutils::writeFile(settingsPath(dir),
                                     "[General]\nDHCompareToFindKind=2\nname=hello\n"
                                     "level=0.5\nflag=true\n"));
    KTUserDefaults defaults(settingsPath(dir));
    // The type is checked as well, because integerForKey() would also turn the string "2" into 2.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("DHCompareToFindKind")).typeId(),
              QMetaType::Int);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DHCompareToFindKind")), 2);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("name")), QStringLiteral("hello"));
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("level")), 0.5);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag")));
}

TEST(KTUserDefaults, SignalsOnlyWhenTheValueReadChanges) {
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    const QString key = QStringLiteral("DHPathControlDisplayType");
    QSignalSpy spy(&defaults, &KTUserDefaults::valueChanged);

    defaults.registerDefaults({{key, 0}});  // absent -> 0: a change
    defaults.setInteger(key, 0);            // same value read: no change
    defaults.setInteger(key, 2);
    defaults.registerDefaults({{key, 5}});  // overridden by the stored value: no change
    defaults.removeObjectForKey(key);       // now reads the default 5
    defaults.removeObjectForKey(key);       // nothing stored: no change

    // The three are absent to 0, 0 to 2, and 2 to 5 when the removal uncovers the newer default.
    ASSERT_EQ(spy.count(), 3);
    for (const auto &arguments : spy) EXPECT_EQ(arguments.at(0).toString(), key);
    EXPECT_EQ(defaults.integerForKey(key), 5);
}

TEST(KTUserDefaults, RefusesTypesItCannotStore) {
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    // QSize makes a valid variant, yet the store must leave the key absent rather than keep a
    // value it could not write.
    defaults.setObject(QStringLiteral("size"), QSize(1, 2));
    EXPECT_FALSE(defaults.hasStoredValueForKey(QStringLiteral("size")));
}

TEST(KTUserDefaults, ConcurrentReadersAndWriters) {
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is copied because the loop goes on changing it, while the store is shared by
        // reference and outlives the threads, which are waited for below.
        threads.emplace_back(QThread::create([&defaults, t] {
            const QString key = QStringLiteral("key%1").arg(t);
            for (int i = 0; i < 50; ++i) {
                // Each thread writes its own key and reads its neighbour's, thread 3 reading key0.
                // How far the neighbour has come is unknown, so the value read is ignored.
                defaults.setInteger(key, i);
                (void)defaults.integerForKey(QStringLiteral("key%1").arg((t + 1) % 4));
            }
        }));
        threads.back()->start();
    }
    for (auto &thread : threads) ASSERT_TRUE(thread->wait(60000));
    KTUserDefaults fresh(settingsPath(dir));
    // Each thread's last write is 49. All four keys share one file, so a write that put back an
    // older state of another key could show here as a smaller number.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(fresh.integerForKey(QStringLiteral("key%1").arg(t)), 49);
}

TEST(KTUserDefaults, StandardInstanceLivesInTheUserConfigFolder) {
    // Only the identity and the path are checked: a value set here would go to the standard
    // location, not to a temporary folder.
    KTUserDefaults &standard = KTUserDefaults::standardUserDefaults();
    EXPECT_EQ(&standard, &KTUserDefaults::standardUserDefaults());
    EXPECT_EQ(standard.filePath().toStdString(),
              (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/Dupehound/Dupehound.conf"))
                  .toStdString());
}
