#include "foundation/ktaliasrecord.h"

#include <algorithm>

#include <QStringDecoder>
#include <QStringList>

namespace ktfoundation {

namespace {

// The fixed part of a record: four bytes for the application, the record's length and its
// version, then the version's own fields. Tagged values follow up to the record's length.
constexpr qsizetype kLengthOffset = 4;
constexpr qsizetype kVersionOffset = 6;
constexpr qsizetype kVersion2HeaderSize = 150;
constexpr qsizetype kVersion3HeaderSize = 58;
// Version 2 keeps the volume's name in the fixed part, as a string of at most 27 bytes behind a
// length byte.
constexpr qsizetype kVersion2VolumeNameOffset = 10;
constexpr qsizetype kVersion2VolumeNameCapacity = 27;

enum class Tag : qint16 {
    End = -1,
    CarbonPath = 2,
    UnicodeFileName = 14,
    UnicodeVolumeName = 15,
    POSIXPath = 18,
};

quint16 bigEndian16(const QByteArray &bytes, qsizetype offset) {
    return quint16((quint8(bytes[offset]) << 8) | quint8(bytes[offset + 1]));
}

// Names in the fixed part and in the Carbon path are in the Mac's own 8-bit encoding. Most are
// plain ASCII, which spares opening a converter for every master of a library.
QString fromMacRoman(const QByteArray &bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder("macintosh");
    if (!decoder.isValid()) return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

// A count of UTF-16 units, then the big-endian units.
std::optional<QString> fromUnicodeValue(const QByteArray &value) {
    if (value.size() < 2) return std::nullopt;
    const qsizetype units = bigEndian16(value, 0);
    if (2 + 2 * units > value.size()) return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf16BE);
    return QString(decoder.decode(value.mid(2, 2 * units)));
}

// Some writers end a path with a NUL inside the value's length.
QByteArray withoutTrailingNULs(QByteArray value) {
    while (value.endsWith('\0')) value.chop(1);
    return value;
}

// HFS names may hold "/", which a POSIX path shows as ":".
QString posixName(QString hfsName) { return hfsName.replace(u'/', u':'); }

// Joins the components into a path relative to the volume's root. Empty components (a leading
// "/", doubled separators) fall away; "." and ".." would lead outside the volume or nowhere and
// make the whole path unreadable, as does a NUL that no file name can hold.
std::optional<QString> relativePath(const QStringList &components) {
    QStringList kept;
    for (const QString &component : components) {
        if (component.isEmpty()) continue;
        if (component == u"." || component == u".." || component.contains(QChar(u'\0')))
            return std::nullopt;
        kept.append(component);
    }
    if (kept.isEmpty()) return std::nullopt;
    return kept.join(u'/');
}

// "Volume:Folder:File" with the last component replaced by the Unicode file name where the
// record has one: the Carbon path cuts long names short, the Unicode name does not.
std::optional<QString> pathFromCarbonPath(const QByteArray &carbonPath,
                                          const std::optional<QString> &fileName) {
    QStringList components = fromMacRoman(carbonPath).split(u':');
    components.removeFirst();
    for (QString &component : components) component = posixName(component);
    if (fileName && !components.isEmpty()) components.last() = posixName(*fileName);
    return relativePath(components);
}

}  // namespace

std::optional<KTAliasRecord> parseAliasRecord(const QByteArray &bytes) {
    if (bytes.size() < kVersionOffset + 2) return std::nullopt;
    const qsizetype recordLength = bigEndian16(bytes, kLengthOffset);
    const quint16 version = bigEndian16(bytes, kVersionOffset);
    qsizetype headerSize = 0;
    if (version == 2)
        headerSize = kVersion2HeaderSize;
    else if (version == 3)
        headerSize = kVersion3HeaderSize;
    else
        return std::nullopt;
    if (recordLength < headerSize || recordLength > bytes.size()) return std::nullopt;

    QString volumeName;
    if (version == 2) {
        const qsizetype length = quint8(bytes[kVersion2VolumeNameOffset]);
        if (length > kVersion2VolumeNameCapacity) return std::nullopt;
        volumeName = fromMacRoman(bytes.mid(kVersion2VolumeNameOffset + 1, length));
    }

    std::optional<QString> unicodeVolumeName;
    std::optional<QString> unicodeFileName;
    std::optional<QByteArray> posixPath;
    std::optional<QByteArray> carbonPath;
    // Each tagged value is a tag, a length and the value, padded to an even length.
    for (qsizetype offset = headerSize; offset + 4 <= recordLength;) {
        const auto tag = Tag(qint16(bigEndian16(bytes, offset)));
        const qsizetype length = bigEndian16(bytes, offset + 2);
        if (tag == Tag::End) break;
        const qsizetype valueOffset = offset + 4;
        if (valueOffset + length > recordLength) return std::nullopt;
        const QByteArray value = bytes.mid(valueOffset, length);
        switch (tag) {
            case Tag::UnicodeVolumeName:
                unicodeVolumeName = fromUnicodeValue(value);
                if (!unicodeVolumeName) return std::nullopt;
                break;
            case Tag::UnicodeFileName:
                unicodeFileName = fromUnicodeValue(value);
                if (!unicodeFileName) return std::nullopt;
                break;
            case Tag::POSIXPath:
                posixPath = withoutTrailingNULs(value);
                break;
            case Tag::CarbonPath:
                carbonPath = withoutTrailingNULs(value);
                break;
            default:
                break;
        }
        offset = valueOffset + length + (length & 1);
    }

    // The Unicode name is whole where the fixed part's may be cut short or lack characters.
    if (unicodeVolumeName && !unicodeVolumeName->isEmpty()) volumeName = *unicodeVolumeName;
    volumeName = posixName(volumeName);
    if (volumeName.isEmpty() || volumeName.contains(QChar(u'\0'))) return std::nullopt;

    std::optional<QString> path;
    if (posixPath)
        path = relativePath(QString::fromUtf8(*posixPath).split(u'/'));
    else if (carbonPath)
        path = pathFromCarbonPath(*carbonPath, unicodeFileName);
    if (!path) return std::nullopt;
    return KTAliasRecord{volumeName, *path};
}

}  // namespace ktfoundation
