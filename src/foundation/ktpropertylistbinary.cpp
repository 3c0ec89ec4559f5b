#include "foundation/ktpropertylistbinary.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/ktpropertylist.h"

namespace ktfoundation {

namespace {

// A binary list may share one object among many references, and the library copies a shared
// object once for every reference to it: 22 levels of arrays that each refer twice to the one
// below take 321 bytes and expand to four million objects and gigabytes. Every reference takes
// a byte at least, so a list whose containers are not shared holds no more objects than it has
// bytes, and the writers in use share only strings and numbers. A list may therefore expand to
// four objects a byte, and to ten million objects (a gigabyte or so once read) at the most.
constexpr quint64 kMaxObjectsPerByte = 4;
constexpr quint64 kMaxObjects = 10'000'000;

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
// the reader's conversion of the library's tree gives it; nullopt for any other object.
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

}  // namespace

quint64 binaryPropertyListObjectLimit(qsizetype size) {
    return std::min(kMaxObjects, quint64(size) * kMaxObjectsPerByte);
}

// Whether the objects of a binary property list nest no deeper than the limit, counted along
// the longest chain of references from the top object, and how many objects the library would
// make of them. Objects may be shared, so each one's depth and count are worked out once, on
// an explicit stack; a reference back to an object on the current chain (which the library
// refuses as well), or anything out of range, counts as too deep.
PropertyListShape binaryPropertyListShape(const unsigned char *data, qsizetype size) {
    if (size < BinaryLayout::kHeaderSize + BinaryLayout::kTrailerSize)
        return PropertyListShape::Readable;  // The library refuses it anyway.
    const std::optional<BinaryLayout> layout = BinaryLayout::of(data, size);
    if (!layout) return PropertyListShape::TooDeep;
    using References = BinaryLayout::References;
    const quint64 limit = binaryPropertyListObjectLimit(size);
    // A written list holds only objects its top one reaches, each made once at least.
    const quint64 objectCount = layout->objectCount();
    if (objectCount > limit) return PropertyListShape::TooLarge;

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
    chain.reserve(kPropertyListMaxDepth);
    const auto enter = [&](quint64 object) {
        const std::optional<References> references = layout->referencesOf(object);
        if (!references) return false;
        if (references->count == 0) {
            state[object] = Done;
            depthBelow[object] = 1;
            objectsBelow[object] = 1;
            return true;
        }
        if (int(chain.size()) >= kPropertyListMaxDepth) return false;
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
    if (!enter(layout->topObject())) return PropertyListShape::TooDeep;
    while (!chain.empty()) {
        Frame &frame = chain.back();
        if (frame.next == frame.references.count) {
            const int depth = frame.deepestChild + 1;
            if (chain.size() + size_t(frame.deepestChild) > size_t(kPropertyListMaxDepth))
                return PropertyListShape::TooDeep;
            state[frame.object] = Done;
            depthBelow[frame.object] = quint16(depth);
            objectsBelow[frame.object] = quint32(frame.objects);
            const quint64 finished = frame.object;
            chain.pop_back();
            if (!chain.empty() && !addChild(finished)) return PropertyListShape::TooLarge;
            continue;
        }
        const quint64 child = layout->reference(frame.references, frame.next++);
        if (child >= objectCount || state[child] == OnChain) return PropertyListShape::TooDeep;
        if (state[child] == Unseen && !enter(child)) return PropertyListShape::TooDeep;
        if (state[child] == Done && !addChild(child)) return PropertyListShape::TooLarge;
    }
    if (depthBelow[layout->topObject()] > kPropertyListMaxDepth) return PropertyListShape::TooDeep;
    return objectsBelow[layout->topObject()] > limit ? PropertyListShape::TooLarge
                                                     : PropertyListShape::Readable;
}

QVariant binaryPropertyListValue(const QByteArray &data, const QString &key) {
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

}  // namespace ktfoundation
