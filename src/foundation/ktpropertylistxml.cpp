#include "foundation/ktpropertylistxml.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QIODevice>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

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

// The bytes of a file as the XML reader takes them, with two stops: at the first NUL byte,
// which no XML text holds and which is what a sparse file's hole reads as, and past a bound on
// what the reader may take in one go, which it would hold whole if one piece of text ran on.
class GuardedDevice final : public QIODevice {
public:
    explicit GuardedDevice(QIODevice &source) : m_source(source) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Lets the reader take `bytes` more from here on, and no more.
    void allow(qint64 bytes) { m_limit = m_delivered + std::max<qint64>(bytes, 0); }
    bool sawNul() const { return m_sawNul; }
    bool reachedLimit() const { return m_reachedLimit; }
    // How much the reader has taken so far.
    qint64 delivered() const { return m_delivered; }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_stopped || m_source.atEnd(); }
    qint64 bytesAvailable() const override {
        return m_stopped ? 0 : m_source.bytesAvailable() + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        if (m_stopped) return -1;
        const qint64 room = m_limit - m_delivered;
        if (room <= 0) {
            m_reachedLimit = m_stopped = true;
            return -1;
        }
        qint64 read = m_source.read(data, std::min(maxSize, room));
        if (read <= 0) {
            m_stopped = true;
            return -1;
        }
        if (const void *nul = std::memchr(data, '\0', size_t(read))) {
            m_sawNul = m_stopped = true;
            read = static_cast<const char *>(nul) - data;
            if (read == 0) return -1;
        }
        m_delivered += read;
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_source;
    qint64 m_limit = 0;
    qint64 m_delivered = 0;
    bool m_sawNul = false;
    bool m_reachedLimit = false;
    bool m_stopped = false;
};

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

std::optional<Element> elementNamed(QStringView name) {
    static const std::pair<QStringView, Element> kElements[] = {
        {u"key", Element::Key},         {u"string", Element::String},
        {u"integer", Element::Integer}, {u"real", Element::Real},
        {u"true", Element::True},       {u"false", Element::False},
        {u"dict", Element::Dictionary}, {u"array", Element::Array},
        {u"date", Element::Date},       {u"data", Element::Data},
        {u"plist", Element::Plist},
    };
    for (const auto &[elementName, element] : kElements)
        if (name == elementName) return element;
    return std::nullopt;
}

bool holdsText(Element element) {
    switch (element) {
        case Element::Key:
        case Element::String:
        case Element::Data:
        case Element::Integer:
        case Element::Real:
        case Element::Date:
            return true;
        default:
            return false;
    }
}

// The Latin-1 bytes of `text` without the white space around it, in `buffer` when they fit,
// as the C conversions below read them; characters beyond Latin-1 end the number there.
const char *numberText(QStringView text, char (&buffer)[64], QByteArray &longer) {
    text = text.trimmed();
    if (text.size() < qsizetype(sizeof buffer)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            buffer[i] = text[i].unicode() < 0x100 ? char(text[i].unicode()) : '\0';
        buffer[text.size()] = '\0';
        return buffer;
    }
    longer = text.toLatin1();
    return longer.constData();
}

// An integer's text as the library of the binary form reads it: C's conversion with its base
// taken from the text (so "0x10" is 16), negative numbers signed, others unsigned, so that a
// value above the largest qint64 keeps its bits; text that is no number gives 0.
qint64 integerFromText(QStringView text) {
    char buffer[64];
    QByteArray longer;
    const char *digits = numberText(text, buffer, longer);
    if (digits[0] == '-') return std::strtoll(digits, nullptr, 0);
    return qint64(std::strtoull(digits, nullptr, 0));
}

double realFromText(QStringView text) {
    char buffer[64];
    QByteArray longer;
    return std::strtod(numberText(text, buffer, longer), nullptr);
}

