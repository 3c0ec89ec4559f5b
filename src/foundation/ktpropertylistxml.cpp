#include "foundation/ktpropertylistxml.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <locale.h>

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QVariantList>
#include <QVariantMap>

#include "foundation/ktpropertylist.h"

namespace ktfoundation {

namespace {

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

// Whether `c` ends the name of an element in a tag.
bool endsName(char c) {
    switch (c) {
        case ' ':
        case '\r':
        case '\n':
        case '\t':
        case '<':
        case '>':
            return true;
        default:
            return false;
    }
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
        while (nameEnd < end && !endsName(*nameEnd)) ++nameEnd;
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

// The XML form is read by a reader of the property-list grammar alone, as libplist reads its XML:
// elements, the text within them, comments, CDATA sections, processing instructions and a
// document type. A document type's declarations are skipped, never used: an entity it declares is
// never expanded, nor an attribute added to any element. Attributes are passed over and
// namespaces never interpreted. Every byte of the file, whatever markup or text it is, is taken
// once, a piece at a time, and counted as work; what the reader holds is what the values keep and
// the text of the element at hand.

// What the reader takes from the file at a time.
constexpr size_t kPieceSize = 64 * 1024;
// Room beyond a piece for the bytes of markup that a piece may end inside.
constexpr size_t kLookahead = 16;
// The longest element name of a property list, "/integer", and one more.
constexpr size_t kLongestName = 9;
// A key text that is shared (see XMLReader::sharedKey) is no longer than this, and no more than
// this many texts are shared: the keys of records repeat, and a list's first records show them
// all; the photos' own keys, which never repeat, would only fill the table.
constexpr qsizetype kLongestSharedKey = 64;
constexpr qsizetype kMostSharedKeys = 4096;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether `c` ends the name of an element in a tag.
bool endsTagName(char c) { return isSpace(c) || c == '<' || c == '>'; }

// The elements of a property list.
enum class Element : char {
    Plist,  // around the top value; none of the list's values
    Dictionary,
    Array,
    Key,
    String,
    Data,
    Integer,
    Real,
    Date,
    True,
    False,
};

std::optional<Element> elementNamed(std::string_view name) {
    static const std::pair<std::string_view, Element> kElements[] = {
        {"key", Element::Key},         {"string", Element::String}, {"integer", Element::Integer},
        {"real", Element::Real},       {"true", Element::True},     {"false", Element::False},
        {"dict", Element::Dictionary}, {"array", Element::Array},   {"date", Element::Date},
        {"data", Element::Data},       {"plist", Element::Plist},
    };
    for (const auto &[elementName, element] : kElements)
        if (name == elementName) return element;
    return std::nullopt;
}

std::string_view nameOf(Element element) {
    switch (element) {
        case Element::Plist:
            return "plist";
        case Element::Dictionary:
            return "dict";
        case Element::Array:
            return "array";
        case Element::Key:
            return "key";
        case Element::String:
            return "string";
        case Element::Data:
            return "data";
        case Element::Integer:
            return "integer";
        case Element::Real:
            return "real";
        case Element::Date:
            return "date";
        case Element::True:
            return "true";
        case Element::False:
            return "false";
    }
    return {};
}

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

// The character `&` and the text up to the next ";" of a string's text stand for, as libplist
// reads them: the five predefined entities, each also where its name only begins the text (so
// "&ampx;" is "&"), and a character of a numeric reference, in decimal or after an "x" in
// hexadecimal, of no more than 8 characters with its "#", as C's conversion reads the number,
// written in UTF-8 whatever it is (a surrogate included). Appends the bytes at `out` and answers
// how many; 0 for text that stands for nothing.
int referencedBytes(const char *text, size_t length, char *out) {
    const auto is = [&](std::string_view name) {
        return length >= name.size() && std::memcmp(text, name.data(), name.size()) == 0;
    };
    if (length == 0) return 0;
    if (is("amp")) return *out = '&', 1;
    if (is("apos")) return *out = '\'', 1;
    if (is("quot")) return *out = '"', 1;
    if (is("lt")) return *out = '<', 1;
    if (is("gt")) return *out = '>', 1;
    if (text[0] != '#' || length > 8) return 0;
    char number[9] = {};
    std::memcpy(number, text, length);
    const bool hexadecimal = number[1] == 'x' || number[1] == 'X';
    if (length < (hexadecimal ? 3u : 2u)) return 0;
    char *numberEnd = nullptr;
    const unsigned long long value =
        std::strtoull(number + (hexadecimal ? 2 : 1), &numberEnd, hexadecimal ? 16 : 10);
    if (value == 0 || value > 0x10FFFF || numberEnd != number + length) return 0;
    if (value < 0x80) return *out = char(value), 1;
    if (value < 0x800) {
        out[0] = char(0xC0 | (value >> 6));
        out[1] = char(0x80 | (value & 0x3F));
        return 2;
    }
    if (value < 0x10000) {
        out[0] = char(0xE0 | (value >> 12));
        out[1] = char(0x80 | ((value >> 6) & 0x3F));
        out[2] = char(0x80 | (value & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (value >> 18));
    out[1] = char(0x80 | ((value >> 12) & 0x3F));
    out[2] = char(0x80 | ((value >> 6) & 0x3F));
    out[3] = char(0x80 | (value & 0x3F));
    return 4;
}

// Replaces the references in the text of a string from `begin` on, in place: each "&" up to the
// next ";" that stands for something becomes what it stands for, and any other "&" stays the text
// it is (libplist refuses a list that holds one; real lists do). Linear in the text's length;
// answers how many "&" it met.
quint64 replaceReferences(std::string &text, size_t begin) {
    char *const data = text.data();
    const size_t size = text.size();
    size_t read = begin;
    size_t written = begin;
    // The ";" after the "&" at hand; npos once none follows.
    size_t semicolon = begin;
    quint64 ampersands = 0;
    while (read < size) {
        const void *found = std::memchr(data + read, '&', size - read);
        const size_t ampersand = found ? size_t(static_cast<const char *>(found) - data) : size;
        std::memmove(data + written, data + read, ampersand - read);
        written += ampersand - read;
        read = ampersand;
        if (read == size) break;
        ++ampersands;
        if (semicolon != std::string::npos && semicolon <= ampersand) {
            const void *next = std::memchr(data + ampersand + 1, ';', size - ampersand - 1);
            semicolon = next ? size_t(static_cast<const char *>(next) - data) : std::string::npos;
        }
        char bytes[4];
        const int count =
            semicolon == std::string::npos
                ? 0
                : referencedBytes(data + ampersand + 1, semicolon - ampersand - 1, bytes);
        if (count == 0) {
            data[written++] = '&';
            read = ampersand + 1;
        } else {
            std::memcpy(data + written, bytes, size_t(count));
            written += size_t(count);
            read = semicolon + 1;
        }
    }
    text.resize(written);
    return ampersands;
}

// An integer's text as libplist reads it: a sign, then C's conversion with its base taken from
// the text (so "0x10" is 16), the value negated after a "-", so that a value above the largest
// qint64 keeps its bits; text that is no number gives 0.
qint64 integerFromText(const char *text) {
    const bool negative = *text == '-';
    if (negative || *text == '+') ++text;
    const quint64 value = std::strtoull(text, nullptr, 0);
    return qint64(negative ? 0 - value : value);
}

// A real's text as C reads it, whatever the user's locale: a decimal point is a point.
double realFromText(const char *text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text, nullptr, cLocale);
}

// A date's text as libplist reads it, "2001-01-02T00:00:10Z": the fields that C's conversion
// reads in that order up to the first that does not match (a fraction of a second is left out),
// those after it zero; a text shorter than 11 or longer than 31 characters gives the start of
// 1970.
QDateTime dateFromText(const char *text, size_t length) {
    qint64 seconds = 0;
    if (length >= 11 && length < 32) {
        tm fields{};
        strptime(text, "%Y-%m-%dT%H:%M:%SZ", &fields);
        seconds = qint64(timegm(&fields));
    }
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// An element being read, with what it holds so far.
struct OpenElement {
    Element element = Element::Plist;
    QVariantMap dictionary;
    QVariantList array;
    QString key;  // of a dictionary: the key read last, waiting for its value
    bool hasKey = false;
    qint64 keys = 0;  // of a dictionary: how many it holds
};

// One tag, as libplist reads it: its name runs to the first white space, "<" or ">"; the tag
// ends at the first ">" outside double quotes, and is empty when "/" stands just before it.
struct Tag {
    char name[kLongestName + 1] = {};
    size_t length = 0;
    bool empty = false;
    std::string_view view() const { return std::string_view(name, length); }
};

class XMLReader {
public:
    XMLReader(QIODevice &device, quint64 budget)
        : m_device(device), m_budget(budget), m_buffer(new char[kPieceSize + kLookahead]) {}

    XMLPropertyListRead read();

private:
    // Whether `count` bytes stand from m_at on, taking more from the file as needed.
    bool ensure(size_t count) { return size_t(m_end - m_at) >= count || fill(count); }
    bool fill(size_t count);
    bool withinBounds();
    bool skipSpace();
    bool skipQuoted();
    bool skipPast(std::string_view terminator, bool skipQuotes);
    bool skipDocumentType();
    bool readTag(Tag &tag);
    bool readText(Element element);
    bool readCharacterData(bool keep);
    QVariant leafValue(Element element);
    QString textString() const;
    QString sharedKey();
    // Adds a value to the container at hand; true when it is the top value.
    bool addValue(QVariant value);
    XMLPropertyListRead finish(PropertyListShape shape);

    QIODevice &m_device;
    const quint64 m_budget;
    std::unique_ptr<char[]> m_buffer;
    const char *m_at = nullptr;  // the next byte to read
    const char *m_end = nullptr;
    bool m_inputEnded = false;
    // Why the read stopped, once a bound stopped it.
    std::optional<PropertyListShape> m_stop;
    // What the file gave so far, what the values keep, and the work of what was read besides its
    // bytes.
    quint64 m_delivered = 0;
    quint64 m_kept = 0;
    quint64 m_work = 0;
    std::vector<OpenElement> m_open;
    // The text of the element being read, in UTF-8, its references replaced.
    std::string m_text;
    QHash<QByteArray, QString> m_sharedKeys;
    QVariant m_value;
};

bool XMLReader::fill(size_t count) {
    if (m_stop) return false;
    const size_t kept = size_t(m_end - m_at);
    if (kept > 0 && m_at != m_buffer.get()) std::memmove(m_buffer.get(), m_at, kept);
    m_at = m_buffer.get();
    m_end = m_at + kept;
    while (size_t(m_end - m_at) < count && !m_inputEnded) {
        const size_t room = kPieceSize + kLookahead - size_t(m_end - m_at);
        qint64 read = m_device.read(const_cast<char *>(m_end), qint64(std::min(room, kPieceSize)));
        if (read <= 0) {
            m_inputEnded = true;
            break;
        }
        // No XML text holds a NUL, and a sparse file's hole reads as NULs: the text ends there.
        if (const void *nul = std::memchr(m_end, '\0', size_t(read))) {
            read = static_cast<const char *>(nul) - m_end;
            m_inputEnded = true;
        }
        m_end += read;
        m_delivered += quint64(read);
        if (!withinBounds()) return false;
    }
    return size_t(m_end - m_at) >= count;
}

bool XMLReader::withinBounds() {
    const quint64 held = quint64(m_text.capacity()) * kXMLPropertyListHeldByteCost;
    if (m_kept + held > m_budget) {
        m_stop = PropertyListShape::TooCostly;
        return false;
    }
    if (m_work + m_delivered * kXMLPropertyListByteWork > kXMLPropertyListMostWork) {
        m_stop = PropertyListShape::TooSlow;
        return false;
    }
    return true;
}

bool XMLReader::skipSpace() {
    for (;;) {
        while (m_at < m_end && isSpace(*m_at)) ++m_at;
        if (m_at < m_end) return true;
        if (!fill(1)) return false;
    }
}

// Passes text in double quotes, from just past the opening one to just past the closing one.
bool XMLReader::skipQuoted() {
    for (;;) {
        if (const void *quote = std::memchr(m_at, '"', size_t(m_end - m_at))) {
            m_at = static_cast<const char *>(quote) + 1;
            return true;
        }
        m_at = m_end;
        if (!fill(1)) return false;
    }
}

// Passes the text up to and including `terminator`; with `skipQuotes`, text in double quotes is
// passed over whatever it holds.
bool XMLReader::skipPast(std::string_view terminator, bool skipQuotes) {
    m_work += kXMLPropertyListPassedMarkupWork;
    const size_t length = terminator.size();
    for (;;) {
        if (!ensure(length)) return false;
        const char *last = m_end - length;
        if (!skipQuotes) {
            if (const void *found = memmem(m_at, size_t(m_end - m_at), terminator.data(), length)) {
                m_at = static_cast<const char *>(found) + length;
                return true;
            }
            m_at = last + 1;
            continue;
        }
        // The terminator's first byte before the whole of it: a call per byte would make a
        // document type or a processing instruction of a gigabyte the slowest list to pass.
        const char first = terminator.front();
        for (; m_at <= last; ++m_at) {
            const char c = *m_at;
            if (c == first && std::memcmp(m_at, terminator.data(), length) == 0) {
                m_at += length;
                return true;
            }
            if (c == '"') {
                ++m_at;
                if (!skipQuoted()) return false;
                break;
            }
        }
        if (m_at > last && !fill(length)) return false;
    }
}

// Passes a document type, from just past "<!DOCTYPE": its name and identifiers up to its ">", or
// its declarations in brackets up to the first "]>" outside double quotes.
bool XMLReader::skipDocumentType() {
    for (;;) {
        if (m_at == m_end && !fill(1)) return false;
        const char c = *m_at;
        if (c == '"') {
            ++m_at;
            if (!skipQuoted()) return false;
        } else if (c == '[') {
            return skipPast("]>", true);
        } else if (c == '>') {
            ++m_at;
            return true;
        } else {
            ++m_at;
        }
    }
}

// Reads a tag from its "<" to its ">".
bool XMLReader::readTag(Tag &tag) {
    ++m_at;
    for (;;) {
        while (m_at < m_end && !endsTagName(*m_at)) {
            // No element of a property list has a longer name.
            if (tag.length == kLongestName) return false;
            tag.name[tag.length++] = *m_at++;
        }
        if (m_at < m_end) break;
        if (!fill(1)) return false;
    }
    if (*m_at == '>') {
        ++m_at;
        tag.empty = tag.length > 0 && tag.name[tag.length - 1] == '/';
        if (tag.empty) --tag.length;
        return true;
    }
    // Attributes, which are passed over, every byte of them counted.
    char last = *m_at;
    for (;;) {
        if (m_at == m_end && !fill(1)) return false;
        const char c = *m_at;
        if (c == '>') break;
        if (c == '<') return false;
        ++m_at;
        if (c == '"' && !skipQuoted()) return false;
        last = c;
    }
    ++m_at;
    tag.empty = last == '/';
    return true;
}

// Reads what CDATA section holds, from just past its "<![CDATA[" to just past its "]]>".
bool XMLReader::readCharacterData(bool keep) {
    for (;;) {
        if (!ensure(3)) return false;
        if (const void *found = memmem(m_at, size_t(m_end - m_at), "]]>", 3)) {
            const char *end = static_cast<const char *>(found);
            if (keep) m_text.append(m_at, size_t(end - m_at));
            m_at = end + 3;
            return true;
        }
        const char *rest = m_end - 2;
        if (keep) m_text.append(m_at, size_t(rest - m_at));
        m_at = rest;
        if (!fill(3)) return false;
    }
}

// Reads the text of `element` up to the end of its closing tag into m_text: the text between
// comments, with its references replaced in a string or key, and what CDATA sections hold, as
// it stands. A number, date or data takes its text without the white space before it and
// without replacing references; a boolean's text is read and dropped.
bool XMLReader::readText(Element element) {
    const bool keep = element != Element::True && element != Element::False;
    const bool references = element == Element::String || element == Element::Key;
    m_text.clear();
    if (!references && !skipSpace()) return false;
    size_t part = 0;  // where the text since the last comment or CDATA section begins
    const auto endPart = [&] {
        if (references && m_text.find('&', part) != std::string::npos)
            m_work += replaceReferences(m_text, part) * kXMLPropertyListReferenceWork;
    };
    for (;;) {
        const void *found = std::memchr(m_at, '<', size_t(m_end - m_at));
        const char *stop = found ? static_cast<const char *>(found) : m_end;
        if (keep) m_text.append(m_at, size_t(stop - m_at));
        m_at = stop;
        if (!found) {
            if (!fill(1)) return false;
            continue;
        }
        if (!ensure(2)) return false;
        if (m_at[1] == '/') break;
        // Only comments and CDATA sections may stand in an element's text.
        if (m_at[1] != '!' || !ensure(4)) return false;
        endPart();
        if (m_at[2] == '-' && m_at[3] == '-') {
            m_at += 4;
            if (!skipPast("-->", false)) return false;
        } else if (ensure(9) && std::memcmp(m_at, "<![CDATA[", 9) == 0) {
            m_at += 9;
            if (!readCharacterData(keep)) return false;
        } else {
            return false;
        }
        part = m_text.size();
    }
    endPart();
    const std::string_view name = nameOf(element);
    m_at += 2;
    if (!ensure(name.size() + 1) || std::memcmp(m_at, name.data(), name.size()) != 0) return false;
    m_at += name.size();
    if (!skipSpace() || *m_at != '>') return false;
    ++m_at;
    return true;
}

QString XMLReader::textString() const {
    // An empty text is an empty string, never a null one.
    if (m_text.empty()) return QString(QLatin1StringView(""));
    return QString::fromUtf8(m_text.data(), qsizetype(m_text.size()));
}

// The key whose text m_text holds; a key read before is shared with the earlier one, so that
// the keys of a hundred thousand records take the memory of one record's.
QString XMLReader::sharedKey() {
    const qsizetype length = qsizetype(m_text.size());
    m_work += quint64(length) * kXMLPropertyListTextByteWork;
    if (length > kLongestSharedKey) {
        m_work += kXMLPropertyListNewKeyWork;
        QString key = textString();
        m_kept += kXMLPropertyListStringCost + quint64(key.size()) * kXMLPropertyListCharacterCost;
        return key;
    }
    const auto found = m_sharedKeys.constFind(QByteArray::fromRawData(m_text.data(), length));
    if (found != m_sharedKeys.cend()) return *found;
    m_work += kXMLPropertyListNewKeyWork;
    QString key = textString();
    m_kept += kXMLPropertyListStringCost + quint64(key.size()) * kXMLPropertyListCharacterCost;
    if (m_sharedKeys.size() < kMostSharedKeys) {
        m_sharedKeys.insert(QByteArray(m_text.data(), length), key);
        m_kept += kXMLPropertyListSharedKeyCost + quint64(length);
    }
    return key;
}

QVariant XMLReader::leafValue(Element element) {
    if (element == Element::String || element == Element::Data)
        m_work += quint64(m_text.size()) * kXMLPropertyListTextByteWork;
    switch (element) {
        case Element::String: {
            QString text = textString();
            m_kept +=
                kXMLPropertyListStringCost + quint64(text.size()) * kXMLPropertyListCharacterCost;
            return text;
        }
        case Element::Key:
            return sharedKey();
        case Element::Data:
            m_kept += kXMLPropertyListStringCost +
                      quint64(m_text.size()) * kXMLPropertyListDataCharacterCost;
            if (m_text.empty()) return QByteArray();
            return QByteArray::fromBase64(
                QByteArray::fromRawData(m_text.data(), qsizetype(m_text.size())));
        case Element::Integer:
            return QVariant::fromValue(integerFromText(m_text.c_str()));
        case Element::Real:
            return realFromText(m_text.c_str());
        case Element::Date:
            return dateFromText(m_text.c_str(), m_text.size());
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
        parent.dictionary.insert(parent.key, std::move(value));
        parent.hasKey = false;
    }
    return false;
}

XMLPropertyListRead XMLReader::finish(PropertyListShape shape) {
    XMLPropertyListRead read;
    read.shape = shape == PropertyListShape::Readable ? shape : m_stop.value_or(shape);
    if (read.shape == PropertyListShape::Readable) read.value = std::move(m_value);
    read.cost = m_kept + quint64(m_text.capacity()) * kXMLPropertyListHeldByteCost;
    read.work = m_work + m_delivered * kXMLPropertyListByteWork;
    return read;
}

XMLPropertyListRead XMLReader::read() {
    m_at = m_end = m_buffer.get();
    constexpr PropertyListShape kDamaged = PropertyListShape::Damaged;
    // A byte-order mark before the text.
    if (ensure(3) && std::memcmp(m_at, "\xEF\xBB\xBF", 3) == 0) m_at += 3;
    for (;;) {
        // Between elements there is only white space, which a list that ends here has too.
        if (!skipSpace() || *m_at != '<' || !ensure(2)) return finish(kDamaged);
        if (m_at[1] == '?') {
            ++m_at;
            if (!skipPast("?>", true)) return finish(kDamaged);
            continue;
        }
        if (m_at[1] == '!') {
            if (ensure(4) && std::memcmp(m_at, "<!--", 4) == 0) {
                m_at += 4;
                if (!skipPast("-->", false)) return finish(kDamaged);
            } else if (ensure(9) && std::memcmp(m_at, "<!DOCTYPE", 9) == 0) {
                m_at += 9;
                if (!skipDocumentType()) return finish(kDamaged);
            } else {
                return finish(kDamaged);
            }
            continue;
        }
        Tag tag;
        if (!readTag(tag)) return finish(kDamaged);
        std::string_view name = tag.view();
        const bool closing = !name.empty() && name.front() == '/';
        if (closing) name.remove_prefix(1);
        const std::optional<Element> element = elementNamed(name);
        if (!element) return finish(kDamaged);
        if (closing) {
            // Only a container's end closes anything here; the list's end comes after its value.
            if (m_open.empty() || m_open.back().element != *element ||
                (*element != Element::Dictionary && *element != Element::Array))
                return finish(kDamaged);
            OpenElement done = std::move(m_open.back());
            m_open.pop_back();
            QVariant value;
            if (done.element == Element::Dictionary)
                value = std::move(done.dictionary);
            else
                value = std::move(done.array);
            if (addValue(std::move(value))) return finish(PropertyListShape::Readable);
            continue;
        }
        if (*element == Element::Plist) {
            if (!m_open.empty() || tag.empty) return finish(kDamaged);
            m_open.emplace_back();
            continue;
        }
        if (m_open.size() >= size_t(kPropertyListMaxDepth))
            return finish(PropertyListShape::TooDeep);
        OpenElement *parent = m_open.empty() ? nullptr : &m_open.back();
        const bool inDictionary = parent && parent->element == Element::Dictionary;
        // A key after a key is its value, as a string.
        const bool isKey = *element == Element::Key && inDictionary && !parent->hasKey;
        if (inDictionary && !parent->hasKey && !isKey) return finish(kDamaged);
        m_kept += isKey ? kXMLPropertyListEntryCost : kXMLPropertyListValueCost;
        m_work += elementWork(*element);
        if (*element == Element::Dictionary || *element == Element::Array) {
            if (tag.empty) {
                const QVariant value = *element == Element::Dictionary ? QVariant(QVariantMap())
                                                                       : QVariant(QVariantList());
                if (addValue(value)) return finish(PropertyListShape::Readable);
            } else {
                m_open.emplace_back();
                m_open.back().element = *element;
            }
        } else {
            if (tag.empty)
                m_text.clear();
            else if (!readText(*element))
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
            // A long text leaves no buffer of its length behind.
            if (m_text.capacity() > kPieceSize) std::string().swap(m_text);
        }
        if (!withinBounds()) return finish(kDamaged);
    }
}

}  // namespace

XMLPropertyListRead readXMLPropertyList(QIODevice &device, quint64 budget) {
    return XMLReader(device, budget).read();
}

std::optional<QByteArray> xmlPropertyListValueText(QIODevice &file, const QString &key,
                                                   qint64 keyWithinBytes, qint64 valueWithinBytes) {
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
    // The value found, unless it is longer than allowed.
    const auto valueText = [&](const char *begin, const char *end) -> std::optional<QByteArray> {
        if (valueWithinBytes > 0 && end - begin > valueWithinBytes) return std::nullopt;
        return QByteArray(begin, end - begin);
    };
    QByteArray text;
    State saved;  // the state at the start of `text`
    for (;;) {
        if (keyWithinBytes > 0 && file.pos() >= keyWithinBytes && !saved.matched)
            return std::nullopt;
        // What is kept after the key found is its value so far, which has not ended yet.
        if (valueWithinBytes > 0 && saved.matched && text.size() > valueWithinBytes)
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
                if (empty && state.matched) return valueText(markup.begin, markup.end);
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
                    if (state.matched) return valueText(valueBegin, markup.end);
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

}  // namespace ktfoundation
