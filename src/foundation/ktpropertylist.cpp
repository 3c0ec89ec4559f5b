#include "foundation/ktpropertylist.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QVariantList>

#include <plist/plist.h>

#include "foundation/ktpropertylistbinary.h"
#include "foundation/ktpropertylistbudget.h"
#include "foundation/ktpropertylisttree.h"
#include "foundation/ktpropertylistxml.h"
#include "foundation/ktregularfile.h"
#include "platform/ktatomicfile.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"

namespace ktfoundation {

namespace {

// Opens the property list at `path` for reading. A property list is a regular file: a FIFO put in
// its place would hold the open until a writer came, on the GUI thread where a library's version
// is read, and a device could feed the reader for ever. Anything else is refused with one log
// line; a file that is not there is refused without one, since callers try several names.
bool openPropertyListFile(const QString &path, QFile &file) {
    if (openRegularFile(path, file)) return true;
    if (errno == EINVAL)
        qCWarning(lcFoundation).noquote()
            << QStringLiteral("Refused the property list “%1”, which is not a regular file")
                   .arg(path);
    return false;
}

// Whether a list of `shape` may be handed to the library's parser; a list refused for its depth
// or its cost is logged as `what`, a damaged one, which the library refuses too, is not.
bool mayParse(PropertyListShape shape, const QString &what, quint64 budget) {
    switch (shape) {
        case PropertyListShape::Readable:
            return true;
        case PropertyListShape::Damaged:
            return false;
        case PropertyListShape::TooDeep:
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Refused %1, nested deeper than %2 levels")
                       .arg(what)
                       .arg(kPropertyListMaxDepth);
            return false;
        case PropertyListShape::TooSlow:
            qCWarning(lcFoundation).noquote()
                << QStringLiteral(
                       "Refused %1, which would take far longer to read than any real one")
                       .arg(what);
            return false;
        case PropertyListShape::TooManyKeys:
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Refused %1, which holds a dictionary of more than %2 keys")
                       .arg(what)
                       .arg(kPropertyListMostKeys);
            return false;
        case PropertyListShape::TooCostly:
            qCWarning(lcFoundation).noquote()
                << QStringLiteral(
                       "Refused %1, which would take more than %2 bytes of memory once read")
                       .arg(what)
                       .arg(budget);
            return false;
    }
    return false;
}

// The shape of the binary list of `size` bytes at `data`, of which the file stores `stored`:
// those bytes are held beside the library's tree while it parses them, so the objects have the
// rest of the budget.
PropertyListShape binaryObjectsShape(const unsigned char *data, qint64 size, qint64 stored,
                                     quint64 budget) {
    const quint64 held = std::min(budget, quint64(std::max<qint64>(stored, 0)));
    return binaryPropertyListShape(data, size, budget - held);
}

// The library's tree of the `size` bytes of a property list at `data`, which its parser reads as
// a whole. The tree holds copies of everything it needs from them.
PlistTree parsedTree(const char *data, qint64 size) {
    PlistTree tree;
    plist_from_memory(data, uint32_t(size), &tree.root);
    return tree;
}

// `value` as an XML property list; empty, with `*unwritable` saying why when it can, when the
// value cannot be written.
QByteArray xmlData(const QVariant &value, QString *unwritable) {
    PropertyListWriting writing;
    writing.xml = true;
    PlistTree tree(propertyListTree(value, writing));
    if (unwritable) *unwritable = writing.unwritable;
    if (!tree.root) return {};
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(tree.root, &bytes, &length);
    const QByteArray data = xmlWithElements(QByteArrayView(bytes, qsizetype(length)), writing);
    plist_to_xml_free(bytes);
    return data;
}

}  // namespace

QByteArray propertyListXMLData(const QVariant &value) { return xmlData(value, nullptr); }

QByteArray propertyListBinaryData(const QVariant &value) {
    PropertyListWriting writing;
    PlistTree tree(propertyListTree(value, writing));
    if (!tree.root) return {};
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree.root, &bytes, &length);
    const QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return data;
}

