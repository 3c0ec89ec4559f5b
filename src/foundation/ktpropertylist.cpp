#include "foundation/ktpropertylist.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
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

// A binary list may share one object among many references, and the library copies a shared
// object once for every reference to it: 22 levels of arrays that each refer twice to the one
// below take 321 bytes and expand to four million objects and gigabytes. Every reference takes
// a byte at least, so a list whose containers are not shared holds no more objects than it has
// bytes, and the writers in use share only strings and numbers. A list may therefore expand to
// four objects a byte, and to ten million objects (a gigabyte or so once read) at the most.
constexpr quint64 kMaxObjectsPerByte = 4;
constexpr quint64 kMaxObjects = 10'000'000;

// The most objects a binary list of `size` bytes may expand to.
quint64 objectLimit(qsizetype size) {
    return std::min(kMaxObjects, quint64(size) * kMaxObjectsPerByte);
}

bool startsWith(const char *at, const char *end, const char *text) {
    const size_t length = std::strlen(text);
    return size_t(end - at) >= length && std::memcmp(at, text, length) == 0;
}

// Whether the text from `at` to `end` is a beginning of `text` (shorter than it).
bool cutShortOf(const char *at, const char *end, const char *text) {
    const size_t length = size_t(end - at);
    return length < std::strlen(text) && std::memcmp(at, text, length) == 0;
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

// One piece of markup of an XML property list, read as the library reads it: a tag ends at the
// first "<" or ">" outside double quotes and is empty when "/" comes just before its ">";
// comments, CDATA sections, processing instructions and the document type hold no elements.
struct Markup {
    enum Kind {
        End,         // no "<" follows: only text is left
        Incomplete,  // the text stops inside the markup
        Invalid,     // markup the library refuses
        Other,       // a comment, CDATA section, processing instruction or document type
        Open,        // an element's opening tag
        Close,       // an element's closing tag
        Empty,       // an element without content, such as <true/>
    };
    Kind kind = End;
    const char *begin = nullptr;  // its "<"
    const char *end = nullptr;    // just past its ">"
    std::string_view name;        // the element's name
};

// The first markup at or after `at`.
Markup nextMarkup(const char *at, const char *end) {
    Markup markup;
    at = static_cast<const char *>(std::memchr(at, '<', size_t(end - at)));
    if (!at) return markup;
    markup.begin = at;
    const char *close = nullptr;
    if (startsWith(at, end, "<!--")) {
        close = pastNext(at + 4, end, "-->");
    } else if (startsWith(at, end, "<![CDATA[")) {
        close = pastNext(at + 9, end, "]]>");
    } else if (startsWith(at, end, "<!DOCTYPE")) {
        // The document type may carry its own declarations in brackets.
        close = nextOutsideQuotes(at + 9, end, "[>");
        if (close) close = *close == '[' ? pastNext(close, end, "]>", true) : close + 1;
    } else if (startsWith(at, end, "<!")) {
        // The text may stop before it shows which kind of markup begins here.
        const bool cut = cutShortOf(at, end, "<!--") || cutShortOf(at, end, "<![CDATA[") ||
                         cutShortOf(at, end, "<!DOCTYPE");
        markup.kind = cut ? Markup::Incomplete : Markup::Invalid;
        return markup;
    } else if (startsWith(at, end, "<?")) {
        close = pastNext(at + 1, end, "?>", true);
    } else {
        const bool closing = startsWith(at, end, "</");
        const char *name = at + (closing ? 2 : 1);
        const char *nameEnd = name;
        while (nameEnd < end && !std::memchr(" \r\n\t<>", *nameEnd, 6)) ++nameEnd;
        close = nameEnd;
        if (close < end && *close != '>') close = nextOutsideQuotes(close, end, "<>");
        if (!close || close == end) {
            markup.kind = Markup::Incomplete;
            return markup;
        }
        if (*close == '<') {
            markup.kind = Markup::Invalid;
            return markup;
        }
        markup.end = close + 1;
        if (closing) {
            markup.kind = Markup::Close;
        } else if (close[-1] == '/') {
            markup.kind = Markup::Empty;
            if (nameEnd > name && nameEnd[-1] == '/') --nameEnd;
        } else {
            markup.kind = Markup::Open;
        }
        markup.name = std::string_view(name, size_t(nameEnd - name));
        return markup;
    }
    markup.kind = close ? Markup::Other : Markup::Incomplete;
    markup.end = close;
    return markup;
}

// Whether the elements of an XML property list nest no deeper than the limit. Whatever the
// markup reader cannot follow counts as too deep; the library refuses such text too.
bool xmlNestingWithinLimit(const char *at, const char *end) {
    int depth = 0;
    for (;;) {
        const Markup markup = nextMarkup(at, end);
        switch (markup.kind) {
            case Markup::End:
                return true;
            case Markup::Incomplete:
            case Markup::Invalid:
                return false;
            case Markup::Open:
                if (++depth > kMaxNestingDepth) return false;
                break;
            case Markup::Close:
                --depth;
                break;
            case Markup::Other:
            case Markup::Empty:
                break;
        }
        at = markup.end;
    }
}

// A big-endian unsigned number of `size` bytes (1 to 8).
quint64 bigEndian(const unsigned char *bytes, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Where the objects of a binary property list lie and how they refer to one another, as its
// trailer says. Every position is checked against the data before it is read.
class BinaryLayout {
public:
    static constexpr qsizetype kHeaderSize = 8;
    static constexpr qsizetype kTrailerSize = 32;

    // The references an object holds: none for a value, `count` for an array or a set, twice
    // `count` (keys, then values) for a dictionary.
    struct References {
        const unsigned char *first = nullptr;
        quint64 count = 0;
    };

    // The layout of `size` bytes at `data`; nullopt when the trailer does not fit them.
    // REQUIRES: `size` is at least kHeaderSize + kTrailerSize.
    static std::optional<BinaryLayout> of(const unsigned char *data, qsizetype size) {
        BinaryLayout layout;
        layout.m_data = data;
        const unsigned char *trailer = data + size - kTrailerSize;
        layout.m_offsetSize = trailer[6];
        layout.m_referenceSize = trailer[7];
        layout.m_objectCount = bigEndian(trailer + 8, 8);
        layout.m_topObject = bigEndian(trailer + 16, 8);
        layout.m_offsetTable = bigEndian(trailer + 24, 8);
        const quint64 objectsEnd = quint64(size - kTrailerSize);
        if (layout.m_offsetSize < 1 || layout.m_offsetSize > 8 || layout.m_referenceSize < 1 ||
            layout.m_referenceSize > 8 || layout.m_objectCount == 0 ||
            layout.m_topObject >= layout.m_objectCount || layout.m_offsetTable >= objectsEnd ||
            layout.m_objectCount >
                (objectsEnd - layout.m_offsetTable) / quint64(layout.m_offsetSize))
            return std::nullopt;
        return layout;
    }

    quint64 objectCount() const { return m_objectCount; }
    quint64 topObject() const { return m_topObject; }
    // Where the objects end (the offset table follows them).
    const unsigned char *objectsEnd() const { return m_data + m_offsetTable; }

    // The first byte of `object`; nullptr when its offset lies outside the objects.
    // REQUIRES: `object` is below objectCount().
    const unsigned char *object(quint64 object) const {
        const quint64 offset =
            bigEndian(m_data + m_offsetTable + object * quint64(m_offsetSize), m_offsetSize);
        if (offset < quint64(kHeaderSize) || offset >= m_offsetTable) return nullptr;
        return m_data + offset;
    }

    // The count in the low half of the marker byte at `at`, or in the integer object that
    // follows it when that half is all ones, and where the object's contents start; nullopt
    // when the count runs past the objects.
    std::optional<std::pair<quint64, const unsigned char *>> countAt(
        const unsigned char *at) const {
        quint64 count = *at++ & 0x0F;
        if (count == 0x0F) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            const unsigned char *limit = objectsEnd();
            if (at >= limit || (*at >> 4) != 0x1 || (*at & 0x0F) > 3) return std::nullopt;
            const int width = 1 << (*at++ & 0x0F);
            if (limit - at < width) return std::nullopt;
            count = bigEndian(at, width);
            at += width;
        }
        return std::pair{count, at};
    }

    // The references `object` holds; nullopt when they do not fit in the objects.
    std::optional<References> referencesOf(quint64 object) const {
        const unsigned char *at = this->object(object);
        if (!at) return std::nullopt;
        const int kind = *at >> 4;
        const bool isDictionary = kind == 0xD;
        if (kind != 0xA && kind != 0xC && !isDictionary) return References{};
        const auto counted = countAt(at);
        if (!counted) return std::nullopt;
        const auto [count, first] = *counted;
        const quint64 references = isDictionary ? count * 2 : count;
        if ((isDictionary && count > std::numeric_limits<quint64>::max() / 2) ||
            references > quint64(objectsEnd() - first) / quint64(m_referenceSize))
            return std::nullopt;
        return References{first, references};
    }

    // The object that reference `index` of `references` names; it may be out of range.
    quint64 reference(const References &references, quint64 index) const {
        return bigEndian(references.first + index * quint64(m_referenceSize), m_referenceSize);
    }

private:
    const unsigned char *m_data = nullptr;
    int m_offsetSize = 0;
    int m_referenceSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    quint64 m_offsetTable = 0;
};

// What the scan of a list before the library reads it found.
enum class Shape { Readable, TooDeep, TooLarge };

// Whether the objects of a binary property list nest no deeper than the limit, counted along
// the longest chain of references from the top object, and how many objects the library would
// make of them. Objects may be shared, so each one's depth and count are worked out once, on
// an explicit stack; a reference back to an object on the current chain (which the library
// refuses as well), or anything out of range, counts as too deep.
Shape binaryShape(const unsigned char *data, qsizetype size) {
    if (size < BinaryLayout::kHeaderSize + BinaryLayout::kTrailerSize)
        return Shape::Readable;  // The library refuses it anyway.
    const std::optional<BinaryLayout> layout = BinaryLayout::of(data, size);
    if (!layout) return Shape::TooDeep;
    using References = BinaryLayout::References;
    const quint64 limit = objectLimit(size);
    // A written list holds only objects its top one reaches, each made once at least.
    const quint64 objectCount = layout->objectCount();
    if (objectCount > limit) return Shape::TooLarge;

    enum : unsigned char { Unseen, OnChain, Done };
    std::vector<unsigned char> state(objectCount, Unseen);
    std::vector<quint16> depthBelow(objectCount, 0);
    // The objects the library makes of each one and everything below it, counted up to just
    // past the limit.
    std::vector<quint32> objectsBelow(objectCount, 0);
    struct Frame {
        quint64 object;
        References references;
        quint64 next = 0;
        int deepestChild = 0;
        quint64 objects = 1;
    };
    std::vector<Frame> chain;
    chain.reserve(kMaxNestingDepth);
    const auto enter = [&](quint64 object) {
        const std::optional<References> references = layout->referencesOf(object);
        if (!references) return false;
        if (references->count == 0) {
            state[object] = Done;
            depthBelow[object] = 1;
            objectsBelow[object] = 1;
            return true;
        }
        if (int(chain.size()) >= kMaxNestingDepth) return false;
        state[object] = OnChain;
        chain.push_back({object, *references});
        return true;
    };
    // Adds a finished child to the frame on top of the chain; false when that frame alone
    // then makes more objects than the whole list may.
    const auto addChild = [&](quint64 child) {
        Frame &parent = chain.back();
        parent.deepestChild = std::max(parent.deepestChild, int(depthBelow[child]));
        parent.objects = std::min(limit + 1, parent.objects + objectsBelow[child]);
        return parent.objects <= limit;
    };
    if (!enter(layout->topObject())) return Shape::TooDeep;
    while (!chain.empty()) {
        Frame &frame = chain.back();
        if (frame.next == frame.references.count) {
            const int depth = frame.deepestChild + 1;
            if (chain.size() + size_t(frame.deepestChild) > size_t(kMaxNestingDepth))
                return Shape::TooDeep;
            state[frame.object] = Done;
            depthBelow[frame.object] = quint16(depth);
            objectsBelow[frame.object] = quint32(frame.objects);
            const quint64 finished = frame.object;
            chain.pop_back();
            if (!chain.empty() && !addChild(finished)) return Shape::TooLarge;
            continue;
        }
        const quint64 child = layout->reference(frame.references, frame.next++);
        if (child >= objectCount || state[child] == OnChain) return Shape::TooDeep;
        if (state[child] == Unseen && !enter(child)) return Shape::TooDeep;
        if (state[child] == Done && !addChild(child)) return Shape::TooLarge;
    }
    if (depthBelow[layout->topObject()] > kMaxNestingDepth) return Shape::TooDeep;
    return objectsBelow[layout->topObject()] > limit ? Shape::TooLarge : Shape::Readable;
}

// Whether `data` may be handed to the library's parser, which takes binary data by its magic
// and anything else as XML.
Shape shapeOf(const QByteArray &data) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    if (data.startsWith("bplist00")) return binaryShape(bytes, data.size());
    return xmlNestingWithinLimit(data.constData(), data.constData() + data.size()) ? Shape::Readable
                                                                                   : Shape::TooDeep;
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
    list.reserve(plist_array_get_size(node));
    // The library's arrays read from binary lists have no index: fetching element i walks
    // the i elements before it. Its iterator steps from one element to the next.
    plist_array_iter iter = nullptr;
    plist_array_new_iter(node, &iter);
    if (!iter) return list;
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(node, iter, &item);
        if (!item) break;
        list.append(toVariant(item));
    }
    std::free(iter);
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

