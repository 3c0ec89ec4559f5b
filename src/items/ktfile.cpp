/*
 * Holds the stored state of one catalog file and refreshes it from disk. Setters and getters copy
 * whole values under the record's mutex, while the reloads copy out a path, let go of the lock,
 * ask the file system and lock again to store what they found. reloadFileAttributes() first
 * settles the missing state, then the name, type, size, label and dates. reloadFileInfo() relies
 * on that missing state and type, so it belongs after it. Picture metadata is replaced as a whole
 * snapshot rather than edited in place, and flag writes pass through one rule that keeps a lock
 * and a mark from standing together.
 */
#include "items/ktfile.h"

#include <array>

#include <QDir>
#include <QFileInfo>

#include "foundation/ktuttype.h"
#include "imaging/ktimageloading.h"
#include "items/ktfileinfo.h"
#include "platform/ktlogging.h"

namespace {

// The six values the file system reports for a file.
struct FileAttributes {
    QString name;
    QString typeIdentifier;
    std::optional<quint64> size;
    std::optional<int> label;
    QDateTime creationDate;
    QDateTime modificationDate;
};

// Fills `error` only when it returns none; on success the caller's string is left as it was. An
// empty path is turned down along with one that does not exist, so a record without a local
// location ends up here too.
std::optional<FileAttributes> readFileAttributes(const QString &path, QString *error) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        *error = QStringLiteral("No such file or directory");
        return std::nullopt;
    }
    FileAttributes attributes;
    attributes.name = info.fileName();
    attributes.typeIdentifier = KTUTType::identifierForPath(path);
    // Only a file has a size of its own. A folder (the original of some library items) reports
    // the size of its list of entries, which is no photo's bytes: counted as such, trashing the
    // item claimed to free that much.
    if (info.isFile()) attributes.size = quint64(info.size());
    // Linux file systems report no colour label; the label stays none.
    attributes.creationDate = info.birthTime();
    attributes.modificationDate = info.lastModified();
    return attributes;
}

// The flags as a record keeps them: a lock takes the mark away.
qint64 lockedNeverMarked(qint64 flags) {
    return (flags & KTFile::kLockedFlag) != 0 ? flags & ~KTFile::kMarkedFlag : flags;
}

// Raises `changed` but never lowers it, so one flag can be carried through a row of calls and
// tells at the end whether any field differed.
template <typename T>
void replaceIfDifferent(T &field, const T &value, bool &changed) {
    if (field == value) return;
    field = value;
    changed = true;
}

}  // namespace

KTFile::KTFile(qint64 fileID) : m_fileID(fileID) {}

KTFile::~KTFile() = default;

std::shared_ptr<KTFile> KTFile::fileWithID(std::optional<qint64> fileID) {
    if (!fileID) return nullptr;
    return std::make_shared<KTFile>(*fileID);
}

// The getter returns a copy made while the lock is held, so the caller's value stays whole when
// another thread replaces the field. The setter takes its argument by value and moves it in.
#define KT_GUARDED_ACCESSORS(Type, getter, setter, member) \
    Type KTFile::getter() const {                          \
        std::scoped_lock lock(m_mutex);                    \
        return member;                                     \
    }                                                      \
    void KTFile::setter(Type value) {                      \
        std::scoped_lock lock(m_mutex);                    \
        member = std::move(value);                         \
    }

KT_GUARDED_ACCESSORS(QString, fileName, setFileName, m_fileName)
KT_GUARDED_ACCESSORS(QString, fileType, setFileType, m_fileType)
KT_GUARDED_ACCESSORS(QDateTime, fileCreationDate, setFileCreationDate, m_fileCreationDate)
KT_GUARDED_ACCESSORS(QDateTime, fileModificationDate, setFileModificationDate,
                     m_fileModificationDate)
KT_GUARDED_ACCESSORS(QString, filePath, setFilePath, m_filePath)
KT_GUARDED_ACCESSORS(QString, libraryItemUUID, setLibraryItemUUID, m_libraryItemUUID)

#undef KT_GUARDED_ACCESSORS

std::pair<QString, std::optional<quint64>> KTFile::filePathAndSize() const {
    // Two separate getter calls could pair an old path with a new size if a writer came in
    // between.
    std::scoped_lock lock(m_mutex);
    return {m_filePath, presentValue(kFileSizeBit, m_fileSize)};
}

QUrl KTFile::fileURL() const {
    std::scoped_lock lock(m_mutex);
    if (m_fileURL.isEmpty() && !m_filePath.isEmpty()) return QUrl::fromLocalFile(m_filePath);
    return m_fileURL;
}

// With no metadata, an invalid creation date and a modification date of 1 May, the answer is 1
// May. It reads m_fileInfo directly, because fileInfo() would take the mutex the caller already
// holds, and a QMutex locked twice by one thread deadlocks.
QDateTime KTFile::recordedDateLocked() const {
    if (m_fileInfo) {
        // An original date that is there stands for the picture's date, even when it is not
        // valid: the digitized one is only asked when there is none.
        const std::optional<QDateTime> original = m_fileInfo->dateTimeOriginal();
        QDateTime date =
            original ? *original : m_fileInfo->dateTimeDigitized().value_or(QDateTime());
        if (date.isValid()) return date;
    }
    return m_fileCreationDate.isValid() ? m_fileCreationDate : m_fileModificationDate;
}

