/*
 * Puts binary property lists together from byte strings, without a property list library. Three
 * functions make single objects; binaryListFrom joins objects and adds the offset table and
 * trailer, and the last two put the header before that. References are indexes into the list of
 * objects and go out unchecked, so a caller can make cycles or point past the end.
 */
#include "support/binaryplistfixture.h"

#include <QFile>

namespace binaryplistfixture {

QByteArray bigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

// A count below 15 fits in the marker; 15 in the low half says that an integer object with the
// count follows. A string (kind 5) of 20 bytes starts 5F 12 00 00 00 14. The count is written as
// given and need not match the contents.
QByteArray binaryObject(int kind, quint32 count, const QByteArray &contents) {
    QByteArray object;
    if (count < 15) {
        object += char(kind << 4 | int(count));
    } else {
        object += char(kind << 4 | 0x0F);
        object += char(0x12);
        object += bigEndian32(count);
    }
    return object + contents;
}

QByteArray binaryArray(const QList<quint32> &children) {
    QByteArray references;
    for (const quint32 child : children) references += bigEndian32(child);
    return binaryObject(0xA, quint32(children.size()), references);
}

QByteArray binaryDictionary(const QList<quint32> &keys, const QList<quint32> &values) {
    // The count goes straight into the marker's low half, so a dictionary made here must have
    // fewer than 15 keys, and as many values.
    QByteArray object(1, char(0xD0 | keys.size()));
    for (const quint32 key : keys) object += bigEndian32(key);
    for (const quint32 value : values) object += bigEndian32(value);
    return object;
}

QByteArray binaryListFrom(quint32 start, const std::vector<QByteArray> &objects) {
    QByteArray data;
    QByteArray offsets;
    for (const QByteArray &object : objects) {
        // Offsets count from the start of the file: with start 8 and a first object of 3 bytes
        // they run 8, 11.
        offsets += bigEndian32(quint32(start + data.size()));
        data += object;
    }
    const quint32 offsetTable = quint32(start + data.size());
    data += offsets;
    // The trailer has 32 bytes: six unused, the widths of offsets and references, then three
    // 8-byte numbers, namely the object count, the top object's index (0) and the offset table's
    // place.
    data += QByteArray(6, '\0') + char(4) + char(4);
    data += QByteArray(4, '\0') + bigEndian32(quint32(objects.size()));
    data += QByteArray(8, '\0');
    data += QByteArray(4, '\0') + bigEndian32(offsetTable);
    return data;
}

QByteArray binaryPropertyList(const std::vector<QByteArray> &objects) {
    return "bplist00" + binaryListFrom(8, objects);
}

bool writeSparseBinaryList(const QString &path, qint64 size,
                           const std::vector<QByteArray> &objects) {
    // Built once only to learn its length, which does not depend on the start because offsets have
    // a fixed width. The start must fit in 32 bits and leave room for the 8-byte header.
    const QByteArray tail = binaryListFrom(0, objects);
    const auto start = quint32(size - tail.size());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("bplist00") == 8 && file.resize(start) &&
           file.seek(start) && file.write(binaryListFrom(start, objects)) == tail.size();
}

}  // namespace binaryplistfixture
