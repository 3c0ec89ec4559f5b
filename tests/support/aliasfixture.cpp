/*
 * Builds alias records, and the keyed archives that wrap them, as bytes in memory. Small helpers
 * append big-endian numbers, padded strings and tagged values to one growing array, so the order
 * of the calls is the layout of the record. The full makeAliasRecord writes a fixed part whose
 * shape depends on the version, then the tagged values and an end mark, and sets the length last.
 * The archive writer takes finished record bytes and wraps them with libplist without looking
 * inside them.
 */
#include "support/aliasfixture.h"

#include <cstdlib>

#include <QStringEncoder>
#include <QStringList>

#include <plist/plist.h>

namespace aliasfixture {

namespace {

// High byte first: 0x1234 is appended as 12 34.
void appendBigEndian16(QByteArray &bytes, quint16 value) {
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xff));
}

void appendBigEndian32(QByteArray &bytes, quint32 value) {
    appendBigEndian16(bytes, quint16(value >> 16));
    appendBigEndian16(bytes, quint16(value & 0xffff));
}

// Names inside the record are HFS names, where a POSIX ":" is a "/".
QString hfsName(QString name) { return name.replace(u':', u'/'); }

// Which encodings Qt knows by name depends on how it was built. The Latin-1 fallback gives the
// same bytes for ASCII names only, so a name with accents may differ between builds.
QByteArray macRoman(const QString &text) {
    QStringEncoder encoder("macintosh");
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toLatin1();
}

// A length byte and the string, padded with zeros to `capacity` bytes after the length byte.
void appendPascalString(QByteArray &bytes, const QByteArray &text, qsizetype capacity) {
    // Text beyond the capacity is cut, so the field takes capacity + 1 bytes whatever the text and
    // the fields after it keep their offsets. "Trip" with a capacity of 27 gives the byte 4, four
    // letters and 23 zeros.
    const QByteArray kept = text.left(capacity);
    bytes.append(char(kept.size()));
    bytes.append(kept);
    bytes.append(QByteArray(capacity - kept.size(), '\0'));
}

// The length counts the value alone, without the padding byte that brings the next tag to an even
// offset. A value of 5 bytes is stored with length 5 and takes 4 + 5 + 1 = 10 bytes. The length
// has 16 bits, so a value must stay below 65536 bytes.
void appendTag(QByteArray &bytes, qint16 tag, const QByteArray &value) {
    appendBigEndian16(bytes, quint16(tag));
    appendBigEndian16(bytes, quint16(value.size()));
    bytes.append(value);
    if (value.size() & 1) bytes.append('\0');
}

// The count is in UTF-16 units, not bytes: "A.JPG" gives 00 05 and ten bytes. A character outside
// the basic plane counts as two.
QByteArray unicodeValue(const QString &text) {
    QByteArray value;
    appendBigEndian16(value, quint16(text.size()));
    for (const QChar c : text) appendBigEndian16(value, c.unicode());
    return value;
}

}  // namespace

