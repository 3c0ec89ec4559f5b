#include "foundation/ktpropertylistxmlscanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include <QIODevice>

#include "foundation/ktpropertylistxmltext.h"

namespace ktfoundation {

namespace {

// What the scanner takes from the file at a time.
constexpr size_t kPieceSize = 64 * 1024;
// Room beyond a piece for the bytes of markup that a piece may end inside.
constexpr size_t kLookahead = 16;
// The bytes of an integer's, a real's or a date's text that the work of the value covers: no
// number a list holds is longer, and each byte past them costs what a string's does.
constexpr size_t kNumberTextBytes = 32;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What each byte is to a pass over markup in which text in double quotes is passed over whatever
// it holds (see XMLMarkupScanner::passOutsideQuotes).
constexpr unsigned char kPlain = 0;
constexpr unsigned char kQuote = 1;
constexpr unsigned char kStop = 2;
struct ByteKinds {
    unsigned char of[256];
    constexpr explicit ByteKinds(const char *stops) : of() {
        for (unsigned char &kind : of) kind = kPlain;
        of[static_cast<unsigned char>('"')] = kQuote;
        for (; *stops; ++stops) of[static_cast<unsigned char>(*stops)] = kStop;
    }
};
// The end of a tag, and a "<" that no tag may hold.
constexpr ByteKinds kTagEnd("<>");
// The end of a document type, or the start of its declarations.
constexpr ByteKinds kDocumentTypeEnd("[>");
// The first byte of "]>", which ends a document type's declarations, and of "?>".
constexpr ByteKinds kDeclarationsEnd("]");
constexpr ByteKinds kInstructionEnd("?");

// Where the three bytes `terminator` first stand in [at, end), or null. Sixteen places are looked
// at together, each for all three bytes at once, so that the text costs the same whatever it
// holds: a search for the terminator's first byte (as memmem makes) would stop at each byte of a
// run of it, a comment of dashes or a CDATA section of "]".
const char *findTerminator(const char *at, const char *end, const char (&terminator)[4]) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    Bytes first, second, third;
    for (int i = 0; i < 16; ++i) {
        first[i] = static_cast<unsigned char>(terminator[0]);
        second[i] = static_cast<unsigned char>(terminator[1]);
        third[i] = static_cast<unsigned char>(terminator[2]);
    }
    for (; end - at >= 18; at += 16) {
        Bytes a, b, c;
        std::memcpy(&a, at, 16);
        std::memcpy(&b, at + 1, 16);
        std::memcpy(&c, at + 2, 16);
        const auto matched = (a == first) & (b == second) & (c == third);
        std::uint64_t halves[2];
        std::memcpy(halves, &matched, 16);
        if ((halves[0] | halves[1]) == 0) continue;
        for (int half = 0; half < 2; ++half) {
            if (halves[half] == 0) continue;
            const int byte = std::endian::native == std::endian::little
                                 ? std::countr_zero(halves[half]) / 8
                                 : std::countl_zero(halves[half]) / 8;
            return at + half * 8 + byte;
        }
    }
    for (; end - at >= 3; ++at)
        if (at[0] == terminator[0] && at[1] == terminator[1] && at[2] == terminator[2]) return at;
    return nullptr;
}

}  // namespace

std::optional<XMLElement> xmlElementNamed(std::string_view name) {
    static const std::pair<std::string_view, XMLElement> kElements[] = {
        {"key", XMLElement::Key},         {"string", XMLElement::String},
        {"integer", XMLElement::Integer}, {"real", XMLElement::Real},
        {"true", XMLElement::True},       {"false", XMLElement::False},
        {"dict", XMLElement::Dictionary}, {"array", XMLElement::Array},
        {"date", XMLElement::Date},       {"data", XMLElement::Data},
        {"plist", XMLElement::Plist},
    };
    for (const auto &[elementName, element] : kElements)
        if (name == elementName) return element;
    return std::nullopt;
}

std::string_view xmlElementName(XMLElement element) {
    switch (element) {
        case XMLElement::Plist:
            return "plist";
        case XMLElement::Dictionary:
            return "dict";
        case XMLElement::Array:
            return "array";
        case XMLElement::Key:
            return "key";
        case XMLElement::String:
            return "string";
        case XMLElement::Data:
            return "data";
        case XMLElement::Integer:
            return "integer";
        case XMLElement::Real:
            return "real";
        case XMLElement::Date:
            return "date";
        case XMLElement::True:
            return "true";
        case XMLElement::False:
            return "false";
    }
    return {};
}

