/*
 * Recognises iPhoto, Aperture and Lightroom libraries by their path, works out their version, and
 * keeps one library's files, scope access and tree. Kind and version together name a reader class,
 * findParser turns that name into a reader through its registered maker, and both reload paths run
 * the reader, install its tree and pass the referenced items on. A reload takes kind, version and
 * path from the stored record, not from the disk, so the record must be filled in first. The file
 * list has its own mutex, while the tree relies on being replaced on the GUI thread.
 */
#include "libraries/ktlibrary.h"

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "foundation/ktfilelocation.h"
#include "foundation/ktfilelookup.h"
#include "foundation/ktpropertylist.h"
#include "items/ktfile.h"
#include "items/ktlibrarymanager.h"
#include "items/ktlibrarymodel.h"
#include "libraries/ktlibraryitem.h"
#include "libraries/ktlibraryparser.h"
#include "platform/ktbookmark.h"
#include "platform/ktdispatch.h"
#include "platform/ktdroppableread.h"
#include "platform/ktlogging.h"

namespace {

QString trLibrary(const char *text) { return QCoreApplication::translate("KTLibrary", text); }

// The path of a file URL without a trailing slash; empty for any other URL.
QString cleanLocalPath(const QUrl &url) {
    if (!url.isLocalFile()) return {};
    // QFileInfo takes the name after the last slash, so "/a/X.photolibrary/" left as it is would
    // have an empty suffix and go unrecognised.
    return QDir::cleanPath(url.toLocalFile());
}

bool hasExtension(const QFileInfo &info, const char *extension) {
    // suffix() is the part after the last dot, without the dot, so `extension` is passed without
    // one too.
    return info.suffix().compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
}

// The integer a text starts with, as the platform's integerValue reads it: leading blanks, an
// optional sign and the digits that follow; 0 when there are none.
qint64 leadingInteger(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    bool negative = false;
    // A sign with no digit after it still gives 0, and "9b" gives 9.
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
         ++i) {
        // Stops before the next digit could overflow: a value of at most (max - 9) / 10 times ten
        // plus 9 still fits. The digits left over are ignored, so an overlong number yields its
        // leading digits.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10) break;
        value = value * 10 + (text.at(i).unicode() - '0');
    }
    // `value` lies between 0 and the maximum, so negating it cannot overflow.
    return negative ? -value : value;
}

// A property list may hold a number as text or as a number. Text goes through leadingInteger
// because Qt's own conversion gives 0 when anything follows the digits; a missing key arrives as
// an invalid value and gives 0.
qint64 integerValue(const QVariant &value) {
    if (value.typeId() == QMetaType::QString) return leadingInteger(value.toString());
    return value.toLongLong();
}

// A version text stored under `key` of the property list at `relativePath` of the library; null
// when the file or the key is missing. Only the top dictionary is read, up to the key: the
// album data of a large library runs to tens of megabytes, and its version is asked for on the
// GUI thread whenever a library is found or dropped. The applications write the version among
// the first keys, in the first few hundred bytes; a file that does not hold it within its first
// megabyte is taken to lack it, and a value longer than a version can be counts as missing, so
// that a crafted file of any size costs the GUI thread no more than reading that megabyte.
QString versionText(const QString &libraryPath, const char *relativePath, const char *key) {
    constexpr qint64 kVersionWithinBytes = 1024 * 1024;
    constexpr qint64 kVersionValueBytes = 1024;
    const QString path =
        ktfoundation::resolvePathIgnoringCase(libraryPath, QLatin1String(relativePath));
    if (path.isEmpty()) return {};
    const QVariant value = ktfoundation::readPropertyListValue(
        path, QLatin1String(key), kVersionWithinBytes, kVersionValueBytes);
    // Only a text or a number counts as a version; a dictionary, list or other type under the key
    // is treated as missing. A number becomes its text, so 9 is returned as "9".
    switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::LongLong:
        case QMetaType::Double:
            return value.toString();
        default:
            return {};
    }
}

bool startAccess(const QUrl &url) {
    // An empty or non-file URL answers false, so a library without a usable URL keeps an accessor
    // count of 0.
    return url.isLocalFile() && ktplatform::startAccessingSecurityScopedResource(url.toLocalFile());
}

void stopAccess(const QUrl &url) {
    if (url.isLocalFile()) ktplatform::stopAccessingSecurityScopedResource(url.toLocalFile());
}

}  // namespace

