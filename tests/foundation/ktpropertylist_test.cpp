#include "foundation/ktpropertylist.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariantList>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "foundation/ktpropertylistbudget.h"
#include "foundation/ktpropertylisttree.h"
#include "foundation/ktpropertylistxml.h"
#include "platform/kterror.h"
#include "support/albumdatafixture.h"
#include "support/binaryplistfixture.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

using binaryplistfixture::bigEndian32;
using binaryplistfixture::binaryArray;
using binaryplistfixture::binaryDictionary;
using binaryplistfixture::binaryListFrom;
using binaryplistfixture::binaryObject;
using binaryplistfixture::binaryPropertyList;
using binaryplistfixture::writeSparseBinaryList;

// The XML property list in `data` as libplist's own XML parse reads it, its tree converted to
// values as a binary list's is; invalid when libplist refuses it. Nothing bounds what it takes:
// it is the measure the reader is held to.
QVariant libplistXMLPropertyList(const QByteArray &data) {
    plist_t root = nullptr;
    plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    const ktfoundation::PlistTree tree(root);
    return ktfoundation::propertyListTreeValue(tree.root);
}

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

// `levels` arrays, each holding the one below it twice, around the string "x": every level
// doubles what the library makes of the list, while the file grows by nine bytes.
QByteArray doublingBinary(int levels) {
    std::vector<QByteArray> objects;
    for (int i = 0; i < levels; ++i)
        objects.push_back(binaryArray({quint32(i + 1), quint32(i + 1)}));
    objects.push_back("\x51x");
    return binaryPropertyList(objects);
}

// `levels` arrays, each the only element of the one before, around the string "x".
QByteArray deepBinary(int levels) {
    std::vector<QByteArray> objects;
    objects.reserve(size_t(levels) + 1);
    for (int i = 0; i < levels; ++i) objects.push_back(binaryArray({quint32(i + 1)}));
    objects.push_back("\x51x");
    return binaryPropertyList(objects);
}

// `levels` arrays, one in the other, around `innermost`.
QByteArray deepXML(int levels, const QByteArray &innermost = "<string>x</string>") {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" +
           QByteArray("<array>").repeated(levels) + innermost +
           QByteArray("</array>").repeated(levels) + "</plist>";
}

// The text of the first date of the XML property list in `data` as libplist writes what its own
// XML parse made of it: its dates hold seconds of any year, where the tree's 32-bit ones do not.
QByteArray libplistDateText(const QByteArray &data) {
    plist_t root = nullptr;
    plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    const ktfoundation::PlistTree tree(root);
    char *bytes = nullptr;
    uint32_t length = 0;
    if (root) plist_to_xml(root, &bytes, &length);
    const QByteArray xml(bytes, qsizetype(length));
    std::free(bytes);
    const qsizetype begin = xml.indexOf("<date>") + 6;
    return begin < 6 ? QByteArray() : xml.mid(begin, xml.indexOf("</date>") - begin);
}

// The string at the bottom of nested one-element arrays.
QVariant innermost(QVariant value) {
    while (value.typeId() == QMetaType::QVariantList && value.toList().size() == 1)
        value = value.toList().first();
    return value;
}

// Whether `actual` is `expected` in every respect a caller may tell: type, a null string or data
// against an empty one (unless `anyEmptyData`), and value, in containers too (QVariant's == takes
// a null string and an empty one as equal).
testing::AssertionResult strictlyEqual(const QVariant &actual, const QVariant &expected,
                                       const QString &where = QStringLiteral("the top value"),
                                       bool anyEmptyData = false) {
    const auto differ = [&](const QString &what) {
        return testing::AssertionFailure() << where.toStdString() << ": " << what.toStdString();
    };
    const auto show = [](const QVariant &value) {
        return QStringLiteral("%1 “%2”").arg(value.typeName(), value.toString());
    };
    if (actual.typeId() != expected.typeId() || actual.isValid() != expected.isValid())
        return differ(show(actual) + " against " + show(expected));
    switch (expected.typeId()) {
        case QMetaType::QString:
            if (actual.toString().isNull() != expected.toString().isNull())
                return differ(actual.toString().isNull()
                                  ? QStringLiteral("a null string against an empty one")
                                  : QStringLiteral("an empty string against a null one"));
            break;
        case QMetaType::QByteArray:
            if (actual.toByteArray().isNull() != expected.toByteArray().isNull() && !anyEmptyData)
                return differ(actual.toByteArray().isNull()
                                  ? QStringLiteral("null data against empty data")
                                  : QStringLiteral("empty data against null data"));
            break;
        case QMetaType::QDateTime:
            if (actual.toDateTime().timeSpec() != expected.toDateTime().timeSpec())
                return differ(QStringLiteral("a date of another time spec"));
            break;
        case QMetaType::Double: {
            // Bit for bit: -0.0 is no 0.0, and a NaN is the NaN it is.
            const double a = actual.toDouble(), e = expected.toDouble();
            if (std::memcmp(&a, &e, sizeof a) != 0)
                return differ(
                    QStringLiteral("the real %1 against %2 (or their signs)").arg(a).arg(e));
            return testing::AssertionSuccess();
        }
        case QMetaType::QVariantList: {
            const QVariantList a = actual.toList(), e = expected.toList();
            if (a.size() != e.size())
                return differ(QStringLiteral("%1 elements against %2").arg(a.size()).arg(e.size()));
            for (qsizetype i = 0; i < a.size(); ++i)
                if (auto same = strictlyEqual(a[i], e[i], where + QStringLiteral("[%1]").arg(i),
                                              anyEmptyData);
                    !same)
                    return same;
            return testing::AssertionSuccess();
        }
        case QMetaType::QVariantMap: {
            const QVariantMap a = actual.toMap(), e = expected.toMap();
            if (a.keys() != e.keys())
                return differ(QStringLiteral("keys “%1” against “%2”")
                                  .arg(a.keys().join('|'), e.keys().join('|')));
            for (auto i = a.cbegin(), j = e.cbegin(); i != a.cend(); ++i, ++j) {
                if (i.key().isNull() != j.key().isNull())
                    return differ(QStringLiteral("a null key against an empty one"));
                if (auto same =
                        strictlyEqual(i.value(), j.value(), where + " / " + i.key(), anyEmptyData);
                    !same)
                    return same;
            }
            return testing::AssertionSuccess();
        }
        default:
            break;
    }
    if (actual != expected) return differ(show(actual) + " against " + show(expected));
    return testing::AssertionSuccess();
}

// Writes XML property lists at random: every kind of element, in containers nested a few levels,
// with white space, comments and processing instructions between elements, at times a document
// type with declarations and attributes on tags, and text of references, CDATA sections,
// comments, empty text and stray bytes.
class XMLListWriter {
public:
    explicit XMLListWriter(unsigned seed) : m_random(seed) {}

