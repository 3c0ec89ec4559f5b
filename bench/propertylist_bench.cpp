// Reading property lists that other applications wrote, each read in a process of its own that
// reports its wall time, its processor time (what the read costs when a shared machine keeps it
// waiting) and how far its peak resident size rose above what it had before:
//   - a binary list of 22 (and 30) levels of arrays that each refer twice to the one below, a
//     few hundred bytes that the library would expand to millions of objects;
//   - a flat binary array of 200,000 elements (200 KB);
//   - a realistically shaped AlbumData.xml of 100,000 photos (about 84 MB) read whole, and its
//     version, and the version of the same file without one;
//   - a binary AlbumData.xml of 4 MB holding one data object of 4 MB that 1,000 (and 100,000)
//     entries of an array name, the array under "List of Albums" and under the version's key;
//   - a sparse binary list of 2 GB (`printf bplist00 > f; truncate -s 2G f`) as AlbumData.xml
//     and as Database/DataModelVersion.plist, and one whose top dictionary stands at its end;
//   - an XML AlbumData.xml whose version value runs for 64 MB and never ends;
//   - lists that stay inside a size bound yet expand to gigabytes: 10,000,000 `<true/>` in an XML
//     "Master Image List" (70 MB), 9,900,000 references to one `true` in a binary one (40 MB),
//     a sparse binary list of 128 MB whose 4 MB of objects name a shared array a million times,
//     and a sparse XML list of 1,000 MB that holds a version and then nothing but a hole;
//   - a binary list of 640 KB whose version stands after 10,000 other keys;
//   - (kinds) a list of each kind of object in either form (booleans, also each followed by 121
//     spaces, integers, reals, dates, strings and data of 8 and 1,000 bytes, keys, arrays and
//     dictionaries) just inside its budget and the most work a list may take, an XML
//     AlbumData.xml of one dictionary of 2,200,000 keys, one of 5,000,000 dates, and a sparse one
//     of 1,000 MB whose hole lies inside an integer, each with its peak beside its budget and its
//     time beside that of the real AlbumData.xml of 100,000 photos read in the same run;
//   - (crafted) XML lists of markup that a general XML reader expands, adds to or reads slowly:
//     references to an entity of 4,000 characters that the document type declares, one-character
//     entities, character references, processing instructions, comments, attributes on one
//     element, 4,000 default attributes that the document type declares for `true`, 40,000
//     namespace declarations with prefixed attributes, and a document type of entities; each as
//     it was found (the 304 KB list of entity references, 160,000 attributes, 300,000 `<true/>`
//     with the default attributes, 200,000 prefixed attributes) and as large as its budget and
//     the most work a list may take let it be, beside the real AlbumData.xml and libplist's parse
//     of the same file in the same run; lists whose constructs were once charged less than they
//     take: a comment of a gibibyte of dashes and a CDATA section of "]" (a run of a terminator's
//     first byte), data with a space after every character, dictionaries that hold values 16 and
//     254 deep, a key of 500,000,000 bytes, strings of 400,000,000 bytes (past the memory bound)
//     and 255,000,000, one dictionary of 255,000 shuffled keys of 1,000 characters that share
//     their first 990, 6 dictionaries of 390,000 shuffled 8-digit keys, and the real list with
//     its "Master Image List" shuffled; and a DataModelVersion.plist of 16 KB of entity
//     references, whose version is read on the GUI thread; and AlbumData.xml lists of 1,000 MiB
//     of markup between the version's key and its value, whose version is read there too.
// Baselines on the same files: libplist called directly (parse and walk the tree with its
// iterators; for the array also the indexed walk the reader once did, on smaller arrays; for the
// shared data object a file naming it 100 times, since 1,000 would take 4 GB), which is what the
// reader did before it measured them, and Python's plistlib, when python3 is on the path.
//
//   cmake --preset bench && cmake --build --preset bench --target propertylist_bench
//   build/bench/bench/propertylist_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <sys/resource.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <plist/plist.h>

#include "benchmemory.h"
#include "benchstats.h"
#include "benchusage.h"
#include "foundation/ktpropertylist.h"
#include "foundation/ktpropertylistbinary.h"
#include "foundation/ktpropertylistbudget.h"
#include "foundation/ktpropertylistxml.h"
#include "libraries/ktlibrary.h"
#include "support/albumdatafixture.h"
#include "support/binaryplistfixture.h"

namespace {

using binaryplistfixture::bigEndian32;
using binaryplistfixture::binaryListFrom;
using binaryplistfixture::binaryObject;

constexpr int kRuns = 5;

// `levels` arrays, each holding the one below it twice, around the string "x".
QByteArray doublingList(int levels) {
    QByteArray data = "bplist00";
    QByteArray offsets;
    for (int i = 0; i <= levels; ++i) {
        offsets += bigEndian32(quint32(data.size()));
        if (i == levels)
            data += "\x51x";
        else
            data += "\xA2" + bigEndian32(quint32(i + 1)) + bigEndian32(quint32(i + 1));
    }
    const quint32 offsetTable = quint32(data.size());
    data += offsets + QByteArray(6, '\0') + char(4) + char(4);
    data += QByteArray(4, '\0') + bigEndian32(quint32(levels + 1)) + QByteArray(8, '\0');
    data += QByteArray(4, '\0') + bigEndian32(offsetTable);
    return data;
}

// The binary list libplist writes of the tree at `root`, which it frees.
QByteArray binaryListOf(plist_t root) {
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    const QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    return data;
}

// A binary array of `count` booleans, as libplist writes it: two objects and a byte a reference.
QByteArray flatArray(int count) {
    plist_t array = plist_new_array();
    for (int i = 0; i < count; ++i) plist_array_append_item(array, plist_new_bool(i % 2));
    return binaryListOf(array);
}

// A binary AlbumData.xml holding one data object of 4 MB that `entries` entries of an array
// name, the array under "List of Albums" beside the version, or under the version's own key.
QByteArray sharedDataAlbumData(int entries, bool underVersion) {
    const QByteArray data(4 * 1024 * 1024, 'd');
    std::vector<QByteArray> objects{
        QByteArray(),
        binaryObject(0x5, 19, "Application Version"),
        binaryObject(0x5, 14, "List of Albums"),
        binaryObject(0x5, 5, "8.1.2"),
        binaryObject(0xA, quint32(entries), bigEndian32(5).repeated(entries)),
        binaryObject(0x4, quint32(data.size()), data)};
    objects[0] =
        underVersion
            ? binaryObject(0xD, 1, bigEndian32(1) + bigEndian32(4))
            : binaryObject(0xD, 2,
                           bigEndian32(1) + bigEndian32(2) + bigEndian32(3) + bigEndian32(4));
    return "bplist00" + binaryListFrom(8, objects);
}

// Writes a file of `size` bytes at `path` that starts with `head` and ends with `tail`, a hole
// that takes no room on the disk between them.
bool writeSparse(const QString &path, qint64 size, const QByteArray &head,
                 const QByteArray &tail = {}) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(head) == head.size() && file.resize(size - tail.size()) &&
           file.seek(size - tail.size()) && file.write(tail) == tail.size();
}

// An AlbumData.xml in XML whose "Master Image List" is an array of `count` `<true/>`.
QByteArray trueFloodXML(int count) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>Application Version</key>\n\t<string>8.1.2</string>\n"
           "\t<key>Master Image List</key>\n\t<array>" +
           QByteArray("<true/>").repeated(count) + "</array>\n</dict>\n</plist>\n";
}

// A binary AlbumData.xml whose "Master Image List" is an array of `count` references to one
// `true`.
QByteArray trueFloodBinary(int count) {
    const std::vector<QByteArray> objects{
        binaryObject(0xD, 2, bigEndian32(1) + bigEndian32(2) + bigEndian32(3) + bigEndian32(4)),
        binaryObject(0x5, 19, "Application Version"),
        binaryObject(0x5, 17, "Master Image List"),
        binaryObject(0x5, 5, "8.1.2"),
        binaryObject(0xA, quint32(count), bigEndian32(5).repeated(count)),
        QByteArray(1, '\x09')};
    return "bplist00" + binaryListFrom(8, objects);
}