// The library is the root of its tree, so its node part gets a null uuid and no owning library.
KTLibrary::KTLibrary(qint64 libraryID) : KTLibraryNode(QString(), {}), m_libraryID(libraryID) {}

std::shared_ptr<KTLibrary> KTLibrary::libraryWithID(std::optional<qint64> libraryID) {
    if (!libraryID) return nullptr;
    // The constructor is private, which rules out std::make_shared. A shared_ptr owner is
    // required, since findParser and the background reload call shared_from_this.
    return std::shared_ptr<KTLibrary>(new KTLibrary(*libraryID));
}

KTLibrary::~KTLibrary() {
    // One stop is enough whatever the count, because the platform access is started only on the
    // step from 0 to 1.
    if (m_accessorCount > 0) stopAccess(m_securityScopedURL);
}

bool KTLibrary::isLibraryAtURL(const QUrl &url) {
    const int type = libraryTypeAtURL(url);
    return type >= 1 && type <= 3;
}

int KTLibrary::libraryTypeAtURL(const QUrl &url) {
    if (url.isEmpty()) return -1;
    const QString path = cleanLocalPath(url);
    if (path.isEmpty()) return 0;
    const QFileInfo info(path);
    // Linux keeps no type identifier for a library; the extension says the same.
    if (ktfoundation::isPackageAtPath(path)) {
        // The extension is tested before the contents, so an *.aplibrary package that also holds
        // AlbumData.xml is still 2.
        if (hasExtension(info, "photolibrary")) return 1;
        if (hasExtension(info, "aplibrary")) return 2;
        return ktfoundation::findEntryIgnoringCase(path, QStringLiteral("AlbumData.xml")).isEmpty()
                   ? 0
                   : 1;
    }
    if (hasExtension(info, "lrcat")) {
        // completeBaseName drops only the last extension: "Work.v2.lrcat" looks for "Work.v2
        // Previews.lrdata". A catalog without that neighbour falls through to 0.
        const QString previews = info.completeBaseName() + QStringLiteral(" Previews.lrdata");
        if (!ktfoundation::findEntryIgnoringCase(info.absolutePath(), previews).isEmpty()) return 3;
    }
    return 0;
}

QString KTLibrary::libraryTitleAtURL(const QUrl &url) {
    // Unlike the kind, a title is also given for a URL that is not a local file, from its path
    // part.
    const QString path = url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : url.path();
    return ktitems::libraryTitleForName(QFileInfo(path).fileName());
}

QString KTLibrary::libraryVersionAtURL(const QUrl &url) {
    if (url.isEmpty()) return {};
    const int type = libraryTypeAtURL(url);
    if (type == 3) return QStringLiteral("3.0");
    // Covers both -1 and 0, so only packages of iPhoto or Aperture go on to the disk reads below.
    if (type != 1 && type != 2) return {};
    const QString path = cleanLocalPath(url);

    const QString modelVersionPath = ktfoundation::resolvePathIgnoringCase(
        path, QStringLiteral("Database/DataModelVersion.plist"));
    // Once this file exists it decides alone and the sources further down are not tried. If it
    // cannot be read, the map is empty, both numbers are 0 and the answer is "3.0" or "9.0".
    if (!modelVersionPath.isEmpty()) {
        // A few hundred bytes in every library; it is read whole, on the GUI thread, so a larger
        // file counts as unreadable.
        constexpr qint64 kModelVersionMaxFileSize = 16 * 1024;
        const QVariantMap map =
            ktfoundation::readPropertyListDictionary(modelVersionPath, kModelVersionMaxFileSize)
                .value_or(QVariantMap());
        const qint64 major = integerValue(map.value(QStringLiteral("DatabaseVersion")));
        const qint64 minor = integerValue(map.value(QStringLiteral("DatabaseMinorVersion")));
        // Both numbers must reach their limit: 110 with 203 gives "9.3" for iPhoto, 110 with 202
        // gives "9.0".
        const bool later = major >= 110 && minor >= 203;
        if (type == 2) return later ? QStringLiteral("3.3") : QStringLiteral("3.0");
        return later ? QStringLiteral("9.3") : QStringLiteral("9.0");
    }

    struct Source {
        const char *relativePath;
        const char *key;
    };
    // The order is the precedence: the first source with a version wins, and later files are not
    // opened.
    static const Source kSources[] = {
        {"Info.plist", "CFBundleShortVersionString"},
        {"AlbumData.xml", "Application Version"},
        {"AlbumData2.xml", "Application Version"},
        {"iLifeShared/AlbumData2.xml", "Application Version"},
    };
    for (const Source &source : kSources) {
        const QString version = versionText(path, source.relativePath, source.key);
        // Tests for null, not for empty, so a text that is empty but not null ends the search.
        if (!version.isNull()) return version;
    }
    return {};
}