    QByteArray list() {
        QByteArray list;
        if (chance(2)) list += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + space();
        if (chance(3)) list += documentType() + space();
        list += between() + openTag("plist") + between() + container(0) + between() + "</plist>";
        return list + between();
    }

private:
    int below(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    bool chance(int oneIn) { return below(oneIn) == 0; }
    template <size_t N>
    QByteArray pick(const char *const (&choices)[N]) {
        return choices[below(int(N))];
    }

    QByteArray space() { return pick({"", " ", "\n", "\t", "\r\n\t\t"}); }
    QByteArray between() {
        QByteArray text = space();
        if (chance(8)) text += "<!-- <dict> & \xFF -->" + space();
        if (chance(12)) text += "<?pi a=\"?>\" b?>" + space();
        return text;
    }
    QByteArray documentType() {
        return pick(
            {"<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
             "<!DOCTYPE plist [<!ENTITY a \"&#60;AAAA\"><!ENTITY b \"]>\">"
             "<!ATTLIST true x CDATA \"y\">]>",
             "<!DOCTYPE plist>"});
    }
    QByteArray openTag(const char *name) {
        return QByteArray("<") + name +
               (chance(6) ? pick({" a=\"1>2\"", " xmlns:p=\"u\" p:b=\"/\"", "\n"}) : "") + ">";
    }
    QByteArray closeTag(const char *name) {
        return QByteArray("</") + name + (chance(10) ? " " : "") + ">";
    }
    QByteArray text() {
        static const char *const kPieces[] = {"abc",
                                              "Grüße",
                                              " ",
                                              "\t",
                                              "\r\n",
                                              "&amp;",
                                              "&lt;",
                                              "&gt;",
                                              "&quot;",
                                              "&apos;",
                                              "&#65;",
                                              "&#x2014;",
                                              "&#x1F600;",
                                              "&#1;",
                                              "&#x0B;",
                                              "&#xD800;",
                                              "&#xFFFE;",
                                              "&ampx;",
                                              "\x01",
                                              "\x0B",
                                              "\x7F",
                                              "\xFF",
                                              "\xC3",
                                              "\xED\xA0\x80",
                                              "\xEF\xBF\xBE",
                                              "]]>",
                                              ">",
                                              "\"",
                                              "'",
                                              "<!-- c -->",
                                              "<![CDATA[<&amp;>]]>",
                                              "<![CDATA[]]>",
                                              "&a;"};
        QByteArray text;
        for (int count = below(5); count > 0; --count) text += kPieces[below(std::size(kPieces))];
        // A stray "&" now and then: libplist refuses most lists that hold one.
        if (chance(20)) text.insert(below(int(text.size()) + 1), '&');
        return text;
    }
    QByteArray element(const char *name, const QByteArray &content) {
        if (content.isEmpty() && chance(2)) return QByteArray("<") + name + "/>";
        return openTag(name) + content + closeTag(name);
    }
    QByteArray leaf() {
        switch (below(9)) {
            case 0:
                return element("string", text());
            case 1:
                return element("key", text());
            case 2:
                return element("integer", pick({"12", " 12 ", "-5", "0x10", "+7", "abc", "",
                                                "18446744073709551615", "-0"}));
            case 3:
                return element("real", pick({"2.5", "-1e3", " 0.25 ", "abc", "", "1e400", "-0.0",
                                             "-nan", "nan", "-1e400"}));
            case 4:
                return element(
                    "date",
                    pick({"2001-01-02T00:00:10Z", " 2011-06-30T23:59:59.75Z ", "2011-06-30T12",
                          "1999-12-31T23:59:59Z", "2001-01-02<!-- c -->T00:00:10Z",
                          "<![CDATA[2011-06-30]]>T12:00:00Z", "2011-06-30T12:00<![CDATA[:59]]>Z",
                          "1999-12-31T23:59:59Z<!-- c -->1234567890123"}));
            case 5:
                return element("data", base64());
            case 6:
                return element("true", chance(4) ? text() : QByteArray());
            case 7:
                return element("false", chance(4) ? text() : QByteArray());
            default:
                return element("string", QByteArray());
        }
    }
    // Base64 as writers write it, and as they should not: pieces of any length, padded or not,
    // run together or split by white space, stray characters, a comment or a CDATA section.
    QByteArray base64() {
        QByteArray text;
        for (int pieces = below(4); pieces > 0; --pieces) {
            QByteArray bytes;
            for (int count = below(7); count > 0; --count) bytes += char(below(256));
            QByteArray piece = bytes.toBase64(chance(3) ? QByteArray::OmitTrailingEquals
                                                        : QByteArray::Base64Encoding);
            if (!piece.isEmpty() && chance(6)) piece.insert(below(int(piece.size())), "=");
            if (!piece.isEmpty() && chance(6))
                piece.insert(below(int(piece.size())), pick({"*", "-", "\xC3\xA9", "&amp;"}));
            text += piece;
            if (chance(2)) text += pick({"\n\t", " ", "<!-- c -->", "<![CDATA[QUJD]]>"});
        }
        return text;
    }
    QByteArray value(int depth) { return depth < 4 && chance(4) ? container(depth + 1) : leaf(); }
    QByteArray container(int depth) {
        const bool dictionary = chance(2);
        QByteArray content;
        for (int count = below(6); count > 0; --count) {
            content += between();
            if (dictionary) content += element("key", text()) + between();
            content += value(depth);
        }
        return element(dictionary ? "dict" : "array", content + between());
    }

    std::mt19937 m_random;
};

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

// The XML reader gives what libplist's own XML parse gives for the same text, compared strictly:
// numbers as libplist reads them, dates without their fraction, a key whose value never comes
// left out, the later of two equal keys, a key after a key as its value, what follows the top
// value ignored, empty strings, keys and data as libplist makes them, and text as the bytes it
// is: control characters, bytes that are no UTF-8, surrogates and "]]>" as they stand,
// references as libplist replaces them. What libplist refuses for its markup reads as missing.
TEST(KTPropertyList, XMLReadsAsTheLibraryParsesIt) {
    const char *cases[] = {
        "<plist><integer> 12 </integer></plist>",
        "<plist><integer>0x10</integer></plist>",
        "<plist><integer>-5</integer></plist>",
        "<plist><integer>- 5</integer></plist>",
        "<plist><integer>--5</integer></plist>",
        "<plist><integer>18446744073709551615</integer></plist>",
        "<plist><integer>-99999999999999999999</integer></plist>",
        "<plist><integer>&#49;</integer></plist>",
        "<plist><integer>abc</integer></plist>",
        "<plist><integer/></plist>",
        "<plist><real>2.5e3</real></plist>",
        "<plist><real>abc</real></plist>",
        "<plist><date>2001-01-02T00:00:10Z</date></plist>",
        "<plist><date> 2011-06-30T23:59:59.75Z </date></plist>",
        "<plist><date>2011-06-30T12</date></plist>",
        "<plist><date>garbage</date></plist>",
        "<plist><data>AAEC\n</data></plist>",
        "<plist><data>AAEC AAEC</data></plist>",
        "<plist><data></data></plist>",
        "<plist><data/></plist>",
        // Each group of four decoded on its own, "=" where it stands; the rest of a group left out.
        "<plist><data>QQ==QQ==</data></plist>",
        "<plist><data>QUI=QUI=</data></plist>",
        "<plist><data>QQ</data></plist>",
        "<plist><data>QUJDRA=</data></plist>",
        "<plist><data>=QUJ</data></plist>",
        "<plist><data>Q=QQ</data></plist>",
        "<plist><data>QU*I=</data></plist>",
        "<plist><data>Q&amp;UJD</data></plist>",
        "<plist><data>  </data></plist>",
        // Data split by a comment or a CDATA section: libplist takes the first part alone.
        "<plist><data>QUJD<!-- c -->QUJD</data></plist>",
        "<plist><data>QU<!-- c -->JD</data></plist>",
        "<plist><data> <!-- c -->QUJD</data></plist>",
        "<plist><data><![CDATA[QUJD]]>QUJD</data></plist>",
        "<plist><data> <![CDATA[QUJD]]></data></plist>",
        "<plist><data><![CDATA[]]>QUJD</data></plist>",
        "<plist><data>QUJD<![CDATA[QUJD]]></data></plist>",
        "<plist><string>a &lt;&#x2014;&#65;&gt; b</string></plist>",
        "<plist><string>&quot;&apos;&ampx;&#x1F600;&#  65;</string></plist>",
        "<plist><string>a &amp b; c</string></plist>",
        "<plist><string>a&amp;</string></plist>",
        "<plist><string>a&</string></plist>",
        "<plist><string></string></plist>",
        "<plist><string/></plist>",
        "<plist><string> </string></plist>",
        "<plist><string>\x01\x0B\x7F</string></plist>",
        "<plist><string>&#1;&#x0B;</string></plist>",
        "<plist><string>a\xFF"
        "b\xC3</string></plist>",
        "<plist><string>\xED\xA0\x80&#xD800;&#xDFFF;</string></plist>",
        "<plist><string>\xEF\xBF\xBE&#xFFFE;&#xFFFF;</string></plist>",
        "<plist><string>a]]>b</string></plist>",
        "<plist><string>a<![CDATA[&amp;]]]]><![CDATA[>]]><!-- c -->&amp;</string></plist>",
        "<plist><key>k</key></plist>",
        "<plist><true>x &a; <![CDATA[<]]></true></plist>",
        "<plist><array><true/><false/><array/><dict/><key>k</key></array></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><key>a</key><true/><key>a</key><false/></dict></plist>",
        "<plist><dict><key>a</key><key>b</key></dict></plist>",
        "<plist><dict><key></key><string></string></dict></plist>",
        "<plist><true/><false/></plist>",
        "<dict><key>a</key><string>b</string></dict>",
        "<?xml version=\"1.0\"?><!-- c --><plist><dict><key>a<!-- c --></key><string>b"
        "<![CDATA[<c>]]></string></dict></plist>",
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"AAA\"><!ATTLIST true x CDATA "
        "\"y\">]><?pi \"?>\"?><plist version=\"1.0\" xmlns:p=\"u\"><dict p:a=\"1>2\" b=\"/\">"
        "<key\n>k</key ><string a='x'>v</string\t></dict></plist>",
        "<plist><string a='>'>x</string></plist>",
    };
    std::vector<QByteArray> lists(std::begin(cases), std::end(cases));
    // As deep as the reader reads: 256 arrays, one in the other.
    lists.push_back(deepXML(256));
    for (const QByteArray &text : lists) {
        SCOPED_TRACE(text.left(200).toStdString());
        const QVariant expected = libplistXMLPropertyList(text);
        ASSERT_TRUE(expected.isValid());
        EXPECT_TRUE(strictlyEqual(ktfoundation::propertyListFromData(text), expected));
    }
    const char *refused[] = {
        "<plist><dict><key>a</key><foo/></dict></plist>",
        "<plist><dict><true/></dict></plist>",
        "<plist><array>x<true/></array></plist>",
        "<plist><string>a<true/></string></plist>",
        "<plist><string>a < b</string></plist>",
        "<plist><string>a</key></plist>",
        "<plist><array><true/></dict></plist>",
        "<plist><array><![CDATA[x]]><true/></array></plist>",
        "<plist><string>a<!x></string></plist>",
        "<plist></plist>",
        "<plist/>",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(libplistXMLPropertyList(text).isValid());
        EXPECT_FALSE(ktfoundation::propertyListFromData(text).isValid());
    }
}

// Where libplist refuses a list for an "&" that begins no reference it knows, the reader keeps
// the "&" as the text it is: captions hold such text in the wild, and one caption must not lose
// a library. An entity that the document type declares is never expanded.
TEST(KTPropertyList, AnAmpersandThatBeginsNoReferenceIsKeptAsText) {
    const struct {
        QByteArray text;
        QString value;
    } cases[] = {
        {"a&b", "a&b"},
        {"Tom & Jerry", "Tom & Jerry"},
        {"AT&T; &amp; more", "AT&T; & more"},
        {"&;&#;&#x;&#0;&#x110000;&#123456789;", "&;&#;&#x;&#0;&#x110000;&#123456789;"},
        {"caf&eacute;", "caf&eacute;"},
        {"&&&&amp;", "&&&&"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QByteArray list = "<plist><string>" + c.text + "</string></plist>";
        EXPECT_FALSE(libplistXMLPropertyList(list).isValid());
        EXPECT_TRUE(strictlyEqual(ktfoundation::propertyListFromData(list), c.value));
    }
    EXPECT_TRUE(strictlyEqual(
        ktfoundation::propertyListFromData("<!DOCTYPE plist [<!ENTITY a \"" + QByteArray(100, 'A') +
                                           "\">]><plist><string>&a;&a;</string></plist>"),
        QStringLiteral("&a;&a;")));
}

// An empty string, key or data reads as empty, never as null: a photo with an empty caption
// must still count as having one.
TEST(KTPropertyList, EmptyTextIsEmptyAndNeverNull) {
    const QVariantMap map =
        ktfoundation::propertyListFromData(
            "<plist><dict><key>a</key><string></string><key>b</key><string/><key></key>"
            "<string><![CDATA[]]></string><key>c</key><array><key/><string><!----></string>"
            "</array></dict></plist>")
            .toMap();
    ASSERT_EQ(map.size(), 4);
    QVariantList strings{map.value("a"), map.value("b"), map.value("")};
    strings += map.value("c").toList();
    ASSERT_EQ(strings.size(), 5);
    for (const QVariant &value : strings) {
        EXPECT_EQ(value.typeId(), QMetaType::QString);
        EXPECT_TRUE(value.toString().isEmpty());
        EXPECT_FALSE(value.toString().isNull());
    }
    EXPECT_FALSE(map.firstKey().isNull());
}

// Lists written at random with every kind of element, white space, comments, processing
// instructions, a document type, attributes, CDATA sections, references, empty text and stray
// bytes read as libplist's XML parse reads them, wherever libplist reads them; and what was read,
// written, reads back the same.
TEST(KTPropertyList, RandomListsReadAsTheLibraryParsesThem) {
    XMLListWriter writer(20261217);
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray list = writer.list();
        const QVariant expected = libplistXMLPropertyList(list);
        if (!expected.isValid()) continue;
        ++compared;
        const QVariant read = ktfoundation::propertyListFromData(list);
        const testing::AssertionResult same = strictlyEqual(read, expected);
        EXPECT_TRUE(same) << "list " << i << ": " << list.toStdString();
        // (Empty data is written as no text, which reads as null data, in libplist too.)
        const QByteArray written = ktfoundation::propertyListXMLData(read);
        const testing::AssertionResult writtenBack =
            strictlyEqual(ktfoundation::propertyListFromData(written), read,
                          QStringLiteral("the top value"), true);
        EXPECT_TRUE(writtenBack) << "list " << i << ": " << list.toStdString() << "\nwritten "
                                 << written.toStdString();
        if (!same || !writtenBack) break;
    }
    // Most lists are ones libplist reads; only those with a stray "&" are not.
    EXPECT_GT(compared, 1500);
}

// Markup that a property list never needs costs what its bytes do and no more: a document type's
// entities are never expanded nor its default attributes added, attributes and namespace
// declarations are passed over, processing instructions skipped. Every byte of each list is
// counted as work, and what the read holds is what its values keep.
TEST(KTPropertyList, MarkupAListNeverNeedsCostsOnlyItsBytes) {
    const auto repeated = [](int count, const std::function<QByteArray(int)> &piece) {
        QByteArray text;
        for (int i = 0; i < count; ++i) text += piece(i);
        return text;
    };
    const QByteArray entity = "<!DOCTYPE plist [<!ENTITY a \"" + QByteArray(4000, 'A') + "\">]>";
    const struct {
        const char *name;
        QByteArray list;
        QVariant value;
        quint64 mostCost;       // what the value keeps, and the reader beside it
        quint64 leastWork = 0;  // besides the work of its bytes
    } cases[] = {
        {"100,000 references to an entity of 4,000 characters in a boolean",
         entity + "<plist><true>" + QByteArray("&a;").repeated(100000) + "</true></plist>", true,
         4096},
        {"10,000 references to it in a string",
         entity + "<plist><string>" + QByteArray("&a;").repeated(10000) + "</string></plist>",
         QString::fromLatin1(QByteArray("&a;").repeated(10000)), 512 * 1024},
        {"100,000 one-character references",
         "<plist><string>" + QByteArray("&#65;").repeated(100000) + "</string></plist>",
         QString(100000, 'A'), 2 * 1024 * 1024},
        {"100,000 processing instructions",
         "<plist><array>" + QByteArray("<?pi a=\"?>\"?>").repeated(100000) +
             "<true/></array></plist>",
         QVariantList{true}, 4096},
        {"160,000 attributes on one element",
         "<plist><true" +
             repeated(160000, [](int i) { return " a" + QByteArray::number(i) + "=\"x\""; }) +
             "/></plist>",
         true, 4096},
        {"4,000 default attributes declared for 30,000 booleans",
         "<!DOCTYPE plist [<!ATTLIST true" +
             repeated(4000, [](int i) { return " a" + QByteArray::number(i) + " CDATA \"v\""; }) +
             ">]><plist><array>" + QByteArray("<true/>").repeated(30000) + "</array></plist>",
         QVariantList(30000, true), 30000 * 64},
        {"40,000 namespace declarations and 40,000 prefixed attributes",
         "<plist><dict" +
             repeated(40000, [](int i) { return " xmlns:n" + QByteArray::number(i) + "=\"u\""; }) +
             "><key>k</key><true" +
             repeated(40000, [](int i) { return " n" + QByteArray::number(i) + ":a=\"x\""; }) +
             "/></dict></plist>",
         QVariantMap{{"k", true}}, 4096},
        // Each piece of markup passed over weighs what reading it takes besides its bytes.
        {"100,000 empty CDATA sections in a string",
         "<plist><string>" + QByteArray("<![CDATA[]]>").repeated(100000) + "</string></plist>",
         QString(QLatin1StringView("")), 4096,
         100000 * ktfoundation::kXMLPropertyListPassedMarkupWork},
        {"10,000 document types without declarations",
         QByteArray("<!DOCTYPE plist>").repeated(10000) + "<plist><true/></plist>", true, 4096,
         10000 * ktfoundation::kXMLPropertyListPassedMarkupWork},
        {"100,000 \"\" pairs in a document type's declarations",
         "<!DOCTYPE plist [<!ENTITY a " + QByteArray("\"\"").repeated(100000) +
             ">]><plist><true/></plist>",
         true, 4096, 200000 * ktfoundation::kXMLPropertyListQuotedMarkupByteWork},
        {"100,000 \"\" pairs in a document type without declarations",
         "<!DOCTYPE plist " + QByteArray("\"\"").repeated(100000) + "><plist><true/></plist>", true,
         4096, 200000 * ktfoundation::kXMLPropertyListQuotedMarkupByteWork},
        {"100,000 \"\" pairs in an attribute list",
         "<plist><true a=" + QByteArray("\"\"").repeated(100000) + "/></plist>", true, 4096,
         200000 * ktfoundation::kXMLPropertyListQuotedMarkupByteWork},
        {"100,000 \"\" pairs in a processing instruction",
         "<?pi " + QByteArray("\"\"").repeated(100000) + "?><plist><true/></plist>", true, 4096,
         200000 * ktfoundation::kXMLPropertyListQuotedMarkupByteWork},
        // A number's text past the few characters of any real one weighs what a string's does.
        {"a real of a megabyte of digits",
         "<plist><real>" + QByteArray(1 << 20, '7') + "</real></plist>",
         std::numeric_limits<double>::infinity(), 8u << 20,
         ((1u << 20) - 32) * ktfoundation::kXMLPropertyListTextByteWork},
        {"an integer of a megabyte of digits",
         "<plist><integer>" + QByteArray(1 << 20, '7') + "</integer></plist>",
         QVariant::fromValue(qint64(-1)), 8u << 20,
         ((1u << 20) - 32) * ktfoundation::kXMLPropertyListTextByteWork},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.list);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const quint64 budget = ktfoundation::propertyListBudget(quint64(c.list.size()));
        const ktfoundation::XMLPropertyListRead read =
            ktfoundation::readXMLPropertyList(buffer, budget);
        ASSERT_EQ(read.shape, ktfoundation::PropertyListShape::Readable);
        EXPECT_TRUE(strictlyEqual(read.value, c.value));
        EXPECT_GE(read.work,
                  quint64(c.list.size()) * ktfoundation::kXMLPropertyListByteWork + c.leastWork);
        EXPECT_LE(read.cost, c.mostCost);
    }
}

