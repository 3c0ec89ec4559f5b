#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QUrl>

#include "foundation/ktpresencebits.h"

class KTFileInfo;
class KTFolder;
class KTLibraryInterface;

// The catalog's record of one photo or video file: its catalog id, the attributes read from the
// file system, the user flags, its place in the catalog (folder or photo library), its location
// and whether it is missing. Every record the catalog makes is a KTImage, which adds what the
// comparison engine, the browsers and the file operations need; KTFile holds the stored state
// and the refresh logic.
//
// Ownership: records are shared (std::shared_ptr). A record owns its picture metadata, published
// as immutable snapshots: a reload or merge fills a copy and swaps it in, so a snapshot in a
// reader's hands never changes. The folder or library that holds it owns it; the record points back
// weakly, so parentFolder()/parentLibrary() answer null once the holder is gone.
//
// Threads: any thread; locks internally. Reloads run on workers while the GUI thread reads: every
// field is read and replaced as a whole value under the record's lock, and the file system is
// asked outside the lock.
//
// Nil values: an empty QString, an invalid QDateTime, an empty QUrl and an empty std::optional
// stand for "none".
class KTFile {
public:
    // Flag bits of fileFlags(); all other bits are carried along unchanged. A locked photo is
    // never marked: the record holds no flags with both bits, however they are set (read from a
    // catalog, carried over from another record of the photo, or set one by one), so that no
    // bulk command can take a photo the user locked to keep. A lock set clears the mark; a mark
    // set on a locked record is not taken.
    static constexpr qint64 kLockedFlag = 1;
    static constexpr qint64 kMarkedFlag = 2;

    // A record with that id and an empty metadata record of the same id.
    explicit KTFile(qint64 fileID);
    virtual ~KTFile();
    // A new record; null when there is no id (a record always has one).
    static std::shared_ptr<KTFile> fileWithID(std::optional<qint64> fileID);

    KTFile(const KTFile &) = delete;
    KTFile &operator=(const KTFile &) = delete;

    // The catalog id; fixed at construction.
    qint64 fileID() const { return m_fileID; }

    QString fileName() const;
    void setFileName(QString fileName);
    // Uniform type identifier of the file ("public.jpeg"…).
    QString fileType() const;
    void setFileType(QString fileType);
    std::optional<quint64> fileSize() const;
    void setFileSize(std::optional<quint64> fileSize);
    // Colour label in the application's numbering: 0 none, 1 red, 2 orange, 3 yellow, 4 green,
    // 5 blue, 6 purple, 7 gray; none when the file system reported none.
    std::optional<int> fileLabel() const;
    void setFileLabel(std::optional<int> fileLabel);
    QDateTime fileCreationDate() const;
    void setFileCreationDate(QDateTime date);
    QDateTime fileModificationDate() const;
    void setFileModificationDate(QDateTime date);
    // Bit 0 locked, bit 1 marked (KTImage reads and sets them as flags). Flags with both are
    // kept locked only.
    std::optional<qint64> fileFlags() const;
    void setFileFlags(std::optional<qint64> flags);

    // Catalog id of the containing folder; none for a file of a photo library.
    std::optional<qint64> parentFolderID() const;
    void setParentFolderID(std::optional<qint64> folderID);
    // Catalog id of the photo library; none for a folder file.
    std::optional<qint64> parentLibraryID() const;
    void setParentLibraryID(std::optional<qint64> libraryID);
    // The library's version id of the item the file stands for.
    std::optional<qint64> parentLibraryItemID() const;
    void setParentLibraryItemID(std::optional<qint64> itemID);

    // Non-owning back links; null when unset or when the holder has been destroyed.
    std::shared_ptr<KTFolder> parentFolder() const;
    void setParentFolder(const std::weak_ptr<KTFolder> &folder);
    std::shared_ptr<KTLibraryInterface> parentLibrary() const;
    void setParentLibrary(const std::weak_ptr<KTLibraryInterface> &library);

    // The current snapshot of the picture metadata (same id); never null unless set to null.
    // Until metadata is read or set, an empty record made for the caller.
    std::shared_ptr<const KTFileInfo> fileInfo() const;
    void setFileInfo(const std::shared_ptr<const KTFileInfo> &fileInfo);
    // Applies `change` to a copy of the metadata (an empty record when there is none) and
    // publishes the copy. `change` runs outside the record lock; of two concurrent updates the
    // later publish wins.
    void updateFileInfo(const std::function<void(KTFileInfo &)> &change);

