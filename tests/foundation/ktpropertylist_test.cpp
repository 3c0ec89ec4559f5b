#include "foundation/ktpropertylist.h"

#include <cstdlib>
#include <limits>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariantList>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "platform/kterror.h"
#include "support/testutils.h"

namespace {

const QByteArray kXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Application Version</key>
	<string>8.1.2 (424)</string>
	<key>Big</key>
	<integer>9007199254740993</integer>
	<key>Negative</key>
	<integer>-5</integer>
	<key>Rating</key>
	<real>2.5</real>
	<key>Flag</key>
	<true/>
	<key>Blob</key>
	<data>AAEC</data>
	<key>When</key>
	<date>2001-01-02T00:00:10Z</date>
	<key>List</key>
	<array>
		<string>Grüße</string>
		<integer>7</integer>
	</array>
</dict>
</plist>
)";

// A binary property list made by the library itself from a small tree.
QByteArray binaryPropertyList() {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "DatabaseVersion", plist_new_uint(110));
    plist_dict_set_item(root, "Name", plist_new_string("Library"));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_real(1.5));
    plist_array_append_item(list, plist_new_bool(0));
    plist_dict_set_item(root, "List", list);
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    QByteArray result(bytes, length);
    std::free(bytes);
    plist_free(root);
    return result;
}

}  // namespace

TEST(KTPropertyList, ReadsXMLWithEveryValueType) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("AlbumData.xml");
    ASSERT_TRUE(testutils::writeFile(path, kXML));

    const std::optional<QVariantMap> map = ktfoundation::readPropertyListDictionary(path);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->value("Application Version"), QVariant(QStringLiteral("8.1.2 (424)")));
    EXPECT_EQ(map->value("Big").typeId(), QMetaType::LongLong);
    EXPECT_EQ(map->value("Big").toLongLong(), 9007199254740993LL);
    EXPECT_EQ(map->value("Negative").toLongLong(), -5);
    EXPECT_EQ(map->value("Rating").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(map->value("Rating").toDouble(), 2.5);
    EXPECT_EQ(map->value("Flag"), QVariant(true));
    EXPECT_EQ(map->value("Blob"), QVariant(QByteArray("\x00\x01\x02", 3)));
    EXPECT_EQ(map->value("When").toDateTime(),
              QDateTime(QDate(2001, 1, 2), QTime(0, 0, 10), QTimeZone::utc()));
    const QVariantList list = map->value("List").toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], QVariant(QStringLiteral("Grüße")));
    EXPECT_EQ(list[1].toLongLong(), 7);
}

TEST(KTPropertyList, ReadsBinary) {
    const QVariant value = ktfoundation::propertyListFromData(binaryPropertyList());
    ASSERT_EQ(value.typeId(), QMetaType::QVariantMap);
    const QVariantMap map = value.toMap();
    EXPECT_EQ(map.value("DatabaseVersion").toLongLong(), 110);
    EXPECT_EQ(map.value("Name"), QVariant(QStringLiteral("Library")));
    EXPECT_EQ(map.value("List").toList(), (QVariantList{1.5, false}));
}

// Library files come from other machines and may be damaged: none of them may crash the reader,
// and none yields a dictionary.
TEST(KTPropertyList, DamagedFilesReadAsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray binary = binaryPropertyList();
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"text", "just some text, no property list"},
        {"garbage", QByteArray("\xff\xfe\x00\x01\x80\x7f<<<>>>", 12)},
        {"binary magic only", "bplist00"},
        {"binary magic and garbage", QByteArray("bplist00") + QByteArray(64, '\xee')},
        {"xml cut short", kXML.left(kXML.size() / 2)},
        {"xml unclosed dict", "<plist><dict><key>a</key><string>b</string>"},
        {"xml top level is an array", "<plist><array><string>a</string></array></plist>"},
        {"xml top level is a string", "<plist><string>a</string></plist>"},
    };
    // Every prefix of a binary property list, and every one with its last byte spoiled.
    for (qsizetype length = 1; length < binary.size(); ++length) {
        cases.push_back({"binary prefix", binary.left(length)});
        QByteArray spoiled = binary;
        spoiled[length] = char(~spoiled[length]);
        cases.push_back({"binary spoiled", spoiled});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("case.plist");
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        // A spoiled byte may still leave a readable list; only the crash-free answer matters.
        (void)ktfoundation::readPropertyList(path);
        if (QByteArray(c.name).startsWith("binary")) continue;
        EXPECT_FALSE(ktfoundation::readPropertyListDictionary(path)) << c.bytes.toStdString();
    }
    EXPECT_FALSE(ktfoundation::readPropertyList(dir.filePath("missing.plist")).isValid());
    EXPECT_FALSE(ktfoundation::readPropertyList(dir.path()).isValid());
}

TEST(KTPropertyListWriting, WhatIsWrittenReadsBackTheSame) {
    const QTimeZone utc = QTimeZone::utc();
    const QVariantMap value{
        {QStringLiteral("Text"), QStringLiteral("Fotos – Ürlaub")},
        {QStringLiteral("Yes"), true},
        {QStringLiteral("Real"), 531792000.25},
        {QStringLiteral("Negative"), qint64(-5)},
        {QStringLiteral("Largest"), QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {QStringLiteral("Date"), QDateTime(QDate(2017, 11, 8), QTime(10, 30, 15), utc)},
        {QStringLiteral("Bytes"), QByteArray("\0\1\2", 3)},
        {QStringLiteral("Nested"),
         QVariantList{QVariantMap{{QStringLiteral("Count"), 3}}, QStringLiteral("x")}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Out.plist"));
    ASSERT_TRUE(ktfoundation::writePropertyList(path, value));
    EXPECT_TRUE(testutils::readAll(path).startsWith("<?xml"));

    const std::optional<QVariantMap> read = ktfoundation::readPropertyListDictionary(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value(QStringLiteral("Text")), value.value(QStringLiteral("Text")));
    EXPECT_EQ(read->value(QStringLiteral("Yes")), true);
    EXPECT_DOUBLE_EQ(read->value(QStringLiteral("Real")).toDouble(), 531792000.25);
    EXPECT_EQ(read->value(QStringLiteral("Negative")).toLongLong(), -5);
    // Above the largest signed value the bits are kept.
    EXPECT_EQ(quint64(read->value(QStringLiteral("Largest")).toLongLong()),
              std::numeric_limits<quint64>::max());
    EXPECT_EQ(read->value(QStringLiteral("Date")).toDateTime(),
              value.value(QStringLiteral("Date")).toDateTime());
    EXPECT_EQ(read->value(QStringLiteral("Bytes")).toByteArray(), QByteArray("\0\1\2", 3));
    const QVariantList nested = read->value(QStringLiteral("Nested")).toList();
    ASSERT_EQ(nested.size(), 2);
    EXPECT_EQ(nested[0].toMap().value(QStringLiteral("Count")).toLongLong(), 3);
}

TEST(KTPropertyListWriting, AFailedWriteLeavesTheOldFileAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Out.plist"));
    ASSERT_TRUE(ktfoundation::writePropertyList(path, QVariantMap{{QStringLiteral("A"), 1}}));
    const QByteArray before = testutils::readAll(path);

    // A value that is no property list at all.
    KTError error;
    EXPECT_FALSE(ktfoundation::writePropertyList(path, QVariant::fromValue(QObjectList()), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(testutils::readAll(path), before);

    // A folder that does not exist.
    error = KTError();
    EXPECT_FALSE(ktfoundation::writePropertyList(dir.filePath(QStringLiteral("no/Out.plist")),
                                                 QVariantMap(), &error));
    EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
}