// A date's text, "2001-01-02T00:00:10Z", with any fraction of a second left out; text that is
// no such date gives the start of 1970, as the library of the binary form reads it.
QDateTime dateFromText(QStringView text) {
    text = text.trimmed();
    // The value of the `count` digits at `at`, or -1.
    const auto number = [&](qsizetype at, qsizetype count) {
        int value = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            if (i >= text.size() || !text[i].isDigit() || text[i].unicode() > '9') return -1;
            value = value * 10 + (text[i].unicode() - '0');
        }
        return value;
    };
    const auto separator = [&](qsizetype at, char16_t c) {
        return at < text.size() && text[at] == c;
    };
    const int fields[] = {number(0, 4),  number(5, 2),  number(8, 2),
                          number(11, 2), number(14, 2), number(17, 2)};
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    if (std::find(std::begin(fields), std::end(fields), -1) != std::end(fields) ||
        !separator(4, u'-') || !separator(7, u'-') || !separator(10, u'T') ||
        !separator(13, u':') || !separator(16, u':') || !date.isValid() || !time.isValid())
        return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    return QDateTime(date, time, Qt::UTC);
}

// The value an element holding `text` stands for.
QVariant leafValue(Element element, const QString &text) {
    switch (element) {
        case Element::String:
        case Element::Key:
            return text;
        case Element::Data:
            return QByteArray::fromBase64(text.toLatin1());
        case Element::Integer:
            return QVariant::fromValue(integerFromText(text));
        case Element::Real:
            return realFromText(text);
        case Element::Date:
            return dateFromText(text);
        case Element::True:
            return true;
        case Element::False:
            return false;
        default:
            return {};
    }
}

// What an element's value keeps of memory once read, beside the object itself.
quint64 keptCost(Element element, const QString &text) {
    switch (element) {
        case Element::String:
        case Element::Key:
            return kXMLPropertyListStringCost +
                   quint64(text.size()) * kXMLPropertyListCharacterCost;
        case Element::Data:
            return kXMLPropertyListStringCost +
                   quint64(text.size()) * kXMLPropertyListDataCharacterCost;
        default:
            return 0;
    }
}

// An element being read, with what it holds so far.
struct OpenElement {
    Element element = Element::Plist;
    QVariantMap dictionary;
    QVariantList array;
    QString text;
    QString key;  // of a dictionary: the key read last, waiting for its value
    bool hasKey = false;
    qint64 keys = 0;  // of a dictionary: how many it holds
};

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

}  // namespace