// The objects of a binary AlbumData.xml whose "Master Image List" names, `count` times, one
// array of nine `true`: ten objects a reference, written to stand at `start` of the file.
QByteArray sharedArrayTail(quint32 start, int count) {
    const std::vector<QByteArray> objects{
        binaryObject(0xD, 2, bigEndian32(1) + bigEndian32(2) + bigEndian32(3) + bigEndian32(4)),
        binaryObject(0x5, 19, "Application Version"),
        binaryObject(0x5, 17, "Master Image List"),
        binaryObject(0x5, 5, "8.1.2"),
        binaryObject(0xA, quint32(count), bigEndian32(5).repeated(count)),
        binaryObject(0xA, 9, bigEndian32(6).repeated(9)),
        QByteArray(1, '\x09')};
    return binaryListFrom(start, objects);
}

// A binary AlbumData.xml whose top dictionary holds `keys` keys of 50 characters before
// "Application Version".
QByteArray manyKeysBeforeVersion(int keys) {
    std::vector<QByteArray> objects{QByteArray(), binaryObject(0x5, 5, "8.1.2"),
                                    binaryObject(0x5, 19, "Application Version")};
    QByteArray keyReferences;
    QByteArray valueReferences;
    for (int i = 0; i < keys; ++i) {
        keyReferences += bigEndian32(quint32(objects.size()));
        valueReferences += bigEndian32(1);
        objects.push_back(
            binaryObject(0x5, 50, QByteArray::number(1000000 + i).leftJustified(50, 'k')));
    }
    keyReferences += bigEndian32(2);
    valueReferences += bigEndian32(1);
    objects[0] = binaryObject(0xD, quint32(keys + 1), keyReferences + valueReferences);
    return "bplist00" + binaryListFrom(8, objects);
}

// The start of an XML AlbumData.xml that holds its version, to be followed by a hole.
QByteArray sparseXMLHead() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>Application Version</key>\n\t<string>8.0</string>\n";
}

// The start and the end of an XML list whose top value is an array.
const QByteArray kXMLArrayHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
    "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";
const QByteArray kXMLArrayTail = "</plist>\n";

// A kind of object, repeated to make lists of any length in one form.
struct ObjectKind {
    const char *name;
    bool binary;
    // The element of an XML list's top array or dictionary, or the node of a binary one's.
    std::function<QByteArray(qint64)> element;
    std::function<plist_t(qint64)> node;
    bool dictionary = false;  // the objects are keys of one dictionary (with `<true/>` values)
};

// A list of `count` objects of `kind`.
QByteArray listOf(const ObjectKind &kind, qint64 count) {
    if (!kind.binary) {
        QByteArray data = kXMLArrayHead + (kind.dictionary ? "<dict>\n" : "<array>\n");
        for (qint64 i = 0; i < count; ++i) data += kind.element(i);
        return data + (kind.dictionary ? "</dict>\n" : "</array>\n") + kXMLArrayTail;
    }
    plist_t root = kind.dictionary ? plist_new_dict() : plist_new_array();
    for (qint64 i = 0; i < count; ++i) {
        if (kind.dictionary)
            plist_dict_set_item(root, QByteArray::number(10000000 + i).constData(),
                                plist_new_bool(1));
        else
            plist_array_append_item(root, kind.node(i));
    }
    return binaryListOf(root);
}

// What the reader counts for reading `data` whole: the XML reader's own count of memory and
// work, or the least budget the walk of a binary list admits, with the bytes held beside the
// library's tree (and no work).
std::pair<quint64, quint64> countedCost(const QByteArray &data) {
    if (!data.startsWith("bplist00")) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        const ktfoundation::XMLPropertyListRead read =
            ktfoundation::readXMLPropertyList(buffer, std::numeric_limits<quint64>::max());
        return {read.cost, read.work};
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    quint64 low = 0;
    quint64 high = quint64(1) << 40;
    while (low < high) {
        const quint64 middle = low + (high - low) / 2;
        if (ktfoundation::binaryPropertyListShape(bytes, data.size(), middle) ==
            ktfoundation::PropertyListShape::Readable)
            high = middle;
        else
            low = middle + 1;
    }
    return {low + quint64(data.size()), 0};
}

