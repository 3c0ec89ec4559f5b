/*
 * Checks the reader that takes the FileAlias bytes out of a keyed archive, a property list whose
 * "$top" refers to a root object by its index in the "$objects" table. The input is the fixture's
 * archive as it is, changed as a tree through editedArchive(), or damaged byte by byte, besides a
 * few inputs written by hand. Bytes come back only if the whole way from "$top" to the data holds;
 * otherwise the answer is std::nullopt, which is not the same as an empty alias.
 */
#include "foundation/ktkeyedarchive.h"

#include <cstdlib>
#include <functional>
#include <random>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "support/aliasfixture.h"
#include "support/logcapture.h"

namespace {

// The same bytes go into the archives and are expected back from the reader.
const QByteArray kAlias = aliasfixture::makeAliasRecord("Photos", "2012/Trip/IMG_1.JPG");

// Serialises a node without taking it over: the caller still has to free it. The result is a copy,
// so the buffer that the library allocated can be released here.
QByteArray toBinary(plist_t node) {
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    QByteArray result(bytes, qsizetype(length));
    std::free(bytes);
    return result;
}

// The fixture's archive, parsed again so that a case can change it before it is written back.
QByteArray editedArchive(const std::function<void(plist_t archive, plist_t objects)> &edit) {
    const QByteArray original = aliasfixture::makeKeyedArchiveWithFileAlias(kAlias);
    plist_t archive = nullptr;
    plist_from_bin(original.constData(), uint32_t(original.size()), &archive);
    // `objects` is borrowed from `archive` and is null if the key is missing. Nodes that an edit
    // attaches become part of the tree, so freeing `archive` frees them too.
    edit(archive, plist_dict_get_item(archive, "$objects"));
    const QByteArray result = toBinary(archive);
    plist_free(archive);
    return result;
}

// The fixture's table has three entries: "$null" at 0, the root object at 1 and another at 2. The
// first object that a case appends therefore gets index 3, the next one 4.
plist_t rootObject(plist_t objects) { return plist_array_get_item(objects, 1); }

// Replaces the reference in "$top". The tree takes over `value`, so pass a new node and don't free
// it.
void setRoot(plist_t archive, plist_t value) {
    plist_dict_set_item(plist_dict_get_item(archive, "$top"), "root", value);
}

// A binary property list of `depth` arrays, each holding the next: written by hand, because the
// library's own writer recurses as deeply as its reader.
QByteArray nestedBinaryArrays(quint32 depth) {
    QByteArray bytes("bplist00");
    QList<quint32> offsets;
    // Writes the highest byte first, the order that binary property lists use: 0x01020304 becomes
    // 01 02 03 04.
    auto append32 = [](QByteArray &out, quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8) out.append(char(value >> shift));
    };
    for (quint32 i = 0; i < depth; ++i) {
        offsets.append(quint32(bytes.size()));
        // In the marker byte the high half 0xa means an array and the low half is its element
        // count. Each array holds one reference, to the object after it, but the last is empty and
        // ends the chain.
        if (i + 1 == depth) {
            bytes.append(char(0xa0));
        } else {
            bytes.append(char(0xa1));
            append32(bytes, i + 1);
        }
    }
    // An array takes 5 bytes, marker and reference, and the last one 1 byte. For a depth of 3 the
    // objects start at 8, 13 and 18, and the table at 19.
    const quint32 tableOffset = quint32(bytes.size());
    for (quint32 offset : offsets) append32(bytes, offset);
    QByteArray trailer(32, '\0');
    trailer[6] = 4;  // offset size
    trailer[7] = 4;  // reference size
    // After the two sizes come three 8-byte numbers, highest byte first: the object count in bytes
    // 8 to 15, the top object in 16 to 23 and the table's offset in 24 to 31. k counts from the
    // lowest byte, at the end of each number. The top object stays 0, which is the outermost
    // array.
    for (int k = 0; k < 4; ++k) {
        trailer[15 - k] = char(depth >> (8 * k));
        trailer[31 - k] = char(tableOffset >> (8 * k));
    }
    return bytes + trailer;
}

}  // namespace