XMLPropertyListRead readXMLPropertyList(QIODevice &device, quint64 budget,
                                        const std::atomic_bool *cancel) {
    GuardedDevice guarded(device);
    QXmlStreamReader xml(&guarded);
    XMLPropertyListRead read;
    std::vector<OpenElement> open;
    // What the values read so far keep, and what the text of the element being read holds.
    quint64 kept = 0;
    quint64 held = 0;
    // What reading the elements so far took, besides their bytes.
    quint64 elementsWork = 0;
    const auto work = [&] {
        return elementsWork + quint64(guarded.delivered()) * kXMLPropertyListByteWork;
    };
    const auto finish = [&](PropertyListShape shape, QVariant value = {}) {
        read.shape = shape;
        read.value = std::move(value);
        read.cost = kept + held;
        read.work = work();
        return std::move(read);
    };
    // The reader holds what it takes from the file until it reaches the end of the piece at
    // hand, which may be text of any length: it may take what the budget has room for, and no
    // more than the most work a list may take.
    // Which of the two bounds the reader was last held to: what the text may hold, or the work.
    PropertyListShape heldTo = PropertyListShape::TooCostly;
    const auto allowReading = [&] {
        const quint64 spent = kept + held;
        const quint64 room = spent < budget ? budget - spent : 0;
        const quint64 done = work();
        const quint64 workLeft =
            done < kXMLPropertyListMostWork ? kXMLPropertyListMostWork - done : 0;
        const quint64 bytesHeld = room / kXMLPropertyListHeldByteCost;
        const quint64 bytesWorked = workLeft / kXMLPropertyListByteWork + 1;
        heldTo =
            bytesWorked < bytesHeld ? PropertyListShape::TooSlow : PropertyListShape::TooCostly;
        guarded.allow(qint64(std::min(bytesHeld, bytesWorked)));
        if (spent > budget) return PropertyListShape::TooCostly;
        if (done > kXMLPropertyListMostWork) return PropertyListShape::TooSlow;
        return PropertyListShape::Readable;
    };
    allowReading();
    quint64 tokens = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (cancel && ++tokens % 4096 == 0 && cancel->load(std::memory_order_relaxed))
            return finish(PropertyListShape::Cancelled);
        switch (token) {
            case QXmlStreamReader::StartElement: {
                const std::optional<Element> element = elementNamed(xml.name());
                // Elements stand only in a dictionary, an array or around the top value.
                if (!element || (!open.empty() && open.back().element >= Element::Key))
                    return finish(PropertyListShape::Damaged);
                if (*element == Element::Plist && !open.empty())
                    return finish(PropertyListShape::Damaged);
                if (open.size() >= size_t(kPropertyListMaxDepth))
                    return finish(PropertyListShape::TooDeep);
                if (!open.empty() && open.back().element == Element::Dictionary &&
                    !open.back().hasKey && *element != Element::Key)
                    return finish(PropertyListShape::Damaged);  // a value without its key
                if (*element != Element::Plist)
                    kept += *element == Element::Key ? kXMLPropertyListEntryCost
                                                     : kXMLPropertyListValueCost;
                elementsWork += elementWork(*element);
                open.emplace_back();
                open.back().element = *element;
                break;
            }
            case QXmlStreamReader::Characters: {
                if (!open.empty() && holdsText(open.back().element)) {
                    if (open.back().text.isEmpty())
                        open.back().text = xml.text().toString();
                    else
                        open.back().text += xml.text();
                    held = quint64(open.back().text.size()) * kXMLPropertyListHeldCharacterCost;
                } else if (!xml.isWhitespace() && !open.empty() &&
                           open.back().element != Element::True &&
                           open.back().element != Element::False) {
                    return finish(PropertyListShape::Damaged);  // text between elements
                }
                break;
            }
            case QXmlStreamReader::EndElement: {
                OpenElement element = std::move(open.back());
                open.pop_back();
                held = 0;
                kept += keptCost(element.element, element.text);
                QVariant value;
                if (element.element == Element::Dictionary) {
                    value = std::move(element.dictionary);
                } else if (element.element == Element::Array) {
                    value = std::move(element.array);
                } else if (element.element == Element::Plist) {
                    return finish(PropertyListShape::Damaged);  // no value within
                } else {
                    value = leafValue(element.element, element.text);
                }
                if (open.empty() || open.back().element == Element::Plist)
                    return finish(PropertyListShape::Readable, std::move(value));
                OpenElement &parent = open.back();
                if (parent.element == Element::Array) {
                    parent.array.append(std::move(value));
                } else if (element.element == Element::Key) {
                    // A key whose value never came is left out.
                    if (++parent.keys > kPropertyListMostKeys)
                        return finish(PropertyListShape::TooManyKeys);
                    parent.key = value.toString();
                    parent.hasKey = true;
                } else {
                    parent.dictionary.insert(parent.key, std::move(value));
                    parent.hasKey = false;
                }
                break;
            }
            case QXmlStreamReader::EntityReference:
                // An entity the document does not declare.
                return finish(PropertyListShape::Damaged);
            default:
                // The declaration, the document type, comments and processing instructions.
                break;
        }
        if (const PropertyListShape shape = allowReading(); shape != PropertyListShape::Readable)
            return finish(shape);
    }
    // The reader stopped where it was allowed to, or at the end of the text before the end of
    // the top value.
    if (guarded.reachedLimit()) return finish(heldTo);
    return finish(PropertyListShape::Damaged);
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