// The most objects of `kind` a list may hold within its budget and the most work a list may
// take: cost, work and size grow in step with the count, so two small lists tell them.
qint64 countWithinBudget(const ObjectKind &kind) {
    constexpr qint64 kSmall = 4000;
    const QByteArray one = listOf(kind, kSmall);
    const QByteArray two = listOf(kind, 2 * kSmall);
    const auto [oneCost, oneWork] = countedCost(one);
    const auto [twoCost, twoWork] = countedCost(two);
    const double costEach = double(twoCost - oneCost) / kSmall;
    const double costBase = double(oneCost) - costEach * kSmall;
    const double workEach = double(twoWork - oneWork) / kSmall;
    const double workBase = double(oneWork) - workEach * kSmall;
    const double sizeEach = double(two.size() - one.size()) / kSmall;
    const double sizeBase = double(one.size()) - sizeEach * kSmall;
    const auto fits = [&](qint64 count) {
        const quint64 size = quint64(sizeBase + sizeEach * double(count));
        return costBase + costEach * double(count) <=
                   double(ktfoundation::propertyListBudget(size)) &&
               workBase + workEach * double(count) <=
                   double(ktfoundation::kXMLPropertyListMostWork) &&
               (!kind.dictionary || count <= ktfoundation::kPropertyListMostKeys) &&
               qint64(size) <= ktfoundation::kPropertyListMaxFileSize;
    };
    qint64 low = 0;
    qint64 high = qint64(1) << 32;
    while (low < high) {
        const qint64 middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    // A little inside, for the counts' digits that grow with them; a small list, whose references
    // and offsets may be narrower than those of the samples, is checked whole.
    qint64 count = low - low / 200;
    while (count > 0 && count < 100000) {
        const QByteArray list = listOf(kind, count);
        const auto [cost, work] = countedCost(list);
        if (cost <= ktfoundation::propertyListBudget(quint64(list.size())) &&
            work <= ktfoundation::kXMLPropertyListMostWork)
            break;
        count -= std::max<qint64>(1, count / 100);
    }
    return count;
}

// A list written to cost more than its bytes to a general XML reader, made of `count` of its
// pieces, whatever markup they are: the XML reader reads the property-list grammar alone, so each
// costs what its bytes and values do.
struct CraftedList {
    const char *name;
    std::function<QByteArray(qint64)> make;
    // A count of pieces small enough to write twice over, from which the sizes of larger lists
    // are told: a piece may be anything from a few bytes to 32 MiB.
    qint64 small = 20000;
};

QByteArray repeatedPieces(qint64 count, const std::function<QByteArray(qint64)> &piece) {
    QByteArray text;
    for (qint64 i = 0; i < count; ++i) text += piece(i);
    return text;
}

// `i` in ten digits: pieces of one length, so that a list's size grows in step with their count.
QByteArray digits(qint64 i) { return QByteArray::number(i).rightJustified(10, '0'); }

// The head of an XML list whose document type declares entity "a" of `characters` A.
QByteArray entityHead(int characters) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist [<!ENTITY a \"" +
           QByteArray(characters, 'A') + "\">]>\n<plist version=\"1.0\">\n";
}

// `levels` dictionaries, each holding a key of an integer, a key of a string and, but for the
// innermost, the next.
QByteArray nestedDictionaries(int levels) {
    const QByteArray values = "<key>i</key><integer>7</integer><key>s</key><string>v</string>";
    QByteArray text;
    for (int i = 0; i < levels; ++i)
        text += "<dict>" + values + (i + 1 < levels ? "<key>d</key>" : "");
    return text + QByteArray("</dict>").repeated(levels);
}

std::vector<CraftedList> craftedLists() {
    const QByteArray version =
        "<key>Application Version</key><string>8.0</string><key>Master Image List</key>";
    return {
        {"entity of 4,000 in a boolean",
         [=](qint64 count) {
             return entityHead(4000) + "<dict>" + version + "<true>" +
                    QByteArray("&a;").repeated(count) + "</true></dict></plist>\n";
         }},
        {"one-character entities",
         [=](qint64 count) {
             return entityHead(1) + "<dict>" + version + "<array>" +
                    QByteArray("<string>" + QByteArray("&a;").repeated(50) + "</string>\n")
                        .repeated(count) +
                    "</array></dict></plist>\n";
         }},
        {"character references",
         [=](qint64 count) {
             return kXMLArrayHead + "<array>" +
                    QByteArray("<string>" + QByteArray("&#65;").repeated(50) + "</string>\n")
                        .repeated(count) +
                    "</array>" + kXMLArrayTail;
         }},
        {"processing instructions",
         [=](qint64 count) {
             return kXMLArrayHead + "<array>" +
                    QByteArray("<?pi a=\"?>\" b=\"xxxxxxxx\"?>\n").repeated(count) +
                    "<true/></array>" + kXMLArrayTail;
         }},
        {"comments",
         [=](qint64 count) {
             return kXMLArrayHead + "<array>" + QByteArray("<!-- - -- x -->\n").repeated(count) +
                    "<true/></array>" + kXMLArrayTail;
         }},
        {"attributes on one element",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<true" +
                    repeatedPieces(count, [](qint64 i) { return " a" + digits(i) + "=\"x\""; }) +
                    "/></dict>" + kXMLArrayTail;
         }},
        {"4,000 default attributes of true",
         [=](qint64 count) {
             return "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ATTLIST true" +
                    repeatedPieces(
                        4000,
                        [](qint64 i) { return " a" + QByteArray::number(i) + " CDATA \"v\""; }) +
                    ">]>\n<plist version=\"1.0\"><dict>" + version + "<array>" +
                    QByteArray("<true/>").repeated(count) + "</array></dict></plist>\n";
         }},
        {"40,000 namespaces, prefixed attributes",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict" +
                    repeatedPieces(40000,
                                   [](qint64 i) {
                                       return " xmlns:n" + digits(i) + "=\"u" + digits(i) + "\"";
                                   }) +
                    ">" + version + "<true" +
                    repeatedPieces(count,
                                   [](qint64 i) {
                                       return " n" + digits(i % 40000) + ":a" + digits(i) +
                                              "=\"x\"";
                                   }) +
                    "/></dict>" + kXMLArrayTail;
         }},
        {"document type of entities",
         [=](qint64 count) {
             return "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [" +
                    repeatedPieces(
                        count,
                        [](qint64 i) { return "<!ENTITY e" + digits(i) + " \"value\">\n"; }) +
                    "]>\n<plist version=\"1.0\"><dict>" + version + "<true/></dict></plist>\n";
         }},
        {"empty CDATA sections in a string",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<string>" +
                    QByteArray("<![CDATA[]]>").repeated(count) + "</string></dict>" + kXMLArrayTail;
         }},
        {"\"\" pairs in a document type's subset",
         [=](qint64 count) {
             return "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY a " +
                    QByteArray("\"\"").repeated(count) + ">]>\n<plist version=\"1.0\"><dict>" +
                    version + "<true/></dict></plist>\n";
         }},
        {"\"\" pairs in an attribute list",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version +
                    "<true a=" + QByteArray("\"\"").repeated(count) + "/></dict>" + kXMLArrayTail;
         }},
        {"\"\" pairs in a processing instruction",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<?pi " +
                    QByteArray("\"\"").repeated(count) + "?><true/></dict>" + kXMLArrayTail;
         }},
        {"\"\" pairs in a document type without subset",
         [=](qint64 count) {
             return "<?xml version=\"1.0\"?>\n<!DOCTYPE plist " +
                    QByteArray("\"\"").repeated(count) + ">\n<plist version=\"1.0\"><dict>" +
                    version + "<true/></dict></plist>\n";
         }},
        {"document types without subset",
         [=](qint64 count) {
             return "<?xml version=\"1.0\"?>\n" + QByteArray("<!DOCTYPE plist>").repeated(count) +
                    "\n<plist version=\"1.0\"><dict>" + version + "<true/></dict></plist>\n";
         }},
        {"reals of 32 MiB of digits",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<array>" +
                    ("<real>" + QByteArray(32 << 20, '7') + "</real>\n").repeated(count) +
                    "</array></dict>" + kXMLArrayTail;
         },
         2},
        {"reals of 1 MiB of digits",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<array>" +
                    ("<real>" + QByteArray(1 << 20, '7') + "</real>\n").repeated(count) +
                    "</array></dict>" + kXMLArrayTail;
         },
         4},
        {"integers of 32 MiB of digits",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<array>" +
                    ("<integer>" + QByteArray(32 << 20, '7') + "</integer>\n").repeated(count) +
                    "</array></dict>" + kXMLArrayTail;
         },
         2},
        {"one string of MiBs",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<string>" + QByteArray(count << 20, 'x') +
                    "</string></dict>" + kXMLArrayTail;
         },
         2},
        // A run of a terminator's first byte, which a search for that byte stops at each byte of.
        {"a comment of MiBs of dashes",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<!--" + QByteArray(count << 20, '-') +
                    "--><true/></dict>" + kXMLArrayTail;
         },
         2},
        {"a CDATA section of MiBs of ]",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<string><![CDATA[" +
                    QByteArray(count << 20, ']') + "]]></string></dict>" + kXMLArrayTail;
         },
         2},
        // Data whose every character is followed by white space, which its decoding passes.
        {"data with a space after every byte",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<data>" +
                    QByteArray("Q U F B ").repeated(count << 17) + "</data></dict>" + kXMLArrayTail;
         },
         2},
        // Dictionaries that hold values, each inside the one before, as deep as 16 and as the
        // reader allows, over and over.
        {"dictionaries holding values, 16 deep",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<array>" +
                    nestedDictionaries(16).repeated(count) + "</array></dict>" + kXMLArrayTail;
         },
         2000},
        {"dictionaries holding values, 254 deep",
         [=](qint64 count) {
             return kXMLArrayHead + "<dict>" + version + "<array>" +
                    nestedDictionaries(254).repeated(count) + "</array></dict>" + kXMLArrayTail;
         },
         200},
    };
}

// An XML AlbumData.xml whose "Master Image List" is one dictionary of the keys `keys` makes,
// each of a `<true/>`, in an order shuffled with a fixed seed.
QByteArray shuffledKeysXML(qint64 count, const std::function<QByteArray(qint64)> &key,
                           int dictionaries = 1) {
    std::vector<qint64> order(size_t(count), 0);
    for (qint64 i = 0; i < count; ++i) order[size_t(i)] = i;
    std::mt19937_64 random(20261217);
    QByteArray data =
        kXMLArrayHead + "<dict>\n\t<key>Application Version</key>\n\t<string>8.1.2</string>\n";
    for (int d = 0; d < dictionaries; ++d) {
        std::shuffle(order.begin(), order.end(), random);
        data += "\t<key>Master Image List" + (d > 0 ? " " + QByteArray::number(d) : QByteArray()) +
                "</key>\n\t<dict>\n";
        for (const qint64 i : order) data += "\t\t<key>" + key(i) + "</key><true/>\n";
        data += "\t</dict>\n";
    }
    return data + "</dict>\n" + kXMLArrayTail;
}

// `list`, an XML AlbumData.xml as the writer makes it, with the entries of its "Master Image
// List" in an order shuffled with a fixed seed: the same bytes and the same values.
QByteArray withShuffledImages(const QByteArray &list) {
    const qsizetype key = list.indexOf("<key>Master Image List</key>");
    const qsizetype open = list.indexOf("<dict>", key);
    if (key < 0 || open < 0) return {};
    // The entries: from the white space before each of the dictionary's own keys on.
    std::vector<QByteArray> entries;
    qsizetype depth = 0;
    qsizetype at = open + 6;
    qsizetype entryStart = at;
    for (;;) {
        const qsizetype tag = list.indexOf('<', at);
        if (tag < 0) return {};
        if (list.mid(tag, 7) == "</dict>" || list.mid(tag, 8) == "</array>") {
            if (depth == 0) {
                entries.push_back(list.mid(entryStart, tag - entryStart));
                std::mt19937_64 random(20261217);
                // The first entry holds the white space after "<dict>"; the last the one before
                // "</dict>": they keep their places.
                if (entries.size() > 2)
                    std::shuffle(entries.begin() + 1, entries.end() - 1, random);
                QByteArray shuffled = list.left(open + 6);
                for (const QByteArray &entry : entries) shuffled += entry;
                return shuffled + list.mid(tag);
            }
            --depth;
        } else if ((list.mid(tag, 6) == "<dict>" || list.mid(tag, 7) == "<array>")) {
            ++depth;
        } else if (depth == 0 && list.mid(tag, 5) == "<key>") {
            // The white space before the key goes with it.
            qsizetype start = tag;
            while (start > entryStart && QByteArray(" \t\n").contains(list[start - 1])) --start;
            entries.push_back(list.mid(entryStart, start - entryStart));
            entryStart = start;
        }
        at = tag + 1;
    }
}

