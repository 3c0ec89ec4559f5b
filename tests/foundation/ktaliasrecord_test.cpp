/*
 * Checks parseAliasRecord against byte arrays that makeAliasRecord builds from an
 * AliasRecordParts. A test sets the parts, lets the fixture turn them into bytes, may edit those
 * bytes or add tagged values, and then looks at the optional result. Sound records must give back
 * the volume name and the path relative to the volume. Records with one thing wrong must give no
 * value at all, not a partly filled one. The last test repeats this with seeded random damage and
 * checks only what must hold for a path that is still found.
 */
#include "foundation/ktaliasrecord.h"

#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "support/aliasfixture.h"

namespace {

using aliasfixture::AliasRecordParts;

// Sets the two names and leaves the other fields at the defaults of AliasRecordParts, so a test
// afterwards changes just the fields it is about.
AliasRecordParts parts(const QString &volumeName, const QString &pathOnVolume) {
    AliasRecordParts result;
    result.volumeName = volumeName;
    result.pathOnVolume = pathOnVolume;
    return result;
}

// Overwrites two bytes in place, high byte first: 0x1234 puts 0x12 at offset and 0x34 after it.
// The array does not grow, so offset + 1 must lie inside it.
void setBigEndian16(QByteArray &bytes, qsizetype offset, quint16 value) {
    bytes[offset] = char(value >> 8);
    bytes[offset + 1] = char(value & 0xff);
}

// Where the fixture's version 2 record puts its first tagged value.
constexpr qsizetype kFirstTag = 150;

}  // namespace

TEST(KTAliasRecord, ReadsVolumeNameAndPathOfBothVersions) {
    struct Case {
        const char *name;
        AliasRecordParts parts;
    };
    // The Unicode names stay on for version 3 because it has no other source for the volume name
    // here; with them off, UnreadableRecordsGiveNothing expects no result.
    AliasRecordParts version3 = parts("Photos", "2012/Trip/IMG_1.JPG");
    version3.version = 3;
    AliasRecordParts carbonOnly = parts("Photos", "2012/Trip/IMG_1.JPG");
    carbonOnly.withPOSIXPath = false;
    carbonOnly.withUnicodeNames = false;
    // The colon inside a folder name is the hard part: a Carbon path uses colons as separators,
    // yet this one must come back as part of a name.
    AliasRecordParts carbonAndUnicode = parts("Fotos Ü", "Reise/Grüße: Tag 1/Straße.jpg");
    carbonAndUnicode.withPOSIXPath = false;
    const std::vector<Case> cases = {
        {"plain", parts("Photos", "2012/Trip/IMG_1.JPG")},
        {"file at the volume's root", parts("Photos", "IMG_1.JPG")},
        {"non-ASCII names", parts("Fotos Ü", "Reise/Grüße/Bild 1.jpg")},
        // HFS names hold "/" where POSIX paths show ":".
        {"colons", parts("Disk: A", "a:b/c.jpg")},
        // Longer than the fixed part's 27 and 63 bytes: the Unicode names keep them whole.
        {"long names", parts("A volume name that is longer than twenty-seven",
                             QString("Folder/") + QString(80, u'x') + ".jpg")},
        {"version 3", version3},
        {"Carbon path only", carbonOnly},
        {"Carbon path and Unicode names", carbonAndUnicode},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<KTAliasRecord> record =
            ktfoundation::parseAliasRecord(aliasfixture::makeAliasRecord(c.parts));
        // ASSERT leaves the whole test, so later cases do not run after a failed parse. That is
        // needed because the next lines dereference the optional.
        ASSERT_TRUE(record);
        EXPECT_EQ(record->volumeName, c.parts.volumeName);
        EXPECT_EQ(record->pathOnVolume, c.parts.pathOnVolume);
    }
}