// A URL that is set wins over m_filePath even when it is not local: the result is then empty,
// which reloadFileIsMissing() counts as missing.
QString KTFile::localPathLocked() const {
    if (m_fileURL.isEmpty()) return m_filePath;
    return m_fileURL.isLocalFile() ? m_fileURL.toLocalFile() : QString();
}

void KTFile::setFileURL(const QUrl &url) {
    std::scoped_lock lock(m_mutex);
    // Setting an empty URL drops the explicit one, and fileURL() goes back to building it from
    // m_filePath.
    m_fileURL = url;
}

std::shared_ptr<const KTFileInfo> KTFile::fileInfo() const {
    {
        std::scoped_lock lock(m_mutex);
        // The flag tells "not set yet" from "set to null": after setFileInfo(nullptr) callers get
        // null, not an empty record.
        if (m_fileInfoSet) return m_fileInfo;
    }
    // This empty record is not stored, so two calls on a record without metadata return different
    // objects. The id is const and needs no lock.
    return std::make_shared<const KTFileInfo>(m_fileID);
}

std::shared_ptr<const KTFileInfo> KTFile::loadedFileInfo() const {
    std::scoped_lock lock(m_mutex);
    return m_fileInfo;
}

void KTFile::setFileInfo(const std::shared_ptr<const KTFileInfo> &fileInfo) {
    std::scoped_lock lock(m_mutex);
    m_fileInfo = fileInfo;
    m_fileInfoSet = true;
}

#define KT_GUARDED_VALUE_ACCESSORS(Type, getter, setter, member) \
    Type KTFile::getter() const {                                \
        std::scoped_lock lock(m_mutex);                          \
        return member;                                           \
    }                                                            \
    void KTFile::setter(Type value) {                            \
        std::scoped_lock lock(m_mutex);                          \
        member = value;                                          \
    }

KT_GUARDED_VALUE_ACCESSORS(bool, isMissing, setMissing, m_missing)

#undef KT_GUARDED_VALUE_ACCESSORS

#define KT_GUARDED_OPTIONAL_ACCESSORS(Type, getter, setter, member, bit) \
    std::optional<Type> KTFile::getter() const {                         \
        std::scoped_lock lock(m_mutex);                                  \
        return presentValue(bit, member);                                \
    }                                                                    \
    void KTFile::setter(std::optional<Type> value) {                     \
        std::scoped_lock lock(m_mutex);                                  \
        storePresent(bit, member, value);                                \
    }

KT_GUARDED_OPTIONAL_ACCESSORS(quint64, fileSize, setFileSize, m_fileSize, kFileSizeBit)
KT_GUARDED_OPTIONAL_ACCESSORS(int, fileLabel, setFileLabel, m_fileLabel, kFileLabelBit)
std::optional<qint64> KTFile::fileFlags() const {
    std::scoped_lock lock(m_mutex);
    return presentValue(kFileFlagsBit, m_fileFlags);
}

void KTFile::setFileFlags(std::optional<qint64> flags) {
    std::scoped_lock lock(m_mutex);
    storePresent(kFileFlagsBit, m_fileFlags,
                 flags ? std::optional(lockedNeverMarked(*flags)) : flags);
}
KT_GUARDED_OPTIONAL_ACCESSORS(qint64, parentFolderID, setParentFolderID, m_parentFolderID,
                              kParentFolderIDBit)
KT_GUARDED_OPTIONAL_ACCESSORS(qint64, parentLibraryID, setParentLibraryID, m_parentLibraryID,
                              kParentLibraryIDBit)
KT_GUARDED_OPTIONAL_ACCESSORS(qint64, parentLibraryItemID, setParentLibraryItemID,
                              m_parentLibraryItemID, kParentLibraryItemIDBit)

#undef KT_GUARDED_OPTIONAL_ACCESSORS

std::shared_ptr<KTFolder> KTFile::parentFolder() const {
    std::scoped_lock lock(m_mutex);
    // The caller gets an owning pointer, so the folder stays alive for as long as the caller holds
    // it, even if its owner lets go meanwhile.
    return m_parentFolder.lock();
}

void KTFile::setParentFolder(const std::weak_ptr<KTFolder> &folder) {
    std::scoped_lock lock(m_mutex);
    m_parentFolder = folder;
}

std::shared_ptr<KTLibraryInterface> KTFile::parentLibrary() const {
    std::scoped_lock lock(m_mutex);
    return m_parentLibrary.lock();
}

void KTFile::setParentLibrary(const std::weak_ptr<KTLibraryInterface> &library) {
    std::scoped_lock lock(m_mutex);
    m_parentLibrary = library;
}

