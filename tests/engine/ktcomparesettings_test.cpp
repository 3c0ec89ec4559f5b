/*
 * Checks how KTCompareSettings moves values between its properties and a KTUserDefaults store kept
 * in a temporary directory. The constructor reads each setting once, setters and resetToDefaults()
 * change the object alone, and saveToUserDefaults() writes the values back. Most tests walk one
 * table that pairs each property with its key, default, alternative value and storage type.
 * Defaults have to be registered before a settings object is built, or it loads zeros and false.
 */
#include "engine/ktcomparesettings.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/ktuserdefaults.h"

namespace {

// The type a value has in the store, which can differ from the property's: the capture date
// interval is a whole number in the object but is saved as a double.
enum class Stored { Integer, Boolean, Double };

struct Setting {
    const char *property;
    const char *key;
    QVariant defaultValue;
    QVariant otherValue;  // a value different from the default
    Stored stored;
};

// The twenty settings with their keys, defaults and storage types.
const Setting kSettings[] = {
    {"compareToFindKind", "DHCompareToFindKind", 1, 5, Stored::Integer},
    {"duplicateOnlyTheSameName", "DHCompareDuplicateOnlyTheSameName", false, true, Stored::Boolean},
    {"similarImageSizeCondition", "DHCompareSimilarImageSizeCondition", 2, 1, Stored::Integer},
    {"similarOnlyTheSameFormat", "DHCompareSimilarOnlyTheSameFormat", false, true, Stored::Boolean},
    {"similarOnlyTheSameName", "DHCompareSimilarOnlyTheSameName", false, true, Stored::Boolean},
    {"similarCompareMethod", "DHCompareSimilarCompareMethod", 0, 1, Stored::Integer},
    {"similarTimeInterval", "DHCompareSimilarTimeInterval", 60, -1, Stored::Integer},
    {"similarMatchingLevel", "DHCompareSimilarMatchingLevel", 0.975, 0.8125, Stored::Double},
    {"similarBitmapBitmapSize", "DHCompareSimilarBitmapBitmapSize", 48, 32, Stored::Integer},
    {"similarBitmapIsGrayscaleMode", "DHCompareSimilarBitmapIsGrayscaleMode", false, true,
     Stored::Boolean},
    {"similarBitmapShouldAlignColors", "DHCompareSimilarBitmapShouldAlignColors", true, false,
     Stored::Boolean},
    {"similarBitmapBlurRadius", "DHCompareSimilarBitmapBlurRadius", 5, 2, Stored::Integer},
    {"similarHistogramBitmapSize", "DHCompareSimilarHistogramBitmapSize", 48, 64, Stored::Integer},
    {"similarHistogramIsGrayscaleMode", "DHCompareSimilarHistogramIsGrayscaleMode", false, true,
     Stored::Boolean},
    {"similarHistogramBlurRadius", "DHCompareSimilarHistogramBlurRadius", 5, 0, Stored::Integer},
    {"similarHistogramTruncateBits", "DHCompareSimilarHistogramTruncateBits", 4, 6,
     Stored::Integer},
    {"captureDateTimeInterval", "DHCompareCaptureDateTimeInterval", 60.0, 3600, Stored::Double},
    {"captureDateImageSizeCondition", "DHCompareCaptureDateImageSizeCondition", 0, 2,
     Stored::Integer},
    {"captureDateOnlyTheSameFormat", "DHCompareCaptureDateOnlyTheSameFormat", false, true,
     Stored::Boolean},
    {"captureDateOnlyTheSameName", "DHCompareCaptureDateOnlyTheSameName", false, true,
     Stored::Boolean},
};

// Either integer width passes, so a whole number may come back from the store as int or as a
// 64-bit value. A double holding 48.0 fails, which an equality check on the number alone would
// miss.
bool hasStoredType(const QVariant &value, Stored stored) {
    switch (stored) {
        case Stored::Integer:
            return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
        case Stored::Boolean:
            return value.typeId() == QMetaType::Bool;
        case Stored::Double:
            return value.typeId() == QMetaType::Double;
    }
    return false;
}

// The directory is deleted when the QTemporaryDir goes, so each test declares it before the
// KTUserDefaults that uses the path, and destruction runs in reverse order.
QString settingsPath(const QTemporaryDir &dir) {
    return dir.filePath(QStringLiteral("Dupehound.conf"));
}

// The property's value in the unit of the table (numbers compare as doubles).
QVariant propertyValue(const QObject &object, const char *name) {
    // Getters return an enum, unsigned, int or double depending on the setting. Turning them all
    // into doubles lets a blur radius of 5u equal the 5 in the table, while Booleans pass through
    // unchanged.
    const QVariant value = object.property(name);
    if (value.typeId() == QMetaType::Bool) return value;
    return value.toDouble();
}

QVariant tableValue(const QVariant &value) {
    return value.typeId() == QMetaType::Bool ? value : QVariant(value.toDouble());
}

}  // namespace