// Compares the first two components only: "9.4.3" gives 9 and 4 and so KTILife11Parser, while "9"
// has no minor, counts as 9.0 and gives KTIPhoto9Parser. An empty version splits into one empty
// component, giving major 0 and no reader.
QString KTLibrary::parserClassNameForLibrary(std::optional<qint64> type, const QString &version) {
    const QStringList components = version.split(QLatin1Char('.'));
    const qint64 major = components.isEmpty() ? 0 : leadingInteger(components.at(0));
    const qint64 minor = components.size() < 2 ? 0 : leadingInteger(components.at(1));
    // A negative minor such as in "9.-1" is neither below 3 nor at least 3, so it finds no reader
    // for majors that check the minor.
    const bool minorBelow3 = minor >= 0 && minor <= 2;
    switch (type.value_or(0)) {
        case 2:
            // Aperture from 3.3 and iPhoto from 9.3 share this reader class, so a change to it
            // affects both kinds.
            if (major == 3 && minor >= 3) return QStringLiteral("KTILife11Parser");
            if (major == 3 && minorBelow3) return QStringLiteral("KTAperture3Parser");
            break;
        case 1:
            if (major == 7 || major == 8) return QStringLiteral("KTIPhotoParser");
            if (major == 9 && minor >= 3) return QStringLiteral("KTILife11Parser");
            if (major == 9 && minorBelow3) return QStringLiteral("KTIPhoto9Parser");
            break;
        case 3:
            if (major >= 3 && major <= 5) return QStringLiteral("KTLightroomParser");
            break;
        default:
            break;
    }
    return {};
}

void KTLibrary::setSecurityScopedURL(const QUrl &url) {
    if (url == m_securityScopedURL) return;
    // The release comes before the URL is replaced because stopAccess is given the member;
    // afterwards it would end access to the new scope and leave the old one open.
    releaseSecurityScopedResource();
    m_securityScopedURL = url;
    retainSecurityScopedResource();
}

void KTLibrary::retainSecurityScopedResource() {
    // Only the first holder asks the platform; later ones just raise the count. A failed start
    // leaves 0, so neither release nor the destructor ends an access that never began.
    if (m_accessorCount == 0 && !startAccess(m_securityScopedURL)) return;
    ++m_accessorCount;
}

void KTLibrary::releaseSecurityScopedResource() {
    if (m_accessorCount < 1) return;
    if (--m_accessorCount == 0) stopAccess(m_securityScopedURL);
}

void KTLibrary::addFile(const std::shared_ptr<KTFile> &file) { addFilesFromArray({file}); }

// The links are set before the lock is taken, so no method of a file runs while m_filesMutex is
// held.
void KTLibrary::addFilesFromArray(const std::vector<std::shared_ptr<KTFile>> &files) {
    for (const auto &file : files) {
        if (!file) continue;
        file->setParentLibraryID(m_libraryID);
        // A weak pointer, because m_childFiles already owns the file; a strong one back would form
        // a cycle that keeps both alive.
        file->setParentLibrary(weak_from_this());
    }
    std::scoped_lock lock(m_filesMutex);
    for (const auto &file : files) {
        // The set decides by pointer whether a file is new, so one given twice, even within the
        // same array, is stored once. Set and list must change together under this lock.
        if (file && m_childFileSet.insert(file.get()).second) m_childFiles.push_back(file);
    }
}

void KTLibrary::removeFile(const std::shared_ptr<KTFile> &file) { removeFilesInArray({file}); }

void KTLibrary::removeFilesInArray(const std::vector<std::shared_ptr<KTFile>> &files) {
    // Collects what was really removed, so that unlinking can wait until the lock is released; the
    // copies keep the files alive until then.
    std::vector<std::shared_ptr<KTFile>> removed;
    {
        std::scoped_lock lock(m_filesMutex);
        for (const auto &file : files) {
            // Skipping files absent from the set also guarantees that the search on the next line
            // succeeds; erasing at end() would be undefined.
            if (!file || m_childFileSet.erase(file.get()) == 0) continue;
            m_childFiles.erase(std::find(m_childFiles.begin(), m_childFiles.end(), file));
            removed.push_back(file);
        }
    }
    // A file of another library keeps its links.
    for (const auto &file : removed) {
        file->setParentLibraryID(std::nullopt);
        file->setParentLibrary({});
    }
}

