#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QtGlobal>

#include "foundation/ktpropertylistbudget.h"

class QIODevice;

// The scanner of the markup of an XML property list, as libplist reads its XML, that both the
// read of a whole list and the read of one key's value take their tags and text from, so that
// what one takes for a comment, a quoted ">" or the end of a tag the other takes so too. It
// takes the text from the file a piece at a time, once, and counts every byte and every piece of
// markup as work (see ktpropertylistbudget.h), and what it holds as memory. Any thread; one
// scanner a read.

namespace ktfoundation {

// The elements of a property list.
enum class XMLElement : char {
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

std::optional<XMLElement> xmlElementNamed(std::string_view name);
std::string_view xmlElementName(XMLElement element);

// One tag, as libplist reads it: its name runs to the first white space, "<" or ">"; the tag
// ends at the first ">" outside double quotes, and is empty when "/" stands just before it.
struct XMLTag {
    // The longest element name of a property list, "integer", and one more.
    static constexpr size_t kLongestName = 8;
    char name[kLongestName + 1] = {};
    size_t length = 0;
    bool longer = false;  // the name runs past kLongestName characters
    bool closing = false;
    bool empty = false;
    std::string_view view() const { return std::string_view(name, length); }
};

class XMLMarkupScanner {
public:
    // Counts what it holds, with what the values of the read keep, against `budget`, and the
    // work of what it takes against `mostWork`.
    XMLMarkupScanner(QIODevice &device, quint64 budget, quint64 mostWork);
    ~XMLMarkupScanner();

    // Passes a byte-order mark, if the text begins with one.
    void skipByteOrderMark();
    // Passes white space, comments, processing instructions and document types up to the next
    // tag and reads it; with `lenient`, text and CDATA sections too. false at anything else: the
    // end of the text, markup that is no tag, a name longer than any element's unless lenient,
    // or a bound spent.
    bool nextTag(XMLTag &tag, bool lenient);
    // Reads the text of `element`, whose opening tag was just read, up to the end of its closing
    // tag, into text() unless `keep` is false (see the .cpp).
    bool readText(XMLElement element, bool keep);
    // The text read last, in UTF-8, its references replaced.
    std::string &text() { return m_text; }
    // Of the text of a date read last, the size of its first part (see readText).
    size_t firstPartSize() const { return std::min(m_firstPartSize, m_text.size()); }

    // Adds to what the values keep, and to the work of the read.
    void addKept(quint64 bytes) { m_kept += bytes; }
    void addWork(quint64 work) { m_work += work; }
    // Whether what is held and the work taken are within their bounds; once they are not, the
    // scanner takes nothing more, and stop() tells which bound it was.
    bool withinBounds();
    std::optional<PropertyListShape> stop() const { return m_stop; }
    // What the values keep and what the scanner holds, and all the work so far.
    quint64 cost() const;
    quint64 work() const;
    quint64 delivered() const { return m_delivered; }
    // The bytes of the file read past so far.
    quint64 taken() const { return m_delivered - quint64(m_end - m_at); }

    // Takes no more than `bytes` (> 0) from the file in all; 0 lifts the limit.
    void setReadLimit(quint64 bytes) { m_readLimit = bytes; }
    // Keeps the text from the "<" of the next tag on, up to `mostBytes` (> 0) of it: once more
    // were taken, the scanner takes nothing more.
    void captureFromNextTag(qint64 mostBytes);
    // The text kept since, up to the last byte taken.
    QByteArray captured() const;

private:
    bool ensure(size_t count) { return size_t(m_end - m_at) >= count || fill(count); }
    bool fill(size_t count);
    bool skipSpace();
    bool skipText();
    bool skipComment();
    bool skipDocumentType();
    bool skipProcessingInstruction();
    bool passOutsideQuotes(const unsigned char *kinds, char second);
    bool readTag(XMLTag &tag, bool lenient);
    bool readCharacterData(bool keep);
    bool gather(const char *bytes, size_t count);

    QIODevice &m_device;
    const quint64 m_budget;
    const quint64 m_mostWork;
    std::unique_ptr<char[]> m_buffer;
    const char *m_at = nullptr;  // the next byte to read
    const char *m_end = nullptr;
    // The byte before the stop that passOutsideQuotes() found last.
    char m_beforeStop = 0;
    bool m_inputEnded = false;
    std::optional<PropertyListShape> m_stop;
    // What the file gave so far, what the values keep, and the work of what was read besides its
    // bytes.
    quint64 m_delivered = 0;
    quint64 m_kept = 0;
    quint64 m_work = 0;
    quint64 m_readLimit = 0;
    std::string m_text;
    // The bytes of the text at hand that cost no work of their own (see readText).
    size_t m_freeTextBytes = 0;
    size_t m_firstPartSize = 0;
    // The capture: waiting for the next tag, or keeping what was taken since m_captureFrom.
    bool m_captureNext = false;
    bool m_capturing = false;
    qint64 m_captureMost = 0;
    const char *m_captureFrom = nullptr;
    QByteArray m_captured;
};

}  // namespace ktfoundation
