/*
 * Works out new file names from a set of rename settings and moves those settings between memory
 * and the user defaults. Loading runs through the setters, so a property that really changes emits
 * its signal, while saving writes the members out directly. For a name, the item's path is cut
 * down to its last component and split into base name, number, text after the number and
 * extension; the parts are changed and joined in a fixed order. Nothing here sorts items, counts
 * positions or touches a file: the caller supplies the position and gets a string back.
 */
#include "fileops/ktbatchrenamer.h"

#include <algorithm>

#include <QCoreApplication>

#include "items/ktoperationitem.h"
#include "platform/ktuserdefaults.h"

namespace {

// A name can hold no more than 255 bytes on the file systems we write to, so longer padding
// can never give a usable name; a stored setting of billions of digits would only exhaust memory.
constexpr quint64 kMaximumNumberOfDigits = 255;

// The last component of a path, without trailing slashes.
QString lastPathComponent(const QString &path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    // With no slash, lastIndexOf gives -1 and mid(0) returns the whole text, so a bare file name
    // passes through; “/a/b//” gives “b”.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// Splits a file name at the dot before its extension. A leading dot starts a hidden name rather
// than an extension, and a name that ends with a dot has no extension.
void splitExtension(const QString &fileName, QString &baseName, QString &extension) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The first test covers both no dot at all (-1) and a leading dot (0). “.profile” and “name.”
    // stay whole, while “a.tar.gz” splits into “a.tar” and “gz”.
    if (dot <= 0 || dot == fileName.size() - 1) {
        baseName = fileName;
        extension.clear();
        return;
    }
    baseName = fileName.left(dot);
    extension = fileName.mid(dot + 1);
}

// Every literal, case-insensitive occurrence of `find` replaced; an empty `find` finds nothing
// (QString::replace would insert the replacement between every two characters).
void replaceOccurrences(QString &text, const QString &find, const QString &replacement) {
    if (find.isEmpty()) return;
    text.replace(find, replacement, Qt::CaseInsensitive);
}

// Each word (a run of characters between white space) with its first letter in upper case and
// the rest in lower case.
QString capitalizedWords(const QString &text) {
    QString result;
    result.reserve(text.size());
    qsizetype position = 0;
    while (position < text.size()) {
        // White space is copied one character at a time, so tabs and runs of spaces come out as
        // they went in.
        if (text.at(position).isSpace()) {
            result += text.at(position++);
            continue;
        }
        qsizetype end = position;
        while (end < text.size() && !text.at(end).isSpace()) ++end;
        // The first letter may be a surrogate pair.
        const qsizetype firstLength =
            text.at(position).isHighSurrogate() && position + 1 < end ? 2 : 1;
        // The first letter is converted as a string, not as a single character, because its upper
        // case can be longer: “ß” becomes “SS”.
        result += text.mid(position, firstLength).toUpper();
        result += text.mid(position + firstLength, end - position - firstLength).toLower();
        position = end;
    }
    return result;
}

// Pads but never shortens: 7 with 3 digits gives “007”, 1234 with 2 digits stays “1234”. The limit
// is applied before the cast to a signed size, so a huge setting can't turn into a negative width.
QString paddedNumber(quint64 number, quint64 digits) {
    const QString text = QString::number(number);
    const qsizetype width = qsizetype(std::min(digits, kMaximumNumberOfDigits));
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char('0')) + text;
}

}  // namespace

KTBatchRenamer::KTBatchRenamer(KTUserDefaults &userDefaults, QObject *parent)
    : QObject(parent), m_userDefaults(&userDefaults) {
    // Must come after m_userDefaults is set, since loading reads through it. The signals it emits
    // reach nobody, as no one can have connected to the object yet.
    loadFromUserDefaults();
}

KTBatchRenamer::KTBatchRenamer(QObject *parent)
    : KTBatchRenamer(KTUserDefaults::standardUserDefaults(), parent) {}

std::unique_ptr<KTBatchRenamer> KTBatchRenamer::batchRenameSettings() {
    return std::make_unique<KTBatchRenamer>();
}