// Crafted lists of one size each, by their names for writeCase(), read beside the real list.
const char *const kCraftedFiles[] = {
    "key-500000000",    "string-400000000", "string-255000000",
    "keys-sharing-990", "shuffled-keys",    "albumdata-shuffled",
};

// The kinds of craftedLists() from this one on are also written as large as the file a read
// takes whole may be, whether or not their work lets them read.
constexpr size_t kFirstGibibyteKind = 9;

// The count of pieces of `list` that makes a list of just under a gibibyte.
qint64 craftedCountOfGibibyte(const CraftedList &list) {
    const qint64 one = list.make(list.small).size();
    const qint64 two = list.make(2 * list.small).size();
    const double each = double(two - one) / double(list.small);
    const double base = double(one) - each * double(list.small);
    return qint64((double(ktfoundation::kPropertyListMaxFileSize - (1 << 20)) - base) / each);
}

// The count of pieces of `list` that a list just inside its budget and the most work a list may
// take holds: cost, work and size grow in step with the count, so two small lists tell them.
qint64 craftedCountWithinBudget(const CraftedList &list) {
    const qint64 kSmall = list.small;
    const QByteArray one = list.make(kSmall);
    const QByteArray two = list.make(2 * kSmall);
    const auto [oneCost, oneWork] = countedCost(one);
    const auto [twoCost, twoWork] = countedCost(two);
    const double costEach = double(twoCost - oneCost) / kSmall;
    const double workEach = double(twoWork - oneWork) / kSmall;
    const double sizeEach = double(two.size() - one.size()) / kSmall;
    const auto fits = [&](qint64 count) {
        const double extra = double(count - kSmall);
        const double size = double(one.size()) + sizeEach * extra;
        return double(oneCost) + costEach * extra <=
                   double(ktfoundation::propertyListBudget(quint64(size))) &&
               double(oneWork) + workEach * extra <=
                   double(ktfoundation::kXMLPropertyListMostWork) &&
               size <= double(ktfoundation::kPropertyListMaxFileSize);
    };
    qint64 low = 0;
    qint64 high = qint64(1) << 34;
    while (low < high) {
        const qint64 middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low - low / 100;
}

// The kinds of objects of either form.
std::vector<ObjectKind> objectKinds() {
    const QByteArray date = "<date>2001-01-02T00:00:10Z</date>\n";
    const QByteArray longText(1000, 'x');
    const auto number = [](qint64 i) { return QByteArray::number(10000000 + i); };
    const auto dataText = [](qint64 i, int length) {
        return QByteArray::number(10000000 + i).leftJustified(length, 'd');
    };
    std::vector<ObjectKind> kinds = {
        {"booleans", false, [](qint64) { return QByteArray("<true/>"); }, {}},
        {"booleans padded",
         false,
         [](qint64) { return QByteArray("<true/>") + QByteArray(121, ' '); },
         {}},
        {"integers", false, [&](qint64 i) { return "<integer>" + number(i) + "</integer>"; }, {}},
        {"reals", false, [&](qint64 i) { return "<real>" + number(i) + ".5</real>"; }, {}},
        {"dates", false, [=](qint64) { return date; }, {}},
        {"strings of 8", false, [&](qint64 i) { return "<string>" + number(i) + "</string>"; }, {}},
        {"strings of 1000", false, [=](qint64) { return "<string>" + longText + "</string>"; }, {}},
        {"data of 8",
         false,
         [=](qint64 i) { return "<data>" + dataText(i, 8).toBase64() + "</data>"; },
         {}},
        {"data of 1000",
         false,
         [=](qint64 i) { return "<data>" + dataText(i, 1000).toBase64() + "</data>"; },
         {}},
        {"keys", false, [&](qint64 i) { return "<key>" + number(i) + "</key><true/>"; }, {}, true},
        {"arrays", false, [](qint64) { return QByteArray("<array/>"); }, {}},
        {"dictionaries", false, [](qint64) { return QByteArray("<dict/>"); }, {}},
        {"booleans", true, {}, [](qint64) { return plist_new_bool(1); }},
        {"integers", true, {}, [](qint64 i) { return plist_new_uint(uint64_t(1000000 + i)); }},
        {"reals", true, {}, [](qint64 i) { return plist_new_real(double(i) + 0.5); }},
        {"dates", true, {}, [](qint64 i) { return plist_new_date(int32_t(i), 0); }},
        {"strings of 8",
         true,
         {},
         [=](qint64 i) { return plist_new_string(number(i).constData()); }},
        {"strings of 1000",
         true,
         {},
         [=](qint64 i) { return plist_new_string(dataText(i, 1000).constData()); }},
        {"data of 8",
         true,
         {},
         [=](qint64 i) { return plist_new_data(dataText(i, 8).constData(), 8); }},
        {"data of 1000",
         true,
         {},
         [=](qint64 i) { return plist_new_data(dataText(i, 1000).constData(), 1000); }},
        {"keys", true, {}, {}, true},
        {"arrays", true, {}, [](qint64) { return plist_new_array(); }},
        {"dictionaries", true, {}, [](qint64) { return plist_new_dict(); }},
    };
    return kinds;
}

// An XML AlbumData.xml whose "Master Image List" is one dictionary of `keys` keys, each of a
// `<true/>`.
QByteArray manyKeysXML(qint64 keys) {
    QByteArray data = kXMLArrayHead +
                      "<dict>\n\t<key>Application Version</key>\n\t<string>8.1.2</string>\n"
                      "\t<key>Master Image List</key>\n\t<dict>\n";
    for (qint64 i = 0; i < keys; ++i)
        data += "<key>" + QByteArray::number(1000000 + i) + "</key><true/>\n";
    return data + "</dict>\n</dict>\n" + kXMLArrayTail;
}

// An XML AlbumData.xml whose "Master Image List" is an array of `count` dates.
QByteArray manyDatesXML(qint64 count) {
    QByteArray data = kXMLArrayHead +
                      "<dict>\n\t<key>Application Version</key>\n\t<string>8.1.2</string>\n"
                      "\t<key>Master Image List</key>\n\t<array>\n";
    for (qint64 i = 0; i < count; ++i) data += "<date>2001-01-02T00:00:10Z</date>\n";
    return data + "</array>\n</dict>\n" + kXMLArrayTail;
}

// The start of an XML AlbumData.xml whose hole, after it, stands inside an integer.
QByteArray sparseIntegerHead() { return sparseXMLHead() + "\t<key>Rating</key>\n\t<integer>1"; }

// Counts the nodes of a libplist tree with its iterators.
qint64 countNodes(plist_t node) {
    qint64 count = 1;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        for (plist_t item = nullptr;;) {
            plist_array_next_item(node, iter, &item);
            if (!item) break;
            count += countNodes(item);
        }
        std::free(iter);
    } else if (plist_get_node_type(node) == PLIST_DICT) {
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            std::free(key);
            if (!value) break;
            count += 1 + countNodes(value);
        }
        std::free(iter);
    }
    return count;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The reads a child can run on a file; false when the reader refused it.
bool read(const QString &kind, const QString &path) {
    if (kind == QLatin1String("reader")) {
        return ktfoundation::readPropertyList(path).isValid();
    } else if (kind == QLatin1String("xml-unbounded")) {
        // The XML reader without a budget, to measure what each kind of object takes.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) &&
               ktfoundation::readXMLPropertyList(file, std::numeric_limits<quint64>::max())
                   .value.isValid();
    } else if (kind == QLatin1String("version")) {
        KTLibrary::libraryVersionAtURL(QUrl::fromLocalFile(QFileInfo(path).path()));
    } else if (kind == QLatin1String("model-version")) {
        // The library two folders up from Database/DataModelVersion.plist.
        KTLibrary::libraryVersionAtURL(
            QUrl::fromLocalFile(QFileInfo(QFileInfo(path).path()).path()));
    } else if (kind == QLatin1String("libplist")) {
        const QByteArray data = readAll(path);
        plist_t root = nullptr;
        plist_from_memory(data.constData(), uint32_t(data.size()), &root);
        if (root) {
            countNodes(root);
            plist_free(root);
        }
    } else if (kind == QLatin1String("libplist-indexed")) {
        const QByteArray data = readAll(path);
        plist_t root = nullptr;
        plist_from_memory(data.constData(), uint32_t(data.size()), &root);
        if (root) {
            const uint32_t count = plist_array_get_size(root);
            for (uint32_t i = 0; i < count; ++i) plist_array_get_item(root, i);
            plist_free(root);
        }
    }
    return true;
}

