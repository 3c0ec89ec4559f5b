#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QVariantMap>

class KTOperationItem;
class KTUserDefaults;

// The settings keys of the batch renamer, one per property below.
inline const QString kKTRenameShouldChangeBaseNameKey =
    QStringLiteral("DHRenameShouldChangeBaseName");
inline const QString kKTRenameShouldAddPrefixKey = QStringLiteral("DHRenameShouldAddPrefix");
inline const QString kKTRenameShouldAddSuffixKey = QStringLiteral("DHRenameShouldAddSuffix");
inline const QString kKTRenameFilePrefixKey = QStringLiteral("DHRenameFilePrefix");
inline const QString kKTRenameFileBaseNameKey = QStringLiteral("DHRenameFileBaseName");
inline const QString kKTRenameFileSuffixKey = QStringLiteral("DHRenameFileSuffix");
inline const QString kKTRenameShouldFindAndReplaceKey =
    QStringLiteral("DHRenameShouldFindAndReplace");
inline const QString kKTRenameFindStringKey = QStringLiteral("DHRenameFindString");
inline const QString kKTRenameReplaceStringKey = QStringLiteral("DHRenameReplaceString");
inline const QString kKTRenameShouldChangeIndexKey = QStringLiteral("DHRenameShouldChangeIndex");
inline const QString kKTRenameIndexActionKey = QStringLiteral("DHRenameIndexAction");
inline const QString kKTRenameStartIndexKey = QStringLiteral("DHRenameStartIndex");
inline const QString kKTRenameNumberOfDigitsKey = QStringLiteral("DHRenameNumberOfDigits");
inline const QString kKTRenameIndexSourceKindKey = QStringLiteral("DHRenameIndexSourceKind");
inline const QString kKTRenameShouldChangeCaseKey = QStringLiteral("DHRenameShouldChangeCase");
inline const QString kKTRenameCaseKindKey = QStringLiteral("DHRenameCaseKind");
inline const QString kKTRenameSortKindKey = QStringLiteral("DHRenameSortKind");

// The settings of a batch rename and the rule that makes an item's new file name from them:
// the name's number replaced, kept or appended, a find and replace, a new base name, a prefix
// and a suffix, and a change of case; the extension stays. An object is a snapshot of the user
// defaults taken when it is made; the rename sheet saves it back when it closes. Setters take any
// value without checking it; a kind read from the user defaults keeps its number even when it
// names no value of its enumeration. Each property announces its changes through its NOTIFY
// signal, so the sheet can follow every edit.
//
// Threads: one thread at a time (the rename sheet's, on the GUI thread).
class KTBatchRenamer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shouldAddPrefix READ shouldAddPrefix WRITE setShouldAddPrefix NOTIFY
                   shouldAddPrefixChanged)
    Q_PROPERTY(QString filePrefix READ filePrefix WRITE setFilePrefix NOTIFY filePrefixChanged)
    Q_PROPERTY(bool shouldChangeBaseName READ shouldChangeBaseName WRITE setShouldChangeBaseName
                   NOTIFY shouldChangeBaseNameChanged)
    Q_PROPERTY(
        QString fileBaseName READ fileBaseName WRITE setFileBaseName NOTIFY fileBaseNameChanged)
    Q_PROPERTY(bool shouldAddSuffix READ shouldAddSuffix WRITE setShouldAddSuffix NOTIFY
                   shouldAddSuffixChanged)
    Q_PROPERTY(QString fileSuffix READ fileSuffix WRITE setFileSuffix NOTIFY fileSuffixChanged)
    Q_PROPERTY(bool shouldFindAndReplace READ shouldFindAndReplace WRITE setShouldFindAndReplace
                   NOTIFY shouldFindAndReplaceChanged)
    Q_PROPERTY(QString findString READ findString WRITE setFindString NOTIFY findStringChanged)
    Q_PROPERTY(
        QString replaceString READ replaceString WRITE setReplaceString NOTIFY replaceStringChanged)
    Q_PROPERTY(bool shouldChangeIndex READ shouldChangeIndex WRITE setShouldChangeIndex NOTIFY
                   shouldChangeIndexChanged)
    Q_PROPERTY(
        IndexAction indexAction READ indexAction WRITE setIndexAction NOTIFY indexActionChanged)
    Q_PROPERTY(quint64 startIndex READ startIndex WRITE setStartIndex NOTIFY startIndexChanged)
    Q_PROPERTY(quint64 numberOfDigits READ numberOfDigits WRITE setNumberOfDigits NOTIFY
                   numberOfDigitsChanged)
    Q_PROPERTY(IndexSourceKind indexSourceKind READ indexSourceKind WRITE setIndexSourceKind NOTIFY
                   indexSourceKindChanged)
    Q_PROPERTY(bool shouldChangeCase READ shouldChangeCase WRITE setShouldChangeCase NOTIFY
                   shouldChangeCaseChanged)
    Q_PROPERTY(CaseKind caseKind READ caseKind WRITE setCaseKind NOTIFY caseKindChanged)
    Q_PROPERTY(SortKind sortKind READ sortKind WRITE setSortKind NOTIFY sortKindChanged)