// "2012/Trip/IMG_1.JPG" splits into three components, with "IMG_1.JPG" as the file and "Trip" as
// its folder. Leading and doubled slashes vanish in the split. An empty path gives an empty file
// name.
QByteArray makeAliasRecord(const AliasRecordParts &parts) {
    const QStringList components = parts.pathOnVolume.split(u'/', Qt::SkipEmptyParts);
    const QString fileName = components.isEmpty() ? QString() : components.last();
    // A file at the root of the volume has the volume itself as its folder.
    const QString folderName =
        components.size() > 1 ? components[components.size() - 2] : parts.volumeName;

    QByteArray bytes("\0\0\0\0", 4);  // no application code
    appendBigEndian16(bytes, 0);      // the length, filled in at the end
    appendBigEndian16(bytes, quint16(parts.version));
    appendBigEndian16(bytes, 0);  // a file
    // The tagged values start where this fixed part ends: at byte 150 for version 2, at byte 58
    // otherwise. A field added or resized here moves them, and a reader that expects fixed offsets
    // loses them.
    if (parts.version == 2) {
        appendPascalString(bytes, macRoman(hfsName(parts.volumeName)), 27);
        appendBigEndian32(bytes, 0);  // volume date
        bytes.append("H+");
        appendBigEndian16(bytes, 0);   // fixed disk
        appendBigEndian32(bytes, 16);  // parent folder
        appendPascalString(bytes, macRoman(hfsName(fileName)), 63);
        appendBigEndian32(bytes, 17);  // the file's own number
        appendBigEndian32(bytes, 0);   // creation date
        bytes.append("JPEG");
        bytes.append("8BIM");
        appendBigEndian16(bytes, 0xffff);  // levels from the alias to the root
        appendBigEndian16(bytes, 0xffff);  // and from the root to the target
        appendBigEndian32(bytes, 0);       // volume attributes
        appendBigEndian16(bytes, 0);       // file system
        bytes.append(QByteArray(10, '\0'));
    } else {
        bytes.append(QByteArray(8, '\0'));  // volume date
        bytes.append(QByteArray("H+\0\0", 4));
        appendBigEndian16(bytes, 0);        // fixed disk
        appendBigEndian32(bytes, 16);       // parent folder
        appendBigEndian32(bytes, 17);       // the file's own number
        bytes.append(QByteArray(8, '\0'));  // creation date
        appendBigEndian32(bytes, 0);        // volume attributes
        bytes.append(QByteArray(14, '\0'));
    }

    // An extra value with a tag that is also written below does not replace it; both stand in the
    // record, the extra one first.
    for (const auto &[tag, value] : parts.extraTags) appendTag(bytes, tag, value);
    appendTag(bytes, 0, hfsName(folderName).toUtf8());
    if (parts.withCarbonPath) {
        // Names are converted one by one before the join, so a ":" inside a name becomes "/" and
        // cannot pass for a separator. Volume "Disk" and "2012/Trip/IMG_1.JPG" give
        // "Disk:2012:Trip:IMG_1.JPG".
        QStringList carbon{hfsName(parts.volumeName)};
        for (const QString &component : components) carbon.append(hfsName(component));
        appendTag(bytes, 2, macRoman(carbon.join(u':')));
    }
    if (parts.withUnicodeNames) {
        appendTag(bytes, 14, unicodeValue(hfsName(fileName)));
        appendTag(bytes, 15, unicodeValue(hfsName(parts.volumeName)));
    }
    if (parts.withPOSIXPath) {
        // The POSIX values keep the names as given, without the HFS swap. The first is the path
        // inside the volume with a leading "/", the second the mount point.
        appendTag(bytes, 18, ("/" + components.join(u'/')).toUtf8());
        appendTag(bytes, 19, ("/Volumes/" + parts.volumeName).toUtf8());
    }
    // Tag -1 with length 0 (ff ff 00 00) ends the list, so it must follow the last value.
    appendTag(bytes, -1, {});

    // The length covers the whole record, these two bytes included, so it can be set only after
    // the last append. A record of 300 bytes gets 01 2c.
    bytes[4] = char(bytes.size() >> 8);
    bytes[5] = char(bytes.size() & 0xff);
    return bytes;
}

QByteArray makeAliasRecord(const QString &volumeName, const QString &pathOnVolume) {
    AliasRecordParts parts;
    parts.volumeName = volumeName;
    parts.pathOnVolume = pathOnVolume;
    return makeAliasRecord(parts);
}

// Object references in a keyed archive are indexes into "$objects", so the order of the appends
// below must match the UIDs: 0 is "$null", 1 the alias dictionary, 2 its class description.
// libplist containers take over the nodes put into them, so freeing the archive frees the whole
// tree.
QByteArray makeKeyedArchiveWithFileAlias(const QByteArray &aliasBytes) {
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(archive, "$top", top);

    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t alias = plist_new_dict();
    plist_dict_set_item(alias, "$class", plist_new_uid(2));
    plist_dict_set_item(alias, "FileAlias",
                        plist_new_data(aliasBytes.constData(), uint64_t(aliasBytes.size())));
    plist_array_append_item(objects, alias);
    plist_t classDescription = plist_new_dict();
    plist_dict_set_item(classDescription, "$classname", plist_new_string("FileAlias"));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string("FileAlias"));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(classDescription, "$classes", classes);
    plist_array_append_item(objects, classDescription);
    plist_dict_set_item(archive, "$objects", objects);

    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive, &bytes, &length);
    // The array copies the bytes, so libplist's buffer can be freed right after.
    QByteArray result(bytes, qsizetype(length));
    std::free(bytes);
    plist_free(archive);
    return result;
}

}  // namespace aliasfixture