// A date that a comment or CDATA section splits reads as libplist reads it: its fields from its
// first part alone (the text before the first comment or section, or what a section that comes
// first holds), while its length, which decides whether it is a date at all, is that of all its
// parts. Compared as the text libplist writes for what it parsed, which holds dates of any year.
TEST(KTPropertyList, ADateSplitByACommentOrCDATASectionReadsItsFirstPart) {
    for (const char *text : {
             "2001-01-02<!-- c -->T00:00:10Z",
             "2001-01-02 <!-- c --> T00:00:10Z",
             "<!-- c -->2001-01-02T00:00:10Z",
             "  <!-- c -->  2001-01-02T00:00:10Z",
             "<![CDATA[]]>2001-01-02T00:00:10Z",
             "<![CDATA[2001-01-02]]>T1",
             "<![CDATA[2001-01-02T00:00:10Z]]><!-- c -->T1",
             "2001-01-02T<![CDATA[1]]>",
             "2001-01-02<!---->T",
             "2001-01-02T00:00:10Z<!---->12345678901",
             "2001-01-02T00:00:10Z<!---->123456789012",
             "<![CDATA[2001-01-02]]>",
         }) {
        SCOPED_TRACE(text);
        const QByteArray list = QByteArray("<plist><date>") + text + "</date></plist>";
        const QByteArray expected = libplistDateText(list);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(ktfoundation::propertyListFromData(list).toDateTime().toString(Qt::ISODate),
                  QString::fromLatin1(expected));
    }
}