bool writePropertyList(const QString &path, const QVariant &value, KTError *error) {
    QString unwritable;
    const QByteArray data = xmlData(value, &unwritable);
    const auto fail = [&](const QString &reason, bool outOfSpace = false) {
        // NSFileWriteUnknownError and NSFileWriteOutOfSpaceError: the system's codes for a write
        // that failed for another reason than permissions or space, and for one out of space.
        constexpr int kFileWriteUnknownError = 512;
        constexpr int kFileWriteOutOfSpaceError = 640;
        // The reason goes in the alert's informative text too, so that the user reads why.
        const KTError failure(
            kKTCocoaErrorDomain, outOfSpace ? kFileWriteOutOfSpaceError : kFileWriteUnknownError,
            {{kKTLocalizedDescriptionKey,
              outOfSpace ? QStringLiteral("The file “%1” couldn’t be saved because there isn’t "
                                          "enough space.")
                               .arg(path)
                         : QStringLiteral("The file “%1” couldn’t be saved.").arg(path)},
             {kKTLocalizedFailureReasonKey, reason},
             {kKTLocalizedRecoverySuggestionKey, reason},
             {kKTFilePathErrorKey, path}});
        ktplatform::setError(error, failure);
        return false;
    };
    if (!unwritable.isNull()) return fail(unwritable);
    if (data.isEmpty()) return fail(QStringLiteral("The value is not a property list."));
    // Qt's QSaveFile renames a file whose buffered tail failed to reach a full disk over the
    // target: the helper checks every step and keeps the old file on any failure.
    KTError writeError;
    if (!ktplatform::writeFileAtomically(path, data, &writeError))
        return fail(writeError.localizedDescription(),
                    writeError.domain() == kKTPOSIXErrorDomain && writeError.code() == ENOSPC);
    return true;
}

QVariant propertyListFromData(const QByteArray &data) {
    // The parser takes a 32-bit length.
    if (data.isEmpty() || quint64(data.size()) > std::numeric_limits<uint32_t>::max()) return {};
    const QString what = QStringLiteral("a property list of %1 bytes").arg(data.size());
    const quint64 budget = propertyListBudget(quint64(data.size()));
    if (data.startsWith("bplist00")) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
        if (!mayParse(binaryObjectsShape(bytes, data.size(), data.size(), budget), what, budget))
            return {};
        return propertyListTreeValue(parsedTree(data.constData(), data.size()).root);
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    XMLPropertyListRead read = readXMLPropertyList(buffer, budget);
    if (!mayParse(read.shape, what, budget)) return {};
    return std::move(read.value);
}

QVariant readPropertyList(const QString &path, qint64 maxFileSize) {
    QFile file;
    if (!openPropertyListFile(path, file)) return {};
    const qint64 size = file.size();
    const QString what = QStringLiteral("the property list “%1”").arg(path);
    if (size > maxFileSize) {
        qCWarning(lcFoundation).noquote()
            << QStringLiteral("Refused %1, larger than %2 bytes").arg(what).arg(maxFileSize);
        return {};
    }
    // A list costs what its stored bytes make of it: a sparse file's holes read as NULs, which
    // end an XML list, and a binary list's objects may stand after a hole of any size.
    const qint64 stored = storedBytes(file.handle(), size);
    if (size == 0 || stored < 0) return {};
    const quint64 budget = propertyListBudget(quint64(stored));
    // The file's bytes go once the library has parsed them, before its tree is converted, which
    // is when the read takes the most memory.
    if (file.peek(8) == "bplist00") {
        // Read into zeroed memory a stored part at a time: the walk and the parser touch only
        // the pages the objects' references lead to, so a hole costs no memory.
        std::unique_ptr<char, decltype(&std::free)> data(
            static_cast<char *>(std::calloc(size_t(size), 1)), &std::free);
        if (!data || !readStoredBytes(file.handle(), data.get(), size)) return {};
        const auto *bytes = reinterpret_cast<const unsigned char *>(data.get());
        if (!mayParse(binaryObjectsShape(bytes, size, stored, budget), what, budget)) return {};
        const PlistTree tree = parsedTree(data.get(), size);
        data.reset();
        return propertyListTreeValue(tree.root);
    }
    XMLPropertyListRead read = readXMLPropertyList(file, budget);
    if (!mayParse(read.shape, what, budget)) return {};
    return std::move(read.value);
}

std::optional<QVariantMap> readPropertyListDictionary(const QString &path, qint64 maxFileSize) {
    const QVariant value = readPropertyList(path, maxFileSize);
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return value.toMap();
}

QVariant readPropertyListValue(const QString &path, const QString &key, qint64 keyWithinBytes,
                               qint64 valueWithinBytes) {
    QFile file;
    if (!openPropertyListFile(path, file)) return {};
    if (file.peek(8) == "bplist00") {
        const std::optional<QVariant> value =
            binaryPropertyListValue(file, file.size(), key, keyWithinBytes, valueWithinBytes);
        if (value) return *value;
        // A container, a date or data, which only the library reads, over the whole list.
        if (valueWithinBytes > 0) return {};
        file.close();
        return readPropertyList(path).toMap().value(key);
    }
    const std::optional<QByteArray> value =
        xmlPropertyListValueText(file, key, keyWithinBytes, valueWithinBytes);
    if (!value) return {};
    return propertyListFromData("<plist>" + *value + "</plist>");
}

}  // namespace ktfoundation