    // The URL set, or else the URL of filePath, made each time it is asked: a catalog's records
    // keep their paths only, as a URL kept by each of them would cost more than the path itself
    // and most of them are never asked for one.
    QUrl fileURL() const;
    void setFileURL(const QUrl &url);
    QString filePath() const;
    void setFilePath(QString path);
    // filePath and fileSize under one lock: a digest of every file of a tree asks both of each.
    std::pair<QString, std::optional<quint64>> filePathAndSize() const;
    // Identity of the library item the file stands for ("<library id>:<version id>"); empty
    // for a folder file.
    QString libraryItemUUID() const;
    void setLibraryItemUUID(QString uuid);
    // True when the file was not reachable at the last check.
    bool isMissing() const;
    void setMissing(bool missing);

    // Re-tests whether fileURL is reachable; true only when the missing state changed.
    bool reloadFileIsMissing();
    // Re-reads the file-system attributes (name, type, size, label, creation and modification
    // dates); true when anything changed, the missing state included. When the attributes
    // cannot be read the name falls back to the last component of filePath, a line is logged
    // and the other fields keep their values. Callers follow a true answer with reloadFileInfo().
    virtual bool reloadFileAttributes();
    // Re-reads the picture metadata of a present file of a supported image type; false, and the
    // metadata untouched, for a missing file and for any other type (movies included).
    bool reloadFileInfo();

    // "<class>(<address>, id <fileID>)" for logs.
    virtual QString description() const;

    // The application's label number for a Finder label number 0-7; none outside that range.
    static std::optional<int> applicationLabelForFinderLabel(int finderLabel);

protected:
    // Sets or clears one bit of fileFlags (none reads as 0) in one step under the lock, so that
    // two flags changed at once both stick; the mark is not set on a locked record.
    void changeFileFlag(qint64 bit, bool on);
    // The local path the file is read at: that of the URL set, else filePath; empty for a URL
    // that is not a local file. Called with m_mutex held.
    QString localPathLocked() const;
    // The first valid date the record holds: the picture's date from its metadata (the original
    // date when there is one, else the digitized), else the file's creation date, else its
    // modification date; invalid when it has none. Called with m_mutex held.
    QDateTime recordedDateLocked() const;
    // The snapshot as stored: null while no metadata was read or set. The record's own readers
    // use it, so that reading a value of a record without metadata allocates nothing.
    std::shared_ptr<const KTFileInfo> loadedFileInfo() const;

    // Guards every field below and the fields that subclasses declare as guarded by it. Never
    // held while calling out (file system, other records, callbacks). A QMutex takes a pointer's
    // room where a std::mutex takes 40 bytes: a catalog holds a record for each of a hundred
    // thousand files, and every byte of them is memory the comparisons walk through.
    mutable QMutex m_mutex;

private:
    const qint64 m_fileID;

    // Which of the optional numbers below are there, one bit each: kept apart from the numbers,
    // which would each take twice their room as std::optional, in every record of a catalog.
    enum PresentBit : quint8 {
        kFileSizeBit = 1 << 0,
        kFileLabelBit = 1 << 1,
        kFileFlagsBit = 1 << 2,
        kParentFolderIDBit = 1 << 3,
        kParentLibraryIDBit = 1 << 4,
        kParentLibraryItemIDBit = 1 << 5,
    };
    template <typename T>
    std::optional<T> presentValue(PresentBit bit, const T &value) const {
        return ktfoundation::presentValue(m_present, quint8(bit), value);
    }
    template <typename T>
    void storePresent(PresentBit bit, T &field, const std::optional<T> &value) {
        ktfoundation::storePresent(m_present, quint8(bit), field, value);
    }

    // Guarded by m_mutex.
    QString m_fileName;
    QString m_fileType;
    quint64 m_fileSize = 0;
    qint64 m_fileFlags = 0;
    qint64 m_parentFolderID = 0;
    qint64 m_parentLibraryID = 0;
    qint64 m_parentLibraryItemID = 0;
    int m_fileLabel = 0;
    quint8 m_present = 0;
    bool m_fileInfoSet = false;
    bool m_missing = false;
    QDateTime m_fileCreationDate;
    QDateTime m_fileModificationDate;
    std::weak_ptr<KTFolder> m_parentFolder;
    std::weak_ptr<KTLibraryInterface> m_parentLibrary;
    // Null until metadata is read or set: a duplicates search never reads any, and an empty
    // record would be a large part of a record's memory.
    std::shared_ptr<const KTFileInfo> m_fileInfo;
    // Only a URL set explicitly; none made from filePath is kept.
    QUrl m_fileURL;
    QString m_filePath;
    QString m_libraryItemUUID;
};