// Whether the text of a key element, as it stands between its tags, reads as `key` (whose UTF-8
// is `keyUtf8`).
bool isKeyText(std::string_view text, const QString &key, const QByteArray &keyUtf8) {
    if (text.find_first_of("&<") == std::string_view::npos)
        return text == std::string_view(keyUtf8.constData(), size_t(keyUtf8.size()));
    // Entities, character references and CDATA sections are left to the library.
    const QByteArray element =
        "<plist><string>" + QByteArray(text.data(), qsizetype(text.size())) + "</string></plist>";
    return propertyListFromData(element).toString() == key;
}

// The XML text of the value under `key` in the top dictionary of the XML property list that
// `file` holds, from the "<" of its first tag to the ">" of its last; nullopt when there is
// none. The file is read a piece at a time and only up to the end of that value. What lies
// before the entry being read is dropped as the scan goes, so the values it passes over may be
// of any size; what follows the value is never read, so it may be damaged.
// With `keyWithinBytes` (> 0), a key not found within that many bytes counts as absent.
std::optional<QByteArray> xmlTopLevelValueText(QIODevice &file, const QString &key,
                                               qint64 keyWithinBytes) {
    constexpr qint64 kPieceSize = 64 * 1024;
    const QByteArray keyUtf8 = key.toUtf8();
    enum class Phase {
        Document,    // before the top object
        Key,         // in the top dictionary, before a key or the dictionary's end
        Value,       // after a key, before its value
        InsideValue  // within a value, `level` elements deep
    };
    struct State {
        Phase phase = Phase::Document;
        bool inPlist = false;
        bool matched = false;  // the last key read is the one wanted
        qint64 level = 0;
    };
    QByteArray text;
    State saved;  // the state at the start of `text`
    for (;;) {
        if (keyWithinBytes > 0 && file.pos() >= keyWithinBytes && !saved.matched)
            return std::nullopt;
        const QByteArray piece = file.read(kPieceSize);
        const bool atEnd = piece.isEmpty();
        text += piece;
        const char *begin = text.constData();
        const char *end = begin + text.size();
        const char *at = begin;
        State state = saved;
        const char *valueBegin = nullptr;
        // Where the next pass starts, with more text, and the state there: past everything
        // that nothing needs any more. A pass starts before the value it is after, if any.
        const char *resume = begin;
        State resumeState = saved;
        bool needMore = false;
        while (!needMore) {
            const Markup markup = nextMarkup(at, end);
            const bool open = markup.kind == Markup::Open;
            const bool empty = markup.kind == Markup::Empty;
            const bool close = markup.kind == Markup::Close;
            if (markup.kind == Markup::Invalid) {
                return std::nullopt;
            } else if (markup.kind == Markup::Incomplete) {
                needMore = true;
            } else if (markup.kind == Markup::End) {
                at = end;  // Text only, which no state needs.
                needMore = true;
            } else if (markup.kind == Markup::Other) {
                at = markup.end;
            } else if (state.phase == Phase::Document) {
                if (open && markup.name == "plist" && !state.inPlist) {
                    state.inPlist = true;
                } else if (open && markup.name == "dict") {
                    state.phase = Phase::Key;
                } else {
                    return std::nullopt;  // The top object is no dictionary.
                }
                at = markup.end;
            } else if (state.phase == Phase::Key) {
                if ((!open && !empty) || markup.name != "key") return std::nullopt;
                std::string_view name;
                const char *keyEnd = markup.end;
                // Comments and CDATA sections may stand in a key's text.
                Markup closing = markup;
                if (open) {
                    do {
                        closing = nextMarkup(closing.end, end);
                    } while (closing.kind == Markup::Other);
                    if (closing.kind == Markup::End || closing.kind == Markup::Incomplete) {
                        needMore = true;
                    } else if (closing.kind != Markup::Close || closing.name != "key") {
                        return std::nullopt;
                    } else {
                        name = std::string_view(markup.end, size_t(closing.begin - markup.end));
                        keyEnd = closing.end;
                    }
                }
                if (!needMore) {
                    state.matched = isKeyText(name, key, keyUtf8);
                    state.phase = Phase::Value;
                    at = keyEnd;
                }
            } else if (state.phase == Phase::Value) {
                if (close) return std::nullopt;  // A key without a value.
                if (empty && state.matched)
                    return QByteArray(markup.begin, markup.end - markup.begin);
                if (empty) {
                    state.phase = Phase::Key;
                } else {
                    state.phase = Phase::InsideValue;
                    state.level = 1;
                    valueBegin = markup.begin;
                }
                at = markup.end;
            } else {
                if (open) {
                    ++state.level;
                } else if (close && --state.level == 0) {
                    if (state.matched) return QByteArray(valueBegin, markup.end - valueBegin);
                    state.phase = Phase::Key;
                }
                at = markup.end;
            }
            if (state.phase != Phase::InsideValue || !state.matched) {
                resume = at;
                resumeState = state;
            }
        }
        if (atEnd) return std::nullopt;
        text.remove(0, resume - begin);
        saved = resumeState;
    }
}