public:
    // What happens to the number at the end of a name. Any other value appends.
    enum class IndexAction { ReplaceNumber = 0, KeepNumber = 1, AppendNumber = 2 };
    Q_ENUM(IndexAction)
    // What a position counts (the rename sheet applies it): the items in sorted order, the
    // distinct base names, or the items of the same file type.
    enum class IndexSourceKind { SortedItems = 0, BaseNames = 1, FileTypes = 2 };
    Q_ENUM(IndexSourceKind)
    // The case the name is changed to; any other value leaves it alone.
    enum class CaseKind { UpperCase = 0, LowerCase = 1, CapitalizedWords = 2 };
    Q_ENUM(CaseKind)
    // The order of the items for numbering and preview (the rename sheet applies it).
    enum class SortKind { GivenOrder = 0, Date = 1, FileName = 2 };
    Q_ENUM(SortKind)

    // Loads itself from `userDefaults` (not owned; it outlives this object).
    explicit KTBatchRenamer(KTUserDefaults &userDefaults, QObject *parent = nullptr);
    // Loads itself from the standard user defaults.
    explicit KTBatchRenamer(QObject *parent = nullptr);
    // A new renamer with the standard user defaults' settings.
    static std::unique_ptr<KTBatchRenamer> batchRenameSettings();

    // The seventeen keys with their defaults, for registration at launch: booleans as
    // booleans, texts as empty strings, the numbers and kinds as integers.
    static QVariantMap userDefaultsDictionary();

    // Reads every property from the user defaults, through the setters (so the NOTIFY signals
    // fire). A key with neither a stored nor a registered value reads as false, an empty text
    // or 0.
    void loadFromUserDefaults();
    // Writes every property under its key: booleans as booleans, texts as strings (a null text
    // removes the key), the others as integers.
    void saveToUserDefaults() const;

    // The run of digits nearest the end of `name` (digits of any script), found from the end
    // over the characters that are not digits. `nameWithoutIndex` receives the text before the
    // run (the whole name when there is none) and `nameSuffix` the text after it (empty when
    // there is no run); either may be null. An empty answer means the name has no digit.
    static QString indexStringFromName(const QString &name, QString *nameWithoutIndex = nullptr,
                                       QString *nameSuffix = nullptr);
    // The new file name, extension included, of `item` at position `index` of the rename:
    // the name without its extension goes through the number, find and replace, base name,
    // prefix, number, suffix and case steps the settings turn on; an empty result becomes
    // "<untitled>". The number is startIndex() + index (modulo 2^64), padded with zeros to
    // numberOfDigits().
    QString provideNameForItem(const KTOperationItem &item, quint64 index) const;

    bool shouldAddPrefix() const { return m_shouldAddPrefix; }
    void setShouldAddPrefix(bool value);
    QString filePrefix() const { return m_filePrefix; }
    void setFilePrefix(const QString &value);
    bool shouldChangeBaseName() const { return m_shouldChangeBaseName; }
    void setShouldChangeBaseName(bool value);
    QString fileBaseName() const { return m_fileBaseName; }
    void setFileBaseName(const QString &value);
    bool shouldAddSuffix() const { return m_shouldAddSuffix; }
    void setShouldAddSuffix(bool value);
    QString fileSuffix() const { return m_fileSuffix; }
    void setFileSuffix(const QString &value);
    bool shouldFindAndReplace() const { return m_shouldFindAndReplace; }
    void setShouldFindAndReplace(bool value);
    // The text to find, compared literally and ignoring case; an empty text finds nothing.
    QString findString() const { return m_findString; }
    void setFindString(const QString &value);
    QString replaceString() const { return m_replaceString; }
    void setReplaceString(const QString &value);
    bool shouldChangeIndex() const { return m_shouldChangeIndex; }
    void setShouldChangeIndex(bool value);
    IndexAction indexAction() const { return m_indexAction; }
    void setIndexAction(IndexAction value);
    quint64 startIndex() const { return m_startIndex; }
    void setStartIndex(quint64 value);
    // The least number of digits of a new number; 0 and 1 pad nothing.
    quint64 numberOfDigits() const { return m_numberOfDigits; }
    void setNumberOfDigits(quint64 value);
    IndexSourceKind indexSourceKind() const { return m_indexSourceKind; }
    void setIndexSourceKind(IndexSourceKind value);
    bool shouldChangeCase() const { return m_shouldChangeCase; }
    void setShouldChangeCase(bool value);
    CaseKind caseKind() const { return m_caseKind; }
    void setCaseKind(CaseKind value);
    SortKind sortKind() const { return m_sortKind; }
    void setSortKind(SortKind value);

Q_SIGNALS:
    void shouldAddPrefixChanged();
    void filePrefixChanged();
    void shouldChangeBaseNameChanged();
    void fileBaseNameChanged();
    void shouldAddSuffixChanged();
    void fileSuffixChanged();
    void shouldFindAndReplaceChanged();
    void findStringChanged();
    void replaceStringChanged();
    void shouldChangeIndexChanged();
    void indexActionChanged();
    void startIndexChanged();
    void numberOfDigitsChanged();
    void indexSourceKindChanged();
    void shouldChangeCaseChanged();
    void caseKindChanged();
    void sortKindChanged();

private:
    KTUserDefaults *m_userDefaults;  // Not owned.

    bool m_shouldAddPrefix = false;
    QString m_filePrefix;
    bool m_shouldChangeBaseName = false;
    QString m_fileBaseName;
    bool m_shouldAddSuffix = false;
    QString m_fileSuffix;
    bool m_shouldFindAndReplace = false;
    QString m_findString;
    QString m_replaceString;
    bool m_shouldChangeIndex = false;
    IndexAction m_indexAction = IndexAction::ReplaceNumber;
    quint64 m_startIndex = 0;
    quint64 m_numberOfDigits = 0;
    IndexSourceKind m_indexSourceKind = IndexSourceKind::SortedItems;
    bool m_shouldChangeCase = false;
    CaseKind m_caseKind = CaseKind::UpperCase;
    SortKind m_sortKind = SortKind::GivenOrder;
};