// A date keeps its time in the QDateTime of UTC itself, in either form: a QDateTime of a time
// zone would allocate a zone of its own for every date of the list.
TEST(KTPropertyList, DatesAreOfUTC) {
    const QDateTime expected(QDate(2001, 1, 2), QTime(0, 0, 10), QTimeZone::utc());
    const QByteArray xml = "<plist><date>2001-01-02T00:00:10Z</date></plist>";
    for (const QByteArray &data : {xml, ktfoundation::propertyListBinaryData(expected)}) {
        const QDateTime date = ktfoundation::propertyListFromData(data).toDateTime();
        EXPECT_EQ(date, expected);
        EXPECT_EQ(date.timeSpec(), Qt::UTC);
    }
}

// A list costs at most ten times the bytes its file stores, and a gigabyte at the most; a list
// of a few bytes may take 256 KB, room for the few objects it holds.
TEST(KTPropertyList, TheBudgetIsTenTimesTheStoredBytes) {
    EXPECT_EQ(ktfoundation::propertyListBudget(0), 256u * 1024);
    EXPECT_EQ(ktfoundation::propertyListBudget(1024), 256u * 1024);
    EXPECT_EQ(ktfoundation::propertyListBudget(84u << 20), 840u << 20);
    EXPECT_EQ(ktfoundation::propertyListBudget(200u << 20), 1u << 30);
    EXPECT_EQ(ktfoundation::propertyListBudget(quint64(4) << 30), 1u << 30);
}

// Every element's text counts, whatever its kind, and a NUL byte anywhere in the text is damage:
// a sparse file whose hole lies inside any element, which reads as NULs, is refused at the hole
// rather than read whole.
TEST(KTPropertyList, AHoleOrANulInsideAnyElementIsDamage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("AlbumData.xml");
    const QByteArray head =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Application "
        "Version</key><string>8.0</string><key>Rating</key>";
    for (const char *element : {"integer", "real", "date", "string", "key", "data", "unknown"}) {
        SCOPED_TRACE(element);
        const QByteArray open = head + '<' + element + ">1";
        const QByteArray close = QByteArray("</") + element + "></dict></plist>";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(open), open.size());
        ASSERT_TRUE(file.resize(64 * 1024 * 1024));
        ASSERT_TRUE(file.seek(file.size()));
        ASSERT_EQ(file.write(close), close.size());
        file.close();
        EXPECT_FALSE(ktfoundation::readPropertyList(path).isValid());
        ASSERT_TRUE(testutils::writeFile(path, open + QByteArray(3, '\0') + close));
        EXPECT_FALSE(ktfoundation::readPropertyList(path).isValid());
    }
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

// The parser, its tree's release and the conversion all recurse once per level: a file nested
// deeper than any real one reads as missing instead of overflowing the stack.
TEST(KTPropertyList, DeeplyNestedFilesReadAsMissing) {
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"xml, 200000 levels", deepXML(200000)},
        {"xml, 300 levels", deepXML(300)},
        {"xml, 257 levels", deepXML(257)},
        {"xml, 257 levels, the innermost an empty array", deepXML(256, "<array/>")},
        {"xml, 257 levels, the innermost an empty dictionary", deepXML(256, "<dict />")},
        {"xml, 300 levels of tags that only look empty",
         "<plist>" + QByteArray("<array a=\"/>\">").repeated(300) + "<string>x</string>" +
             QByteArray("</array>").repeated(300) + "</plist>"},
        {"binary, 300000 levels", deepBinary(300000)},
        {"binary, 300 levels", deepBinary(300)},
        {"binary, an array holding itself",
         binaryPropertyList({binaryArray({1}), binaryArray({0})})},
        {"binary, reference out of range", binaryPropertyList({binaryArray({0, 7})})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ktfoundation::propertyListFromData(c.bytes).isValid());
    }
}

