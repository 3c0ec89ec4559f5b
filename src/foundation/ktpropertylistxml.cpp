#include "foundation/ktpropertylistxml.h"

#include <cstring>
#include <string_view>
#include <vector>

#include <QIODevice>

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

}  // namespace

XMLPropertyListScan scanXMLPropertyList(QIODevice &device, quint64 budget) {
    constexpr qint64 kPieceSize = 64 * 1024;
    constexpr qsizetype kLongestMarkup = 1024 * 1024;
    // What an open element holds: elements, text that becomes a string, key or data, or text
    // that becomes another value.
    enum class Holds : char { Elements, CountedText, OtherText };
    XMLPropertyListScan scan;
    std::vector<Holds> open;  // the elements open, outermost first
    int topLevel = -1;        // how many elements were open outside the top value, once it began
    qint64 textStart = 0;     // where the text of the innermost element starts in the list
    QByteArray text;          // the list from `offset` on, not yet scanned
    qint64 offset = 0;
    // The library decodes a reference such as "&amp;" in the text of a string or key by moving
    // all the text after it, so a string of megabytes that starts with a million of them holds
    // it for hours. What it would move is counted: for the element being read, each reference's
    // count and position, and for the elements before it, the bytes moved.
    quint64 referencesMoved = 0;
    quint64 references = 0;
    quint64 referencePositions = 0;
    const auto spend = [&](quint64 cost) {
        scan.cost += cost;
        return scan.cost <= budget;
    };
    const auto finish = [&](PropertyListShape shape) {
        scan.shape = shape;
        return scan;
    };
    for (;;) {
        const QByteArray piece = device.read(kPieceSize);
        if (piece.isEmpty())
            return finish(PropertyListShape::Damaged);  // The top value never ends.
        text += piece;
        const char *begin = text.constData();
        const char *end = begin + text.size();
        const auto offsetOf = [&](const char *at) { return offset + (at - begin); };
        // Counts the text of a string, key or data up to `at`, as the scan passes it, so that
        // text of any length costs no more scanning than its budget allows.
        const auto spendText = [&](const char *at) {
            if (open.empty() || open.back() != Holds::CountedText)
                return PropertyListShape::Readable;
            const char *from = begin + (textStart - offset);
            for (const char *next = from; next < at; ++next) {
                next = static_cast<const char *>(std::memchr(next, '&', size_t(at - next)));
                if (!next) break;
                ++references;
                referencePositions += quint64(offsetOf(next));
            }
            const qint64 length = at - from;
            textStart = offsetOf(at);
            if (references * quint64(textStart) - referencePositions + referencesMoved >
                kPropertyListMostBytesMovedForReferences)
                return PropertyListShape::TooSlow;
            return spend(quint64(length) * kPropertyListStringByteCost)
                       ? PropertyListShape::Readable
                       : PropertyListShape::TooCostly;
        };
        const char *at = begin;
        for (;;) {
            const Markup markup = nextMarkup(at, end);
            const bool textOnly = markup.kind == Markup::End;
            // The library takes only white space between elements and stops at a NUL byte there.
            const bool betweenElements = open.empty() || open.back() == Holds::Elements;
            const char *textEnd = textOnly ? end : markup.begin;
            if (const PropertyListShape shape = spendText(textEnd);
                shape != PropertyListShape::Readable)
                return finish(shape);
            if (betweenElements && textEnd > at && std::memchr(at, '\0', size_t(textEnd - at)))
                return finish(PropertyListShape::Damaged);
            if (textOnly) {
                at = end;
                break;
            }
            if (markup.kind == Markup::Incomplete) {
                at = markup.begin;
                break;
            }
            if (markup.kind == Markup::Invalid) return finish(PropertyListShape::Damaged);
            at = markup.end;
            if (markup.kind == Markup::Other) continue;
            if (markup.kind == Markup::Close) {
                if (open.empty()) return finish(PropertyListShape::Damaged);
                if (open.back() == Holds::CountedText) {
                    referencesMoved += references * quint64(textStart) - referencePositions;
                    references = referencePositions = 0;
                }
                open.pop_back();
                if (int(open.size()) == topLevel) {
                    scan.length = offsetOf(markup.end);
                    return finish(PropertyListShape::Readable);
                }
                continue;
            }
            // An element opens, or stands empty: never within text, which the library refuses.
            if (!betweenElements) return finish(PropertyListShape::Damaged);
            if (markup.kind == Markup::Open && int(open.size()) >= kPropertyListMaxDepth)
                return finish(PropertyListShape::TooDeep);
            // The plist element around the top value is none of the list's values.
            if (markup.name == "plist") {
                if (markup.kind == Markup::Open) open.push_back(Holds::Elements);
                continue;
            }
            if (topLevel < 0) topLevel = int(open.size());
            const bool holdsText =
                markup.name == "string" || markup.name == "key" || markup.name == "data";
            quint64 cost = kPropertyListObjectCost;
            if (holdsText) cost += kPropertyListStringCost;
            if (markup.name == "key") cost += kPropertyListKeyCost;
            if (!spend(cost)) return finish(PropertyListShape::TooCostly);
            if (markup.kind == Markup::Open) {
                const bool holdsElements = markup.name == "dict" || markup.name == "array";
                open.push_back(holdsElements ? Holds::Elements
                               : holdsText   ? Holds::CountedText
                                             : Holds::OtherText);
                textStart = offsetOf(markup.end);
            } else if (int(open.size()) == topLevel) {
                scan.length = offsetOf(markup.end);
                return finish(PropertyListShape::Readable);
            }
        }
        // What is left is markup cut in two by the end of the piece, or nothing.
        text.remove(0, at - begin);
        offset += at - begin;
        if (text.size() > kLongestMarkup) return finish(PropertyListShape::Damaged);
    }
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
