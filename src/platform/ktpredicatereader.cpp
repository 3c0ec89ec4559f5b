// Reading the text form of KTPredicate (grammar in ktpredicate.h):
//
//   predicate  := or END
//   or         := and ("OR" and)*
//   and        := not ("AND" not)*
//   not        := "NOT" not | primary
//   primary    := "(" or ")" | "TRUEPREDICATE" | "FALSEPREDICATE" | comparison
//   comparison := ["ANY"] keyPath operator ["[c]" | "[d]" | "[cd]"] constant
//   constant   := string | number | "YES" | "NO" | "CAST" "(" number "," "\"NSDate\"" ")"
//
// The reader is a recursive descent over the text with a nesting limit, so hostile text (stored
// defaults edited by hand) ends in a refusal, never in a crash or an unbounded recursion.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include <QSet>

#include "platform/ktdate.h"
#include "platform/ktlogging.h"
#include "platform/ktpredicate.h"
#include "platform/ktpredicateescapes_p.h"

namespace {

// Refused texts remembered so that a stored rule read again and again warns once; bounded (the
// memory starts over when full), so a stream of different bad texts cannot grow it without end.
constexpr qsizetype kRememberedRefusals = 256;
// Longest excerpt of a refused text in the log.
constexpr qsizetype kLoggedExcerpt = 200;

// Key paths and keywords are plain ASCII here, so an accented letter or a dot ends the word: in
// "rating.max" the word is "rating".
bool isWordStart(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

bool isWordCharacter(QChar c) {
    return isWordStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Limited to ASCII on purpose of matching the number grammar; QChar::isDigit would also accept the
// digits of other scripts.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isHexDigit(QChar c) {
    return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Cursor-based recursive descent: each read method starts at m_position and leaves it just after
// what it consumed. A nullopt from one of them has already been recorded through fail(), so
// callers pass it straight up without adding a message. Nothing rewinds the position after a
// failure, and nothing resets the state, so one object serves one read().
class Reader {
public:
    // Both arguments are held by reference and must outlive the reader.
    Reader(const QString &text, const QStringList &keyPaths) : m_text(text), m_keyPaths(keyPaths) {}

    std::optional<KTPredicate> read() {
        skipSpace();
        if (atEnd()) return fail(QStringLiteral("empty text"));
        auto predicate = readOr();
        if (!predicate) return std::nullopt;
        skipSpace();
        // Where the grammar stops is not always the end of the text: "a == 1 b" or a stray ")"
        // yields a complete predicate first and is refused here, rather than being stored with its
        // tail ignored.
        if (!atEnd()) return fail(QStringLiteral("unexpected text"));
        return predicate;
    }

    QString error() const { return m_error; }
    // Index in UTF-16 units, counted from 0, of the place where reading stopped; meaningful only
    // after read() gave nullopt.
    qsizetype errorPosition() const { return m_errorPosition; }

private:
    // Records the first failure; answers "no predicate" so callers can return it directly.
    std::nullopt_t fail(const QString &message) {
        // An empty m_error means that nothing has failed yet, so the messages passed in must not
        // be empty.
        if (m_error.isEmpty()) {
            m_error = message;
            m_errorPosition = m_position;
        }
        return std::nullopt;
    }

    bool atEnd() const { return m_position >= m_text.size(); }
    // Past the end this gives a null QChar, which matches no digit, quote or bracket, so lookahead
    // tests and digit loops stop there without their own end check.
    QChar current() const { return atEnd() ? QChar() : m_text.at(m_position); }

    void skipSpace() {
        while (!atEnd() && current().isSpace()) ++m_position;
    }

    // The word at the current position (after blanks), not consumed; empty when none.
    QStringView peekWord() {
        skipSpace();
        if (atEnd() || !isWordStart(current())) return {};
        qsizetype end = m_position + 1;
        while (end < m_text.size() && isWordCharacter(m_text.at(end))) ++end;
        // The view points into m_text. Blanks are skipped even though the word stays, so
        // m_position is then the word's first character.
        return QStringView(m_text).mid(m_position, end - m_position);
    }

    bool takeWord(QLatin1StringView word) {
        const QStringView next = peekWord();
        // The whole word has to match, so "ORDER" is not taken as OR and "NOT" is not taken as NO.
        // Case counts: "or" is not a keyword.
        if (next != word) return false;
        m_position += next.size();
        return true;
    }

    // Unlike takeWord(), this ignores what follows the symbol, so ">3" needs no blank, but callers
    // must try a longer symbol before its own prefix.
    bool takeSymbol(QLatin1StringView symbol) {
        skipSpace();
        if (!QStringView(m_text).mid(m_position).startsWith(symbol)) return false;
        m_position += symbol.size();
        return true;
    }

    // Lowest precedence level. Since operands come from readAnd(), "a == 1 OR b == 2 AND c == 3"
    // becomes OR(a, AND(b, c)).
    std::optional<KTPredicate> readOr() {
        QList<KTPredicate> operands;
        do {
            auto operand = readAnd();
            if (!operand) return std::nullopt;
            operands.append(*operand);
        } while (takeWord(QLatin1StringView("OR")));
        // A lone operand comes back from the factory unchanged, so a plain comparison passes
        // through this level and readAnd() without gaining a wrapper.
        return KTPredicate::orPredicate(operands);
    }

    std::optional<KTPredicate> readAnd() {
        QList<KTPredicate> operands;
        do {
            auto operand = readNot();
            if (!operand) return std::nullopt;
            operands.append(*operand);
        } while (takeWord(QLatin1StringView("AND")));
        // Operands in a chain stay flat, while a parenthesised one stays nested: "a == 1 AND (b ==
        // 2 AND c == 3)" keeps an AND inside the AND, which lets the structure survive a round
        // trip.
        return KTPredicate::andPredicate(operands);
    }

    std::optional<KTPredicate> readNot() {
        if (!takeWord(QLatin1StringView("NOT"))) return readPrimary();
        // NOT and "(" share one counter, since both recurse. With the limit of 100, a run of 100
        // NOTs is read and the 101st is refused. The counter is not lowered on this exit because a
        // failure ends the whole read.
        if (++m_nesting > KTPredicate::kMaximumNesting) return fail(QStringLiteral("too deep"));
        auto operand = readNot();
        // Lowered once the operand is done, so the limit applies to depth and not to the total:
        // "NOT a == 1 AND NOT b == 2" never goes deeper than 1.
        --m_nesting;
        if (!operand) return std::nullopt;
        return KTPredicate::notPredicate(*operand);
    }

    std::optional<KTPredicate> readPrimary() {
        if (takeSymbol(QLatin1StringView("("))) {
            if (++m_nesting > KTPredicate::kMaximumNesting) return fail(QStringLiteral("too deep"));
            // Starts again at the lowest precedence, which is how parentheses let an OR stand
            // inside an AND. The parentheses themselves leave nothing in the result.
            auto inner = readOr();
            --m_nesting;
            if (!inner) return std::nullopt;
            if (!takeSymbol(QLatin1StringView(")"))) return fail(QStringLiteral("expected \")\""));
            return inner;
        }
        // The constant words are tried before a comparison, so they win over a key path of the
        // same name.
        if (takeWord(QLatin1StringView("TRUEPREDICATE"))) return KTPredicate::truePredicate();
        if (takeWord(QLatin1StringView("FALSEPREDICATE"))) return KTPredicate::falsePredicate();
        return readComparison();
    }

    std::optional<KTPredicate> readComparison() {
        const KTPredicateModifier modifier = takeWord(QLatin1StringView("ANY"))
                                                 ? KTPredicateModifier::Any
                                                 : KTPredicateModifier::Direct;
        // Copied without consuming the word, so that an unknown key path is reported at its first
        // character; the position moves on only after the lookup.
        const QString keyPath = peekWord().toString();
        if (keyPath.isEmpty()) return fail(QStringLiteral("expected a key path"));
        if (!m_keyPaths.contains(keyPath)) return fail(QStringLiteral("unknown key path"));
        m_position += keyPath.size();

        const auto operatorType = readOperator();
        if (!operatorType) return std::nullopt;
        const auto options = readOptions();
        if (!options) return std::nullopt;
        const auto constant = readConstant();
        if (!constant) return std::nullopt;
        auto predicate =
            KTPredicate::comparison(keyPath, *operatorType, *constant, modifier, *options);
        // The constants read above are texts, booleans, finite numbers or valid dates, so the
        // factory's own check is a last guard here.
        if (!predicate) return fail(QStringLiteral("unusable constant"));
        return predicate;
    }

    std::optional<KTPredicateOperator> readOperator() {
        // Longer symbols first, so "<=" is not read as "<" followed by "=".
        if (takeSymbol(QLatin1StringView("<="))) return KTPredicateOperator::LessThanOrEqualTo;
        if (takeSymbol(QLatin1StringView(">="))) return KTPredicateOperator::GreaterThanOrEqualTo;
        if (takeSymbol(QLatin1StringView("=="))) return KTPredicateOperator::EqualTo;
        if (takeSymbol(QLatin1StringView("!="))) return KTPredicateOperator::NotEqualTo;
        if (takeSymbol(QLatin1StringView("<"))) return KTPredicateOperator::LessThan;
        if (takeSymbol(QLatin1StringView(">"))) return KTPredicateOperator::GreaterThan;
        if (takeWord(QLatin1StringView("CONTAINS"))) return KTPredicateOperator::Contains;
        if (takeWord(QLatin1StringView("BEGINSWITH"))) return KTPredicateOperator::BeginsWith;
        if (takeWord(QLatin1StringView("ENDSWITH"))) return KTPredicateOperator::EndsWith;
        return fail(QStringLiteral("expected a comparison operator"));
    }

    // The options follow the operator without blanks.
    std::optional<KTPredicateOptions> readOptions() {
        // The position is still right behind the operator. In "CONTAINS [cd] ..." the blank means
        // no options, and the bracket is then refused where a constant is expected. Other
        // spellings, such as "[dc]" or "[C]", are refused below.
        if (current() != QLatin1Char('[')) return KTPredicateOptions();
        const QStringView rest = QStringView(m_text).mid(m_position);
        if (rest.startsWith(QLatin1StringView("[cd]"))) {
            m_position += 4;
            return KTPredicateOption::CaseInsensitive | KTPredicateOption::DiacriticInsensitive;
        }
        if (rest.startsWith(QLatin1StringView("[c]"))) {
            m_position += 3;
            return KTPredicateOptions(KTPredicateOption::CaseInsensitive);
        }
        if (rest.startsWith(QLatin1StringView("[d]"))) {
            m_position += 3;
            return KTPredicateOptions(KTPredicateOption::DiacriticInsensitive);
        }
        return fail(QStringLiteral("unknown options"));
    }

    std::optional<QVariant> readConstant() {
        skipSpace();
        const QChar c = current();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            auto text = readString();
            if (!text) return std::nullopt;
            return QVariant(*text);
        }
        // A leading plus sign is not accepted, only a minus or a digit.
        if (isDigit(c) || c == QLatin1Char('-')) return readNumber();
        if (takeWord(QLatin1StringView("YES"))) return QVariant(true);
        if (takeWord(QLatin1StringView("NO"))) return QVariant(false);
        if (takeWord(QLatin1StringView("CAST"))) return readDate();
        return fail(QStringLiteral("expected a constant"));
    }

    std::optional<QVariant> readDate() {
        if (!takeSymbol(QLatin1StringView("("))) return fail(QStringLiteral("expected \"(\""));
        skipSpace();
        const auto seconds = readNumber();
        if (!seconds) return std::nullopt;
        if (!takeSymbol(QLatin1StringView(","))) return fail(QStringLiteral("expected \",\""));
        skipSpace();
        const QChar quote = current();
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            return fail(QStringLiteral("expected a type name"));
        const auto type = readString();
        if (!type) return std::nullopt;
        if (*type != QLatin1StringView("NSDate")) return fail(QStringLiteral("unknown cast"));
        if (!takeSymbol(QLatin1StringView(")"))) return fail(QStringLiteral("expected \")\""));
        const QDateTime date = ktplatform::dateFromReferenceSeconds(seconds->toDouble());
        if (!date.isValid()) return fail(QStringLiteral("date out of range"));
        return QVariant(date);
    }

    // -?digits(.digits)?([eE][+-]?digits)?: an integer as qint64 when it fits, else a double.
    std::optional<QVariant> readNumber() {
        const qsizetype start = m_position;
        bool whole = true;
        if (current() == QLatin1Char('-')) ++m_position;
        if (!isDigit(current())) return fail(QStringLiteral("expected a number"));
        while (isDigit(current())) ++m_position;
        // A point or an exponent makes the value a double even when it is whole: "3" gives the
        // integer 3, "3.0" and "3e0" give the double 3.
        if (current() == QLatin1Char('.')) {
            whole = false;
            ++m_position;
            if (!isDigit(current())) return fail(QStringLiteral("expected a digit"));
            while (isDigit(current())) ++m_position;
        }
        if (current() == QLatin1Char('e') || current() == QLatin1Char('E')) {
            whole = false;
            ++m_position;
            if (current() == QLatin1Char('+') || current() == QLatin1Char('-')) ++m_position;
            if (!isDigit(current())) return fail(QStringLiteral("expected a digit"));
            while (isDigit(current())) ++m_position;
        }
        // Keeps a number from running into a word: "3x" or "3AND" is refused instead of being read
        // as 3 followed by something else.
        if (!atEnd() && isWordCharacter(current())) return fail(QStringLiteral("bad number"));
        const QStringView text = QStringView(m_text).mid(start, m_position - start);
        bool ok = false;
        // A whole number too large for qint64, such as 9223372036854775808, fails the conversion
        // and falls through to the double below, which may round it.
        if (whole) {
            const qint64 integer = text.toLongLong(&ok);
            if (ok) return QVariant(integer);
        }
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value)) return fail(QStringLiteral("number out of range"));
        return QVariant(value);
    }