XMLMarkupScanner::XMLMarkupScanner(QIODevice &device, quint64 budget, quint64 mostWork)
    : m_device(device),
      m_budget(budget),
      m_mostWork(mostWork),
      m_buffer(new char[kPieceSize + kLookahead]) {
    m_at = m_end = m_buffer.get();
}

XMLMarkupScanner::~XMLMarkupScanner() = default;

bool XMLMarkupScanner::fill(size_t count) {
    if (m_stop) return false;
    const size_t kept = size_t(m_end - m_at);
    if (m_capturing) {
        m_captured.append(m_captureFrom, m_at - m_captureFrom);
        m_captureFrom = m_buffer.get();
        if (m_captured.size() > m_captureMost) {
            m_stop = PropertyListShape::TooCostly;
            return false;
        }
    }
    if (kept > 0 && m_at != m_buffer.get()) std::memmove(m_buffer.get(), m_at, kept);
    m_at = m_buffer.get();
    m_end = m_at + kept;
    while (size_t(m_end - m_at) < count && !m_inputEnded) {
        if (m_readLimit > 0 && m_delivered >= m_readLimit) {
            m_stop = PropertyListShape::TooSlow;
            return false;
        }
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

bool XMLMarkupScanner::withinBounds() {
    if (m_kept + quint64(m_text.capacity()) * kXMLPropertyListHeldByteCost > m_budget) {
        // The room a long text was read in stays for the next while the budget holds it; once
        // it does not, what the text at hand does not use goes. (A text that fills half its room
        // or more keeps it: giving back the rest would only copy it as it grows.)
        if (m_text.capacity() > kPieceSize && m_text.size() < m_text.capacity() / 2)
            m_text.shrink_to_fit();
        if (m_kept + quint64(m_text.capacity()) * kXMLPropertyListHeldByteCost > m_budget) {
            m_stop = PropertyListShape::TooCostly;
            return false;
        }
    }
    if (work() > m_mostWork) {
        m_stop = PropertyListShape::TooSlow;
        return false;
    }
    return true;
}

quint64 XMLMarkupScanner::cost() const {
    return m_kept + quint64(m_text.capacity()) * kXMLPropertyListHeldByteCost;
}

quint64 XMLMarkupScanner::work() const { return m_work + m_delivered * kXMLPropertyListByteWork; }

void XMLMarkupScanner::captureFromNextTag(qint64 mostBytes) {
    m_captureNext = true;
    m_captureMost = mostBytes;
}

QByteArray XMLMarkupScanner::captured() const {
    if (!m_capturing) return {};
    return m_captured + QByteArray(m_captureFrom, m_at - m_captureFrom);
}

void XMLMarkupScanner::skipByteOrderMark() {
    if (ensure(3) && std::memcmp(m_at, "\xEF\xBB\xBF", 3) == 0) m_at += 3;
}

bool XMLMarkupScanner::skipSpace() {
    for (;;) {
        while (m_at < m_end && isSpace(*m_at)) ++m_at;
        if (m_at < m_end) return true;
        if (!fill(1)) return false;
    }
}

// Passes text up to the next "<".
bool XMLMarkupScanner::skipText() {
    for (;;) {
        if (const void *found = std::memchr(m_at, '<', size_t(m_end - m_at))) {
            m_at = static_cast<const char *>(found);
            return true;
        }
        m_at = m_end;
        if (!fill(1)) return false;
    }
}

// Passes markup up to a byte that `kinds` marks as a stop outside double quotes, and with
// `second`, one that `second` follows, and past it (and `second`); m_beforeStop is then the byte
// before it. Every byte goes through one plain loop, whatever it is: a quote or a terminator's
// first byte costs no call and no second look at the bytes, so that no markup, whatever it holds,
// is slower for its bytes than any other.
bool XMLMarkupScanner::passOutsideQuotes(const unsigned char *kinds, char second) {
    bool quoted = false;
    char before = m_at > m_buffer.get() ? m_at[-1] : m_beforeStop;
    for (;;) {
        const char *const begin = m_at;
        const char *const end = m_end;
        const char *at = begin;
        for (; at < end; ++at) {
            const unsigned char kind = kinds[static_cast<unsigned char>(*at)];
            if (kind == kPlain) continue;
            if (kind == kQuote) {
                quoted = !quoted;
                continue;
            }
            if (quoted) continue;
            if (second == 0) {
                m_beforeStop = at > begin ? at[-1] : before;
                m_at = at + 1;
                m_work += quint64(m_at - begin) * kXMLPropertyListQuotedMarkupByteWork;
                return true;
            }
            if (at + 1 == end) break;  // the next byte is yet to come
            if (at[1] == second) {
                m_beforeStop = at > begin ? at[-1] : before;
                m_at = at + 2;
                m_work += quint64(m_at - begin) * kXMLPropertyListQuotedMarkupByteWork;
                return true;
            }
        }
        m_work += quint64(at - begin) * kXMLPropertyListQuotedMarkupByteWork;
        if (at > begin) before = at[-1];
        m_at = at;
        if (!fill(size_t(m_end - m_at) + 1)) return false;
    }
}

// Passes a comment, from just past its "<!--" to just past its "-->".
bool XMLMarkupScanner::skipComment() {
    m_work += kXMLPropertyListPassedMarkupWork;
    for (;;) {
        if (!ensure(3)) return false;
        if (const char *found = findTerminator(m_at, m_end, "-->")) {
            m_at = found + 3;
            return true;
        }
        m_at = m_end - 2;
        if (!fill(3)) return false;
    }
}

// Passes a processing instruction, from its "?" to just past the first "?>" outside double
// quotes (so "<?>" is one).
bool XMLMarkupScanner::skipProcessingInstruction() {
    m_work += kXMLPropertyListPassedMarkupWork;
    return passOutsideQuotes(kInstructionEnd.of, '>');
}

// Passes a document type, from just past "<!DOCTYPE": its name and identifiers up to its ">", or
// its declarations in brackets up to the first "]>" outside double quotes.
bool XMLMarkupScanner::skipDocumentType() {
    m_work += kXMLPropertyListPassedMarkupWork;
    if (!passOutsideQuotes(kDocumentTypeEnd.of, 0)) return false;
    if (m_at[-1] == '>') return true;
    return passOutsideQuotes(kDeclarationsEnd.of, '>');
}

bool XMLMarkupScanner::nextTag(XMLTag &tag, bool lenient) {
    for (;;) {
        if (!(lenient ? skipText() : skipSpace()) || *m_at != '<' || !ensure(2)) return false;
        if (m_at[1] == '?') {
            ++m_at;
            if (!skipProcessingInstruction()) return false;
            continue;
        }
        if (m_at[1] == '!') {
            if (ensure(4) && std::memcmp(m_at, "<!--", 4) == 0) {
                m_at += 4;
                if (!skipComment()) return false;
            } else if (ensure(9) && std::memcmp(m_at, "<!DOCTYPE", 9) == 0) {
                m_at += 9;
                if (!skipDocumentType()) return false;
            } else if (lenient && ensure(9) && std::memcmp(m_at, "<![CDATA[", 9) == 0) {
                m_at += 9;
                if (!readCharacterData(false)) return false;
            } else {
                return false;
            }
            continue;
        }
        if (m_captureNext) {
            m_captureNext = false;
            m_capturing = true;
            m_captureFrom = m_at;
            m_captured.clear();
        }
        return readTag(tag, lenient);
    }
}

// Reads a tag from its "<" to its ">".
bool XMLMarkupScanner::readTag(XMLTag &tag, bool lenient) {
    tag = XMLTag();
    ++m_at;
    if (!ensure(1)) return false;
    if (*m_at == '/') {
        tag.closing = true;
        ++m_at;
    }
    char last = 0;  // the name's last byte
    for (;;) {
        while (m_at < m_end && !isSpace(*m_at) && *m_at != '<' && *m_at != '>') {
            last = *m_at;
            if (tag.length < XMLTag::kLongestName) {
                tag.name[tag.length++] = last;
            } else if (!lenient) {
                return false;  // No element of a property list has a longer name.
            } else {
                tag.longer = true;
            }
            ++m_at;
        }
        if (m_at < m_end) break;
        if (!fill(1)) return false;
    }
    if (*m_at == '>') {
        ++m_at;
        tag.empty = last == '/';
        if (tag.empty && !tag.longer) --tag.length;
        return true;
    }
    if (*m_at == '<') return false;
    // Attributes, which are passed over, every byte of them counted.
    if (!passOutsideQuotes(kTagEnd.of, 0) || m_at[-1] == '<') return false;
    tag.empty = m_beforeStop == '/';
    return true;
}

// Reads what a CDATA section holds, from just past its "<![CDATA[" to just past its "]]>".
bool XMLMarkupScanner::readCharacterData(bool keep) {
    m_work += kXMLPropertyListPassedMarkupWork;
    for (;;) {
        if (!ensure(3)) return false;
        // An empty section, the cheapest of all, without a call.
        if (m_at[0] == ']' && m_at[1] == ']' && m_at[2] == '>') {
            m_at += 3;
            return true;
        }
        if (const char *end = findTerminator(m_at, m_end, "]]>")) {
            if (keep && !gather(m_at, size_t(end - m_at))) return false;
            m_at = end + 3;
            return true;
        }
        const char *rest = m_end - 2;
        if (keep && !gather(m_at, size_t(rest - m_at))) return false;
        m_at = rest;
        if (!fill(3)) return false;
    }
}

// Appends text to m_text, each byte past the first m_freeTextBytes counted as work as it comes,
// so that a long text meets the bound on work while it is read rather than once it has been. The
// room the text is gathered in grows by doubling, yet never past what the budget leaves it: a text
// that would pass that is refused before it grows, at the byte that passes it, rather than once
// the room to hold it whole was taken and filled.
bool XMLMarkupScanner::gather(const char *bytes, size_t count) {
    const size_t size = m_text.size() + count;
    if (size > m_text.capacity()) {
        const quint64 left = m_kept < m_budget ? m_budget - m_kept : 0;
        const quint64 most = left / kXMLPropertyListHeldByteCost;
        if (quint64(size) > most) {
            m_stop = PropertyListShape::TooCostly;
            return false;
        }
        // A fresh string, which takes the room asked for: a string's own growth would double it.
        std::string grown;
        grown.reserve(
            size_t(std::min<quint64>(most, std::max<quint64>(size, 2 * m_text.capacity()))));
        grown.append(m_text);
        m_text.swap(grown);
    }
    m_text.append(bytes, count);
    const size_t free = std::min(count, m_freeTextBytes);
    m_freeTextBytes -= free;
    m_work += quint64(count - free) * kXMLPropertyListTextByteWork;
    return true;
}

// Reads the text of `element` into m_text: the text between comments, with its references
// replaced in a string or key, and what CDATA sections hold, as it stands. A number, date or data
// takes its text without the white space before it and without replacing references; data takes
// its first part alone, as libplist does (the text up to the first comment or CDATA section, or
// what a CDATA section that comes first holds), and so does a date, whose length is yet that of its
// whole text, as libplist counts it; a boolean's text is read and dropped.
bool XMLMarkupScanner::readText(XMLElement element, bool keep) {
    keep = keep && element != XMLElement::True && element != XMLElement::False;
    const bool references = element == XMLElement::String || element == XMLElement::Key;
    const bool number = element == XMLElement::Integer || element == XMLElement::Real ||
                        element == XMLElement::Date;
    m_freeTextBytes = number ? kNumberTextBytes : 0;
    m_firstPartSize = std::string::npos;
    m_text.clear();
    if (!references && !skipSpace()) return false;
    size_t part = 0;  // where the text since the last comment or CDATA section begins
    const auto endPart = [&] {
        if (references && m_text.find('&', part) != std::string::npos)
            m_work += replaceXMLReferences(m_text, part) * kXMLPropertyListReferenceWork;
    };
    for (;;) {
        const void *found = std::memchr(m_at, '<', size_t(m_end - m_at));
        const char *stop = found ? static_cast<const char *>(found) : m_end;
        if (keep && !gather(m_at, size_t(stop - m_at))) return false;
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
        const bool firstData = element == XMLElement::Data && keep;
        if (firstData && !m_text.empty()) keep = false;
        const size_t before = m_text.size();
        if (m_at[2] == '-' && m_at[3] == '-') {
            m_at += 4;
            if (!skipComment()) return false;
            if (firstData) keep = false;
        } else if (ensure(9) && std::memcmp(m_at, "<![CDATA[", 9) == 0) {
            m_at += 9;
            if (!readCharacterData(keep)) return false;
            if (firstData) keep = false;
        } else {
            return false;
        }
        if (m_firstPartSize == std::string::npos)
            m_firstPartSize = before > 0 ? before : m_text.size();
        part = m_text.size();
    }
    endPart();
    const std::string_view name = xmlElementName(element);
    m_at += 2;
    if (!ensure(name.size() + 1) || std::memcmp(m_at, name.data(), name.size()) != 0) return false;
    m_at += name.size();
    if (!skipSpace() || *m_at != '>') return false;
    ++m_at;
    return true;
}

}  // namespace ktfoundation