QVariantMap KTBatchRenamer::userDefaultsDictionary() {
    // These values differ from the member initializers in the header: here numbering is on, starts
    // at 1 and sorts by date. The kinds are cast to int because loadFromUserDefaults reads them
    // back as integers.
    return {
        {kKTRenameShouldChangeBaseNameKey, false},
        {kKTRenameShouldAddPrefixKey, false},
        {kKTRenameShouldAddSuffixKey, false},
        {kKTRenameFilePrefixKey, QStringLiteral("")},
        {kKTRenameFileBaseNameKey, QStringLiteral("")},
        {kKTRenameFileSuffixKey, QStringLiteral("")},
        {kKTRenameShouldFindAndReplaceKey, false},
        {kKTRenameFindStringKey, QStringLiteral("")},
        {kKTRenameReplaceStringKey, QStringLiteral("")},
        {kKTRenameShouldChangeIndexKey, true},
        {kKTRenameIndexActionKey, int(IndexAction::ReplaceNumber)},
        {kKTRenameStartIndexKey, qint64(1)},
        {kKTRenameNumberOfDigitsKey, qint64(0)},
        {kKTRenameIndexSourceKindKey, int(IndexSourceKind::SortedItems)},
        {kKTRenameShouldChangeCaseKey, false},
        {kKTRenameCaseKindKey, int(CaseKind::UpperCase)},
        {kKTRenameSortKindKey, int(SortKind::Date)},
    };
}

// Can be called again to drop unsaved edits. The setters skip equal values, so a second load
// announces only the properties that differ from what is stored.
void KTBatchRenamer::loadFromUserDefaults() {
    const KTUserDefaults &defaults = *m_userDefaults;
    setShouldAddPrefix(defaults.boolForKey(kKTRenameShouldAddPrefixKey));
    setFilePrefix(defaults.stringForKey(kKTRenameFilePrefixKey));
    setShouldChangeBaseName(defaults.boolForKey(kKTRenameShouldChangeBaseNameKey));
    setFileBaseName(defaults.stringForKey(kKTRenameFileBaseNameKey));
    setShouldAddSuffix(defaults.boolForKey(kKTRenameShouldAddSuffixKey));
    setFileSuffix(defaults.stringForKey(kKTRenameFileSuffixKey));
    setShouldFindAndReplace(defaults.boolForKey(kKTRenameShouldFindAndReplaceKey));
    setFindString(defaults.stringForKey(kKTRenameFindStringKey));
    setReplaceString(defaults.stringForKey(kKTRenameReplaceStringKey));
    setShouldChangeIndex(defaults.boolForKey(kKTRenameShouldChangeIndexKey));
    setIndexAction(IndexAction(defaults.integerForKey(kKTRenameIndexActionKey)));
    // A negative stored number wraps instead of failing: -1 becomes 2^64 - 1, and the item at
    // position 1 then gets number 0.
    setStartIndex(quint64(defaults.integerForKey(kKTRenameStartIndexKey)));
    setNumberOfDigits(quint64(defaults.integerForKey(kKTRenameNumberOfDigitsKey)));
    setIndexSourceKind(IndexSourceKind(defaults.integerForKey(kKTRenameIndexSourceKindKey)));
    setShouldChangeCase(defaults.boolForKey(kKTRenameShouldChangeCaseKey));
    setCaseKind(CaseKind(defaults.integerForKey(kKTRenameCaseKindKey)));
    setSortKind(SortKind(defaults.integerForKey(kKTRenameSortKindKey)));
}

