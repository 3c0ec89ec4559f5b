#include "foundation/ktpropertylistxml.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QVariantList>
#include <QVariantMap>

#include "foundation/ktpropertylist.h"
#include "foundation/ktpropertylistxmldictionary.h"
#include "foundation/ktpropertylistxmlscanner.h"
#include "foundation/ktpropertylistxmltext.h"

namespace ktfoundation {

namespace {

// The XML form is read by a reader of the property-list grammar alone, as libplist reads its XML,
// through the scanner of its markup (ktpropertylistxmlscanner.h): elements, the text within them,
// comments, CDATA sections, processing instructions and a document type. A document type's
// declarations are skipped, never used: an entity it declares is never expanded, nor an
// attribute added to any element. Attributes are passed over and namespaces never interpreted.
// Every byte of the file, whatever markup or text it is, is taken once, a piece at a time, and
// counted as work; what the reader holds is what the values keep and the text of the element at
// hand.

// A key text that is shared (see XMLReader::sharedKey) is no longer than this, and no more than
// this many texts are shared: the keys of records repeat, and a list's first records show them
// all; the photos' own keys, which never repeat, would only fill the table.
constexpr qsizetype kLongestSharedKey = 64;
constexpr qsizetype kMostSharedKeys = 4096;

using Element = XMLElement;

// What reading an element of each kind takes besides its bytes (see ktpropertylistbudget.h).
quint64 elementWork(Element element) {
    switch (element) {
        case Element::Plist:
            return 0;
        case Element::True:
        case Element::False:
            return kXMLPropertyListBooleanWork;
        case Element::Dictionary:
        case Element::Array:
            return kXMLPropertyListContainerWork;
        case Element::Key:
            return kXMLPropertyListKeyWork;
        case Element::Date:
            return kXMLPropertyListDateWork;
        case Element::Data:
            return kXMLPropertyListDataWork;
        default:
            return kXMLPropertyListValueWork;
    }
}

// An element being read, with what it holds so far.
struct OpenElement {
    Element element = Element::Plist;
    size_t firstEntry = 0;  // of a dictionary: where its entries begin in XMLReader::m_entries
    QVariantList array;
    QString key;  // of a dictionary: the key read last, waiting for its value
    bool hasKey = false;
    qint64 keys = 0;  // of a dictionary: how many it holds
};

class XMLReader {
public:
    XMLReader(QIODevice &device, quint64 budget, quint64 mostWork)
        : m_scanner(device, budget, mostWork) {}

    XMLPropertyListRead read();

private:
    QVariant leafValue(Element element);
    QString textString() const;
    QString sharedKey();
    // Adds a value to the container at hand; true when it is the top value.
    bool addValue(QVariant value);
    XMLPropertyListRead finish(PropertyListShape shape);