// Nesting a real file could have, and what only looks like nesting, still reads.
TEST(KTPropertyList, ModerateNestingStillReads) {
    const QByteArray manyOpenings = QByteArray("<array>").repeated(1000);
    const QByteArray siblings = QByteArray("<array/><dict/>").repeated(100000);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"xml, 100 levels", deepXML(100)},
        {"xml, 256 levels", deepXML(256)},
        {"binary, 100 levels", deepBinary(100)},
        {"xml, openings in a comment, a CDATA section and the document type",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!-- " + manyOpenings +
             " -->]><plist version=\"1.0\"><!-- " + manyOpenings + " --><array><string><![CDATA[" +
             manyOpenings + "]]></string><string>x</string></array></plist>"},
        {"xml, many empty siblings",
         "<plist><array>" + siblings + "<string>x</string></array></plist>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantList top = ktfoundation::propertyListFromData(c.bytes).toList();
        ASSERT_FALSE(top.isEmpty());
        EXPECT_EQ(innermost(top.last()), QVariant(QStringLiteral("x")));
    }
    // 256 levels whose innermost is an empty tag, as deep as any other form.
    EXPECT_EQ(innermost(ktfoundation::propertyListFromData(deepXML(255, "<array/>"))),
              QVariant(QVariantList()));

    // An array that the top one holds 400 times is read 400 times, and its depth measured once.
    std::vector<QByteArray> objects{binaryArray(QList<quint32>(400, 1)), binaryArray({2}), "\x51x"};
    const QVariantList shared =
        ktfoundation::propertyListFromData(binaryPropertyList(objects)).toList();
    ASSERT_EQ(shared.size(), 400);
    EXPECT_EQ(innermost(shared.last()), QVariant(QStringLiteral("x")));
}

// Shared objects are copied once per reference: a few hundred bytes must not expand to millions
// of objects. A list may take 32 times the bytes it stores once read, and 256 KB more.
TEST(KTPropertyList, SharedObjectsThatMultiplyReadAsMissing) {
    // 9 levels: 1,023 objects that take 173 KB from 163 bytes; 10 levels: 2,047 that take 347 KB
    // from 176 bytes, past the 262 KB allowed.
    QVariant nine = ktfoundation::propertyListFromData(doublingBinary(9));
    ASSERT_EQ(nine.typeId(), QMetaType::QVariantList);
    while (nine.typeId() == QMetaType::QVariantList) nine = nine.toList().last();
    EXPECT_EQ(nine, QVariant(QStringLiteral("x")));
    EXPECT_FALSE(ktfoundation::propertyListFromData(doublingBinary(10)).isValid());
}

// A string or data object counts its length once for every reference that reaches it, as the
// library copies it so: 16 KB named a thousand times would take 16 MB, and twice that once
// converted, from a file of 20 KB.
TEST(KTPropertyList, SharedStringsAndDataThatMultiplyReadAsMissing) {
    const QByteArray block(16 * 1024, 'x');
    const QByteArray data = binaryObject(0x4, quint32(block.size()), block);
    const auto namedTimes = [](const QByteArray &object, int times) {
        return binaryPropertyList({binaryArray(QList<quint32>(times, 1)), object});
    };
    // A dictionary of 200 keys whose values all name the one string.
    std::vector<QByteArray> dictionary{QByteArray(),
                                       binaryObject(0x5, quint32(block.size()), block)};
    QByteArray keyReferences;
    for (quint32 i = 0; i < 200; ++i) {
        keyReferences += bigEndian32(i + 2);
        dictionary.push_back(binaryObject(0x5, 3, QByteArray::number(100 + i)));
    }
    dictionary[0] = binaryObject(0xD, 200, keyReferences + bigEndian32(1).repeated(200));
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case refused[] = {
        {"data named 1,000 times", namedTimes(data, 1000)},
        {"an ASCII string named 1,000 times",
         namedTimes(binaryObject(0x5, quint32(block.size()), block), 1000)},
        {"a UTF-16 string named 1,000 times",
         namedTimes(binaryObject(0x6, quint32(block.size() / 2), block), 1000)},
        {"data reached 1,000 times through an array named 10 times",
         binaryPropertyList(
             {binaryArray(QList<quint32>(10, 1)), binaryArray(QList<quint32>(100, 2)), data})},
        {"200 values of a dictionary naming one string", binaryPropertyList(dictionary)},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        LogCapture log("kt.foundation");
        EXPECT_FALSE(ktfoundation::propertyListFromData(c.bytes).isValid());
        EXPECT_EQ(log.warnings().size(), 1) << log.warnings().join('\n').toStdString();
    }

    // Named a few times, it reads.
    const QVariantList four = ktfoundation::propertyListFromData(namedTimes(data, 4)).toList();
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(four.last(), QVariant(block));
}

// A library's album data as iPhoto writes it, in XML, reads: the budget leaves room for what real
// lists take. (The same list in the binary form, with every string shared that can be, costs more
// than ten times its size, since libplist copies a shared string for every reference.)
TEST(KTPropertyList, RealAlbumDataReads) {
    const QVariantMap albumData =
        albumdatafixture::albumData(albumdatafixture::realisticLibrary(2000));
    const QByteArray bytes = albumdatafixture::propertyListData(albumData);
    ASSERT_FALSE(bytes.isEmpty());
    const QVariantMap read = ktfoundation::propertyListFromData(bytes).toMap();
    EXPECT_EQ(read.keys(), albumData.keys());
    EXPECT_EQ(read.value("Master Image List").toMap().size(), 2000);
}

// Every object costs what reading it takes, whatever its size in the file: lists within the size
// bound whose objects would take gigabytes read as missing, with one log line, before the library
// builds anything, and a binary list's holes are never read.
TEST(KTPropertyList, ListsThatWouldTakeMoreThanTheirBudgetReadAsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *name;
        std::function<bool(const QString &)> write;
    };
    const Case cases[] = {
        // 136 MB from 2 MB: two bytes a reference to one object that costs 136 once read.
        {"binary, 1,000,000 references to one true",
         [&](const QString &path) {
             QByteArray references;
             for (int i = 0; i < 1000000; ++i) references += QByteArray("\x00\x01", 2);
             QByteArray list = "bplist00" + binaryObject(0xA, 1000000, references);
             const quint32 boolean = quint32(list.size());
             list += "\x09";
             const quint32 offsetTable = quint32(list.size());
             list += bigEndian32(8) + bigEndian32(boolean);
             list += QByteArray(6, '\0') + char(4) + char(2);
             list += QByteArray(4, '\0') + bigEndian32(2) + QByteArray(8, '\0');
             list += QByteArray(4, '\0') + bigEndian32(offsetTable);
             return testutils::writeFile(path, list);
         }},
        // 136 MB from 400 KB that the file stores, after a hole of 64 MB.
        {"binary, sparse, 100,000 references to an array of nine true",
         [&](const QString &path) {
             return writeSparseBinaryList(path, 64 * 1024 * 1024,
                                          {binaryArray(QList<quint32>(100000, 1)),
                                           binaryArray(QList<quint32>(9, 2)), "\x09"});
         }},
        // 11 bytes an integer of its own, which takes 136 once read: 13 times the file.
        {"binary, 40,000 integers",
         [&](const QString &path) {
             std::vector<QByteArray> objects{QByteArray()};
             QList<quint32> references;
             for (quint32 i = 0; i < 40000; ++i) {
                 references.append(i + 1);
                 objects.push_back("\x11" + bigEndian32(i + 1000).right(2));
             }
             objects[0] = binaryArray(references);
             return testutils::writeFile(path, binaryPropertyList(objects));
         }},
    };
    const QString path = dir.filePath("AlbumData.xml");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write(path));
        LogCapture log("kt.foundation");
        EXPECT_FALSE(ktfoundation::readPropertyList(path).isValid());
        EXPECT_EQ(log.warnings().size(), 1) << log.warnings().join('\n').toStdString();
    }
}

