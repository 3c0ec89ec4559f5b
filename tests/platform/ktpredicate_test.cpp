/*
 * Exercises predicates over named values: reading them from text, building them in code,
 * evaluating them against a source and writing them back as text. Text is read against a list of
 * allowed key paths, and a refusal comes back as an empty optional. Evaluation asks a value source
 * for each key path, which here is a plain map. The formatted text is the stored form of a rule,
 * so several tests demand that it reads back to an equal predicate and formats to the same text
 * again.
 */
#include "platform/ktpredicate.h"

#include <random>

#include <QDateTime>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "platform/ktdate.h"
#include "support/logcapture.h"

namespace {

// The key paths a text may name in these tests. The reader refuses others, so a test that uses a
// new key path in a text must add it here.
const QStringList kKeyPaths = {
    QStringLiteral("autoLockFileName"),    QStringLiteral("autoLockRating"),
    QStringLiteral("autoLockKeywords"),    QStringLiteral("autoLockIsJPEGFile"),
    QStringLiteral("filteredCaptureDate"), QStringLiteral("filteredFNumber"),
};

// Values by key path, as an item's key-path table answers them.
class MapSource : public KTPredicateValueSource {
public:
    explicit MapSource(QVariantMap values) : m_values(std::move(values)) {}
    // A key path missing from the map yields an invalid QVariant, which is how these tests present
    // a missing value.
    QVariant valueForKeyPath(const QString &keyPath) const override {
        return m_values.value(keyPath);
    }

private:
    QVariantMap m_values;
};

// Reads a text that is expected to be accepted. A function that returns a value cannot use
// ASSERT_TRUE, so a refusal is recorded as a failure and the false predicate stands in to let the
// test go on.
KTPredicate parsed(const QString &text) {
    auto predicate = KTPredicate::predicateWithFormat(text, kKeyPaths);
    EXPECT_TRUE(predicate) << text.toStdString();
    return predicate.value_or(KTPredicate::falsePredicate());
}

// Builds a comparison without going through text, so the key path is not checked against
// kKeyPaths. A refused constant is handled as in parsed().
KTPredicate comparison(const char *keyPath, KTPredicateOperator operatorType,
                       const QVariant &constant,
                       KTPredicateModifier modifier = KTPredicateModifier::Direct,
                       KTPredicateOptions options = {}) {
    auto predicate = KTPredicate::comparison(QString::fromLatin1(keyPath), operatorType, constant,
                                             modifier, options);
    EXPECT_TRUE(predicate) << keyPath;
    return predicate.value_or(KTPredicate::falsePredicate());
}

// The texts passed in end in Z, so the result is in UTC and does not depend on the machine's zone.
QDateTime date(const char *isoUTC) {
    return QDateTime::fromString(QLatin1String(isoUTC), Qt::ISODateWithMs);
}

}  // namespace

// ANY applies the operator to each keyword in turn, and CONTAINS then looks for a substring:
// "PÂRIS 2014" matches "paris" once case and accent are ignored. An empty list has no keyword that
// could match, so it answers false.
TEST(KTPredicateTest, KeywordRuleMatchesAKeywordInAnyCaseAndAccent) {
    const KTPredicate rule = parsed(QStringLiteral("ANY autoLockKeywords CONTAINS[cd] \"paris\""));
    EXPECT_EQ(rule.modifier(), KTPredicateModifier::Any);
    EXPECT_EQ(rule.operatorType(), KTPredicateOperator::Contains);

    const auto keywords = [](QStringList list) {
        return MapSource({{QStringLiteral("autoLockKeywords"), list}});
    };
    EXPECT_TRUE(rule.evaluate(keywords({QStringLiteral("Lyon"), QStringLiteral("Paris")})));
    EXPECT_TRUE(rule.evaluate(keywords({QStringLiteral("PÂRIS 2014")})));
    EXPECT_FALSE(rule.evaluate(keywords({QStringLiteral("Lyon")})));
    EXPECT_FALSE(rule.evaluate(keywords({})));

    // With [c] alone the accent still counts, so "Pâris" no longer matches while "PARIS" does.
    const KTPredicate caseOnly =
        parsed(QStringLiteral("ANY autoLockKeywords CONTAINS[c] \"paris\""));
    EXPECT_TRUE(caseOnly.evaluate(keywords({QStringLiteral("PARIS")})));
    EXPECT_FALSE(caseOnly.evaluate(keywords({QStringLiteral("Pâris")})));
}