// User and system time of this process so far, in milliseconds.
double processorMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The child: one read, then "wallMilliseconds processorMilliseconds peakRiseMB read" on stdout,
// read 1 when the reader gave a value, 0 when it refused the list.
int runOne(const QString &kind, const QString &path) {
    const long before = benchmemory::statusKilobytes("VmRSS");
    benchmemory::resetPeakResident();
    const double processorBefore = processorMilliseconds();
    bool valid = false;
    const double seconds = benchstats::secondsOf([&] { valid = read(kind, path); });
    const double processor = processorMilliseconds() - processorBefore;
    const long peak = benchmemory::statusKilobytes("VmHWM");
    std::printf("%.1f %.1f %.1f %d\n", seconds * 1000, processor, double(peak - before) / 1024,
                valid ? 1 : 0);
    return 0;
}

struct Figures {
    double milliseconds = -1;
    double processorMilliseconds = -1;
    double megabytes = -1;
    bool read = true;  // whether the last run's reader gave a value
    // Beside the real list read in turns with it (measureBeside): the medians of the ratios of
    // the wall and the processor times of each turn; -1 otherwise.
    double wallRatio = -1;
    double processorRatio = -1;

    // The times beside those of `real`: of the turns with it where there were, else of the
    // medians. The processor time tells more on a machine that others share.
    double wallTimes(const Figures &real) const {
        return wallRatio >= 0 ? wallRatio : milliseconds / real.milliseconds;
    }
    double processorTimes(const Figures &real) const {
        return processorRatio >= 0 ? processorRatio
                                   : processorMilliseconds / real.processorMilliseconds;
    }
};

// The medians of `runs` children running `kind` over `path`; Python's plistlib for "python".
Figures measure(const QString &kind, const QString &path, int runs) {
    static const QString python = QStringLiteral(
        "import plistlib, sys, time\n"
        "def status(field):\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith(field + ':'): return int(line.split()[1])\n"
        "before = status('VmRSS')\n"
        "open('/proc/self/clear_refs', 'w').write('5')\n"
        "start, cpu = time.monotonic(), time.process_time()\n"
        "try:\n"
        "    with open(sys.argv[1], 'rb') as f: plistlib.load(f)\n"
        "except Exception:\n"
        "    pass  # What a refusal costs is measured too.\n"
        "ms, cpu = (time.monotonic() - start) * 1000, (time.process_time() - cpu) * 1000\n"
        "print('%.1f %.1f %.1f 1' % (ms, cpu, (status('VmHWM') - before) / 1024))\n");
    std::vector<double> times;
    std::vector<double> processorTimes;
    std::vector<double> sizes;
    bool valid = true;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        if (kind == QLatin1String("python")) {
            child.start(QStringLiteral("python3"), {QStringLiteral("-c"), python, path});
        } else {
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--one"), kind, path});
        }
        if (!child.waitForFinished(600000) || child.exitCode() != 0) return {};
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 4) return {};
        valid = fields[3] == "1";
        times.push_back(fields[0].toDouble());
        processorTimes.push_back(fields[1].toDouble());
        sizes.push_back(fields[2].toDouble());
    }
    return {benchstats::median(times), benchstats::median(processorTimes),
            benchstats::median(sizes), valid};
}

// The reader over `path` and over the real list at `realPath`, in turns, `runs` times each, so
// that a load on a shared machine that comes and goes weighs on both alike: the medians of the
// first, and of the ratios of each turn.
Figures measureBeside(const QString &path, const QString &realPath, int runs) {
    std::vector<double> times, processorTimes, sizes, wallRatios, processorRatios;
    bool valid = true;
    for (int i = 0; i < runs; ++i) {
        const Figures real = measure("reader", realPath, 1);
        const Figures figures = measure("reader", path, 1);
        if (real.milliseconds <= 0 || figures.milliseconds < 0) return {};
        valid = figures.read;
        times.push_back(figures.milliseconds);
        processorTimes.push_back(figures.processorMilliseconds);
        sizes.push_back(figures.megabytes);
        wallRatios.push_back(figures.milliseconds / real.milliseconds);
        processorRatios.push_back(figures.processorMilliseconds / real.processorMilliseconds);
    }
    Figures result{benchstats::median(times), benchstats::median(processorTimes),
                   benchstats::median(sizes), valid};
    result.wallRatio = benchstats::median(wallRatios);
    result.processorRatio = benchstats::median(processorRatios);
    return result;
}

void report(const char *file, const char *kind, const Figures &figures, const char *target) {
    if (figures.milliseconds < 0) {
        std::printf("%-34s %-28s %10s %10s %10s  %s\n", file, kind, "failed", "", "", target);
        return;
    }
    std::printf("%-34s %-28s %10.1f %10.1f %10.1f  %s\n", file, kind, figures.milliseconds,
                figures.processorMilliseconds, figures.megabytes, target);
    std::fflush(stdout);
}