// Reading a dictionary of more keys than a real library's largest, its "Master Image List" with
// a key for each photo, would hold the reader for far longer than a real list: it reads as
// missing, with one log line, once it passes 400,000 keys.
TEST(KTPropertyList, ADictionaryOfMoreKeysThanAnyLibraryReadsAsMissing) {
    const auto dictionary = [](int keys) {
        QByteArray data = "<plist><dict>";
        for (int i = 0; i < keys; ++i)
            data += "<key>" + QByteArray::number(i) + "</key><integer>1</integer>";
        return data + "</dict></plist>";
    };
    EXPECT_EQ(ktfoundation::propertyListFromData(dictionary(1000)).toMap().size(), 1000);
    LogCapture log("kt.foundation");
    EXPECT_FALSE(ktfoundation::propertyListFromData(dictionary(400001)).isValid());
    EXPECT_EQ(log.warnings().size(), 1) << log.warnings().join('\n').toStdString();
}

// Character references are decoded as the text is read: a string of a megabyte that starts with
// 100,000 of them, which a parser that moves the rest of the text for each would take seconds
// over, reads like any other, and so do references as real lists hold them.
TEST(KTPropertyList, CharacterReferencesReadAsTheirCharacters) {
    const QByteArray many = "<plist><string>" + QByteArray("&amp;").repeated(100000) +
                            QByteArray(1000000, 'x') + "</string></plist>";
    EXPECT_EQ(ktfoundation::propertyListFromData(many),
              QVariant(QString(100000, u'&') + QString(1000000, u'x')));
    const QByteArray captions =
        "<plist><array>" +
        QByteArray("<string>Tom &amp; Jerry &#x2014; 1998</string>").repeated(100000) +
        "</array></plist>";
    const QVariantList read = ktfoundation::propertyListFromData(captions).toList();
    ASSERT_EQ(read.size(), 100000);
    EXPECT_EQ(read.last(), QVariant(QStringLiteral("Tom & Jerry — 1998")));
}

// The library reads an XML list up to the end of its top value and stops at a NUL byte between
// elements, as a sparse file's hole reads: the scan does the same, so a list followed by a hole
// reads without the hole, and one whose hole stands before the end is refused at the hole,
// without a log line, as damage.
TEST(KTPropertyList, XMLListsAreReadUpToTheEndOfTheirTopValue) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("AlbumData.xml");
    const auto writeSparse = [&](const QByteArray &head, qint64 size) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(head) == head.size() && file.resize(size);
    };
    const QByteArray list = "<plist><dict><key>Application Version</key><string>8.0</string>";
    ASSERT_TRUE(writeSparse(list + "</dict></plist>", 512 * 1024 * 1024));
    EXPECT_EQ(ktfoundation::readPropertyList(path),
              QVariant(QVariantMap{{"Application Version", "8.0"}}));
    ASSERT_TRUE(testutils::writeFile(path, list + "</dict><!bad"));
    EXPECT_EQ(ktfoundation::readPropertyList(path),
              QVariant(QVariantMap{{"Application Version", "8.0"}}));

    ASSERT_TRUE(writeSparse(list, 512 * 1024 * 1024));
    LogCapture log("kt.foundation");
    EXPECT_FALSE(ktfoundation::readPropertyList(path).isValid());
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
}

// The whole read takes no file larger than its bound, and reads none of it: by default a
// gigabyte, far above any library's.
TEST(KTPropertyList, FilesLargerThanTheBoundReadAsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("AlbumData.xml");
    ASSERT_TRUE(testutils::writeFile(path, kXML));
    EXPECT_TRUE(ktfoundation::readPropertyListDictionary(path, kXML.size()));
    {
        LogCapture log("kt.foundation");
        EXPECT_FALSE(ktfoundation::readPropertyListDictionary(path, kXML.size() - 1));
        EXPECT_FALSE(ktfoundation::readPropertyList(path, kXML.size() - 1).isValid());
        EXPECT_EQ(log.warnings().size(), 2);
    }

    // A binary list whose objects stand past a gigabyte of nothing, in a sparse file.
    const std::vector<QByteArray> objects{binaryDictionary({1}, {2}), "\x51k", "\x51v"};
    const QString sparse = dir.filePath("Sparse.plist");
    ASSERT_TRUE(writeSparseBinaryList(sparse, 64 * 1024 * 1024, objects));
    EXPECT_EQ(ktfoundation::readPropertyListDictionary(sparse), (QVariantMap{{"k", "v"}}));
    ASSERT_TRUE(writeSparseBinaryList(sparse, ktfoundation::kPropertyListMaxFileSize + 1, objects));
    LogCapture log("kt.foundation");
    EXPECT_FALSE(ktfoundation::readPropertyList(sparse).isValid());
    EXPECT_EQ(log.warnings().size(), 1);
}

// A FIFO, a folder or a device where a property list should be is refused at once, with one log
// line a read: a FIFO would hold the open until a writer came (on the GUI thread, where a
// library's version is read), and /dev/zero would feed the reader up to the size bound.
TEST(KTPropertyList, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    const QStringList entries = testutils::makeSpecialEntries(dir.path());
    ASSERT_FALSE(entries.isEmpty());
    const QStringList fifos = entries.filter(QStringLiteral("/pipe."));
    for (const QString &path : entries) {
        SCOPED_TRACE(path.toStdString());
        LogCapture log("kt.foundation");
        // Shared, since a call that does not return in time is left behind on its thread.
        const auto read = std::make_shared<std::pair<QVariant, QVariant>>();
        EXPECT_TRUE(testutils::finishesPromptly(
            [read, path] {
                read->first = ktfoundation::readPropertyList(path);
                read->second = ktfoundation::readPropertyListValue(path, "Application Version");
            },
            fifos));
        EXPECT_FALSE(read->first.isValid());
        EXPECT_FALSE(read->second.isValid());
        EXPECT_EQ(log.warnings().size(), 2);
    }
    // A file that is not there is no news: callers try several names.
    LogCapture log("kt.foundation");
    EXPECT_FALSE(ktfoundation::readPropertyList(dir.filePath("missing.plist")).isValid());
    EXPECT_TRUE(log.warnings().isEmpty());
}

// The value of one key of the top dictionary is read without the rest of the file: what follows
// it may be damaged, nested too deep or expand without bound.
TEST(KTPropertyListValue, ReadsTheTopDictionaryOnlyUpToTheKey) {
    const QByteArray head = "<?xml version=\"1.0\"?><!DOCTYPE plist><plist version=\"1.0\"><dict>";
    const QByteArray version = "<key>Application Version</key><string>8.1.2</string>";
    // Objects: the top dictionary, its keys, the version, then the doubling arrays.
    std::vector<QByteArray> objects{
        binaryDictionary({1, 2}, {4, 3}),
        "\x5E"
        "List of Albums",
        "\x6F\x10\x13" + QByteArray("\0A\0p\0p\0l\0i\0c\0a\0t\0i\0o\0n\0 \0V\0e\0r"
                                    "\0s\0i\0o\0n",
                                    38),
        "\x55"
        "8.1.2"};
    for (quint32 i = 4; i < 30; ++i) objects.push_back(binaryArray({i + 1, i + 1}));
    objects.push_back("\x51x");
    const QByteArray binaryBomb = binaryPropertyList(objects);
    objects[0] = binaryDictionary({2}, {29});
    const QByteArray binaryList = binaryPropertyList(objects);
    // The top object's number, the trailer's last byte but eight, out of range.
    QByteArray damaged = binaryBomb;
    damaged[damaged.size() - 9] = char(0x7F);

    struct Case {
        const char *name;
        QByteArray bytes;
        QVariant value;
    };
    const Case cases[] = {
        {"xml, damaged after the key", head + version + "<key>Master Image List</key><dict><!bad",
         "8.1.2"},
        {"xml, nested too deep after the key",
         head + version + "<key>List</key>" + QByteArray("<array>").repeated(100000), "8.1.2"},
        {"xml, after values holding the key",
         head + "<key>A</key><dict>" + version + "</dict><key>B</key><array><dict>" + version +
             "</dict><string>x</string><true/></array><key>C</key><true/>" +
             "<key>Application Version</key><!-- <key> --><string><![CDATA[9<]]></string>",
         "9<"},
        {"xml, a key with a comment and a character reference",
         head + "<key>Application<!-- x -->&#32;Version</key><integer>9</integer><!bad", qint64(9)},
        {"xml, an empty value", head + "<key>Application Version</key><string/>", QString()},
        {"xml, only in a nested dictionary",
         head + "<key>A</key><dict>" + version + "</dict></dict></plist>", QVariant()},
        {"xml, a key without value", head + "<key>Application Version</key></dict>", QVariant()},
        {"xml, top level an array", "<plist><array>" + version + "</array></plist>", QVariant()},
        {"xml, no plist at all", "Application Version 8.1.2", QVariant()},
        {"binary, an expanding list after the key", binaryBomb, "8.1.2"},
        {"binary, a container value", binaryList, QVariantList{"x", "x"}},
        {"binary, top level an array", doublingBinary(22), QVariant()},
        {"binary, damaged", damaged, QVariant()},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("AlbumData.xml");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        QVariant value = ktfoundation::readPropertyListValue(path, "Application Version");
        if (value.typeId() == QMetaType::QVariantList)
            value =
                QVariantList{innermost(value.toList().first()), innermost(value.toList().last())};
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(value.typeId(), c.value.typeId());
    }
    EXPECT_FALSE(ktfoundation::readPropertyListValue(dir.filePath("missing"), "A").isValid());
}