TEST(KTKeyedArchive, ReadsTheFileAliasOfTheRootObject) {
    EXPECT_EQ(ktfoundation::fileAliasBytesFromKeyedArchive(
                  aliasfixture::makeKeyedArchiveWithFileAlias(kAlias)),
              kAlias);
    // An alias that is there but empty is an answer of its own, not std::nullopt.
    EXPECT_EQ(ktfoundation::fileAliasBytesFromKeyedArchive(
                  aliasfixture::makeKeyedArchiveWithFileAlias(QByteArray())),
              QByteArray());

    // The bytes may also be an object of their own in the table, reached by reference.
    const QByteArray referenced = editedArchive([](plist_t, plist_t objects) {
        plist_array_append_item(objects, plist_new_data(kAlias.constData(), kAlias.size()));
        plist_dict_set_item(rootObject(objects), "FileAlias", plist_new_uid(3));
    });
    EXPECT_EQ(ktfoundation::fileAliasBytesFromKeyedArchive(referenced), kAlias);

    // Other objects of the archive, however deeply they nest, are never built or followed.
    const QByteArray deep = editedArchive([](plist_t, plist_t objects) {
        plist_t nest = plist_new_array();
        plist_t inner = nest;
        // Builds from the outside in, keeping hold of the innermost array only. This depth must
        // still be read, unlike the 200000 levels in the table of unreadable archives.
        for (int i = 0; i < 10000; ++i) {
            plist_t next = plist_new_array();
            plist_array_append_item(inner, next);
            inner = next;
        }
        plist_dict_set_item(rootObject(objects), "Other", nest);
    });
    EXPECT_EQ(ktfoundation::fileAliasBytesFromKeyedArchive(deep), kAlias);
}

// The library copies a shared object once for every reference to it: an archive that names
// one object many times reads as nothing instead of taking the memory.
TEST(KTKeyedArchive, SharedObjectsThatMultiplyGiveNothing) {
    // A thousand copies of 8 KiB come to about 8 MB, from an archive that is asserted below to be
    // smaller than 32 KiB.
    const QByteArray block(8 * 1024, 'x');
    const QByteArray archive = editedArchive([&](plist_t, plist_t objects) {
        plist_t others = plist_new_array();
        for (int i = 0; i < 1000; ++i)
            plist_array_append_item(others, plist_new_string(block.constData()));
        plist_dict_set_item(rootObject(objects), "Other", others);
    });
    // The writer shares the equal objects: the archive itself is small.
    ASSERT_LT(archive.size(), 4 * block.size());
    LogCapture log("kt.foundation");
    EXPECT_FALSE(ktfoundation::fileAliasBytesFromKeyedArchive(archive));
    // The refusal is logged once, not for each reference.
    EXPECT_EQ(log.warnings().size(), 1);
}