void KTBatchRenamer::saveToUserDefaults() const {
    KTUserDefaults &defaults = *m_userDefaults;
    // Removing the key, unlike storing an empty text, lets a registered default show through again
    // at the next load.
    const auto setString = [&defaults](const QString &key, const QString &value) {
        if (value.isNull())
            defaults.removeObjectForKey(key);
        else
            defaults.setString(key, value);
    };
    defaults.setBool(kKTRenameShouldAddPrefixKey, m_shouldAddPrefix);
    setString(kKTRenameFilePrefixKey, m_filePrefix);
    defaults.setBool(kKTRenameShouldChangeBaseNameKey, m_shouldChangeBaseName);
    setString(kKTRenameFileBaseNameKey, m_fileBaseName);
    defaults.setBool(kKTRenameShouldAddSuffixKey, m_shouldAddSuffix);
    setString(kKTRenameFileSuffixKey, m_fileSuffix);
    defaults.setBool(kKTRenameShouldFindAndReplaceKey, m_shouldFindAndReplace);
    setString(kKTRenameFindStringKey, m_findString);
    setString(kKTRenameReplaceStringKey, m_replaceString);
    defaults.setBool(kKTRenameShouldChangeIndexKey, m_shouldChangeIndex);
    defaults.setInteger(kKTRenameIndexActionKey, qint64(m_indexAction));
    // Stored in the settings' signed integers; reading back restores the same bits.
    defaults.setInteger(kKTRenameStartIndexKey, qint64(m_startIndex));
    defaults.setInteger(kKTRenameNumberOfDigitsKey, qint64(m_numberOfDigits));
    defaults.setInteger(kKTRenameIndexSourceKindKey, qint64(m_indexSourceKind));
    defaults.setBool(kKTRenameShouldChangeCaseKey, m_shouldChangeCase);
    defaults.setInteger(kKTRenameCaseKindKey, qint64(m_caseKind));
    defaults.setInteger(kKTRenameSortKindKey, qint64(m_sortKind));
}

QString KTBatchRenamer::indexStringFromName(const QString &name, QString *nameWithoutIndex,
                                            QString *nameSuffix) {
    // Both scans run backwards, first over the tail without digits, then over the digits. “IMG_12
    // (3) copy” gives “IMG_12 (”, “3” and “) copy”: the 12 is not looked at. In a name without
    // digits both positions reach 0, which the equality test below catches.
    qsizetype end = name.size();
    while (end > 0 && !name.at(end - 1).isDigit()) --end;
    qsizetype start = end;
    while (start > 0 && name.at(start - 1).isDigit()) --start;
    if (start == end) {
        if (nameWithoutIndex) *nameWithoutIndex = name;
        if (nameSuffix) nameSuffix->clear();
        return {};
    }
    if (nameWithoutIndex) *nameWithoutIndex = name.left(start);
    if (nameSuffix) *nameSuffix = name.mid(end);
    return name.mid(start, end - start);
}