// The XML text is read a piece at a time: the key and its value are found wherever a piece ends,
// also after a value larger than a piece.
TEST(KTPropertyListValue, FindsTheKeyWhereverAPieceOfTheFileEnds) {
    const QByteArray head = "<plist><dict><key>List</key><array>" +
                            QByteArray("<string>abc</string><!-- c -->").repeated(4000) +
                            "</array><key>Pad</key><string>";
    const QByteArray tail =
        "</string><key>Application Version</key><string>8.1.2</string><key>Cut</key><dict>";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("AlbumData.xml");
    // The pieces are 64 KiB; the key starts from 80 bytes before the second boundary to 10
    // after it.
    const qsizetype keyStart = 2 * 65536 - 80;
    for (qsizetype shift = 0; shift < 90; ++shift) {
        SCOPED_TRACE(shift);
        const qsizetype padding = keyStart + shift - head.size() - qsizetype(strlen("</string>"));
        ASSERT_GT(padding, 0);
        ASSERT_TRUE(testutils::writeFile(path, head + QByteArray(padding, 'y') + tail));
        EXPECT_EQ(ktfoundation::readPropertyListValue(path, "Application Version"),
                  QVariant(QStringLiteral("8.1.2")));
    }
}

// With a bound on the value, a longer one counts as missing, and is not read further than a
// piece past the bound; of a binary list, a value only the library reads counts as missing too,
// since it would take the whole list.
TEST(KTPropertyListValue, AValueLongerThanItsBoundCountsAsMissing) {
    const QByteArray head = "<plist><dict><key>Application Version</key>";
    const auto binaryList = [](const QByteArray &value) {
        return binaryPropertyList({binaryDictionary({1}, {2}),
                                   "\x5F\x10\x13"
                                   "Application Version",
                                   value});
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        QVariant bounded;    // read with a bound of 1,024 bytes
        QVariant unbounded;  // read without
    };
    const QString text1000(1000, 'v');
    const QString text2000(2000, 'v');
    const Case cases[] = {
        {"xml, 1,000 characters", head + "<string>" + text1000.toUtf8() + "</string>", text1000,
         text1000},
        {"xml, 2,000 characters", head + "<string>" + text2000.toUtf8() + "</string>", QVariant(),
         text2000},
        {"xml, a value that never ends", head + "<string>" + QByteArray(8 * 1024 * 1024, 'v'),
         QVariant(), QVariant()},
        {"xml, a dictionary of 2,000 bytes",
         head + "<dict>" + QByteArray("<key>a</key><true/>").repeated(100) + "</dict>", QVariant(),
         QVariantMap{{"a", true}}},
        {"binary, 1,000 characters", binaryList(binaryObject(0x5, 1000, text1000.toLatin1())),
         text1000, text1000},
        {"binary, 2,000 characters", binaryList(binaryObject(0x5, 2000, text2000.toLatin1())),
         QVariant(), text2000},
        {"binary, 600 characters of UTF-16",
         binaryList(binaryObject(0x6, 600, QByteArray("\0v", 2).repeated(600))), QVariant(),
         QString(600, 'v')},
        {"binary, an empty string", binaryList("\x50"), QString(""), QString("")},
        {"binary, a number", binaryList("\x10\x07"), qint64(7), qint64(7)},
        {"binary, an array", binaryList(binaryObject(0xA, 0, {})), QVariant(), QVariantList()},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("AlbumData.xml");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        const QVariant bounded =
            ktfoundation::readPropertyListValue(path, "Application Version", 0, 1024);
        EXPECT_EQ(bounded, c.bounded);
        EXPECT_EQ(bounded.typeId(), c.bounded.typeId());
        EXPECT_EQ(ktfoundation::readPropertyListValue(path, "Application Version"), c.unbounded);
    }
}