// Reading and writing the flags under one lock keeps a change to another bit from being lost. On
// flags 1, setting bit 2 gives 3, which is stored as 1, so the mark is refused. On flags 2,
// setting bit 1 also ends as 1, and clearing the lock later gives 0: the mark does not come back.
void KTFile::changeFileFlag(qint64 bit, bool on) {
    std::scoped_lock lock(m_mutex);
    const qint64 flags = presentValue(kFileFlagsBit, m_fileFlags).value_or(0);
    storePresent(kFileFlagsBit, m_fileFlags,
                 std::optional<qint64>(lockedNeverMarked(on ? (flags | bit) : (flags & ~bit))));
}

bool KTFile::reloadFileIsMissing() {
    QString path;
    {
        std::scoped_lock lock(m_mutex);
        path = localPathLocked();
    }
    // The disk is asked without the lock, since a slow volume would otherwise block each reader of
    // the record. The answer is compared with m_missing only after locking again, so the return
    // value reflects the state being replaced.
    const bool missing = path.isEmpty() || !QFileInfo::exists(path);
    std::scoped_lock lock(m_mutex);
    if (missing == m_missing) return false;
    m_missing = missing;
    return true;
}

bool KTFile::reloadFileAttributes() {
    // Must run before the lock is taken below, as it locks the mutex itself. Its answer seeds
    // `changed`, so a file that reappears with the same attributes still reports a change.
    bool changed = reloadFileIsMissing();

    QString path, localPath;
    {
        std::scoped_lock lock(m_mutex);
        path = m_filePath;
        localPath = localPathLocked();
    }
    QString error;
    const std::optional<FileAttributes> attributes = readFileAttributes(localPath, &error);

    if (!attributes) {
        // For a filePath of "/photos/a.jpg" the name becomes "a.jpg"; without a path it becomes
        // empty. The inner block ends the lock before the warning is logged.
        const QString fallbackName = path.isEmpty() ? QString() : QFileInfo(path).fileName();
        {
            std::scoped_lock lock(m_mutex);
            replaceIfDifferent(m_fileName, fallbackName, changed);
        }
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't get file attributes at path: %1\nError: %2")
                   .arg(path, error);
        return changed;
    }

    // One lock spans all the fields, so filePathAndSize() or recordedDateLocked() cannot run
    // halfway through the update.
    std::scoped_lock lock(m_mutex);
    replaceIfDifferent(m_fileName, attributes->name, changed);
    replaceIfDifferent(m_fileType, attributes->typeIdentifier, changed);
    // Compared as optionals, because an absent size and a size of 0 bytes are different states. If
    // the path is now a folder, the size read is none and a size stored earlier is cleared.
    if (presentValue(kFileSizeBit, m_fileSize) != attributes->size) {
        storePresent(kFileSizeBit, m_fileSize, attributes->size);
        changed = true;
    }
    if (presentValue(kFileLabelBit, m_fileLabel) != attributes->label) {
        storePresent(kFileLabelBit, m_fileLabel, attributes->label);
        changed = true;
    }
    replaceIfDifferent(m_fileCreationDate, attributes->creationDate, changed);
    replaceIfDifferent(m_fileModificationDate, attributes->modificationDate, changed);
    return changed;
}

// fileInfo() and setFileInfo() each lock the mutex, so a caller must not hold it. Working on a
// copy leaves snapshots already handed out untouched.
void KTFile::updateFileInfo(const std::function<void(KTFileInfo &)> &change) {
    const std::shared_ptr<const KTFileInfo> current = fileInfo();
    auto updated = std::make_shared<KTFileInfo>(current ? *current : KTFileInfo(m_fileID));
    change(*updated);
    setFileInfo(updated);
}

// True means that a read was made and a snapshot published; whether the image yielded any metadata
// is not reported.
bool KTFile::reloadFileInfo() {
    QString path;
    {
        std::scoped_lock lock(m_mutex);
        if (m_missing) return false;
        if (!ktimaging::isSupportedImageType(m_fileType)) return false;
        path = m_fileURL.isLocalFile() ? m_fileURL.toLocalFile() : m_filePath;
    }
    // The image is read outside the lock, into a copy that is then published.
    updateFileInfo(
        [&path](KTFileInfo &info) { info.reloadWithImageAtURL(QUrl::fromLocalFile(path)); });
    return true;
}

QString KTFile::description() const {
    return QStringLiteral("KTFile(0x%1, id %2)").arg(quintptr(this), 0, 16).arg(m_fileID);
}

// Finder 6 (red) gives 1 and Finder 2 (green) gives 4, while 8 or -1 gives none. The table is
// indexed by the Finder number, so the order of its entries matters.
std::optional<int> KTFile::applicationLabelForFinderLabel(int finderLabel) {
    // Finder: 0 none, 1 gray, 2 green, 3 purple, 4 blue, 5 yellow, 6 red, 7 orange.
    static constexpr std::array<int, 8> kApplicationLabels = {0, 7, 4, 6, 5, 3, 1, 2};
    if (finderLabel < 0 || finderLabel >= int(kApplicationLabels.size())) return std::nullopt;
    return kApplicationLabels[size_t(finderLabel)];
}