// The string `object` of a binary property list holds; nullopt when it holds none.
std::optional<QString> binaryString(const BinaryLayout &layout, quint64 object) {
    if (object >= layout.objectCount()) return std::nullopt;
    const unsigned char *at = layout.object(object);
    if (!at) return std::nullopt;
    const int kind = *at >> 4;
    if (kind != 0x5 && kind != 0x6) return std::nullopt;
    const auto counted = layout.countAt(at);
    if (!counted) return std::nullopt;
    const auto [count, first] = *counted;
    const quint64 available = quint64(layout.objectsEnd() - first);
    if (kind == 0x5) {
        // ASCII by the format; the library passes on whatever bytes stand there.
        if (count > available) return std::nullopt;
        return QString::fromUtf8(reinterpret_cast<const char *>(first), qsizetype(count));
    }
    if (count > available / 2) return std::nullopt;
    QString string(qsizetype(count), Qt::Uninitialized);
    for (quint64 i = 0; i < count; ++i)
        string[qsizetype(i)] = QChar(char16_t(bigEndian(first + 2 * i, 2)));
    return string;
}

// The value of an object of a binary property list that is a string, a number or a boolean, as
// the conversion above gives it; nullopt for any other object.
std::optional<QVariant> binaryPlainValue(const BinaryLayout &layout, quint64 object) {
    if (object >= layout.objectCount()) return std::nullopt;
    const unsigned char *at = layout.object(object);
    if (!at) return std::nullopt;
    const int kind = *at >> 4;
    const int size = 1 << (*at & 0x0F);
    const bool fits = layout.objectsEnd() - (at + 1) >= size;
    switch (kind) {
        case 0x0:
            if (*at == 0x08 || *at == 0x09) return QVariant(*at == 0x09);
            return std::nullopt;
        case 0x1:
            // Integers of 16 bytes are left to the library.
            if (size > 8 || !fits) return std::nullopt;
            return QVariant::fromValue(static_cast<qint64>(bigEndian(at + 1, size)));
        case 0x2: {
            if (!fits) return std::nullopt;
            const quint64 bits = bigEndian(at + 1, size);
            if (size == 4) return double(std::bit_cast<float>(quint32(bits)));
            if (size == 8) return std::bit_cast<double>(bits);
            return std::nullopt;
        }
        case 0x5:
        case 0x6:
            if (std::optional<QString> string = binaryString(layout, object)) return *string;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The value under `key` in the top dictionary of the binary property list `data`; invalid when
// there is none. Only the top dictionary, its keys and that value are read when the value is a
// string, a number or a boolean; any other value is read by the library, over the whole list.
QVariant binaryTopLevelValue(const QByteArray &data, const QString &key) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    if (data.size() < BinaryLayout::kHeaderSize + BinaryLayout::kTrailerSize) return {};
    const std::optional<BinaryLayout> layout = BinaryLayout::of(bytes, data.size());
    if (!layout) return {};
    const unsigned char *top = layout->object(layout->topObject());
    if (!top || (*top >> 4) != 0xD) return {};
    const std::optional<BinaryLayout::References> references =
        layout->referencesOf(layout->topObject());
    if (!references) return {};
    const quint64 count = references->count / 2;
    for (quint64 i = 0; i < count; ++i) {
        if (binaryString(*layout, layout->reference(*references, i)) != key) continue;
        const quint64 value = layout->reference(*references, count + i);
        if (std::optional<QVariant> plain = binaryPlainValue(*layout, value)) return *plain;
        return propertyListFromData(data).toMap().value(key);
    }
    return {};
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
    switch (shapeOf(data)) {
        case Shape::Readable:
            break;
        case Shape::TooDeep:
            qCWarning(lcFoundation)
                << "Refused a property list nested deeper than" << kMaxNestingDepth << "levels";
            return {};
        case Shape::TooLarge:
            qCWarning(lcFoundation)
                << "Refused a property list of" << data.size()
                << "bytes that would expand to more than" << objectLimit(data.size()) << "objects";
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

QVariant readPropertyListValue(const QString &path, const QString &key, qint64 keyWithinBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.peek(8) == "bplist00") return binaryTopLevelValue(file.readAll(), key);
    const std::optional<QByteArray> value = xmlTopLevelValueText(file, key, keyWithinBytes);
    if (!value) return {};
    return propertyListFromData("<plist>" + *value + "</plist>");
}

}  // namespace ktfoundation
