#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include <QBuffer>
#include <QVariantMap>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "foundation/ktpropertylist.h"
#include "foundation/ktpropertylistbudget.h"
#include "foundation/ktpropertylisttree.h"
#include "foundation/ktpropertylistxml.h"

// What reading an XML property list costs where its writer chose the order of a dictionary's keys,
// the length of its texts or runs of the bytes that end its markup.

namespace xmlcost {
namespace {

using ktfoundation::PropertyListShape;
using ktfoundation::XMLPropertyListRead;

QVariant libplistXMLPropertyList(const QByteArray &data) {
    plist_t root = nullptr;
    plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    const ktfoundation::PlistTree tree(root);
    return ktfoundation::propertyListTreeValue(tree.root);
}

XMLPropertyListRead readXML(const QByteArray &list, quint64 budget,
                            quint64 mostWork = ktfoundation::kXMLPropertyListMostWork) {
    QBuffer buffer;
    buffer.setData(list);
    buffer.open(QIODevice::ReadOnly);
    return ktfoundation::readXMLPropertyList(buffer, budget, mostWork);
}

XMLPropertyListRead readXML(const QByteArray &list) {
    return readXML(list, ktfoundation::propertyListBudget(quint64(list.size())));
}

// A list of one dictionary of `keys`, in their order, each of an integer that tells which entry it
// is; 8-digit keys of a fixed text stand in a real list's "Master Image List".
QByteArray dictionaryElementOf(const std::vector<QByteArray> &keys) {
    QByteArray dictionary = "<dict>";
    for (size_t i = 0; i < keys.size(); ++i)
        dictionary +=
            "<key>" + keys[i] + "</key><integer>" + QByteArray::number(qint64(i)) + "</integer>\n";
    return dictionary + "</dict>";
}

QByteArray dictionaryOf(const std::vector<QByteArray> &keys) {
    return "<plist>" + dictionaryElementOf(keys) + "</plist>";
}

std::vector<QByteArray> shuffled(std::vector<QByteArray> keys) {
    std::mt19937 random(77);
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

std::vector<QByteArray> keysOf(int count, const std::function<QByteArray(int)> &key) {
    std::vector<QByteArray> keys;
    for (int i = 0; i < count; ++i) keys.push_back(key(i));
    return keys;
}

// A dictionary reads as libplist reads it whatever the order of its keys: in the order of their
// UTF-16 code units (a character above U+FFFF before U+FFFD), a key that begins another before it,
// and of a key that stands more than once, the value that came last.
TEST(KTPropertyListXMLCost, ADictionaryReadsAsTheLibraryParsesItInAnyOrder) {
    const struct {
        const char *name;
        std::vector<QByteArray> keys;
    } cases[] = {
        {"8-digit keys", keysOf(3000, [](int i) { return QByteArray::number(10000000 + i); })},
        {"keys that begin others, and the empty key",
         {"", "a", "ab", "abc", "b", "ba", "a\xC3\xA9", "abcd", "A", "aa"}},
        {"keys outside the basic plane and just below it",
         {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD", "\xEE\x80\x80",
          "\xF0\x90\x80\x80"
          "x",
          "z",
          "\xEF\xBF\xBD"
          "a"}},
        {"keys that stand more than once", {"b", "a", "b", "c", "a", "a", "d", "b", "", ""}},
        {"long keys that share 200 characters",
         keysOf(1500, [](int i) { return QByteArray(200, 'p') + QByteArray::number(i % 1400); })},
        {"references that make the same key", {"&amp;", "&#38;", "a", "&lt;", "&#60;"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> reversed(c.keys.rbegin(), c.keys.rend());
        for (const std::vector<QByteArray> &keys : {c.keys, reversed, shuffled(c.keys)}) {
            const QByteArray list = dictionaryOf(keys);
            const QVariant expected = libplistXMLPropertyList(list);
            ASSERT_TRUE(expected.isValid());
            const XMLPropertyListRead read = readXML(list);
            ASSERT_EQ(read.shape, PropertyListShape::Readable);
            EXPECT_EQ(read.value.toMap(), expected.toMap());
            EXPECT_EQ(read.value.toMap().keys(), expected.toMap().keys());
        }
    }
}

// Putting a dictionary in order costs what it takes: keys written to share long beginnings cost
// the characters their compares read, and keys out of order the passes their order takes, so
// that neither reads for longer than its work says.
TEST(KTPropertyListXMLCost, PuttingADictionaryInOrderCostsWhatItsComparesRead) {
    constexpr int kKeys = 20000;
    // Keys of 1,000 characters, the same bytes but for where they differ: at their end, or at
    // their start.
    const auto sharing = keysOf(kKeys, [](int i) {
        return QByteArray(990, 'p') + QByteArray::number(i).rightJustified(10, '0');
    });
    const auto differing = keysOf(kKeys, [](int i) {
        return QByteArray::number(i).rightJustified(10, '0') + QByteArray(990, 'p');
    });
    for (const bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder ? "in order" : "shuffled");
        const XMLPropertyListRead shared =
            readXML(dictionaryOf(inOrder ? sharing : shuffled(sharing)), quint64(1) << 30);
        const XMLPropertyListRead unshared =
            readXML(dictionaryOf(inOrder ? differing : shuffled(differing)), quint64(1) << 30);
        ASSERT_EQ(shared.shape, PropertyListShape::Readable);
        ASSERT_EQ(unshared.shape, PropertyListShape::Readable);
        // Each key is compared at least once past the 990 characters it shares.
        EXPECT_GE(shared.work,
                  unshared.work +
                      quint64(kKeys) * 990 * ktfoundation::kXMLPropertyListOrderCharacterWork);
    }
    // The same keys, the same bytes, shuffled: each key passes through as many merges as the
    // order takes, 15 for 20,000, and is put in its map out of the order it was read in.
    const auto digits = keysOf(kKeys, [](int i) { return QByteArray::number(10000000 + i); });
    const XMLPropertyListRead inOrder = readXML(dictionaryOf(digits));
    const XMLPropertyListRead outOfOrder = readXML(dictionaryOf(shuffled(digits)));
    ASSERT_EQ(inOrder.shape, PropertyListShape::Readable);
    ASSERT_EQ(outOfOrder.shape, PropertyListShape::Readable);
    EXPECT_GE(outOfOrder.work,
              inOrder.work + quint64(kKeys) * (14 * ktfoundation::kXMLPropertyListOrderStepWork +
                                               ktfoundation::kXMLPropertyListKeyOutOfOrderWork));
}

// Putting a dictionary's keys in order as it closes is work as any other, which the bound refuses
// as any other, at the close of the last dictionary too: a list whose work passes the bound only
// there is refused as slow, and one whose work meets it is read.
TEST(KTPropertyListXMLCost, TheCloseOfEveryDictionaryCountsAgainstTheMostWork) {
    const auto longKeys = keysOf(300, [](int i) {
        return QByteArray::number(i).rightJustified(8, '0') + QByteArray(1000, 'k');
    });
    const QByteArray dictionary = dictionaryElementOf(shuffled(longKeys));
    const struct {
        const char *name;
        QByteArray list;
    } cases[] = {
        {"a top dictionary of long keys in order", dictionaryOf(longKeys)},
        {"the same keys shuffled", dictionaryOf(shuffled(longKeys))},
        {"a dictionary last in the top array",
         "<plist><array><integer>1</integer>" + dictionary + "</array></plist>"},
        {"a dictionary last in the top dictionary",
         "<plist><dict><key>a</key><integer>1</integer><key>b</key>" + dictionary +
             "</dict></plist>"},
    };
    constexpr quint64 kBudget = quint64(1) << 30;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const XMLPropertyListRead whole = readXML(c.list, kBudget);
        ASSERT_EQ(whole.shape, PropertyListShape::Readable);
        EXPECT_EQ(readXML(c.list, kBudget, whole.work).shape, PropertyListShape::Readable);
        const XMLPropertyListRead refused = readXML(c.list, kBudget, whole.work - 1);
        EXPECT_EQ(refused.shape, PropertyListShape::TooSlow);
        EXPECT_FALSE(refused.value.isValid());
    }
}

// A text longer than the budget leaves room for is refused at the byte that passes it, before its
// room grows past the budget, whatever element holds it and however it is written.
TEST(KTPropertyListXMLCost, ALongTextIsRefusedBeforeItsRoomPassesTheBudget) {
    constexpr quint64 kBudget = 3u << 20;
    const QByteArray text(8 << 20, 'x');
    const struct {
        const char *name;
        QByteArray list;
    } cases[] = {
        {"string", "<plist><string>" + text + "</string></plist>"},
        {"key", "<plist><dict><key>" + text + "</key><true/></dict></plist>"},
        {"data with a space after every character",
         "<plist><data>" + QByteArray("Q U F B ").repeated(1 << 20) + "</data></plist>"},
        {"CDATA section of ]",
         "<plist><string><![CDATA[" + QByteArray(8 << 20, ']') + "]]></string></plist>"},
        // Just past the room the budget leaves, where doubling would take twice as much.
        {"string just past the room",
         "<plist><string>" + QByteArray((3 << 20) / 3 + 4096, 'x') + "</string></plist>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const XMLPropertyListRead read = readXML(c.list, kBudget);
        EXPECT_EQ(read.shape, PropertyListShape::TooCostly);
        EXPECT_LE(read.cost, kBudget);
    }
    // A text that fits reads whole.
    const QByteArray fits(kBudget / 8, 'x');
    const XMLPropertyListRead read =
        readXML("<plist><string>" + fits + "</string></plist>", kBudget);
    ASSERT_EQ(read.shape, PropertyListShape::Readable);
    EXPECT_EQ(read.value.toString().size(), fits.size());
}

// A comment or CDATA section ends at its first "-->" or "]]>" wherever it stands: after a run of
// the terminator's first byte, at each place within a block of the search, and across the edge of
// a piece of the file, as libplist reads them.
TEST(KTPropertyListXMLCost, CommentsAndCDATASectionsEndAtTheirFirstTerminator) {
    std::vector<QByteArray> lists;
    for (const int run : {0, 1, 2, 3, 15, 16, 17, 33}) {
        for (int offset = 0; offset < 20; ++offset) {
            const QByteArray pad(offset, 'a');
            lists.push_back("<plist><string><!--" + pad + QByteArray(run, '-') +
                            "-->x--></string></plist>");
            lists.push_back("<plist><array><!--" + pad + QByteArray(run, '-') + "- -><false/>" +
                            "-->" + "<true/></array></plist>");
            lists.push_back("<plist><string><![CDATA[" + pad + QByteArray(run, ']') +
                            "]]>y]]></string></plist>");
            lists.push_back("<plist><string><![CDATA[" + pad + QByteArray(run, ']') + "] ]>]]>" +
                            "</string></plist>");
        }
    }
    // The terminator at each place around the end of the first piece of 64 KiB.
    for (int at = 65536 - 40; at < 65536 + 8; ++at) {
        const QByteArray head = "<plist><array><!--";
        lists.push_back(head + QByteArray(at - head.size(), '-') + "--><true/></array></plist>");
        const QByteArray cdata = "<plist><string><![CDATA[";
        lists.push_back(cdata + QByteArray(at - cdata.size(), ']') + "]]></string></plist>");
    }
    for (const QByteArray &list : lists) {
        const QVariant expected = libplistXMLPropertyList(list);
        ASSERT_TRUE(expected.isValid()) << list.left(200).toStdString();
        EXPECT_EQ(ktfoundation::propertyListFromData(list), expected)
            << list.left(200).toStdString();
    }
}

}  // namespace
}  // namespace xmlcost
