#include "foundation/ktpropertylistbinary.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QIODevice>

#include "foundation/ktpropertylist.h"
#include "foundation/ktpropertylistbudget.h"

namespace ktfoundation {

namespace {

constexpr quint64 kHeaderSize = 8;
constexpr quint64 kTrailerSize = 32;

// Object kinds, the high half of an object's marker byte.
enum Kind : int {
    kSimple = 0x0,  // null, booleans, fill
    kInteger = 0x1,
    kReal = 0x2,
    kData = 0x4,
    kASCIIString = 0x5,
    kUTF16String = 0x6,
    kArray = 0xA,
    kSet = 0xC,
    kDictionary = 0xD,
};

// A big-endian unsigned number of `size` bytes (1 to 8).
quint64 bigEndian(const unsigned char *bytes, int size) {
    quint64 value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

// The bytes of a binary list held in memory.
class MemoryBytes {
public:
    MemoryBytes(const unsigned char *data, quint64 size) : m_data(data), m_size(size) {}

    quint64 size() const { return m_size; }

    // The `length` bytes at `offset`; nullptr when they run past the end.
    const unsigned char *at(quint64 offset, quint64 length) const {
        if (offset > m_size || length > m_size - offset) return nullptr;
        return m_data + offset;
    }

private:
    const unsigned char *m_data;
    quint64 m_size;
};

// The bytes of a binary list in a file, read as they are asked for, a page at a time, so that a
// look-up costs the pages it touches whatever the file's size. Pages read are kept for the next
// questions, which mostly fall near the last ones. With a budget, every page read counts its
// size and every question a byte more, and once the budget is spent the bytes read as
// unreadable: the look-up then stops after so many reads, whatever the file makes it ask. A
// question costs far less than a page, so that the 640 KB of a list whose key stands after
// 10,000 others, each asked about a few times, stay well within a megabyte.
class FileBytes {
public:
    static constexpr quint64 kPageSize = 4096;

    FileBytes(QIODevice &file, quint64 size) : m_file(file), m_size(size) {}

    quint64 size() const { return m_size; }

    // Starts a budget of `bytes` from now; 0 for none.
    void setBudget(quint64 bytes) {
        m_budget = bytes;
        m_spent = 0;
    }

    // The `length` bytes at `offset`, valid until the next call; nullptr when they run past the
    // end, cannot be read or the budget is spent.
    const unsigned char *at(quint64 offset, quint64 length) {
        if (offset > m_size || length > m_size - offset || !spend(kQuestionCost)) return nullptr;
        static constexpr unsigned char kNothing = 0;
        if (length == 0) return &kNothing;  // An empty string's bytes: none to read.
        const quint64 firstPage = offset / kPageSize;
        const quint64 lastPage = (offset + length - 1) / kPageSize;
        if (firstPage == lastPage) {
            const QByteArray *page = pageAt(firstPage);
            if (!page) return nullptr;
            return reinterpret_cast<const unsigned char *>(page->constData()) + offset % kPageSize;
        }
        // Bytes over several pages, a string's: read as they stand, and not kept.
        if (!spend((lastPage - firstPage + 1) * kPageSize)) return nullptr;
        m_scratch.resize(qsizetype(length));
        if (!m_file.seek(qint64(offset)) ||
            m_file.read(m_scratch.data(), qint64(length)) != qint64(length))
            return nullptr;
        return reinterpret_cast<const unsigned char *>(m_scratch.constData());
    }

private:
    static constexpr quint64 kQuestionCost = 1;
    static constexpr size_t kMostPagesKept = 256;

    bool spend(quint64 bytes) {
        m_spent += bytes;
        return m_budget == 0 || m_spent <= m_budget;
    }

    const QByteArray *pageAt(quint64 page) {
        if (const auto found = m_pages.find(page); found != m_pages.end()) return &found->second;
        if (!spend(kPageSize)) return nullptr;
        if (m_pages.size() >= kMostPagesKept) m_pages.clear();
        const quint64 start = page * kPageSize;
        const auto length = qint64(std::min(kPageSize, m_size - start));
        QByteArray bytes(length, Qt::Uninitialized);
        if (!m_file.seek(qint64(start)) || m_file.read(bytes.data(), length) != length)
            return nullptr;
        return &m_pages.emplace(page, std::move(bytes)).first->second;
    }

    QIODevice &m_file;
    quint64 m_size;
    quint64 m_budget = 0;
    quint64 m_spent = 0;
    std::unordered_map<quint64, QByteArray> m_pages;
    QByteArray m_scratch;
};

// Where the objects of a binary property list lie and how they refer to one another, as its
// trailer says, over the list's bytes held in memory or read from a file as they are needed.
// Every position is checked against the objects before it is read; a byte that cannot be read
// makes the answer that needed it nullopt.
template <class Bytes>
class BinaryLayout {
public:
    // The references an object holds: none for a value, `count` for an array or a set, twice
    // `count` (keys, then values) for a dictionary. `first` is the offset of the first.
    struct References {
        quint64 first = 0;
        quint64 count = 0;
    };

    // The count of an object's contents and where they start.
    struct Counted {
        quint64 count = 0;
        quint64 first = 0;
    };

    // The layout `bytes` gives; nullopt when there is no trailer or it does not fit them.
    static std::optional<BinaryLayout> of(Bytes &bytes) {
        const quint64 size = bytes.size();
        if (size < kHeaderSize + kTrailerSize) return std::nullopt;
        const unsigned char *trailer = bytes.at(size - kTrailerSize, kTrailerSize);
        if (!trailer) return std::nullopt;
        BinaryLayout layout;
        layout.m_bytes = &bytes;
        layout.m_offsetSize = trailer[6];
        layout.m_referenceSize = trailer[7];
        layout.m_objectCount = bigEndian(trailer + 8, 8);
        layout.m_topObject = bigEndian(trailer + 16, 8);
        layout.m_offsetTable = bigEndian(trailer + 24, 8);
        const quint64 objectsEnd = size - kTrailerSize;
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
    quint64 objectsEnd() const { return m_offsetTable; }

    // Where `object` starts; nullopt when there is no such object or its offset lies outside
    // the objects.
    std::optional<quint64> object(quint64 object) const {
        if (object >= m_objectCount) return std::nullopt;
        const unsigned char *entry =
            m_bytes->at(m_offsetTable + object * quint64(m_offsetSize), quint64(m_offsetSize));
        if (!entry) return std::nullopt;
        const quint64 offset = bigEndian(entry, m_offsetSize);
        if (offset < kHeaderSize || offset >= m_offsetTable) return std::nullopt;
        return offset;
    }

    // The marker byte of the object at `offset`.
    std::optional<unsigned char> marker(quint64 offset) const {
        const unsigned char *at = m_bytes->at(offset, 1);
        if (!at) return std::nullopt;
        return *at;
    }

    // The count in the low half of the marker byte at `offset`, or in the integer object that
    // follows it when that half is all ones, and where the object's contents start; nullopt
    // when the count runs past the objects.
    std::optional<Counted> countAt(quint64 offset) const {
        const std::optional<unsigned char> marker = this->marker(offset);
        if (!marker) return std::nullopt;
        quint64 count = *marker & 0x0F;
        quint64 at = offset + 1;
        if (count == 0x0F) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (at >= m_offsetTable) return std::nullopt;
            const std::optional<unsigned char> integer = this->marker(at++);
            if (!integer || (*integer >> 4) != kInteger || (*integer & 0x0F) > 3)
                return std::nullopt;
            const int width = 1 << (*integer & 0x0F);
            if (m_offsetTable - at < quint64(width)) return std::nullopt;
            const unsigned char *bytes = m_bytes->at(at, quint64(width));
            if (!bytes) return std::nullopt;
            count = bigEndian(bytes, width);
            at += quint64(width);
        }
        return Counted{count, at};
    }

    // The references `object` holds; nullopt when they do not fit in the objects.
    std::optional<References> referencesOf(quint64 object) const {
        const std::optional<quint64> at = this->object(object);
        const std::optional<unsigned char> marker = at ? this->marker(*at) : std::nullopt;
        if (!marker) return std::nullopt;
        const int kind = *marker >> 4;
        const bool isDictionary = kind == kDictionary;
        if (kind != kArray && kind != kSet && !isDictionary) return References{};
        const std::optional<Counted> counted = countAt(*at);
        if (!counted) return std::nullopt;
        const quint64 references = isDictionary ? counted->count * 2 : counted->count;
        if ((isDictionary && counted->count > std::numeric_limits<quint64>::max() / 2) ||
            references > (m_offsetTable - counted->first) / quint64(m_referenceSize))
            return std::nullopt;
        return References{counted->first, references};
    }

    // The object that reference `index` of `references` names, which may be out of range.
    std::optional<quint64> reference(const References &references, quint64 index) const {
        const unsigned char *at = m_bytes->at(references.first + index * quint64(m_referenceSize),
                                              quint64(m_referenceSize));
        if (!at) return std::nullopt;
        return bigEndian(at, m_referenceSize);
    }

    // The `length` bytes at `offset`, valid until the layout reads again; nullptr when they run
    // past the objects or cannot be read.
    const unsigned char *bytes(quint64 offset, quint64 length) const {
        if (offset > m_offsetTable || length > m_offsetTable - offset) return nullptr;
        return m_bytes->at(offset, length);
    }

private:
    Bytes *m_bytes = nullptr;
    int m_offsetSize = 0;
    int m_referenceSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    quint64 m_offsetTable = 0;
};

// Where the bytes of a string or data object lie, as the file stores them.
struct StringExtent {
    int kind = 0;
    quint64 start = 0;
    quint64 length = 0;
};

// The extent of the string or data `object` holds; nullopt for any other object, or when its
// length runs past the objects.
template <class Bytes>
std::optional<StringExtent> stringExtent(const BinaryLayout<Bytes> &layout, quint64 object) {
    const std::optional<quint64> at = layout.object(object);
    const std::optional<unsigned char> marker = at ? layout.marker(*at) : std::nullopt;
    if (!marker) return std::nullopt;
    const int kind = *marker >> 4;
    if (kind != kData && kind != kASCIIString && kind != kUTF16String) return std::nullopt;
    const auto counted = layout.countAt(*at);
    if (!counted) return std::nullopt;
    // UTF-16 takes two bytes a unit.
    const quint64 width = kind == kUTF16String ? 2 : 1;
    if (counted->count > (layout.objectsEnd() - counted->first) / width) return std::nullopt;
    return StringExtent{kind, counted->first, counted->count * width};
}

// The string `object` holds; nullopt when it holds none, or one of more than `maxBytes` (> 0)
// bytes as the file stores it.
template <class Bytes>
std::optional<QString> binaryString(const BinaryLayout<Bytes> &layout, quint64 object,
                                    quint64 maxBytes) {
    const std::optional<StringExtent> extent = stringExtent(layout, object);
    if (!extent || extent->kind == kData) return std::nullopt;
    if (maxBytes > 0 && extent->length > maxBytes) return std::nullopt;
    const unsigned char *bytes = layout.bytes(extent->start, extent->length);
    if (!bytes) return std::nullopt;
    // ASCII by the format; the library passes on whatever bytes stand there.
    if (extent->kind == kASCIIString)
        return QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(extent->length));
    QString string(qsizetype(extent->length / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < string.size(); ++i)
        string[i] = QChar(char16_t(bigEndian(bytes + 2 * i, 2)));
    return string;
}

// The value of an object of a binary property list that is a string, a number or a boolean, as
// the reader's conversion of the library's tree gives it, or an invalid QVariant when the
// object is damaged or a string of more than `maxBytes` (> 0) bytes; nullopt for an object of
// any other kind.
template <class Bytes>
std::optional<QVariant> binaryPlainValue(const BinaryLayout<Bytes> &layout, quint64 object,
                                         quint64 maxBytes) {
    const std::optional<quint64> at = layout.object(object);
    const std::optional<unsigned char> marker = at ? layout.marker(*at) : std::nullopt;
    if (!marker) return QVariant();
    const int kind = *marker >> 4;
    const int size = 1 << (*marker & 0x0F);
    switch (kind) {
        case kSimple:
            if (*marker == 0x08 || *marker == 0x09) return QVariant(*marker == 0x09);
            return std::nullopt;
        case kInteger:
        case kReal: {
            // Integers of 16 bytes, and reals of another size than 4 or 8, are left to the
            // library.
            if (size > 8 || (kind == kReal && size != 4 && size != 8)) return std::nullopt;
            const unsigned char *bytes = layout.bytes(*at + 1, quint64(size));
            if (!bytes) return QVariant();
            const quint64 bits = bigEndian(bytes, size);
            if (kind == kInteger) return QVariant::fromValue(static_cast<qint64>(bits));
            if (size == 4) return double(std::bit_cast<float>(quint32(bits)));
            return std::bit_cast<double>(bits);
        }
        case kASCIIString:
        case kUTF16String:
            if (std::optional<QString> string = binaryString(layout, object, maxBytes))
                return *string;
            return QVariant();
        default:
            return std::nullopt;
    }
}

}  // namespace

// Objects may be shared, and the library copies a shared object once for every reference that
// reaches it: 22 levels of arrays that each name the one below twice take 321 bytes and expand to
// four million objects. Each object's depth and cost, everything below it included, are
// therefore worked out once, on an explicit stack, and counted again for every reference to it.
// A reference back to an object on the current chain (which the library refuses as well), or
// anything out of range, counts as damage.
PropertyListShape binaryPropertyListShape(const unsigned char *data, qsizetype size, quint64 budget,
                                          int maxDepth) {
    MemoryBytes bytes(data, quint64(size));
    if (bytes.size() < kHeaderSize + kTrailerSize)
        return PropertyListShape::Readable;  // The library refuses it anyway.
    const std::optional<BinaryLayout<MemoryBytes>> layout = BinaryLayout<MemoryBytes>::of(bytes);
    if (!layout) return PropertyListShape::Damaged;
    using References = BinaryLayout<MemoryBytes>::References;
    // Costs below are kept in 32 bits, clamped just past the budget.
    budget = std::min<quint64>(budget, std::numeric_limits<quint32>::max() - 1);
    // A written list holds only objects its top one reaches, each made once at least; the walk
    // keeps six bytes for each, a few per cent of what the library would make of them.
    const quint64 objectCount = layout->objectCount();
    if (objectCount > budget / kPropertyListObjectCost) return PropertyListShape::TooCostly;

    // The depth of each object and everything below it, once walked; 0 for one not yet reached.
    constexpr quint16 kOnChain = std::numeric_limits<quint16>::max();
    maxDepth = std::min(maxDepth, int(kOnChain) - 1);
    std::vector<quint16> depthBelow(objectCount, 0);
    std::vector<quint32> costBelow(objectCount, 0);
    struct Frame {
        quint64 object;
        References references;
        quint64 keys;  // how many of the references, the first ones, name a dictionary's keys
        quint64 next = 0;
        int deepestChild = 0;
        quint64 cost = kPropertyListObjectCost;
    };
    std::vector<Frame> chain;
    chain.reserve(size_t(std::min(maxDepth, kPropertyListMaxDepth)));
    const auto enter = [&](quint64 object) {
        const std::optional<References> references = layout->referencesOf(object);
        if (!references) return PropertyListShape::Damaged;
        if (references->count == 0) {
            quint64 cost = kPropertyListObjectCost;
            if (const std::optional<StringExtent> extent = stringExtent(*layout, object)) {
                // The library keeps UTF-16 as UTF-8, up to three bytes a unit.
                const quint64 utf8 =
                    extent->kind == kUTF16String ? extent->length / 2 * 3 : extent->length;
                cost = propertyListStringCost(std::min(utf8, budget));
            }
            depthBelow[object] = 1;
            costBelow[object] = quint32(std::min(cost, budget + 1));
            return PropertyListShape::Readable;
        }
        if (int(chain.size()) >= maxDepth) return PropertyListShape::TooDeep;
        depthBelow[object] = kOnChain;
        const std::optional<unsigned char> marker = layout->marker(*layout->object(object));
        const quint64 keys = (*marker >> 4) == kDictionary ? references->count / 2 : 0;
        chain.push_back({object, *references, keys});
        return PropertyListShape::Readable;
    };
    // Adds a finished child to the frame on top of the chain; whether that frame alone then
    // costs more than the whole list may.
    const auto addChild = [&](quint64 child, bool isKey) {
        Frame &parent = chain.back();
        parent.deepestChild = std::max(parent.deepestChild, int(depthBelow[child]));
        parent.cost += costBelow[child] + (isKey ? kPropertyListKeyCost : 0);
        parent.cost = std::min(parent.cost, budget + 1);
        return parent.cost > budget ? PropertyListShape::TooCostly : PropertyListShape::Readable;
    };
    if (const PropertyListShape shape = enter(layout->topObject());
        shape != PropertyListShape::Readable)
        return shape;
    while (!chain.empty()) {
        Frame &frame = chain.back();
        if (frame.next == frame.references.count) {
            if (chain.size() + size_t(frame.deepestChild) > size_t(maxDepth))
                return PropertyListShape::TooDeep;
            depthBelow[frame.object] = quint16(frame.deepestChild + 1);
            costBelow[frame.object] = quint32(frame.cost);
            const quint64 finished = frame.object;
            chain.pop_back();
            if (chain.empty()) break;
            // The parent stepped past the reference to it when it entered it.
            const bool isKey = chain.back().next - 1 < chain.back().keys;
            if (const PropertyListShape shape = addChild(finished, isKey);
                shape != PropertyListShape::Readable)
                return shape;
            continue;
        }
        const bool isKey = frame.next < frame.keys;
        const quint64 child =
            layout->reference(frame.references, frame.next++).value_or(objectCount);
        if (child >= objectCount || depthBelow[child] == kOnChain)
            return PropertyListShape::Damaged;
        if (depthBelow[child] == 0) {
            if (const PropertyListShape shape = enter(child); shape != PropertyListShape::Readable)
                return shape;
        }
        if (depthBelow[child] != kOnChain) {
            if (const PropertyListShape shape = addChild(child, isKey);
                shape != PropertyListShape::Readable)
                return shape;
        }
    }
    const quint64 top = layout->topObject();
    if (depthBelow[top] > quint32(maxDepth)) return PropertyListShape::TooDeep;
    if (costBelow[top] > budget) return PropertyListShape::TooCostly;
    return PropertyListShape::Readable;
}

std::optional<QVariant> binaryPropertyListValue(QIODevice &file, qint64 size, const QString &key,
                                                qint64 keyWithinBytes, qint64 valueWithinBytes) {
    FileBytes bytes(file, quint64(std::max<qint64>(size, 0)));
    bytes.setBudget(quint64(std::max<qint64>(keyWithinBytes, 0)));
    const std::optional<BinaryLayout<FileBytes>> layout = BinaryLayout<FileBytes>::of(bytes);
    if (!layout) return QVariant();
    const std::optional<quint64> top = layout->object(layout->topObject());
    const std::optional<unsigned char> marker = top ? layout->marker(*top) : std::nullopt;
    if (!marker || (*marker >> 4) != kDictionary) return QVariant();
    const auto references = layout->referencesOf(layout->topObject());
    if (!references) return QVariant();
    // A string longer than the key in either encoding is another key; it is not read.
    const quint64 keyBytes = quint64(std::max(key.toUtf8().size(), 2 * key.size()));
    const quint64 count = references->count / 2;
    for (quint64 i = 0; i < count; ++i) {
        const std::optional<quint64> keyObject = layout->reference(*references, i);
        if (!keyObject) return QVariant();  // Unreadable, or the budget is spent.
        if (binaryString(*layout, *keyObject, keyBytes) != key) continue;
        // The value costs what it takes; a string is read only within its bound.
        bytes.setBudget(0);
        const std::optional<quint64> value = layout->reference(*references, count + i);
        if (!value) return QVariant();
        return binaryPlainValue(*layout, *value, quint64(std::max<qint64>(valueWithinBytes, 0)));
    }
    return QVariant();
}

}  // namespace ktfoundation
