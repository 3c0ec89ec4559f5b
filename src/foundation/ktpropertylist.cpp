#include "foundation/ktpropertylist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QVariantList>

#include <plist/plist.h>

#include "platform/kterror.h"
#include "platform/ktlogging.h"

namespace ktfoundation {

namespace {

// Owns a parsed tree.
struct PlistTree {
    plist_t root = nullptr;
    ~PlistTree() {
        if (root) plist_free(root);
    }
};

// The deepest nesting a property list may have. Real ones nest a handful of levels; both the
// library's binary parser and its tree's release recurse once per level, and so does the
// conversion below, so a crafted file of many thousand levels would overflow a worker thread's
// stack. The depth is therefore measured before the library sees the data.
constexpr int kMaxNestingDepth = 256;

bool startsWith(const char *at, const char *end, const char *text) {
    const size_t length = std::strlen(text);
    return size_t(end - at) >= length && std::memcmp(at, text, length) == 0;
}

// The position just past the first `text` at or after `at`; nullptr when there is none. With
// `skipQuotes`, text in double quotes is passed over, as the library does inside tags.
const char *pastNext(const char *at, const char *end, const char *text, bool skipQuotes = false) {
    const size_t length = std::strlen(text);
    for (; size_t(end - at) >= length; ++at) {
        if (std::memcmp(at, text, length) == 0) return at + length;
        if (skipQuotes && *at == '"') {
            at = static_cast<const char *>(std::memchr(at + 1, '"', size_t(end - at - 1)));
            if (!at) return nullptr;
        }
    }
    return nullptr;
}

// The first of the characters `stops` at or after `at`, text in double quotes passed over;
// nullptr when there is none or a quote stays open.
const char *nextOutsideQuotes(const char *at, const char *end, const char *stops) {
    const size_t count = std::strlen(stops);
    for (; at < end; ++at) {
        if (*at == '"') {
            at = static_cast<const char *>(std::memchr(at + 1, '"', size_t(end - at - 1)));
            if (!at) return nullptr;
        } else if (std::memchr(stops, *at, count)) {
            return at;
        }
    }
    return nullptr;
}

// Whether the elements of an XML property list nest no deeper than the limit. It reads the
// markup as the library does: a tag ends at the first "<" or ">" outside double quotes and is
// empty when "/" comes just before its ">"; comments, CDATA sections, processing instructions
// and the document type hold no elements. Whatever it cannot follow counts as too deep; the
// library refuses such text too.
bool xmlNestingWithinLimit(const char *at, const char *end) {
    int depth = 0;
    while ((at = static_cast<const char *>(std::memchr(at, '<', size_t(end - at))))) {
        if (startsWith(at, end, "<!--")) {
            at = pastNext(at + 4, end, "-->");
        } else if (startsWith(at, end, "<![CDATA[")) {
            at = pastNext(at + 9, end, "]]>");
        } else if (startsWith(at, end, "<!DOCTYPE")) {
            // The document type may carry its own declarations in brackets.
            at = nextOutsideQuotes(at + 9, end, "[>");
            if (at) at = *at == '[' ? pastNext(at, end, "]>", true) : at + 1;
        } else if (startsWith(at, end, "<!")) {
            return false;
        } else if (startsWith(at, end, "<?")) {
            at = pastNext(at + 1, end, "?>", true);
        } else {
            const bool closing = startsWith(at, end, "</");
            const char *close = ++at;
            while (close < end && !std::memchr(" \r\n\t<>", *close, 6)) ++close;
            if (close < end && *close != '>') close = nextOutsideQuotes(close, end, "<>");
            if (!close || close == end || *close == '<') return false;
            if (closing) {
                --depth;
            } else if (close[-1] != '/' && ++depth > kMaxNestingDepth) {
                return false;
            }
            at = close + 1;
        }
        if (!at) return false;
    }
    return true;
}

// A big-endian unsigned number of `size` bytes (1 to 8).
quint64 bigEndian(const unsigned char *bytes, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Whether the objects of a binary property list nest no deeper than the limit, counted along
// the longest chain of references from the top object. Objects may be shared, so each one's
// depth is worked out once, on an explicit stack; a reference back to an object on the current
// chain (which the library refuses as well), or anything out of range, counts as too deep.
bool binaryNestingWithinLimit(const unsigned char *data, qsizetype size) {
    constexpr qsizetype kHeaderSize = 8;
    constexpr qsizetype kTrailerSize = 32;
    if (size < kHeaderSize + kTrailerSize) return true;  // The library refuses it anyway.
    const unsigned char *trailer = data + size - kTrailerSize;
    const int offsetSize = trailer[6];
    const int referenceSize = trailer[7];
    const quint64 objectCount = bigEndian(trailer + 8, 8);
    const quint64 topObject = bigEndian(trailer + 16, 8);
    const quint64 offsetTable = bigEndian(trailer + 24, 8);
    const quint64 objectsEnd = quint64(size - kTrailerSize);
    if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8 ||
        objectCount == 0 || topObject >= objectCount || offsetTable >= objectsEnd ||
        objectCount > (objectsEnd - offsetTable) / quint64(offsetSize))
        return false;

    // The references an object holds: none for a value, `count` for an array or a set, twice
    // `count` (keys, then values) for a dictionary.
    struct References {
        const unsigned char *first = nullptr;
        quint64 count = 0;
    };
    const auto referencesOf = [&](quint64 object) -> std::optional<References> {
        const quint64 offset =
            bigEndian(data + offsetTable + object * quint64(offsetSize), offsetSize);
        if (offset < quint64(kHeaderSize) || offset >= offsetTable) return std::nullopt;
        const unsigned char *at = data + offset;
        const unsigned char *limit = data + offsetTable;
        const int kind = *at >> 4;
        const bool isDictionary = kind == 0xD;
        if (kind != 0xA && kind != 0xC && !isDictionary) return References{};
        quint64 count = *at++ & 0x0F;
        if (count == 0x0F) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (at >= limit || (*at >> 4) != 0x1 || (*at & 0x0F) > 3) return std::nullopt;
            const int width = 1 << (*at++ & 0x0F);
            if (limit - at < width) return std::nullopt;
            count = bigEndian(at, width);
            at += width;
        }
        const quint64 references = isDictionary ? count * 2 : count;
        if ((isDictionary && count > std::numeric_limits<quint64>::max() / 2) ||
            references > quint64(limit - at) / quint64(referenceSize))
            return std::nullopt;
        return References{at, references};
    };