    XMLMarkupScanner m_scanner;
    const std::string &m_text = m_scanner.text();
    std::vector<OpenElement> m_open;
    // How many of the open elements are dictionaries or arrays.
    int m_containers = 0;
    QHash<QByteArray, QString> m_sharedKeys;
    // The entries of the open dictionaries.
    XMLDictionaryEntries m_entries;
    QVariant m_value;
};

QString XMLReader::textString() const {
    // An empty text is an empty string, never a null one.
    if (m_text.empty()) return QString(QLatin1StringView(""));
    return QString::fromUtf8(m_text.data(), qsizetype(m_text.size()));
}

// The key whose text m_text holds; a key read before is shared with the earlier one, so that
// the keys of a hundred thousand records take the memory of one record's.
QString XMLReader::sharedKey() {
    const qsizetype length = qsizetype(m_text.size());
    if (length > kLongestSharedKey) {
        m_scanner.addWork(kXMLPropertyListNewKeyWork);
        QString key = textString();
        m_scanner.addKept(kXMLPropertyListStringCost +
                          quint64(key.size()) * kXMLPropertyListCharacterCost);
        return key;
    }
    const auto found = m_sharedKeys.constFind(QByteArray::fromRawData(m_text.data(), length));
    if (found != m_sharedKeys.cend()) return *found;
    m_scanner.addWork(kXMLPropertyListNewKeyWork);
    QString key = textString();
    m_scanner.addKept(kXMLPropertyListStringCost +
                      quint64(key.size()) * kXMLPropertyListCharacterCost);
    if (m_sharedKeys.size() < kMostSharedKeys) {
        m_sharedKeys.insert(QByteArray(m_text.data(), length), key);
        m_scanner.addKept(kXMLPropertyListSharedKeyCost + quint64(length));
    }
    return key;
}

QVariant XMLReader::leafValue(Element element) {
    switch (element) {
        case Element::String: {
            QString text = textString();
            m_scanner.addKept(kXMLPropertyListStringCost +
                              quint64(text.size()) * kXMLPropertyListCharacterCost);
            return text;
        }
        case Element::Key:
            return sharedKey();
        case Element::Data:
            m_scanner.addKept(kXMLPropertyListStringCost +
                              quint64(m_text.size()) * kXMLPropertyListDataCharacterCost);
            return xmlDataFromText(m_text.data(), m_text.size());
        case Element::Integer:
            return QVariant::fromValue(xmlIntegerFromText(m_text.c_str()));
        case Element::Real:
            return xmlRealFromText(m_text.c_str());
        case Element::Date:
            return xmlDateFromText(m_text.data(), m_text.size(), m_scanner.firstPartSize());
        case Element::True:
            return true;
        case Element::False:
            return false;
        default:
            return {};
    }
}

bool XMLReader::addValue(QVariant value) {
    if (m_open.empty() || m_open.back().element == Element::Plist) {
        m_value = std::move(value);
        return true;
    }
    OpenElement &parent = m_open.back();
    if (parent.element == Element::Array) {
        parent.array.append(std::move(value));
    } else {
        m_entries.add(std::move(parent.key), std::move(value), m_scanner);
        parent.hasKey = false;
    }
    return false;
}

XMLPropertyListRead XMLReader::finish(PropertyListShape shape) {
    XMLPropertyListRead read;
    read.shape = shape == PropertyListShape::Readable ? shape : m_scanner.stop().value_or(shape);
    if (read.shape == PropertyListShape::Readable) read.value = std::move(m_value);
    read.cost = m_scanner.cost();
    read.work = m_scanner.work();
    return read;
}

XMLPropertyListRead XMLReader::read() {
    constexpr PropertyListShape kDamaged = PropertyListShape::Damaged;
    m_scanner.skipByteOrderMark();
    for (;;) {
        // Between elements there is only white space and markup that holds no element.
        XMLTag tag;
        if (!m_scanner.nextTag(tag, false)) return finish(kDamaged);
        const std::optional<Element> element = xmlElementNamed(tag.view());
        if (!element) return finish(kDamaged);
        if (tag.closing) {
            // Only a container's end closes anything here; the list's end comes after its value.
            if (m_open.empty() || m_open.back().element != *element ||
                (*element != Element::Dictionary && *element != Element::Array))
                return finish(kDamaged);
            OpenElement done = std::move(m_open.back());
            m_open.pop_back();
            --m_containers;
            QVariant value;
            if (done.element == Element::Dictionary) {
                QVariantMap dictionary;
                if (!m_entries.close(done.firstEntry, m_scanner, dictionary))
                    return finish(kDamaged);
                value = std::move(dictionary);
            } else {
                value = std::move(done.array);
            }
            // Putting a dictionary's keys in order is work of its own, done as it closes; the
            // close of the top value is the last step the bounds may refuse.
            if (!m_scanner.withinBounds()) return finish(kDamaged);
            if (addValue(std::move(value))) return finish(PropertyListShape::Readable);
            continue;
        }
        if (*element == Element::Plist) {
            if (!m_open.empty() || tag.empty) return finish(kDamaged);
            m_open.emplace_back();
            continue;
        }
        const bool container = *element == Element::Dictionary || *element == Element::Array;
        // As deep as libplist reads and the values' release may recurse: so many dictionaries
        // and arrays, one in the other, with their values; an empty one, written as one tag, is
        // a level as any other.
        if (container && m_containers >= kPropertyListMaxDepth)
            return finish(PropertyListShape::TooDeep);
        OpenElement *parent = m_open.empty() ? nullptr : &m_open.back();
        const bool inDictionary = parent && parent->element == Element::Dictionary;
        // A key after a key is its value, as a string.
        const bool isKey = *element == Element::Key && inDictionary && !parent->hasKey;
        if (inDictionary && !parent->hasKey && !isKey) return finish(kDamaged);
        // A dictionary's value is held in its gathered entry, whose room XMLDictionaryEntries
        // counts, and then in its map's node; an array's in the array.
        if (isKey)
            m_scanner.addKept(kXMLPropertyListEntryCost);
        else if (!inDictionary)
            m_scanner.addKept(kXMLPropertyListValueCost);
        m_scanner.addWork(elementWork(*element));
        if (container) {
            if (tag.empty) {
                const QVariant value = *element == Element::Dictionary ? QVariant(QVariantMap())
                                                                       : QVariant(QVariantList());
                if (addValue(value)) return finish(PropertyListShape::Readable);
            } else {
                m_open.emplace_back();
                m_open.back().element = *element;
                m_open.back().firstEntry = m_entries.size();
                ++m_containers;
            }
        } else {
            if (tag.empty)
                m_scanner.text().clear();
            else if (!m_scanner.readText(*element, true))
                return finish(kDamaged);
            if (isKey) {
                if (++parent->keys > kPropertyListMostKeys)
                    return finish(PropertyListShape::TooManyKeys);
                parent->key = sharedKey();
                parent->hasKey = true;
            } else {
                const Element kind = *element == Element::Key ? Element::String : *element;
                if (addValue(leafValue(kind))) return finish(PropertyListShape::Readable);
            }
        }
        if (!m_scanner.withinBounds()) return finish(kDamaged);
    }
}

// The value text of `key` (see the header), read through the same scanner as the whole list, but
// leniently: text, comments, CDATA sections and processing instructions between the elements
// before the value, and elements of any name within the values passed over, are passed over.
class ValueTextReader {
public:
    ValueTextReader(QIODevice &file, const QString &key, qint64 keyWithinBytes,
                    qint64 valueWithinBytes)
        : m_scanner(file, std::numeric_limits<quint64>::max(), std::numeric_limits<quint64>::max()),
          m_key(key),
          m_valueWithinBytes(valueWithinBytes) {
        if (keyWithinBytes > 0) m_scanner.setReadLimit(quint64(keyWithinBytes));
    }