TEST(KTCompareSettings, DefaultsDictionaryHasTheTwentyKeysWithTheirTypes) {
    const QVariantMap dictionary = KTCompareSettings::userDefaultsDictionary();
    // The table has twenty distinct keys, so this count together with the lookups below also rules
    // out an extra key.
    EXPECT_EQ(dictionary.size(), 20);
    for (const Setting &setting : kSettings) {
        SCOPED_TRACE(setting.key);
        const QVariant value = dictionary.value(QString::fromLatin1(setting.key));
        // An absent key gives an invalid QVariant, which converts to 0 and would equal a default
        // of 0, so presence is checked first.
        ASSERT_TRUE(value.isValid());
        EXPECT_TRUE(hasStoredType(value, setting.stored)) << value.typeName();
        EXPECT_EQ(tableValue(value), tableValue(setting.defaultValue));
    }
}

TEST(KTCompareSettings, LoadsRegisteredDefaultsOrZeroWhenNothingIsRegistered) {
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    const KTCompareSettings bare(defaults);
    for (const Setting &setting : kSettings) {
        SCOPED_TRACE(setting.property);
        const QVariant value = bare.property(setting.property);
        // Nothing is registered or stored yet, so even settings with another default read as zero
        // or false: the matching level is 0 instead of 0.975.
        EXPECT_TRUE(value.typeId() == QMetaType::Bool ? !value.toBool() : value.toDouble() == 0.0);
    }

    // Registering now does not alter the object built above, so a second one is needed to pick up
    // the defaults.
    defaults.registerDefaults(KTCompareSettings::userDefaultsDictionary());
    const KTCompareSettings registered(defaults);
    for (const Setting &setting : kSettings) {
        SCOPED_TRACE(setting.property);
        EXPECT_EQ(propertyValue(registered, setting.property), tableValue(setting.defaultValue));
    }
}

TEST(KTCompareSettings, AllSettingsRoundTripUnderTheirKeysAndTypes) {
    QTemporaryDir dir;
    {
        KTUserDefaults defaults(settingsPath(dir));
        defaults.registerDefaults(KTCompareSettings::userDefaultsDictionary());
        KTCompareSettings settings(defaults);
        // setProperty() returns false for a name that isn't a declared property, so a misspelt
        // name in the table stops the test here.
        for (const Setting &setting : kSettings)
            ASSERT_TRUE(settings.setProperty(setting.property, setting.otherValue))
                << setting.property;
        settings.saveToUserDefaults();
    }
    // The first store is gone by now, so the values must come from what was saved. No defaults are
    // registered on this one, and each alternative differs from its default, so a setting that was
    // not saved can't pass unnoticed.
    KTUserDefaults reopened(settingsPath(dir));
    for (const Setting &setting : kSettings) {
        SCOPED_TRACE(setting.key);
        const QVariant stored = reopened.objectForKey(QString::fromLatin1(setting.key));
        EXPECT_TRUE(hasStoredType(stored, setting.stored)) << stored.typeName();
        EXPECT_EQ(tableValue(stored), tableValue(setting.otherValue));
    }
    const KTCompareSettings loaded(reopened);
    for (const Setting &setting : kSettings) {
        SCOPED_TRACE(setting.property);
        EXPECT_EQ(propertyValue(loaded, setting.property), tableValue(setting.otherValue));
    }
}