bool KTLibrary::containsFile(const std::shared_ptr<KTFile> &file) const {
    std::scoped_lock lock(m_filesMutex);
    return file && m_childFileSet.contains(file.get());
}

qint64 KTLibrary::numberOfFiles() const {
    std::scoped_lock lock(m_filesMutex);
    return qint64(m_childFiles.size());
}

// A count taken from numberOfFiles may be outdated by the time of this call, since each locks
// separately; the range check under the lock turns that into null.
std::shared_ptr<KTFile> KTLibrary::fileAtIndex(qint64 index) const {
    std::scoped_lock lock(m_filesMutex);
    if (index < 0 || index >= qint64(m_childFiles.size())) return nullptr;
    return m_childFiles[size_t(index)];
}

// Returns a copy, so callers can walk it without the lock while files are added or removed.
std::vector<std::shared_ptr<KTFile>> KTLibrary::allFiles() const {
    std::scoped_lock lock(m_filesMutex);
    return m_childFiles;
}

KTError KTLibrary::unsupportedVersionError() const {
    return unsupportedVersionError(m_libraryType, title(), m_libraryPath, m_libraryVersion);
}

KTError KTLibrary::unsupportedVersionError(std::optional<qint64> libraryType, const QString &title,
                                           const QString &libraryPath,
                                           const QString &libraryVersion) {
    // A library whose version could not be read (a damaged or cut-off album data file, a
    // database without its version) says so, rather than naming an empty version.
    const bool unknown = libraryVersion.trimmed().isEmpty();
    QString suggestion;
    // Lightroom has no case of its own: it shares the default branch with an unset kind.
    switch (libraryType.value_or(0)) {
        case 2:
            suggestion =
                unknown ? trLibrary(
                              "Dupehound supports Aperture 3.x, but the version of your library "
                              "could not be read.")
                        : trLibrary(
                              "Dupehound supports Aperture 3.x, but your library is of version "
                              "%1.");
            break;
        case 1:
            suggestion = unknown ? trLibrary(
                                       "Dupehound supports iPhoto 7.x (iLife '08), 8.x (iLife "
                                       "'09), and 9.x (iLife '11), but the version of your "
                                       "library could not be read.")
                                 : trLibrary(
                                       "Dupehound supports iPhoto 7.x (iLife '08), 8.x (iLife "
                                       "'09), and 9.x (iLife '11), but your library is of "
                                       "version %1.");
            break;
        default:
            suggestion = unknown ? trLibrary(
                                       "Dupehound supports Lightroom 3.x, 4.x. and 5.x, but the "
                                       "version of your library could not be read.")
                                 : trLibrary(
                                       "Dupehound supports Lightroom 3.x, 4.x. and 5.x, but your "
                                       "library is of version %1.");
            break;
    }
    QVariantMap userInfo;
    userInfo.insert(kKTFilePathErrorKey, libraryPath);
    userInfo.insert(
        kKTLocalizedDescriptionKey,
        (unknown ? trLibrary("“%1” could not be read because its version is unknown.")
                 : trLibrary("“%1” could not be read because its version is not supported."))
            .arg(title));
    // The texts for an unknown version have no %1, and QString::arg warns when there is no marker
    // to replace, so it is applied only to the others.
    userInfo.insert(kKTLocalizedRecoverySuggestionKey,
                    unknown ? suggestion : suggestion.arg(libraryVersion));
    return KTError(kKTErrorDomain, 100, userInfo);
}

std::shared_ptr<KTLibraryParser> KTLibrary::findParser(KTError *error) {
    const QString className = parserClassNameForLibrary(m_libraryType, m_libraryVersion);
    if (className.isEmpty()) {
        const qint64 type = m_libraryType.value_or(0);
        // For any other kind `error` stays untouched, so a caller must test the returned pointer
        // and not the error.
        if (type >= 1 && type <= 3) ktplatform::setError(error, unsupportedVersionError());
        return nullptr;
    }
    const KTLibraryParserMaker maker = ktlibraries::parserMaker(className);
    if (!maker) {
        qCWarning(lcLibraries).noquote() << "No reader" << className << "for" << description();
        return nullptr;
    }
    return maker(shared_from_this(), error);
}