TEST(KTPredicateTest, ComparisonsFollowTheirOperatorsAndCompareFalseAcrossTypes) {
    // One value of each kind a rule can meet: string, integer, list, boolean, date and floating
    // point. The cases below pair them with constants of the same and of other kinds.
    const QVariantMap values = {
        {QStringLiteral("autoLockFileName"), QStringLiteral("IMG_0042.JPG")},
        {QStringLiteral("autoLockRating"), qint64(3)},
        {QStringLiteral("autoLockKeywords"), QStringList{QStringLiteral("Paris")}},
        {QStringLiteral("autoLockIsJPEGFile"), true},
        {QStringLiteral("filteredCaptureDate"), date("2014-07-01T12:00:00.000Z")},
        {QStringLiteral("filteredFNumber"), 2.8},
    };
    const MapSource source(values);
    struct Case {
        const char *text;
        bool expected;
    };
    // Numbers compare by value across integer and floating point, so 3 < 3.5 holds, and a boolean
    // equals 1 when true. Without ANY, CONTAINS on a list wants a whole element: "Paris" is found,
    // "Par" is not. Against a constant of another type, == and != are both false, so != is not
    // simply the opposite of ==. ANY needs a list and answers false for a single string.
    const Case cases[] = {
        {"autoLockRating >= 3", true},
        {"autoLockRating > 3", false},
        {"autoLockRating < 3.5", true},
        {"autoLockRating <= 2", false},
        {"autoLockRating == 3", true},
        {"autoLockRating != 3", false},
        {"filteredFNumber == 2.8", true},
        {"autoLockIsJPEGFile == YES", true},
        {"autoLockIsJPEGFile != NO", true},
        {"autoLockIsJPEGFile == 1", true},
        {"autoLockFileName BEGINSWITH[c] \"img\"", true},
        {"autoLockFileName BEGINSWITH \"img\"", false},
        {"autoLockFileName ENDSWITH \".JPG\"", true},
        {"autoLockFileName CONTAINS \"0042\"", true},
        {"autoLockFileName == \"img_0042.jpg\"", false},
        {"autoLockFileName ==[c] \"img_0042.jpg\"", true},
        {"autoLockFileName < \"J\"", true},
        // A list CONTAINS the elements it holds.
        {"autoLockKeywords CONTAINS \"Paris\"", true},
        {"autoLockKeywords CONTAINS \"Par\"", false},
        // Dates compare by time; 2014-07-01T12:00:00Z is 425908800 s after 2001.
        {"filteredCaptureDate == CAST(425908800, \"NSDate\")", true},
        {"filteredCaptureDate > CAST(425908799.999, \"NSDate\")", true},
        {"filteredCaptureDate < CAST(0, \"NSDate\")", false},
        // Values the operator cannot compare answer false, != too.
        {"autoLockRating CONTAINS \"3\"", false},
        {"autoLockRating == \"3\"", false},
        {"autoLockRating != \"3\"", false},
        {"autoLockFileName < CAST(0, \"NSDate\")", false},
        {"filteredCaptureDate == 425822400", false},
        {"autoLockIsJPEGFile BEGINSWITH \"Y\"", false},
        {"ANY autoLockFileName CONTAINS \"IMG\"", false},
        {"autoLockKeywords == \"Paris\"", false},
        // A key path the source does not answer compares false.
        {"filteredFNumber > 1 AND autoLockRating > 1", true},
        {"autoLockRating > 5 OR autoLockFileName CONTAINS \"42\"", true},
        {"NOT autoLockRating > 5", true},
        {"NOT (autoLockRating > 1 AND autoLockIsJPEGFile == YES)", false},
        {"TRUEPREDICATE", true},
        {"FALSEPREDICATE", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(QString::fromUtf8(c.text)).evaluate(source), c.expected);
    }
    // The source has no rating at all, so even != answers false, although the missing value is
    // certainly not 2.
    EXPECT_FALSE(parsed(QStringLiteral("autoLockRating != 2")).evaluate(MapSource({})))
        << "a missing value compares false";
}