    // A quoted text; the quote it starts with ends it.
    std::optional<QString> readString() {
        const QChar quote = current();
        ++m_position;
        QString text;
        while (!atEnd()) {
            const QChar c = current();
            ++m_position;
            // The other kind of quote is ordinary text, so "it's" needs no escape between double
            // quotes.
            if (c == quote) return text;
            if (c != QLatin1Char('\\')) {
                text += c;
                continue;
            }
            // A backslash as the last character leaves nothing to escape, so the text counts as
            // unterminated.
            if (atEnd()) break;
            const QChar escaped = current();
            ++m_position;
            if (escaped == QLatin1Char('\'')) {
                text += escaped;
                continue;
            }
            if (escaped == QLatin1Char('u')) {
                if (m_position + 4 > m_text.size()) return fail(QStringLiteral("bad escape"));
                const QStringView digits = QStringView(m_text).mid(m_position, 4);
                // Checked digit by digit because toUInt() in base 16 would also take a prefixed
                // form such as "0x41".
                if (!std::all_of(digits.begin(), digits.end(), isHexDigit))
                    return fail(QStringLiteral("bad escape"));
                const uint code = digits.toUInt(nullptr, 16);
                m_position += 4;
                text += QChar(char16_t(code));
                continue;
            }
            const auto *const end = std::end(kKTPredicateEscapes);
            const auto *const simple = std::find_if(
                kKTPredicateEscapes, end,
                [escaped](const auto &entry) { return escaped == QLatin1Char(entry.first); });
            if (simple == end) return fail(QStringLiteral("bad escape"));
            text += QLatin1Char(simple->second);
        }
        return fail(QStringLiteral("unterminated text"));
    }