bool KTLibrary::reloadLibrary(KTError *error) {
    const std::shared_ptr<KTLibraryParser> parser = findParser(error);
    if (!parser) {
        qCWarning(lcLibraries) << "No parser";
        return false;
    }
    // Declared outside the inner block so that `read` ends with the parse: the installation that
    // follows is not part of the droppable stretch.
    std::optional<KTLibraryTree> tree;
    {
        // A read may take minutes, and what it makes is only kept in memory: a quit drops it.
        const KTDroppableRead read;
        tree = parser->parseLibrary(error);
    }
    // A failed read returns before the installation, so the previous tree stays in place.
    if (!tree) return false;
    // The palette reads trees on the GUI thread, so the new one is installed there.
    ktplatform::dispatchMainSync([&] {
        installTree(*tree);
        processReferencedItems();
    });
    return true;
}

void KTLibrary::reloadLibraryWithCompletionHandler(
    std::function<void(bool success, const KTError &error)> handler) {
    KTError error;
    const std::shared_ptr<KTLibraryParser> parser = findParser(&error);
    if (!parser) {
        if (handler) {
            handler(false, error);
        } else {
            qCWarning(lcLibraries) << "No parser";
        }
        return;
    }
    // The block keeps the reader and the library alive until it has run.
    parser->parseLibraryAsync([self = shared_from_this(), parser,
                               handler = std::move(handler)](KTLibraryParseResult result) {
        // The tree is tested apart from `success`, so one delivered with a failed result is
        // installed as well. The handler runs after the installation and sees the new tree, but
        // before the referenced items are handed over.
        if (result.tree) self->installTree(*result.tree);
        if (handler) handler(result.success, result.error);
        if (result.success) self->processReferencedItems();
    });
}

std::vector<std::shared_ptr<KTLibraryItem>> KTLibrary::allNestedItems() const {
    const KTLibraryItemMap own = items();
    std::vector<std::shared_ptr<KTLibraryItem>> result;
    result.reserve(size_t(own.count()));
    for (const qint64 key : own) result.push_back(own.value(key));
    return result;
}

std::shared_ptr<KTLibraryItemInterface> KTLibrary::itemWithID(qint64 versionID) const {
    // The qualified name is needed: a plain call would reach this override again and recurse
    // without end.
    return KTLibraryNode::itemWithID(versionID);
}

QString KTLibrary::description() const {
    // The path is filled in last, so a "%2" inside it is not taken for a marker.
    return QStringLiteral("<KTLibrary: 0x%1> Path: %2;")
        .arg(quintptr(this), 0, 16)
        .arg(m_libraryPath);
}

void KTLibrary::installTree(const KTLibraryTree &tree) {
    // Items and albums are replaced in two steps, so a reader on another thread could meet new
    // items beside old albums.
    setItems(tree.items);
    setAlbums(tree.albums);
}

void KTLibrary::processReferencedItems() const {
    std::vector<std::shared_ptr<KTLibraryItemInterface>> referenced;
    for (const auto &item : allNestedItems()) {
        // An unset flag counts as not referenced.
        if (item->referenced().value_or(false)) referenced.push_back(item);
    }
    ktlibraries::handReferencedItemsToLibraryManager(referenced);
}

namespace ktlibraries {

namespace {

// Returns a reference to one function-local object, made on first use, so the setter and the
// hand-over share the same handler. It has no lock of its own.
std::function<void(const std::vector<std::shared_ptr<KTLibraryItemInterface>> &)>
    &referencedItemsHandler() {
    static std::function<void(const std::vector<std::shared_ptr<KTLibraryItemInterface>> &)>
        handler;
    return handler;
}

}  // namespace

void handReferencedItemsToLibraryManager(
    const std::vector<std::shared_ptr<KTLibraryItemInterface>> &items) {
    // A handler that is set takes the place of the library manager completely.
    if (referencedItemsHandler()) {
        referencedItemsHandler()(items);
        return;
    }
    KTLibraryManager::defaultManager().processReferencedLibraryItems(items);
}

void setReferencedItemsHandlerForTesting(
    std::function<void(const std::vector<std::shared_ptr<KTLibraryItemInterface>> &)> handler) {
    referencedItemsHandler() = std::move(handler);
}

}  // namespace ktlibraries