    enum : unsigned char { Unseen, OnChain, Done };
    std::vector<unsigned char> state(objectCount, Unseen);
    std::vector<quint16> depthBelow(objectCount, 0);
    struct Frame {
        quint64 object;
        References references;
        quint64 next = 0;
        int deepestChild = 0;
    };
    std::vector<Frame> chain;
    chain.reserve(kMaxNestingDepth);
    const auto enter = [&](quint64 object) {
        const std::optional<References> references = referencesOf(object);
        if (!references) return false;
        if (references->count == 0) {
            state[object] = Done;
            depthBelow[object] = 1;
            return true;
        }
        if (int(chain.size()) >= kMaxNestingDepth) return false;
        state[object] = OnChain;
        chain.push_back({object, *references});
        return true;
    };
    if (!enter(topObject)) return false;
    while (!chain.empty()) {
        Frame &frame = chain.back();
        if (frame.next == frame.references.count) {
            const int depth = frame.deepestChild + 1;
            if (chain.size() + size_t(frame.deepestChild) > size_t(kMaxNestingDepth)) return false;
            state[frame.object] = Done;
            depthBelow[frame.object] = quint16(depth);
            chain.pop_back();
            if (!chain.empty())
                chain.back().deepestChild = std::max(chain.back().deepestChild, depth);
            continue;
        }
        const quint64 child = bigEndian(
            frame.references.first + frame.next++ * quint64(referenceSize), referenceSize);
        if (child >= objectCount || state[child] == OnChain) return false;
        if (state[child] == Unseen && !enter(child)) return false;
        if (state[child] == Done) {
            Frame &parent = chain.back();
            parent.deepestChild = std::max(parent.deepestChild, int(depthBelow[child]));
        }
    }
    return depthBelow[topObject] <= kMaxNestingDepth;
}

// Whether `data` may be handed to the library's parser, which takes binary data by its magic
// and anything else as XML.
bool nestingWithinLimit(const QByteArray &data) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    if (data.startsWith("bplist00")) return binaryNestingWithinLimit(bytes, data.size());
    return xmlNestingWithinLimit(data.constData(), data.constData() + data.size());
}

// Dates count seconds from the start of 2001 in UTC.
QDateTime referenceDate() { return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()); }

QVariant toVariant(plist_t node);

QVariant dictionaryToVariant(plist_t node) {
    QVariantMap map;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    if (!iter) return map;
    for (;;) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!value) {
            std::free(key);
            break;
        }
        if (key) map.insert(QString::fromUtf8(key), toVariant(value));
        std::free(key);
    }
    std::free(iter);
    return map;
}

QVariant arrayToVariant(plist_t node) {
    QVariantList list;
    const uint32_t count = plist_array_get_size(node);
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i) list.append(toVariant(plist_array_get_item(node, i)));
    return list;
}