    const QString &m_text;
    const QStringList &m_keyPaths;
    // Next unread UTF-16 unit of m_text.
    qsizetype m_position = 0;
    // Count of "(" and NOT levels currently open.
    int m_nesting = 0;
    QString m_error;
    qsizetype m_errorPosition = 0;
};

void logRefusal(const QString &format, const QString &reason, qsizetype position) {
    // Texts are remembered by hash, so a huge text costs no memory; a collision only drops a
    // warning.
    static std::mutex mutex;
    // Shared by all threads that read predicates, so it is touched only under the mutex.
    static QSet<size_t> logged;
    const size_t key = qHash(format);
    {
        std::scoped_lock lock(mutex);
        // Tested before the size check, so a text already remembered never causes the set to be
        // cleared.
        if (logged.contains(key)) return;
        if (logged.size() >= kRememberedRefusals) logged.clear();
        // Inserted before the warning is written, so two threads refusing the same text at once
        // log it once; the logging itself runs outside the lock.
        logged.insert(key);
    }
    QString excerpt = format.left(kLoggedExcerpt);
    if (excerpt.size() < format.size()) excerpt += QStringLiteral("…");
    // Without noquote() the stream would add its own quotes and escape those inside the excerpt.
    qCWarning(lcPlatform).noquote()
        << QStringLiteral("Could not read the predicate \"%1\": %2 at %3")
               .arg(excerpt, reason)
               .arg(position);
}

}  // namespace

std::optional<KTPredicate> KTPredicate::predicateWithFormat(const QString &format,
                                                            const QStringList &keyPaths) {
    // The reader borrows both parameters, which live until this call returns. It is created anew
    // for each text, so parsing shares no state between threads.
    Reader reader(format, keyPaths);
    auto predicate = reader.read();
    if (!predicate) logRefusal(format, reader.error(), reader.errorPosition());
    return predicate;
}