bool writeFile(const QString &path, const QByteArray &data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Writes one of the crafted album-data files at `path`, to try it elsewhere, such as in the
// application: albumdata (100,000 photos), albumdata-160000, flood-xml, flood-binary,
// sparse-shared, sparse-xml, many-keys, sparse-integer, dates (5,000,000 in XML), keys (one XML
// dictionary of 2,200,000), padded-booleans (7,800,000 `<true/>` each followed by 121 spaces),
// entity-304k, attributes-160000, attributes-40000, default-attributes, namespaces (the crafted
// lists as they were found) or model-version (a crafted DataModelVersion.plist of 16 KB).
bool writeCase(const QString &kind, const QString &path) {
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    if (kind == QLatin1String("albumdata") || kind == QLatin1String("albumdata-160000"))
        return writeFile(
            path, albumdatafixture::propertyListData(albumdatafixture::albumData(
                      albumdatafixture::realisticLibrary(kind.endsWith("0") ? 160000 : 100000))));
    if (kind == QLatin1String("flood-xml")) return writeFile(path, trueFloodXML(10000000));
    if (kind == QLatin1String("flood-binary")) return writeFile(path, trueFloodBinary(9900000));
    if (kind == QLatin1String("many-keys")) return writeFile(path, manyKeysBeforeVersion(10000));
    if (kind == QLatin1String("sparse-shared")) {
        const qint64 size = qint64(128) << 20;
        const QByteArray tail = sharedArrayTail(0, 999000);
        return writeSparse(path, size, "bplist00",
                           sharedArrayTail(quint32(size - tail.size()), 999000));
    }
    if (kind == QLatin1String("sparse-xml"))
        return writeSparse(path, qint64(1000) << 20, sparseXMLHead());
    if (kind == QLatin1String("sparse-integer"))
        return writeSparse(path, qint64(1000) << 20, sparseIntegerHead(),
                           "</integer>\n</dict>\n</plist>\n");
    if (kind == QLatin1String("dates")) return writeFile(path, manyDatesXML(5000000));
    const QByteArray version =
        "<key>Application Version</key><string>8.0</string><key>Master Image List</key>";
    if (kind == QLatin1String("key-500000000"))
        return writeFile(path, kXMLArrayHead + "<dict>" + version + "<dict><key>" +
                                   QByteArray(500000000, 'k') + "</key><true/></dict></dict>" +
                                   kXMLArrayTail);
    if (kind.startsWith(QLatin1String("string-")))
        return writeFile(path, kXMLArrayHead + "<dict>" + version + "<string>" +
                                   QByteArray(kind.mid(7).toLongLong(), 'x') + "</string></dict>" +
                                   kXMLArrayTail);
    if (kind == QLatin1String("keys-sharing-990"))
        return writeFile(path, shuffledKeysXML(255000, [](qint64 i) {
                             return QByteArray(990, 'p') +
                                    QByteArray::number(i).rightJustified(10, '0');
                         }));
    if (kind == QLatin1String("shuffled-keys"))
        return writeFile(path,
                         shuffledKeysXML(
                             390000, [](qint64 i) { return QByteArray::number(10000000 + i); }, 6));
    if (kind == QLatin1String("albumdata-shuffled")) {
        const QByteArray shuffled = withShuffledImages(albumdatafixture::propertyListData(
            albumdatafixture::albumData(albumdatafixture::realisticLibrary(100000))));
        return !shuffled.isEmpty() && writeFile(path, shuffled);
    }
    if (kind == QLatin1String("keys")) return writeFile(path, manyKeysXML(2200000));
    if (kind == QLatin1String("padded-booleans"))
        return writeFile(path, listOf(objectKinds()[1], 7800000));
    const std::vector<CraftedList> crafted = craftedLists();
    if (kind == QLatin1String("entity-304k")) return writeFile(path, crafted[0].make(100000));
    if (kind == QLatin1String("attributes-160000")) return writeFile(path, crafted[5].make(160000));
    if (kind == QLatin1String("attributes-40000")) return writeFile(path, crafted[5].make(40000));
    if (kind == QLatin1String("default-attributes"))
        return writeFile(path, crafted[6].make(300000));
    if (kind == QLatin1String("namespaces")) return writeFile(path, crafted[7].make(200000));
    if (kind == QLatin1String("model-version")) {
        // A DataModelVersion.plist of 16 KB, the most the version read takes.
        const QByteArray head = entityHead(4000) + "<dict><key>DatabaseVersion</key><true>";
        const QByteArray tail = "</true></dict></plist>\n";
        return writeFile(
            path,
            head + QByteArray("&a;").repeated((16 * 1024 - head.size() - tail.size()) / 3) + tail);
    }
    return false;
}

// The sections a run may be narrowed to.
const char *const kSections[] = {"bombs",   "flat",          "albumdata",      "shared",
                                 "sparse",  "long",          "budget",         "kinds",
                                 "crafted", "crafted-large", "crafted-version"};

const char kUsage[] =
    "usage: propertylist_bench [section...]\n"
    "Reads property lists that other applications wrote, each read in a process of its own,\n"
    "against libplist and Python's plistlib; prints the median wall and processor time and the\n"
    "rise of the peak resident size of each. The sections named run alone, all without any:\n"
    "  bombs flat albumdata shared sparse long budget kinds crafted\n"
    "  crafted-large (the crafted lists of a gibibyte alone)\n"
    "  crafted-version (the versions read past a gibibyte of markup)\n";

bool isSection(const char *argument) {
    return std::any_of(std::begin(kSections), std::end(kSections),
                       [&](const char *section) { return std::strcmp(section, argument) == 0; });
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--one"))
        return runOne(arguments[2], arguments[3]);
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--write"))
        return writeCase(arguments[2], arguments[3]) ? 0 : 1;
    // --cost PATH: what the XML reader counts for the list at PATH, memory and work.
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--cost")) {
        QFile file(arguments[2]);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        const ktfoundation::XMLPropertyListRead read =
            ktfoundation::readXMLPropertyList(file, std::numeric_limits<quint64>::max());
        std::printf("shape %d cost %.1f MB (%llu bytes) work %.2f s\n", int(read.shape),
                    double(read.cost) / (1 << 20), static_cast<unsigned long long>(read.cost),
                    double(read.work) / 1e9);
        return 0;
    }
    // --write-kind INDEX COUNT PATH: a list of COUNT objects of one of objectKinds().
    if (arguments.size() == 5 && arguments[1] == QLatin1String("--write-kind")) {
        const std::vector<ObjectKind> kinds = objectKinds();
        const size_t index = arguments[2].toULongLong();
        if (index >= kinds.size()) return 1;
        std::printf("%s %s\n", kinds[index].binary ? "binary" : "xml", kinds[index].name);
        return writeFile(arguments[4], listOf(kinds[index], arguments[3].toLongLong())) ? 0 : 1;
    }
    // --write-crafted INDEX COUNT PATH: a list of COUNT pieces of one of craftedLists().
    if (arguments.size() == 5 && arguments[1] == QLatin1String("--write-crafted")) {
        const std::vector<CraftedList> lists = craftedLists();
        const size_t index = arguments[2].toULongLong();
        if (index >= lists.size()) return 1;
        std::printf("%s\n", lists[index].name);
        return writeFile(arguments[4], lists[index].make(arguments[3].toLongLong())) ? 0 : 1;
    }
    // --crafted-counts INDEX: the counts of pieces of one of craftedLists() that make a list
    // just inside its budget and the most work, and one of just under a gibibyte.
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--crafted-counts")) {
        const std::vector<CraftedList> lists = craftedLists();
        const size_t index = arguments[2].toULongLong();
        if (index >= lists.size()) return 1;
        std::printf(
            "%lld %lld %s\n", static_cast<long long>(craftedCountWithinBudget(lists[index])),
            static_cast<long long>(craftedCountOfGibibyte(lists[index])), lists[index].name);
        return 0;
    }
    // Sections named on the command line run alone: bombs, flat, albumdata, shared, sparse,
    // long, budget, kinds, crafted (or crafted-large, its lists of a gibibyte alone, or
    // crafted-version, its versions read past a gibibyte of markup).
    if (const auto answer = benchusage::answerCommandLine(argc, argv, kUsage, {}, isSection))
        return *answer;
    const QStringList sections = arguments.mid(1);
    const auto wanted = [&](const char *section) {
        return sections.isEmpty() || sections.contains(QLatin1String(section));
    };

    QTemporaryDir dir;
    const auto place = [&](const QString &name, const QByteArray &data) {
        const QString path = dir.filePath(name);
        if (!QDir().mkpath(QFileInfo(path).path()) || !writeFile(path, data))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return path;
    };
    const bool python = !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
    std::printf(
        "Medians of %d runs, each in a process of its own; MB: rise of the peak resident "
        "size during the read.\n",
        kRuns);
    std::printf("%-34s %-28s %10s %10s %10s  %s\n", "file", "read", "wall ms", "cpu ms", "MB",
                "target");
    const auto name = [](const QString &path) {
        return QStringLiteral("%1 (%2 bytes)")
            .arg(QFileInfo(path).fileName())
            .arg(QFileInfo(path).size())
            .toStdString();
    };
    const auto longName = [&](const QString &path) {
        return QStringLiteral("%1/%2 (%3 bytes)")
            .arg(QFileInfo(QFileInfo(path).path()).fileName(), QFileInfo(path).fileName())
            .arg(QFileInfo(path).size())
            .toStdString();
    };

    // The real AlbumData.xml of 100,000 photos, written and measured once for the sections that
    // set other lists beside it.
    struct RealList {
        QString path;
        Figures read;
        Figures direct;
    };
    std::optional<RealList> realList;
    const auto measuredRealList = [&]() -> const RealList * {
        if (!realList) {
            const QString real = dir.filePath(QStringLiteral("Real.photolibrary"));
            if (!albumdatafixture::writeLibrary(real, albumdatafixture::realisticLibrary(100000)))
                return nullptr;
            const QString path = QDir(real).filePath(QStringLiteral("AlbumData.xml"));
            realList =
                RealList{path, measure("reader", path, kRuns), measure("libplist", path, kRuns)};
        }
        return &*realList;
    };

    if (wanted("bombs")) {
        const QString bomb22 = place(QStringLiteral("doubling-22.plist"), doublingList(22));
        const QString bomb30 = place(QStringLiteral("doubling-30.plist"), doublingList(30));
        const QString bomb18 = place(QStringLiteral("doubling-18.plist"), doublingList(18));
        const std::string b22 = name(bomb22), b30 = name(bomb30), b18 = name(bomb18);
        report(b22.c_str(), "our reader", measure("reader", bomb22, kRuns), "< 100 ms, < 50 MB");
        report(b30.c_str(), "our reader", measure("reader", bomb30, kRuns), "< 100 ms, < 50 MB");
        if (python) report(b22.c_str(), "python plistlib", measure("python", bomb22, kRuns), "");
        report(b18.c_str(), "libplist direct", measure("libplist", bomb18, 1), "(one run)");
        report(b22.c_str(), "libplist direct", measure("libplist", bomb22, 1), "(one run)");
    }

    if (wanted("flat")) {
        const QString flat200 = place(QStringLiteral("flat-200000.plist"), flatArray(200000));
        const QString flat25 = place(QStringLiteral("flat-25000.plist"), flatArray(25000));
        const QString flat50 = place(QStringLiteral("flat-50000.plist"), flatArray(50000));
        const std::string f200 = name(flat200), f25 = name(flat25), f50 = name(flat50);
        report(f200.c_str(), "our reader", measure("reader", flat200, kRuns), "< 500 ms");
        report(f200.c_str(), "libplist direct", measure("libplist", flat200, kRuns), "");
        if (python) report(f200.c_str(), "python plistlib", measure("python", flat200, kRuns), "");
        report(f25.c_str(), "libplist indexed (old walk)", measure("libplist-indexed", flat25, 1),
               "(one run)");
        report(f50.c_str(), "libplist indexed (old walk)", measure("libplist-indexed", flat50, 1),
               "(one run)");
    }

    if (wanted("albumdata")) {
        const QString library = dir.filePath(QStringLiteral("Big.photolibrary"));
        const QString unversioned = dir.filePath(QStringLiteral("Unversioned.photolibrary"));
        albumdatafixture::Library data = albumdatafixture::realisticLibrary(100000);
        if (!albumdatafixture::writeLibrary(library, data)) return 1;
        data.applicationVersion = QString();
        if (!albumdatafixture::writeLibrary(unversioned, data)) return 1;
        const QString albumData = QDir(library).filePath(QStringLiteral("AlbumData.xml"));
        const QString unversionedData = QDir(unversioned).filePath(QStringLiteral("AlbumData.xml"));
        const std::string big = name(albumData), bigUnversioned = name(unversionedData);
        report(big.c_str(), "our version read", measure("version", albumData, kRuns),
               "< 200 ms, < 50 MB");
        report(big.c_str(), "our reader (whole file)", measure("reader", albumData, kRuns),
               "no more than before");
        report(big.c_str(), "libplist direct", measure("libplist", albumData, kRuns), "");
        if (python) report(big.c_str(), "python plistlib", measure("python", albumData, kRuns), "");
        report(bigUnversioned.c_str(), "our version read",
               measure("version", unversionedData, kRuns), "");
    }

    if (wanted("shared")) {
        // One data object of 4 MB named many times.
        const auto inLibrary = [&](const QString &name, const QByteArray &data) {
            return place(name + QStringLiteral(".photolibrary/AlbumData.xml"), data);
        };
        const QString shared100 =
            inLibrary(QStringLiteral("Shared100"), sharedDataAlbumData(100, false));
        const QString shared1000 =
            inLibrary(QStringLiteral("Shared1000"), sharedDataAlbumData(1000, false));
        const QString shared100000 =
            inLibrary(QStringLiteral("Shared100000"), sharedDataAlbumData(100000, false));
        const QString version1000 =
            inLibrary(QStringLiteral("Version1000"), sharedDataAlbumData(1000, true));
        const QString version100000 =
            inLibrary(QStringLiteral("Version100000"), sharedDataAlbumData(100000, true));
        const std::string s100 = longName(shared100), s1000 = longName(shared1000),
                          s100000 = longName(shared100000), v1000 = longName(version1000),
                          v100000 = longName(version100000);
        report(s1000.c_str(), "our reader (refused)", measure("reader", shared1000, kRuns),
               "< 100 ms, < 50 MB");
        report(s1000.c_str(), "our version read", measure("version", shared1000, kRuns), "");
        if (python)
            report(s1000.c_str(), "python plistlib", measure("python", shared1000, kRuns), "");
        report(s100.c_str(), "libplist direct", measure("libplist", shared100, 1), "(one run)");
        report(s100000.c_str(), "our reader (refused)", measure("reader", shared100000, kRuns),
               "< 100 ms, < 50 MB");
        report(s100000.c_str(), "our version read", measure("version", shared100000, kRuns), "");
        if (python)
            report(s100000.c_str(), "python plistlib", measure("python", shared100000, kRuns), "");
        report(v1000.c_str(), "our version read (missing)", measure("version", version1000, kRuns),
               "< 100 ms, < 50 MB");
        report(v100000.c_str(), "our version read (missing)",
               measure("version", version100000, kRuns), "< 100 ms, < 50 MB");
    }

    if (wanted("sparse")) {
        // Sparse binary lists of 2 GB.
        constexpr qint64 kTwoGigabytes = qint64(2) << 30;
        const QString empty = dir.filePath(QStringLiteral("Sparse.photolibrary/AlbumData.xml"));
        const QString model =
            dir.filePath(QStringLiteral("Sparse.aplibrary/Database/DataModelVersion.plist"));
        const QString atEnd = dir.filePath(QStringLiteral("AtEnd.photolibrary/AlbumData.xml"));
        const std::vector<QByteArray> top{binaryObject(0xD, 1, bigEndian32(1) + bigEndian32(2)),
                                          binaryObject(0x5, 19, "Application Version"),
                                          binaryObject(0x5, 5, "8.1.2")};
        const QByteArray atEndTail = binaryListFrom(0, top);
        if (!writeSparse(empty, kTwoGigabytes, "bplist00") ||
            !writeSparse(model, kTwoGigabytes, "bplist00") ||
            !writeSparse(atEnd, kTwoGigabytes, "bplist00",
                         binaryListFrom(quint32(kTwoGigabytes - atEndTail.size()), top)))
            return 1;
        const std::string sEmpty = longName(empty), sModel = longName(model),
                          sAtEnd = longName(atEnd);
        report(sEmpty.c_str(), "our version read", measure("version", empty, kRuns),
               "< 100 ms, < 50 MB");
        report(sEmpty.c_str(), "our reader (refused)", measure("reader", empty, kRuns), "");
        report(sEmpty.c_str(), "libplist direct", measure("libplist", empty, 1), "(one run)");
        report(sModel.c_str(), "our version read", measure("model-version", model, kRuns),
               "< 100 ms, < 50 MB");
        report(sAtEnd.c_str(), "our version read (found)", measure("version", atEnd, kRuns),
               "< 100 ms, < 50 MB");
        report(sAtEnd.c_str(), "libplist direct", measure("libplist", atEnd, 1), "(one run)");
    }

    if (wanted("long")) {
        // An XML version value that runs for 64 MB and never ends.
        const QString longValue =
            dir.filePath(QStringLiteral("LongValue.photolibrary/AlbumData.xml"));
        place(QStringLiteral("LongValue.photolibrary/AlbumData.xml"),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Application Version</key>"
              "<string>" +
                  QByteArray(64 * 1024 * 1024, '9'));
        const std::string sLong = longName(longValue);
        report(sLong.c_str(), "our version read", measure("version", longValue, kRuns), "< 100 ms");
        report(sLong.c_str(), "libplist direct", measure("libplist", longValue, 1), "(one run)");
        if (python)
            report(sLong.c_str(), "python plistlib", measure("python", longValue, 1), "(one run)");
    }

    if (wanted("budget")) {
        // Lists inside the size bounds that expand to gigabytes: each is refused.
        const QString floodXML =
            place(QStringLiteral("FloodXML.photolibrary/AlbumData.xml"), trueFloodXML(10000000));
        const QString floodBinary = place(QStringLiteral("FloodBinary.photolibrary/AlbumData.xml"),
                                          trueFloodBinary(9900000));
        const QString sparseShared =
            dir.filePath(QStringLiteral("SparseShared.photolibrary/AlbumData.xml"));
        constexpr qint64 kSparseSharedSize = qint64(128) << 20;
        const QByteArray sharedTail = sharedArrayTail(0, 999000);
        const QString sparseXML =
            dir.filePath(QStringLiteral("SparseXML.photolibrary/AlbumData.xml"));
        if (!writeSparse(sparseShared, kSparseSharedSize, "bplist00",
                         sharedArrayTail(quint32(kSparseSharedSize - sharedTail.size()), 999000)) ||
            !writeSparse(sparseXML, qint64(1000) << 20, sparseXMLHead()))
            return 1;
        for (const QString &path : {floodXML, floodBinary, sparseShared, sparseXML}) {
            const std::string file = longName(path);
            report(file.c_str(), "our reader (refused)", measure("reader", path, kRuns),
                   "< 1000 ms, < 100 MB");
            report(file.c_str(), "libplist direct", measure("libplist", path, kRuns), "");
            if (python) report(file.c_str(), "python plistlib", measure("python", path, kRuns), "");
        }

        // A version after 10,000 other keys, within the first megabyte.
        const QString manyKeys = place(QStringLiteral("ManyKeys.photolibrary/AlbumData.xml"),
                                       manyKeysBeforeVersion(10000));
        const std::string file = longName(manyKeys);
        report(file.c_str(), "our version read (found)", measure("version", manyKeys, kRuns),
               "< 100 ms, < 50 MB");
    }
    if (wanted("kinds")) {
        // Lists of each kind of object just inside their budget, and the lists the reader once
        // took minutes or gigabytes for, each beside the real AlbumData.xml of 100,000 photos read
        // in the same run: none may take more memory than its budget, nor twice its time.
        const RealList *realList = measuredRealList();
        if (!realList) return 1;
        const QString &realData = realList->path;
        const Figures &realRead = realList->read;
        const Figures &realDirect = realList->direct;
        // "x wall", "x cpu": the times beside the real list's.
        std::printf("\n%-34s %10s %9s %9s %9s %9s %9s %6s %6s %12s\n", "list", "objects", "file MB",
                    "budget MB", "peak MB", "wall ms", "cpu ms", "x wall", "x cpu", "libplist ms");
        const auto row = [&](const std::string &label, qint64 objects, const QString &path,
                             const Figures &figures, const Figures &direct) {
            const QFileInfo info(path);
            const double budget =
                double(ktfoundation::propertyListBudget(quint64(info.size()))) / (1 << 20);
            std::printf("%-34s %10lld %9.1f %9.1f %9.1f %9.1f %9.1f %6.2f %6.2f %12.1f%s\n",
                        label.c_str(), static_cast<long long>(objects),
                        double(info.size()) / (1 << 20), budget, figures.megabytes,
                        figures.milliseconds, figures.processorMilliseconds,
                        figures.wallTimes(realRead), figures.processorTimes(realRead),
                        direct.milliseconds, figures.read ? "" : "  (refused)");
            std::fflush(stdout);
        };
        row("real AlbumData.xml, 100,000 photos", 100000, realData, realRead, realDirect);
        for (const ObjectKind &kind : objectKinds()) {
            const qint64 count = countWithinBudget(kind);
            const QString path = place(QStringLiteral("Kind.plist"), listOf(kind, count));
            row(std::string(kind.binary ? "binary " : "xml ") + kind.name, count, path,
                measureBeside(path, realData, kRuns), measure("libplist", path, 1));
        }
        const QString keys =
            place(QStringLiteral("Keys.photolibrary/AlbumData.xml"), manyKeysXML(2200000));
        row("xml, one dictionary of 2,200,000 keys", 2200000, keys, measure("reader", keys, kRuns),
            Figures{});
        const QString dates =
            place(QStringLiteral("Dates.photolibrary/AlbumData.xml"), manyDatesXML(5000000));
        row("xml, 5,000,000 dates", 5000000, dates, measure("reader", dates, kRuns),
            measure("libplist", dates, 1));
        const QString sparse =
            dir.filePath(QStringLiteral("SparseInteger.photolibrary/AlbumData.xml"));
        if (!writeSparse(sparse, qint64(1000) << 20, sparseIntegerHead(),
                         "</integer>\n</dict>\n</plist>\n"))
            return 1;
        row("xml, 1,000 MB, hole in an integer", 1, sparse, measure("reader", sparse, kRuns),
            measure("libplist", sparse, 1));
    }
    // "crafted-large" runs the crafted section's lists of a gibibyte alone.
    const bool largeOnly = !sections.isEmpty() && sections.contains(QLatin1String("crafted-large"));
    if (wanted("crafted") || largeOnly) {
        // Lists of markup that a general XML reader expands, adds to or reads in more than linear
        // time, each beside the real AlbumData.xml of 100,000 photos and libplist's parse of the
        // same file, in the same run: at the sizes they were found at, and as large as their
        // budget and the most work a list may take let them be. None may take more memory than
        // its budget, nor twice the real list's time.
        const RealList *realList = measuredRealList();
        if (!realList) return 1;
        const QString &realData = realList->path;
        const Figures &realRead = realList->read;
        const Figures &realDirect = realList->direct;
        // "x wall", "x cpu": the times beside the real list's.
        std::printf("\n%-44s %10s %8s %9s %8s %8s %8s %6s %6s %9s %6s\n", "list", "pieces",
                    "file MB", "budget MB", "peak MB", "wall ms", "cpu ms", "x wall", "x cpu",
                    "libplist", "x lib");
        const auto row = [&](const std::string &label, qint64 pieces, const QString &path,
                             const Figures &figures, const Figures &direct) {
            const QFileInfo info(path);
            // A list libplist was not given to shows dashes in its columns.
            char library[32] = "        -      -";
            if (direct.milliseconds > 0)
                std::snprintf(library, sizeof library, "%9.1f %6.2f", direct.milliseconds,
                              figures.milliseconds / direct.milliseconds);
            std::printf("%-44s %10lld %8.1f %9.1f %8.1f %8.1f %8.1f %6.2f %6.2f %s%s\n",
                        label.c_str(), static_cast<long long>(pieces),
                        double(info.size()) / (1 << 20),
                        double(ktfoundation::propertyListBudget(quint64(info.size()))) / (1 << 20),
                        figures.megabytes, figures.milliseconds, figures.processorMilliseconds,
                        figures.wallTimes(realRead), figures.processorTimes(realRead), library,
                        figures.read ? "" : "  (refused)");
            std::fflush(stdout);
        };
        row("real AlbumData.xml, 100,000 photos", 100000, realData, realRead, realDirect);
        const QString path = dir.filePath(QStringLiteral("Crafted.photolibrary/AlbumData.xml"));
        if (!QDir().mkpath(QFileInfo(path).path())) return 1;
        const std::vector<CraftedList> lists = craftedLists();
        for (size_t i = kFirstGibibyteKind; i < lists.size(); ++i) {
            // libplist is left out: it would take gigabytes for the text parts of some.
            const qint64 count = craftedCountOfGibibyte(lists[i]);
            if (!writeFile(path, lists[i].make(count))) return 1;
            row(std::string("1 GiB: ") + lists[i].name, count, path,
                measureBeside(path, realData, kRuns), Figures{});
        }
        for (const char *kind : kCraftedFiles) {
            if (!writeCase(QLatin1String(kind), path)) return 1;
            row(kind, 1, path, measureBeside(path, realData, kRuns), Figures{});
        }
        for (const char *kind :
             {"entity-304k", "attributes-160000", "default-attributes", "namespaces"}) {
            if (largeOnly) break;
            if (!writeCase(QLatin1String(kind), path)) return 1;
            row(std::string("as found: ") + kind, 0, path, measureBeside(path, realData, kRuns),
                measure("libplist", path, kRuns));
        }
        for (const CraftedList &list : lists) {
            if (largeOnly) break;
            const qint64 count = craftedCountWithinBudget(list);
            if (!writeFile(path, list.make(count))) return 1;
            row(std::string("bounded: ") + list.name, count, path,
                measureBeside(path, realData, kRuns), measure("libplist", path, 1));
        }
        // The version a library gives on the GUI thread, from the largest DataModelVersion.plist
        // it reads: 16 KB of references to an entity of 4,000 characters.
        const QString model =
            dir.filePath(QStringLiteral("Crafted.aplibrary/Database/DataModelVersion.plist"));
        if (!writeCase(QStringLiteral("model-version"), model)) return 1;
        const std::string modelName = longName(model);
        report(modelName.c_str(), "our version read", measure("model-version", model, kRuns),
               "< 100 ms");
    }
    // The version a library gives on the GUI thread from an AlbumData.xml that holds 1,000 MiB of
    // markup between the version's key and its value: a comment of spaces, one of dashes, and a
    // processing instruction of "" pairs ("crafted-version" runs them alone).
    if (wanted("crafted") || sections.contains(QLatin1String("crafted-version"))) {
        const QString gap = dir.filePath(QStringLiteral("Gap.photolibrary/AlbumData.xml"));
        const struct {
            const char *name;
            QByteArray open, unit, close;
        } gaps[] = {
            {"a comment of spaces", "<!--", QByteArray(1 << 20, ' '), "-->"},
            {"a comment of dashes", "<!--", QByteArray(1 << 20, '-'), "-->"},
            {"an instruction of \"\" pairs", "<?pi ", QByteArray("\"\"").repeated(1 << 19), "?>"},
        };
        for (const auto &g : gaps) {
            QFile file(gap);
            bool written = QDir().mkpath(QFileInfo(gap).path()) &&
                           file.open(QIODevice::WriteOnly) &&
                           file.write("<plist><dict><key>Application Version</key>" + g.open) > 0;
            for (int i = 0; written && i < 1000; ++i) written = file.write(g.unit) == g.unit.size();
            written = written && file.write(g.close + "<string>8.0</string></dict></plist>\n") > 0;
            file.close();
            if (!written) return 1;
            const std::string label = longName(gap) + ", " + g.name;
            report(label.c_str(), "our version read", measure("version", gap, kRuns), "< 100 ms");
        }
    }
    return 0;
}