QVariant toVariant(plist_t node) {
    if (!node) return {};
    switch (plist_get_node_type(node)) {
        case PLIST_DICT:
            return dictionaryToVariant(node);
        case PLIST_ARRAY:
            return arrayToVariant(node);
        case PLIST_STRING: {
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(node, &length);
            if (!text) return QString();
            return QString::fromUtf8(text, qsizetype(length));
        }
        case PLIST_KEY: {
            char *text = nullptr;
            plist_get_key_val(node, &text);
            const QString key = text ? QString::fromUtf8(text) : QString();
            std::free(text);
            return key;
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return QVariant::fromValue(static_cast<qint64>(value));
        }
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return QVariant::fromValue(static_cast<qint64>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return value;
        }
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return value != 0;
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char *bytes = plist_get_data_ptr(node, &length);
            if (!bytes) return QByteArray();
            return QByteArray(bytes, qsizetype(length));
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            return referenceDate().addMSecs(qint64(seconds) * 1000 + microseconds / 1000);
        }
        case PLIST_NONE:
            break;
    }
    return {};
}

plist_t toPlist(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::QVariantMap: {
            plist_t dictionary = plist_new_dict();
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (plist_t item = toPlist(it.value()))
                    plist_dict_set_item(dictionary, it.key().toUtf8().constData(), item);
            }
            return dictionary;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            plist_t array = plist_new_array();
            for (const QVariant &element : value.toList()) {
                if (plist_t item = toPlist(element)) plist_array_append_item(array, item);
            }
            return array;
        }
        case QMetaType::QString:
            return plist_new_string(value.toString().toUtf8().constData());
        case QMetaType::Bool:
            return plist_new_bool(value.toBool());
        case QMetaType::Double:
        case QMetaType::Float:
            return plist_new_real(value.toDouble());
        case QMetaType::Int:
        case QMetaType::LongLong:
            return plist_new_uint(uint64_t(value.toLongLong()));
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return plist_new_uint(uint64_t(value.toULongLong()));
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
        }
        case QMetaType::QDateTime: {
            const qint64 milliseconds = referenceDate().msecsTo(value.toDateTime());
            // The parser's dates are whole seconds and microseconds of 32 bits each.
            const qint64 seconds = milliseconds / 1000;
            if (seconds < std::numeric_limits<int32_t>::min() ||
                seconds > std::numeric_limits<int32_t>::max())
                return nullptr;
            return plist_new_date(int32_t(seconds), int32_t(milliseconds % 1000) * 1000);
        }
        default:
            return nullptr;
    }
}

}  // namespace

QByteArray propertyListXMLData(const QVariant &value) {
    PlistTree tree;
    tree.root = toPlist(value);
    if (!tree.root) return {};
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(tree.root, &bytes, &length);
    const QByteArray data(bytes, qsizetype(length));
    plist_to_xml_free(bytes);
    return data;
}

QByteArray propertyListBinaryData(const QVariant &value) {
    PlistTree tree;
    tree.root = toPlist(value);
    if (!tree.root) return {};
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree.root, &bytes, &length);
    const QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return data;
}

bool writePropertyList(const QString &path, const QVariant &value, KTError *error) {
    const QByteArray data = propertyListXMLData(value);
    const auto fail = [&](const QString &reason) {
        // NSFileWriteUnknownError: the system's code for a write that failed for another reason
        // than permissions or space.
        constexpr int kFileWriteUnknownError = 512;
        const KTError failure(kKTCocoaErrorDomain, kFileWriteUnknownError,
                              {{kKTLocalizedDescriptionKey,
                                QStringLiteral("The file “%1” couldn’t be saved.").arg(path)},
                               {kKTLocalizedFailureReasonKey, reason},
                               {kKTFilePathErrorKey, path}});
        ktplatform::setError(error, failure);
        return false;
    };
    if (data.isEmpty()) return fail(QStringLiteral("The value is not a property list."));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return fail(file.errorString());
    return true;
}

QVariant propertyListFromData(const QByteArray &data) {
    // The parser takes a 32-bit length.
    if (data.isEmpty() || quint64(data.size()) > std::numeric_limits<uint32_t>::max()) return {};
    if (!nestingWithinLimit(data)) {
        qCWarning(lcFoundation) << "Refused a property list nested deeper than" << kMaxNestingDepth
                                << "levels";
        return {};
    }
    PlistTree tree;
    plist_from_memory(data.constData(), uint32_t(data.size()), &tree.root);
    return toVariant(tree.root);
}

QVariant readPropertyList(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return propertyListFromData(file.readAll());
}

std::optional<QVariantMap> readPropertyListDictionary(const QString &path) {
    const QVariant value = readPropertyList(path);
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return value.toMap();
}

}  // namespace ktfoundation
