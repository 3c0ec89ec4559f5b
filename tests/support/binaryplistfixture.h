#pragma once

#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Writers of binary property lists byte by byte, for lists that no library would write: shared
// objects that multiply, damaged tables, objects standing after a hole of gigabytes. References
// and offsets are four bytes wide.
namespace binaryplistfixture {

QByteArray bigEndian32(quint32 value);

// A binary object of `kind` (the high half of its marker) that counts `count` and holds
// `contents`: a string, data or a container.
QByteArray binaryObject(int kind, quint32 count, const QByteArray &contents);
// A binary array object referring to the objects `children`.
QByteArray binaryArray(const QList<quint32> &children);
// A binary dictionary object whose keys are the objects `keys` and values the objects `values`.
QByteArray binaryDictionary(const QList<quint32> &keys, const QList<quint32> &values);

// The objects, offset table and trailer of a binary property list of `objects`, the first at the
// top, to be written at `start` of the file.
QByteArray binaryListFrom(quint32 start, const std::vector<QByteArray> &objects);
// A whole binary property list of `objects`, the first at the top.
QByteArray binaryPropertyList(const std::vector<QByteArray> &objects);
// Writes at `path` a binary property list of `size` bytes whose objects stand at its end, after
// a hole that takes no room on the disk.
bool writeSparseBinaryList(const QString &path, qint64 size,
                           const std::vector<QByteArray> &objects);

}  // namespace binaryplistfixture