TEST(KTCompareSettings, CaptureDateIntervalIsTruncatedOnLoadAndSavedAsDouble) {
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    // A number and its text form must load alike. Both 90.9 values become 90, and saving then
    // replaces the stored value with 90.0, so the fraction is lost for good.
    for (const QVariant &stored : {QVariant(90.9), QVariant(QStringLiteral("90.9"))}) {
        defaults.setObject(kKTCompareCaptureDateTimeIntervalKey, stored);
        KTCompareSettings settings(defaults);
        EXPECT_EQ(settings.captureDateTimeInterval(), 90);
        settings.saveToUserDefaults();
        const QVariant saved = defaults.objectForKey(kKTCompareCaptureDateTimeIntervalKey);
        EXPECT_EQ(saved.typeId(), QMetaType::Double);
        EXPECT_EQ(saved.toDouble(), 90.0);
    }
    // Truncation goes toward zero: -2.5 becomes -2, where rounding down would give -3.
    defaults.setDouble(kKTCompareCaptureDateTimeIntervalKey, -2.5);
    EXPECT_EQ(KTCompareSettings(defaults).captureDateTimeInterval(), -2);
}

TEST(KTCompareSettings, ResetWithoutSaveLeavesTheStoredValuesAndNotifies) {
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    defaults.registerDefaults(KTCompareSettings::userDefaultsDictionary());
    {
        KTCompareSettings settings(defaults);
        settings.setCompareToFindKind(KTCompareSettings::CompareKind::SeriesOfShots);
        settings.setSimilarBitmapBlurRadius(9);
        settings.saveToUserDefaults();
    }
    KTCompareSettings settings(defaults);
    // The spies are attached after loading, so they count the reset alone. The values loaded
    // differ from the defaults, so each property has a real change to announce, and must do so
    // once.
    QSignalSpy kindSpy(&settings, &KTCompareSettings::compareToFindKindChanged);
    QSignalSpy blurSpy(&settings, &KTCompareSettings::similarBitmapBlurRadiusChanged);
    settings.resetToDefaults();
    EXPECT_EQ(settings.compareToFindKind(), KTCompareSettings::CompareKind::SimilarPhotos);
    EXPECT_EQ(settings.similarBitmapBlurRadius(), 5u);
    EXPECT_EQ(kindSpy.count(), 1);
    EXPECT_EQ(blurSpy.count(), 1);

    // A new object reads the store again and still finds 9 and the series kind, which shows that
    // the reset wrote nothing.
    const KTCompareSettings fresh(defaults);
    EXPECT_EQ(fresh.compareToFindKind(), KTCompareSettings::CompareKind::SeriesOfShots);
    EXPECT_EQ(fresh.similarBitmapBlurRadius(), 9u);
}

TEST(KTCompareSettings, IsASnapshotOfTheDefaults) {
    QTemporaryDir dir;
    KTUserDefaults defaults(settingsPath(dir));
    defaults.registerDefaults(KTCompareSettings::userDefaultsDictionary());
    const KTCompareSettings settings(defaults);
    // Written after the object was built, so 0.5 reaches the store but not the object, which keeps
    // the 0.975 it loaded.
    defaults.setDouble(kKTCompareSimilarMatchingLevelKey, 0.5);
    EXPECT_EQ(settings.similarMatchingLevel(), 0.975);
}