// The order of the steps decides the result. With ReplaceNumber, start 1, three digits and the
// prefix “Trip_”, “IMG_0042.jpg” at position 4 splits into “IMG_”, “0042” and “jpg”; the prefix
// makes “Trip_IMG_”, the number is 1 + 4 padded to “005”, and the answer is “Trip_IMG_005.jpg”.
QString KTBatchRenamer::provideNameForItem(const KTOperationItem &item, quint64 index) const {
    QString name;
    QString extension;
    splitExtension(lastPathComponent(item.operationFilePath()), name, extension);
    QString number;
    QString afterNumber;

    // When appending, the old digits stay part of the name, so “IMG_12” with new number 5 becomes
    // “IMG_125”, and find and replace can change the 12.
    const bool numbersName = m_shouldChangeIndex && (m_indexAction == IndexAction::ReplaceNumber ||
                                                     m_indexAction == IndexAction::KeepNumber);
    bool split = false;
    if (numbersName) {
        // A separate variable is needed: indexStringFromName takes the name by reference and
        // writes this output before it reads the text after the number, so passing `name` itself
        // would spoil that second part.
        QString before;
        number = indexStringFromName(name, &before, &afterNumber);
        name = before;
        split = true;
    }
    // Runs after the split, so a number taken out and the text behind it are not searched, and
    // before the prefix and suffix, so those aren't either. A new base name on the next line
    // discards the outcome.
    if (m_shouldFindAndReplace) replaceOccurrences(name, m_findString, m_replaceString);
    // Replaces only the part before the number. With KeepNumber and the base name “Trip”, “IMG_12
    // copy” becomes “Trip12 copy”.
    if (m_shouldChangeBaseName) name = m_fileBaseName;
    if (m_shouldAddPrefix) name = m_filePrefix + name;
    // ReplaceNumber on a name without digits ends up appending, “Photo” to “Photo1”, while
    // KeepNumber leaves such a name without a number.
    if (m_shouldChangeIndex && m_indexAction != IndexAction::KeepNumber)
        number = paddedNumber(m_startIndex + index, m_numberOfDigits);
    name += number;
    if (split) name += afterNumber;
    if (m_shouldAddSuffix) name += m_fileSuffix;
    // Comes last so that it also covers the prefix, the suffix and a new base name; the extension
    // keeps its case.
    if (m_shouldChangeCase) {
        switch (m_caseKind) {
            case CaseKind::UpperCase:
                name = name.toUpper();
                break;
            case CaseKind::LowerCase:
                name = name.toLower();
                break;
            case CaseKind::CapitalizedWords:
                name = capitalizedWords(name);
                break;
        }
    }
    // Happens, for example, with an empty new base name and numbering off. Without the substitute,
    // “a.jpg” would become “.jpg”, a hidden name.
    if (name.isEmpty()) name = QCoreApplication::translate("KTBatchRenamer", "<untitled>");
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

// Defines a setter that ignores an equal value, which also stops a control and a property from
// updating each other forever. The member is assigned before the signal, so a slot that reads the
// property gets the new value.
#define KT_RENAMER_SETTER(Type, setter, member, signal) \
    void KTBatchRenamer::setter(Type value) {           \
        if (member == value) return;                    \
        member = value;                                 \
        Q_EMIT signal();                                \
    }

// QString counts null and empty as equal, so setting an empty text over a null one neither changes
// the member nor emits; saveToUserDefaults still sees it as null and removes its key.
KT_RENAMER_SETTER(bool, setShouldAddPrefix, m_shouldAddPrefix, shouldAddPrefixChanged)
KT_RENAMER_SETTER(const QString &, setFilePrefix, m_filePrefix, filePrefixChanged)
KT_RENAMER_SETTER(bool, setShouldChangeBaseName, m_shouldChangeBaseName,
                  shouldChangeBaseNameChanged)
KT_RENAMER_SETTER(const QString &, setFileBaseName, m_fileBaseName, fileBaseNameChanged)
KT_RENAMER_SETTER(bool, setShouldAddSuffix, m_shouldAddSuffix, shouldAddSuffixChanged)
KT_RENAMER_SETTER(const QString &, setFileSuffix, m_fileSuffix, fileSuffixChanged)
KT_RENAMER_SETTER(bool, setShouldFindAndReplace, m_shouldFindAndReplace,
                  shouldFindAndReplaceChanged)
KT_RENAMER_SETTER(const QString &, setFindString, m_findString, findStringChanged)
KT_RENAMER_SETTER(const QString &, setReplaceString, m_replaceString, replaceStringChanged)
KT_RENAMER_SETTER(bool, setShouldChangeIndex, m_shouldChangeIndex, shouldChangeIndexChanged)
KT_RENAMER_SETTER(IndexAction, setIndexAction, m_indexAction, indexActionChanged)
KT_RENAMER_SETTER(quint64, setStartIndex, m_startIndex, startIndexChanged)
KT_RENAMER_SETTER(quint64, setNumberOfDigits, m_numberOfDigits, numberOfDigitsChanged)
KT_RENAMER_SETTER(IndexSourceKind, setIndexSourceKind, m_indexSourceKind, indexSourceKindChanged)
KT_RENAMER_SETTER(bool, setShouldChangeCase, m_shouldChangeCase, shouldChangeCaseChanged)
KT_RENAMER_SETTER(CaseKind, setCaseKind, m_caseKind, caseKindChanged)
KT_RENAMER_SETTER(SortKind, setSortKind, m_sortKind, sortKindChanged)

#undef KT_RENAMER_SETTER