// Each rule is written as text, compared with the exact text expected, read back and compared with
// the rule it came from. A change in spacing, parentheses or number format fails here, because it
// would change the text of stored rules.
TEST(KTPredicateTest, RulesFormatAndReadBackUnchanged) {
    using Op = KTPredicateOperator;
    using Any = KTPredicateModifier;
    const KTPredicateOptions cd =
        KTPredicateOption::CaseInsensitive | KTPredicateOption::DiacriticInsensitive;
    // Rules as the editors build them, with what the stored text must be.
    struct Case {
        KTPredicate rule;
        const char *text;
    };
    const KTPredicate rating = comparison("autoLockRating", Op::GreaterThanOrEqualTo, 3);
    const KTPredicate paris =
        comparison("autoLockKeywords", Op::Contains, QStringLiteral("paris"), Any::Any, cd);
    const KTPredicate prefix = comparison("autoLockFileName", Op::BeginsWith, QStringLiteral("IMG"),
                                          Any::Direct, KTPredicateOption::CaseInsensitive);
    // Seconds are counted from the start of 2001 in UTC. Midnight on 1 July 2014 is 425865600, and
    // 23:59:59.250 is 86399.25 s later, which gives 425951999.25. The quarter second must survive
    // in the text.
    const KTPredicate range =
        KTPredicate::andPredicate({comparison("filteredCaptureDate", Op::GreaterThanOrEqualTo,
                                              date("2014-07-01T00:00:00.000Z")),
                                   comparison("filteredCaptureDate", Op::LessThanOrEqualTo,
                                              date("2014-07-01T23:59:59.250Z"))});
    // Numbers need enough digits to read back to the same value: 4.0 / 3.0 takes 17, and
    // -9007199254740993 is an integer that a double cannot hold exactly. In strings, quotes,
    // backslashes and control characters are escaped, while é and 𝄞 stay as they are. A compound
    // or NOT inside another predicate gets parentheses. An OR with one member is written as that
    // member alone, and an empty OR or AND becomes FALSEPREDICATE or TRUEPREDICATE.
    const Case cases[] = {
        {rating, "autoLockRating >= 3"},
        {paris, "ANY autoLockKeywords CONTAINS[cd] \"paris\""},
        {prefix, "autoLockFileName BEGINSWITH[c] \"IMG\""},
        {comparison("autoLockFileName", Op::EndsWith, QStringLiteral(".cr2"), Any::Direct,
                    KTPredicateOption::DiacriticInsensitive),
         "autoLockFileName ENDSWITH[d] \".cr2\""},
        {comparison("autoLockIsJPEGFile", Op::NotEqualTo, true), "autoLockIsJPEGFile != YES"},
        {comparison("filteredFNumber", Op::LessThan, 4.0 / 3.0),
         "filteredFNumber < 1.3333333333333333"},
        {comparison("filteredFNumber", Op::GreaterThan, 1500000.0), "filteredFNumber > 1500000"},
        {comparison("filteredFNumber", Op::EqualTo, -2.5e-7), "filteredFNumber == -2.5e-07"},
        {comparison("autoLockRating", Op::LessThanOrEqualTo, qint64(-9007199254740993)),
         "autoLockRating <= -9007199254740993"},
        {comparison("autoLockFileName", Op::EqualTo,
                    QStringLiteral("say \"hi\"\\ \n\ttab\x01 é 𝄞")),
         "autoLockFileName == \"say \\\"hi\\\"\\\\ \\n\\ttab\\u0001 é 𝄞\""},
        {comparison("filteredCaptureDate", Op::GreaterThan, ktplatform::distantPast()),
         "filteredCaptureDate > CAST(-63114076800, \"NSDate\")"},
        {range,
         "filteredCaptureDate >= CAST(425865600, \"NSDate\") AND filteredCaptureDate <= "
         "CAST(425951999.25, \"NSDate\")"},
        {KTPredicate::orPredicate({rating, paris, prefix}),
         "autoLockRating >= 3 OR ANY autoLockKeywords CONTAINS[cd] \"paris\" OR "
         "autoLockFileName BEGINSWITH[c] \"IMG\""},
        {KTPredicate::orPredicate({range, KTPredicate::notPredicate(rating)}),
         "(filteredCaptureDate >= CAST(425865600, \"NSDate\") AND filteredCaptureDate <= "
         "CAST(425951999.25, \"NSDate\")) OR (NOT autoLockRating >= 3)"},
        {KTPredicate::andPredicate(
             {KTPredicate::orPredicate({rating, paris}), KTPredicate::orPredicate({prefix})}),
         "(autoLockRating >= 3 OR ANY autoLockKeywords CONTAINS[cd] \"paris\") AND "
         "autoLockFileName BEGINSWITH[c] \"IMG\""},
        {KTPredicate::notPredicate(KTPredicate::notPredicate(KTPredicate::falsePredicate())),
         "NOT (NOT FALSEPREDICATE)"},
        {KTPredicate::orPredicate({}), "FALSEPREDICATE"},
        {KTPredicate::andPredicate({}), "TRUEPREDICATE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = c.rule.predicateFormat();
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        const auto read = KTPredicate::predicateWithFormat(text, kKeyPaths);
        // Stops before the optional is dereferenced below.
        ASSERT_TRUE(read);
        // Equality must ignore differences the text cannot show: 1500000.0 is written without a
        // fraction, and a one-member OR is written without its OR, yet both must equal what is
        // read back.
        EXPECT_TRUE(*read == c.rule);
        EXPECT_EQ(read->predicateFormat(), text);
    }
}

// The reader accepts more spellings than the formatter writes: missing or extra spaces, single
// quotes, redundant parentheses, trailing zeros and exponents. Each must come out in the one form
// the formatter uses.
TEST(KTPredicateTest, OtherSpellingsReadToTheFormattersText) {
    struct Case {
        const char *text, *formatted;
    };
    // The fourth case shows the precedence. NOT binds tighter than AND, and AND tighter than OR,
    // so a OR b AND NOT c reads as a OR (b AND (NOT c)), and the formatter writes those
    // parentheses out.
    const Case cases[] = {
        {"  autoLockRating>=3  ", "autoLockRating >= 3"},
        {"autoLockFileName == 'it\\'s'", "autoLockFileName == \"it's\""},
        {"((autoLockRating == 1))", "autoLockRating == 1"},
        {"autoLockRating == 1 OR autoLockRating == 2 AND NOT autoLockRating == 3",
         "autoLockRating == 1 OR (autoLockRating == 2 AND (NOT autoLockRating == 3))"},
        {"autoLockFileName == \"\\u00e9\"", "autoLockFileName == \"é\""},
        {"autoLockFileName == \"a\\rb\"", "autoLockFileName == \"a\\rb\""},
        {"filteredFNumber == 2.50", "filteredFNumber == 2.5"},
        {"filteredCaptureDate < CAST(1E3, 'NSDate')",
         "filteredCaptureDate < CAST(1000, \"NSDate\")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(QString::fromUtf8(c.text)).predicateFormat(),
                  QString::fromUtf8(c.formatted));
    }
}

// The reader takes only the part of the predicate language that the rules need and turns down the
// rest, including constructs such as SUBQUERY, MATCHES, IN and BETWEEN. A text must be accepted as
// a whole: leftovers after a complete comparison, as in "autoLockRating >= 3 3", refuse all of it.
TEST(KTPredicateTest, RefusesWhatTheRulesDoNotUse) {
    const char *refused[] = {
        "",
        "   ",
        "autoLockRating",
        "autoLockRating >=",
        "autoLockRating >= 3 3",
        "filteredFileSize > 3",  // A key path outside the table.
        "autoLockrating > 3",
        "autoLockKeywords.@count > 2",
        "@count > 2",
        "autoLockRating == $rating",
        "$rating == 3",
        "FUNCTION(autoLockRating, 'abs') > 2",
        "SUBQUERY(autoLockKeywords, $k, $k == 'a').@count > 0",
        "autoLockFileName MATCHES \"IMG.*\"",
        "autoLockFileName LIKE \"IMG*\"",
        "autoLockRating IN {1, 2}",
        "autoLockRating BETWEEN {1, 2}",
        "ALL autoLockKeywords CONTAINS \"a\"",
        "autoLockRating = 3",
        "autoLockRating == autoLockRating",
        "autoLockRating == nil",
        "autoLockRating == 1e999",
        "autoLockRating == 12abc",
        "autoLockRating == -",
        "autoLockRating == 1.",
        "autoLockFileName CONTAINS[x] \"a\"",
        "autoLockFileName CONTAINS[dc] \"a\"",
        "autoLockFileName CONTAINS \"unterminated",
        "autoLockFileName CONTAINS \"bad \\q escape\"",
        "autoLockFileName CONTAINS \"\\u12\"",
        "autoLockFileName CONTAINS \"\\u-123\"",
        "autoLockRating == CAST(3, \"NSString\")",
        "autoLockRating == CAST(\"3\", \"NSDate\")",
        "autoLockRating == CAST(1e300, \"NSDate\")",
        "(autoLockRating == 1",
        "autoLockRating == 1)",
        "()",
        "NOT",
        "autoLockRating == 1 AND",
        "autoLockRating == 1 and autoLockRating == 2",
        "truepredicate",
        "autoLockRating == 1 && autoLockRating == 2",
    };
    LogCapture log("kt.platform");
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(KTPredicate::predicateWithFormat(QString::fromUtf8(text), kKeyPaths));
    }
    // The auto-lock rule allows only its own names.
    EXPECT_FALSE(KTPredicate::predicateWithFormat(QStringLiteral("autoLockRating > 1"),
                                                  {QStringLiteral("filteredRating")}));
}