// With a bound on the value, whatever stands between the key and its value counts against it:
// comments, instructions, CDATA sections, text or document types of any length after the key are
// read no further than a piece past the bound (the look-up of a library's version runs on the GUI
// thread), and the value counts as missing; a value that comes within the bound is found.
TEST(KTPropertyListValue, WhatStandsBeforeTheValueCountsAgainstItsBound) {
    constexpr qint64 kBound = 1024;
    constexpr qint64 kPiece = 64 * 1024;
    constexpr qsizetype kLong = 8 * 1024 * 1024;
    const QByteArray key = "<plist><dict><key>Application Version</key>";
    const QByteArray value = "<string>8.0</string>";
    const struct {
        const char *name;
        QByteArray open, unit, close;
    } cases[] = {
        {"a comment of spaces", "<!--", " ", "-->"},
        {"a comment of dashes", "<!--", "-", "-->"},
        {"comments one after the other", "", "<!---->", ""},
        {"an instruction of \"\" pairs", "<?pi ", "\"\"", "?>"},
        {"a CDATA section of brackets", "<![CDATA[", "]", "]]>"},
        {"text", "", "x", ""},
        {"a document type", "<!DOCTYPE plist [", " ", "]>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray between = c.open + c.unit.repeated(kLong / c.unit.size()) + c.close;
        QBuffer buffer;
        buffer.setData(key + between + value + "</dict></plist>");
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_FALSE(ktfoundation::xmlPropertyListValueText(buffer, "Application Version",
                                                            1024 * 1024, kBound));
        EXPECT_LE(buffer.pos(), key.size() + kBound + kPiece);
        // The same markup, short, where real lists have white space.
        buffer.close();
        buffer.setData(key + c.open + c.unit + c.close + value);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_EQ(ktfoundation::xmlPropertyListValueText(buffer, "Application Version", 1024 * 1024,
                                                         kBound),
                  std::optional<QByteArray>(value));
    }

    // The key ends anywhere about the end of a piece of the file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("AlbumData.xml");
    const QByteArray head = "<plist><dict><key>Pad</key><string>";
    const QByteArray padEnd = "</string><key>Application Version</key>";
    for (qsizetype keyEnd = kPiece - 40; keyEnd < kPiece + 40; ++keyEnd) {
        SCOPED_TRACE(keyEnd);
        const QByteArray padding(keyEnd - head.size() - padEnd.size(), 'y');
        ASSERT_TRUE(testutils::writeFile(path, head + padding + padEnd + "\n\t" + value));
        EXPECT_EQ(
            ktfoundation::readPropertyListValue(path, "Application Version", 1024 * 1024, kBound),
            QVariant(QStringLiteral("8.0")));
    }
}

// The value of a binary list is read through its offset table: a top dictionary at the end of a
// large sparse file is found, and with a bound on what is read to find the key, a key that
// takes more reading than that counts as absent, however the file makes the look-up ask.
TEST(KTPropertyListValue, BinaryListsAreReadThroughTheirOffsetTable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("AlbumData.xml");
    const QByteArray key =
        "\x5F\x10\x13"
        "Application Version";
    ASSERT_TRUE(writeSparseBinaryList(path, 256 * 1024 * 1024,
                                      {binaryDictionary({1, 2}, {3, 4}), "\x51k", key, "\x51x",
                                       "\x55"
                                       "8.1.2"}));
    EXPECT_EQ(ktfoundation::readPropertyListValue(path, "Application Version", 1024 * 1024, 1024),
              QVariant(QStringLiteral("8.1.2")));

    // A top dictionary of 50,000 keys, the one wanted first or last.
    const auto manyKeys = [&](bool wantedFirst) {
        constexpr quint32 kKeys = 50000;
        std::vector<QByteArray> objects{QByteArray(),
                                        "\x55"
                                        "8.1.2"};
        QByteArray keyReferences;
        for (quint32 i = 0; i < kKeys; ++i) {
            keyReferences += bigEndian32(i + 2);
            objects.push_back(i == (wantedFirst ? 0 : kKeys - 1)
                                  ? key
                                  : binaryObject(0x5, 6, QByteArray::number(100000 + i)));
        }
        objects[0] = binaryObject(0xD, kKeys, keyReferences + bigEndian32(1).repeated(kKeys));
        return binaryPropertyList(objects);
    };
    const QVariant version(QStringLiteral("8.1.2"));
    ASSERT_TRUE(testutils::writeFile(path, manyKeys(false)));
    EXPECT_EQ(ktfoundation::readPropertyListValue(path, "Application Version"), version);
    EXPECT_FALSE(
        ktfoundation::readPropertyListValue(path, "Application Version", 1024 * 1024).isValid());
    ASSERT_TRUE(testutils::writeFile(path, manyKeys(true)));
    EXPECT_EQ(ktfoundation::readPropertyListValue(path, "Application Version", 1024 * 1024),
              version);
}

// A version after 10,000 other keys, within the first megabyte of the list, is found in either
// form.
TEST(KTPropertyListValue, AKeyWithinTheFirstMegabyteIsFound) {
    constexpr int kKeys = 10000;
    const auto keyName = [](int i) {
        return QByteArray::number(1000000 + i).leftJustified(50, 'k');
    };
    QByteArray xml = "<plist><dict>";
    std::vector<QByteArray> objects{QByteArray(),
                                    "\x53"
                                    "8.0",
                                    "\x5F\x10\x13"
                                    "Application Version"};
    QByteArray keyReferences;
    for (int i = 0; i < kKeys; ++i) {
        xml += "<key>" + keyName(i) + "</key><string>8.0</string>";
        keyReferences += bigEndian32(quint32(objects.size()));
        objects.push_back(binaryObject(0x5, 50, keyName(i)));
    }
    xml += "<key>Application Version</key><string>8.0</string></dict></plist>";
    objects[0] = binaryObject(0xD, kKeys + 1,
                              keyReferences + bigEndian32(2) + bigEndian32(1).repeated(kKeys + 1));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("AlbumData.xml");
    for (const QByteArray &list : {xml, binaryPropertyList(objects)}) {
        SCOPED_TRACE(list.left(8).toStdString());
        ASSERT_LT(list.size(), 1000 * 1000);
        ASSERT_TRUE(testutils::writeFile(path, list));
        EXPECT_EQ(ktfoundation::readPropertyListValue(path, "Application Version", 1024 * 1024),
                  QVariant(QStringLiteral("8.0")));
    }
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

// Every date the reader gives is written, in a list or as the top value, and reads back the same,
// as libplist reads it too: dates more than 2^31 seconds from 2001, which the library's dates of
// 32-bit seconds cannot be made with, included, and those whose fields are out of range, which
// read as the last day of the year before 0 and the first seconds of 10000.
TEST(KTPropertyListWriting, EveryDateReadIsWrittenBack) {
    for (const char *text : {"2001-01-02T00:00:10Z", "2069-01-19T03:14:07Z", "2069-01-19T03:14:08Z",
                             "2100-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "1932-12-13T20:45:52Z",
                             "1900-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "0000-06-30T12:00:00Z",
                             "0000-01-00T00:00:00Z", "0000-00-00T23:59:59Z", "0000-01-00T12:00:00Z",
                             "9999-12-31T23:59:60Z", "9999-12-31T23:59:61Z"}) {
        SCOPED_TRACE(text);
        const QByteArray list = QByteArray("<plist><date>") + text + "</date></plist>";
        const QVariant date = ktfoundation::propertyListFromData(list);
        ASSERT_EQ(date.typeId(), QMetaType::QDateTime);
        for (const QVariant &value : {QVariant(QVariantList{date}), date}) {
            const QByteArray written = ktfoundation::propertyListXMLData(value);
            EXPECT_TRUE(strictlyEqual(ktfoundation::propertyListFromData(written), value))
                << written.toStdString();
            EXPECT_EQ(libplistDateText(written), libplistDateText(list)) << written.toStdString();
        }
    }
}

// -0.0 and a NaN with its sign, which libplist writes without it, are written with it, and read
// back so by the reader and by libplist; other reals as libplist writes them.
TEST(KTPropertyListWriting, RealsKeepTheirSign) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const double reals[] = {-0.0, 0.0, -nan, nan, -infinity, infinity, -2.5, 0.1};
    const auto same = [](double a, double b) {
        return std::signbit(a) == std::signbit(b) && std::isnan(a) == std::isnan(b) &&
               (std::isnan(a) || a == b);
    };
    QVariantList list;
    for (const double real : reals) list.append(real);
    const QByteArray written = ktfoundation::propertyListXMLData(QVariantMap{{"Reals", list}});
    for (const QVariant &read :
         {ktfoundation::propertyListFromData(written), libplistXMLPropertyList(written)}) {
        const QVariantList back = read.toMap().value("Reals").toList();
        ASSERT_EQ(back.size(), std::ssize(reals)) << written.toStdString();
        for (qsizetype i = 0; i < back.size(); ++i)
            EXPECT_TRUE(same(back[i].toDouble(), reals[i])) << i << ": " << written.toStdString();
    }
    // As the top value, and in a list whose strings look like what stands for them.
    const QByteArray top = ktfoundation::propertyListXMLData(-0.0);
    EXPECT_TRUE(std::signbit(ktfoundation::propertyListFromData(top).toDouble()));
    const QVariantList strings{QStringLiteral("\u00FF0\u00FF"), -nan, QStringLiteral("<real>")};
    const QVariantList back =
        ktfoundation::propertyListFromData(ktfoundation::propertyListXMLData(strings)).toList();
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0], strings[0]);
    EXPECT_TRUE(same(back[1].toDouble(), -nan));
    EXPECT_EQ(back[2], strings[2]);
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

    // A date that no list can hold, in a list or as the top value: the write fails and says why,
    // where it once left the date out.
    for (const QDateTime &date : {QDateTime(QDate(10000, 1, 1), QTime(0, 0, 2), QTimeZone::utc()),
                                  QDateTime(QDate(-2, 12, 31), QTime(0, 0, 1), QTimeZone::utc()),
                                  QDateTime(QDate(-100, 1, 1), QTime(0, 0), QTimeZone::utc())}) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        for (const QVariant &value :
             {QVariant(QVariantMap{{QStringLiteral("A"), 2}, {QStringLiteral("D"), date}}),
              QVariant(date)}) {
            error = KTError();
            EXPECT_FALSE(ktfoundation::writePropertyList(path, value, &error));
            EXPECT_TRUE(error.userInfo()
                            .value(kKTLocalizedFailureReasonKey)
                            .toString()
                            .contains(date.toString(Qt::ISODate)));
            EXPECT_EQ(testutils::readAll(path), before);
            EXPECT_TRUE(ktfoundation::propertyListXMLData(value).isEmpty());
        }
    }

    // A folder that does not exist.
    error = KTError();
    EXPECT_FALSE(ktfoundation::writePropertyList(dir.filePath(QStringLiteral("no/Out.plist")),
                                                 QVariantMap(), &error));
    EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
}