TEST(KTAliasRecord, FallsBackToTheFixedPartsVolumeNameInMacRoman) {
    AliasRecordParts macRoman = parts("Bären", "x.jpg");
    // With the Unicode names off, the name has to come from the fixed part. In Mac Roman "ä" is a
    // single byte, so reading the field as UTF-8 would not give this name.
    macRoman.withUnicodeNames = false;
    std::optional<KTAliasRecord> record =
        ktfoundation::parseAliasRecord(aliasfixture::makeAliasRecord(macRoman));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->volumeName, QStringLiteral("Bären"));

    // A POSIX path whose value ends in a NUL inside its length still reads.
    AliasRecordParts terminated = parts("Photos", "x.jpg");
    terminated.withPOSIXPath = false;
    terminated.withCarbonPath = false;
    // The length 12 is the 11 characters of the path plus the NUL, and it has to be given because
    // a plain literal would stop there. The tag's path differs from the "x.jpg" in the parts, so
    // the result shows that the tag was read.
    terminated.extraTags = {{18, QByteArray("/2012/x.jpg\0", 12)}};
    record = ktfoundation::parseAliasRecord(aliasfixture::makeAliasRecord(terminated));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->pathOnVolume, QStringLiteral("2012/x.jpg"));
}

TEST(KTAliasRecord, UnreadableRecordsGiveNothing) {
    const QByteArray sound = aliasfixture::makeAliasRecord("Photos", "2012/Trip/IMG_1.JPG");
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The explicit lengths keep the zero bytes; without them the arrays would end at the first
    // NUL.
    std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"shorter than its length field", QByteArray("\0\0\0\0\0", 5)},
        {"random bytes", QByteArray("\x13\x37\xc0\xde\xff\x00\x02\x00garbage", 15)},
    };
    // Works on a copy, so each case has a single fault and sound stays intact for the truncation
    // loop below.
    auto edited = [&sound](const std::function<void(QByteArray &)> &edit) {
        QByteArray bytes = sound;
        edit(bytes);
        return bytes;
    };
    // The version is the 16-bit field at offset 6. Versions 1 and 4 lie just outside the accepted
    // 2 and 3.
    cases.push_back({"version 1", edited([](QByteArray &b) { setBigEndian16(b, 6, 1); })});
    cases.push_back({"version 4", edited([](QByteArray &b) { setBigEndian16(b, 6, 4); })});
    // Offset 4 holds the record's own length. One more than the real size is the smallest lie that
    // points past the end.
    cases.push_back({"length past the end",
                     edited([](QByteArray &b) { setBigEndian16(b, 4, quint16(b.size() + 1)); })});
    // 149 is one less than kFirstTag, so the claimed length ends inside the fixed part.
    cases.push_back({"length shorter than the fixed part",
                     edited([](QByteArray &b) { setBigEndian16(b, 4, 149); })});
    // Byte 10 is the length of the volume name, whose field holds at most 27 bytes.
    cases.push_back(
        {"volume name longer than its field", edited([](QByteArray &b) { b[10] = char(28); })});
    // A tagged value starts with a 16-bit tag and then a 16-bit length, hence the + 2.
    cases.push_back({"tag length past the record",
                     edited([](QByteArray &b) { setBigEndian16(b, kFirstTag + 2, 0xfff0); })});

    // Hostile values reach the parser through a record that is otherwise sound.
    auto withTags = [](QList<QPair<qint16, QByteArray>> tags, bool posix = false) {
        AliasRecordParts p = parts("Photos", "x.jpg");
        // Both of the fixture's own paths are off by default, so only the tags passed in can
        // supply one, and a refused tag leaves nothing to fall back on.
        p.withPOSIXPath = posix;
        p.withCarbonPath = false;
        p.extraTags = tags;
        return aliasfixture::makeAliasRecord(p);
    };
    // The count says 9 UTF-16 units, which need 18 bytes, but only 2 follow it.
    cases.push_back({"Unicode count past its value", withTags({{15, QByteArray("\0\x09\0A", 4)}})});
    // One byte cannot even hold the 16-bit count.
    cases.push_back({"Unicode value without a count", withTags({{14, QByteArray("\0", 1)}})});
    cases.push_back({"no path at all", withTags({})});
    cases.push_back({"POSIX path climbs out", withTags({{18, "/../../etc/passwd"}})});
    cases.push_back({"POSIX path of dots", withTags({{18, "/./x.jpg"}})});
    cases.push_back({"POSIX path names the volume itself", withTags({{18, "/"}})});
    // Unlike the NUL at the very end of a value, which is accepted above, one in the middle makes
    // the path unreadable.
    cases.push_back({"POSIX path with a NUL", withTags({{18, QByteArray("/a\0b/x.jpg", 10)}})});
    cases.push_back({"Carbon path climbs out", withTags({{2, "Photos:..:..:x.jpg"}})});
    cases.push_back({"Carbon path is the volume alone", withTags({{2, "Photos"}})});
    // Version 2 could fall back on the name in the fixed part; the same switch in version 3 must
    // leave the record without a volume name.
    AliasRecordParts noVolume = parts("Photos", "x.jpg");
    noVolume.version = 3;
    noVolume.withUnicodeNames = false;
    cases.push_back({"version 3 without a volume name", aliasfixture::makeAliasRecord(noVolume)});
    cases.push_back({"empty volume name", aliasfixture::makeAliasRecord(parts("", "x.jpg"))});

    // Cut short anywhere, the record is shorter than its own length field says.
    for (qsizetype length = 0; length < sound.size(); ++length)
        cases.push_back({"truncated", sound.left(length)});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The size tells the many cases named "truncated" apart.
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(ktfoundation::parseAliasRecord(c.bytes).has_value(), false);
    }
}