// Reading the same bad text again must not repeat the warning, so a stored rule that is read often
// does not fill the log. The warning has to contain the text, so that the rule can be found.
TEST(KTPredicateTest, ARefusedTextIsLoggedOnce) {
    LogCapture log("kt.platform");
    // No other test here spells out this text, so its warning cannot have been used up by an
    // earlier one.
    const QString text = QStringLiteral("autoLockRating >= three");
    EXPECT_FALSE(KTPredicate::predicateWithFormat(text, kKeyPaths));
    EXPECT_FALSE(KTPredicate::predicateWithFormat(text, kKeyPaths));
    ASSERT_EQ(log.warnings().size(), 1);
    EXPECT_TRUE(log.warnings().constFirst().contains(text));
}

TEST(KTPredicateTest, NestingBeyondTheLimitIsRefused) {
    LogCapture log("kt.platform");
    // Puts depth copies of the opening text before one comparison and depth copies of the closing
    // text after it: depth 2 with parentheses gives "((autoLockRating == 1))".
    const auto nested = [](int depth, const char *open, const char *close) {
        return QString::fromLatin1(open).repeated(depth) + QStringLiteral("autoLockRating == 1") +
               QString::fromLatin1(close).repeated(depth);
    };
    const int limit = KTPredicate::kMaximumNesting;
    // The limit itself is still accepted and one level more is refused, which pins the boundary
    // exactly.
    EXPECT_TRUE(KTPredicate::predicateWithFormat(nested(limit, "(", ")"), kKeyPaths));
    EXPECT_FALSE(KTPredicate::predicateWithFormat(nested(limit + 1, "(", ")"), kKeyPaths));
    // Depth 10000 stands for input that could exhaust the stack of a reader that recursed for
    // every level. It must be refused with closed parentheses, with unclosed ones, and with NOT,
    // which nests without any parentheses.
    EXPECT_FALSE(KTPredicate::predicateWithFormat(nested(10000, "(", ")"), kKeyPaths));
    EXPECT_FALSE(KTPredicate::predicateWithFormat(nested(10000, "(", ""), kKeyPaths));
    EXPECT_FALSE(KTPredicate::predicateWithFormat(nested(10000, "NOT ", ""), kKeyPaths));
    // Long flat chains are not nesting.
    const QString chain =
        QStringList(10000, QStringLiteral("autoLockRating == 1")).join(QStringLiteral(" OR "));
    const auto read = KTPredicate::predicateWithFormat(chain, kKeyPaths);
    ASSERT_TRUE(read);
    // All the comparisons become direct members of one OR. If they were paired up instead, each OR
    // would add a level and a long rule would run into the nesting limit.
    EXPECT_EQ(read->subpredicates().size(), 10000);
}