    std::optional<QByteArray> read();

private:
    // Passes the rest of a value whose opening tag was just read.
    bool passValue();

    XMLMarkupScanner m_scanner;
    const QString &m_key;
    const qint64 m_valueWithinBytes;
};

bool ValueTextReader::passValue() {
    for (qint64 level = 1; level > 0;) {
        XMLTag tag;
        if (!m_scanner.nextTag(tag, true)) return false;
        if (tag.closing)
            --level;
        else if (!tag.empty)
            ++level;
    }
    return true;
}

std::optional<QByteArray> ValueTextReader::read() {
    m_scanner.skipByteOrderMark();
    XMLTag tag;
    // The top dictionary, inside the list's element or without one.
    if (!m_scanner.nextTag(tag, true) || tag.closing) return std::nullopt;
    if (tag.view() == "plist" && !tag.empty && !m_scanner.nextTag(tag, true)) return std::nullopt;
    if (tag.view() != "dict" || tag.closing || tag.empty) return std::nullopt;
    for (;;) {
        // A key, whose text reads as the whole read reads it.
        if (!m_scanner.nextTag(tag, true) || tag.closing || tag.view() != "key")
            return std::nullopt;
        if (tag.empty)
            m_scanner.text().clear();
        else if (!m_scanner.readText(XMLElement::Key, true))
            return std::nullopt;
        const std::string &text = m_scanner.text();
        const bool matched = QString::fromUtf8(text.data(), qsizetype(text.size())) == m_key;
        if (matched) {
            // Whatever stands between the key and its value counts against the value's bound,
            // so that a comment or an instruction of any length there is never read through.
            m_scanner.setReadLimit(
                m_valueWithinBytes > 0 ? m_scanner.taken() + quint64(m_valueWithinBytes) : 0);
            m_scanner.captureFromNextTag(
                m_valueWithinBytes > 0 ? m_valueWithinBytes : std::numeric_limits<qint64>::max());
        }
        // Its value: a key without one ends the dictionary.
        if (!m_scanner.nextTag(tag, true) || tag.closing) return std::nullopt;
        if (!tag.empty && !passValue()) return std::nullopt;
        if (matched) {
            QByteArray value = m_scanner.captured();
            if (m_valueWithinBytes > 0 && value.size() > m_valueWithinBytes) return std::nullopt;
            return value;
        }
    }
}

}  // namespace

XMLPropertyListRead readXMLPropertyList(QIODevice &device, quint64 budget, quint64 mostWork) {
    return XMLReader(device, budget, mostWork).read();
}

std::optional<QByteArray> xmlPropertyListValueText(QIODevice &file, const QString &key,
                                                   qint64 keyWithinBytes, qint64 valueWithinBytes) {
    return ValueTextReader(file, key, keyWithinBytes, valueWithinBytes).read();
}

}  // namespace ktfoundation