// Seeded random damage to sound records: the parser answers every time, and a path it still
// finds stays on its volume.
TEST(KTAliasRecord, SurvivesRandomDamage) {
    AliasRecordParts version3 = parts("Fotos Ü", "Reise/Grüße/Bild 1.jpg");
    version3.version = 3;
    const QList<QByteArray> sound = {
        aliasfixture::makeAliasRecord("Photos", "2012/Trip/IMG_1.JPG"),
        aliasfixture::makeAliasRecord(version3),
    };
    // The fixed seed makes a failure repeatable with the same standard library; another library's
    // distribution may draw different numbers from it.
    std::mt19937 random(19840124);
    // Gives 0 to bound - 1. The bound must be at least 1, or the range would be empty.
    auto below = [&random](qsizetype bound) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, bound - 1)(random));
    };
    // Values at the ends of the signed and unsigned 16-bit ranges, plus a few small ones.
    const quint16 interesting[] = {0, 1, 2, 3, 0x7fff, 0x8000, 0xfffe, 0xffff};
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = sound[round % sound.size()];
        // Makes one to four changes. The size is tested before each one because a removal can
        // empty the array, and the 16-bit write needs at least two bytes.
        for (int change = 1 + int(below(4)); change > 0 && damaged.size() > 1; --change) {
            switch (below(4)) {
                case 0:
                    damaged[below(damaged.size())] = char(below(256));
                    break;
                case 1:
                    damaged.remove(below(damaged.size()), 1 + below(8));
                    break;
                case 2:
                    // Copies up to 8 bytes to another place, which shifts what follows away from
                    // its expected offset.
                    damaged.insert(below(damaged.size()), damaged.mid(below(damaged.size()), 8));
                    break;
                default:
                    // Lengths and counts are 16-bit fields; extreme values test every bound.
                    setBigEndian16(damaged, below(damaged.size() - 1),
                                   interesting[below(std::size(interesting))]);
            }
        }
        const std::optional<KTAliasRecord> record = ktfoundation::parseAliasRecord(damaged);
        // Giving nothing is a valid answer to damage; the checks below apply only when a path was
        // found.
        if (!record) continue;
        EXPECT_FALSE(record->volumeName.isEmpty());
        EXPECT_FALSE(record->pathOnVolume.startsWith(u'/'));
        // An empty path splits into one empty component, so it fails here as well, as does a
        // doubled slash.
        for (const QString &component : record->pathOnVolume.split(u'/')) {
            EXPECT_FALSE(component.isEmpty() || component == u"." || component == u"..")
                << record->pathOnVolume.toStdString();
        }
    }
}