// Whatever the reader accepts, however odd, must format to text that reads back to an equal
// predicate and formats the same again. Rejected texts are simply skipped; for them it is enough
// that reading returns.
TEST(KTPredicateTest, RandomTextNeverCrashesAndWhatReadsBackIsStable) {
    LogCapture log("kt.platform");
    // A fixed seed makes each run try the same texts, so a failure can be repeated.
    std::mt19937 random(16);
    // Combines parentheses, OR, AND, NOT, ANY, options, an escaped quote and a cast, so that small
    // edits reach many branches of the reader.
    const QString seed = QStringLiteral(
        "(autoLockRating >= 3 OR ANY autoLockKeywords CONTAINS[cd] \"pa\\\"ris\") AND NOT "
        "filteredCaptureDate < CAST(-1.5e3, \"NSDate\")");
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Even rounds use noise and odd rounds use edits of the seed, 1500 of each. Noise hardly
        // ever resembles a rule, while the edited seeds stay close enough to get deep into the
        // reader.
        if (round % 2 == 0) {
            // Random code units, control characters and lone surrogates included.
            const int length = int(random() % 64);
            // The length is 0 to 63, so the empty text can occur too.
            for (int i = 0; i < length; ++i) text += QChar(char16_t(random() % 0x10000));
        } else {
            // The seed with a few characters replaced, dropped or repeated.
            text = seed;
            for (int edits = int(random() % 4) + 1; edits > 0; --edits) {
                // The text cannot become empty here: there are at most four edits and each removes
                // at most one character from the much longer seed, so the modulus is never zero.
                const qsizetype at = qsizetype(random() % quint32(text.size()));
                switch (random() % 3) {
                    case 0:
                        // 32 + (0 to 94) covers the printable ASCII characters, from space to the
                        // tilde.
                        text[at] = QChar(char16_t(32 + random() % 95));
                        break;
                    case 1:
                        text.remove(at, 1);
                        break;
                    default:
                        // Repeats 1 to 8 characters in place, fewer near the end, where mid()
                        // stops at the last character.
                        text.insert(at, text.mid(at, 1 + random() % 8));
                }
            }
        }
        const auto read = KTPredicate::predicateWithFormat(text, kKeyPaths);
        if (!read) continue;
        ++accepted;
        const QString formatted = read->predicateFormat();
        const auto again = KTPredicate::predicateWithFormat(formatted, kKeyPaths);
        // Ends the test at the first text that does not read back, before the optional is used,
        // and prints it.
        ASSERT_TRUE(again) << formatted.toStdString();
        EXPECT_TRUE(*again == *read) << formatted.toStdString();
        EXPECT_EQ(again->predicateFormat(), formatted);
    }
    // Guards against a loop that checks nothing: if every text were refused, the assertions above
    // would never run.
    EXPECT_GT(accepted, 0) << "some edits of the seed still read";
}