TEST(KTKeyedArchive, UnreadableArchivesGiveNothing) {
    struct Case {
        const char *name;
        QByteArray archive;
    };
    // The rows follow the reader's way: the bytes as a whole, the top-level entries, the root
    // reference, the FileAlias entry, and last the nesting. An edited row breaks one link of an
    // otherwise sound archive, so that it can fail only for the reason it names.
    const std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"text", "no property list"},
        {"top level is an array",
         "<plist><array><dict><key>FileAlias</key><data>AAE=</data></dict></array></plist>"},
        {"no objects", editedArchive([](plist_t archive, plist_t) {
             plist_dict_remove_item(archive, "$objects");
         })},
        {"objects is a dictionary", editedArchive([](plist_t archive, plist_t objects) {
             plist_t copy = plist_new_dict();
             // The root object stays reachable under the key "1", so only the type of the table is
             // wrong. It has to be a copy, because replacing "$objects" below frees the old table
             // and what is in it.
             plist_dict_set_item(copy, "1", plist_copy(rootObject(objects)));
             plist_dict_set_item(archive, "$objects", copy);
         })},
        {"no top",
         editedArchive([](plist_t archive, plist_t) { plist_dict_remove_item(archive, "$top"); })},
        {"top is an array", editedArchive([](plist_t archive, plist_t) {
             plist_dict_set_item(archive, "$top", plist_new_array());
         })},
        {"no root", editedArchive([](plist_t archive, plist_t) {
             plist_dict_remove_item(plist_dict_get_item(archive, "$top"), "root");
         })},
        {"root is a number, not a reference",
         editedArchive([](plist_t archive, plist_t) { setRoot(archive, plist_new_uint(1)); })},
        {"root out of range",
         editedArchive([](plist_t archive, plist_t) { setRoot(archive, plist_new_uid(3)); })},
        {"root far out of range", editedArchive([](plist_t archive, plist_t) {
             // The index must be checked at full width: cut to 32 bits, 1 << 40 would become 0,
             // which lies inside the table.
             setRoot(archive, plist_new_uid(uint64_t(1) << 40));
         })},
        {"root is $null",
         editedArchive([](plist_t archive, plist_t) { setRoot(archive, plist_new_uid(0)); })},
        {"root refers to itself", editedArchive([](plist_t archive, plist_t objects) {
             setRoot(archive, plist_new_uid(3));
             plist_array_append_item(objects, plist_new_uid(3));
         })},
        {"root chain loops", editedArchive([](plist_t archive, plist_t objects) {
             // Entry 3 leads to 4 and 4 back to 3, so looking for a direct self-reference is not
             // enough to stop.
             setRoot(archive, plist_new_uid(3));
             plist_array_append_item(objects, plist_new_uid(4));
             plist_array_append_item(objects, plist_new_uid(3));
         })},
        {"no FileAlias", editedArchive([](plist_t, plist_t objects) {
             plist_dict_remove_item(rootObject(objects), "FileAlias");
         })},
        {"FileAlias is a string", editedArchive([](plist_t, plist_t objects) {
             plist_dict_set_item(rootObject(objects), "FileAlias", plist_new_string("alias"));
         })},
        {"FileAlias is $null", editedArchive([](plist_t, plist_t objects) {
             plist_dict_set_item(rootObject(objects), "FileAlias", plist_new_uid(0));
         })},
        {"FileAlias out of range", editedArchive([](plist_t, plist_t objects) {
             plist_dict_set_item(rootObject(objects), "FileAlias", plist_new_uid(7));
         })},
        {"FileAlias chain loops", editedArchive([](plist_t, plist_t objects) {
             plist_array_append_item(objects, plist_new_uid(4));
             plist_array_append_item(objects, plist_new_uid(3));
             plist_dict_set_item(rootObject(objects), "FileAlias", plist_new_uid(3));
         })},
        {"FileAlias refers to its own object", editedArchive([](plist_t, plist_t objects) {
             // The reference is valid but ends at the root dictionary, which is not data.
             plist_dict_set_item(rootObject(objects), "FileAlias", plist_new_uid(1));
         })},
        // Nested deeper than the parser's recursion survives on a thread's stack.
        {"binary nested 200000 deep", nestedBinaryArrays(200000)},
        {"xml nested a million deep",
         QByteArray("<plist>") + QByteArray("<array>").repeated(1000000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ktfoundation::fileAliasBytesFromKeyedArchive(c.archive), std::nullopt);
    }

    // Cut short anywhere, a binary property list loses its trailer and with it everything.
    const QByteArray archive = aliasfixture::makeKeyedArchiveWithFileAlias(kAlias);
    // Stops one byte short of the full size, since the whole archive can be read.
    for (qsizetype length = 0; length < archive.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(ktfoundation::fileAliasBytesFromKeyedArchive(archive.left(length)), std::nullopt);
    }
}

// Seeded random damage to a sound archive: the reader answers every time, and whatever bytes it
// answers with lie inside the archive it was given.
TEST(KTKeyedArchive, SurvivesRandomDamage) {
    const QByteArray archive = aliasfixture::makeKeyedArchiveWithFileAlias(kAlias);
    // The fixed seed gives the same damage on each run with the same standard library, so a
    // failing round can be repeated.
    std::mt19937 random(20121);
    // Gives a number from 0 to bound - 1. The bound must be at least 1, which is why the loop
    // below ends once no bytes are left.
    auto below = [&random](qsizetype bound) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, bound - 1)(random));
    };
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = archive;
        // One to four changes, each made to the bytes that the one before left behind.
        for (int change = 1 + int(below(4)); change > 0 && !damaged.isEmpty(); --change) {
            switch (below(4)) {
                case 0:
                    damaged[below(damaged.size())] = char(below(256));
                    break;
                case 1:
                    damaged.insert(below(damaged.size()), char(below(256)));
                    break;
                case 2:
                    // Takes out 1 to 8 bytes, or fewer at the end, where QByteArray stops at the
                    // last one.
                    damaged.remove(below(damaged.size()), 1 + below(8));
                    break;
                default: {
                    // The trailer's sizes, counts and offsets steer the whole parse.
                    const qsizetype at =
                        damaged.size() - 1 - below(qMin<qsizetype>(32, damaged.size()));
                    // Half of the draws write 0xff, which pushes a size or an offset to its
                    // extreme far more often than a random byte would.
                    damaged[at] = char(below(2) ? 0xff : below(256));
                }
            }
        }
        const std::optional<QByteArray> bytes =
            ktfoundation::fileAliasBytesFromKeyedArchive(damaged);
        if (bytes) {
            // Only the size can be checked: damage may hit the alias bytes themselves and leave an
            // archive that still reads, so the result need not equal kAlias.
            EXPECT_LE(bytes->size(), damaged.size());
        }
    }
}