// A predicate can also wrap a function, for conditions that the text form does not express. It
// evaluates like the others, but its predicateFormat() is empty, so a caller must not store that
// result as if it were a rule.
TEST(KTPredicateTest, ACodePredicateEvaluatesItsFunctionAndHasNoText) {
    // The keyword row: any keyword that begins with the text, ignoring case.
    const KTPredicate row = KTPredicate::codePredicate([](const KTPredicateValueSource &source) {
        // A source without this key path gives an empty list, for which any_of() answers false.
        const QStringList keywords =
            source.valueForKeyPath(QStringLiteral("autoLockKeywords")).toStringList();
        return std::any_of(keywords.begin(), keywords.end(), [](const QString &keyword) {
            // Uses the same comparison as the text operators, so BeginsWith and the case option
            // mean the same in code as in a stored rule: "Paris" begins with "par" once case is
            // ignored.
            return KTPredicate::compareValues(keyword, KTPredicateOperator::BeginsWith,
                                              QStringLiteral("par"),
                                              KTPredicateOption::CaseInsensitive);
        });
    });
    const MapSource paris(
        {{QStringLiteral("autoLockKeywords"), QStringList{QStringLiteral("Paris")}}});
    const MapSource lyon(
        {{QStringLiteral("autoLockKeywords"), QStringList{QStringLiteral("Lyon")}}});
    EXPECT_EQ(row.kind(), KTPredicate::Kind::Code);
    EXPECT_TRUE(row.evaluate(paris));
    EXPECT_FALSE(row.evaluate(lyon));
    EXPECT_TRUE(row.predicateFormat().isEmpty());

    // The compound is otherwise expressible, yet its text is empty as a whole. Writing only the
    // part that has text would give TRUEPREDICATE, a rule that matches everything.
    const KTPredicate both = KTPredicate::andPredicate({KTPredicate::truePredicate(), row});
    EXPECT_TRUE(both.evaluate(paris));
    EXPECT_TRUE(both.predicateFormat().isEmpty()) << "a compound holding code has no text either";
    // A code predicate equals itself but not one made from another function.
    EXPECT_TRUE(row == row);
    EXPECT_FALSE(row == KTPredicate::codePredicate(nullptr));
    // Without a function there is nothing to call, and the answer is false instead of a crash.
    EXPECT_FALSE(KTPredicate::codePredicate(nullptr).evaluate(paris));
}

// A comparison must always be able to go into text and come back. An empty key path, an invalid
// value, NaN, infinity, an invalid date and a list have no such form, so the result is an empty
// optional and callers must check it before use.
TEST(KTPredicateTest, ComparisonRefusesConstantsWithoutText) {
    using Op = KTPredicateOperator;
    EXPECT_FALSE(KTPredicate::comparison(QString(), Op::EqualTo, 1));
    EXPECT_FALSE(KTPredicate::comparison(QStringLiteral("a"), Op::EqualTo, QVariant()));
    EXPECT_FALSE(KTPredicate::comparison(QStringLiteral("a"), Op::EqualTo, qQNaN()));
    EXPECT_FALSE(KTPredicate::comparison(QStringLiteral("a"), Op::EqualTo, qInf()));
    EXPECT_FALSE(KTPredicate::comparison(QStringLiteral("a"), Op::EqualTo, QDateTime()));
    EXPECT_FALSE(KTPredicate::comparison(QStringLiteral("a"), Op::EqualTo,
                                         QStringList{QStringLiteral("x")}));
}
