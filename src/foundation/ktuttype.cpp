/*
 * Answers which type a file, extension or MIME type has and what that type conforms to, from a
 * fixed table of declarations. On first use the table is copied into a Registry with three
 * indexes, which is then only read and so needs no lock. The static lookups turn a path, extension
 * or MIME type into an identifier string, asking QMimeDatabase where the table has no direct
 * answer. typeWithIdentifier() turns that string into a shared object, whose descriptive data is
 * worked out on first request. An empty identifier means unknown throughout and ends as a null
 * pointer.
 */
#include "foundation/ktuttype.h"

#include <mutex>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

#include "platform/ktlogging.h"

namespace {

// One declared type. Extensions and MIME types are listed preferred first.
struct Declaration {
    const char *identifier;
    const char *description;  // used when QMimeDatabase has no comment for the MIME type
    // Direct parents only: conformsThroughRegistry() climbs on from them, so remoter ancestors
    // need no mention. A parent without a row of its own can still be matched by name, but the
    // climb ends there.
    std::initializer_list<const char *> conformsTo;
    std::initializer_list<const char *> extensions;
    std::initializer_list<const char *> mimeTypes;
};

// The identifiers are the ones our catalog stores; keep them exactly.
const Declaration kDeclarations[] = {
    // Abstract types.
    {"public.item", "item", {}, {}, {}},
    {"public.content", "content", {}, {}, {}},
    {"public.data", "data", {"public.item"}, {}, {"application/octet-stream"}},
    {"public.directory", "directory", {"public.item"}, {}, {}},
    {"public.folder", "folder", {"public.directory"}, {}, {"inode/directory"}},
    {"public.composite-content", "composite content", {"public.content"}, {}, {}},
    {"public.text", "text", {"public.data", "public.content"}, {}, {}},
    {"public.plain-text", "text", {"public.text"}, {"txt", "text"}, {"text/plain"}},
    {"public.image", "image", {"public.data", "public.content"}, {}, {}},
    {"public.camera-raw-image", "raw image", {"public.image"}, {}, {}},
    {"public.audiovisual-content",
     "audiovisual content",
     {"public.data", "public.content"},
     {},
     {}},
    {"public.movie", "movie", {"public.audiovisual-content"}, {}, {}},

    // Images.
    {"public.jpeg",
     "JPEG image",
     {"public.image"},
     {"jpeg", "jpg", "jpe"},
     {"image/jpeg", "image/jpg", "image/pjpeg"}},
    {"public.jpeg-2000",
     "JPEG-2000 image",
     {"public.image"},
     {"jp2", "jpf", "jpx", "j2k"},
     {"image/jp2", "image/jpx"}},
    {"public.png", "PNG image", {"public.image"}, {"png"}, {"image/png"}},
    {"public.tiff", "TIFF image", {"public.image"}, {"tiff", "tif"}, {"image/tiff"}},
    {"com.compuserve.gif", "GIF image", {"public.image"}, {"gif"}, {"image/gif"}},
    {"com.microsoft.bmp",
     "Windows BMP image",
     {"public.image"},
     {"bmp", "dib"},
     {"image/bmp", "image/x-bmp", "image/x-ms-bmp"}},
    {"org.webmproject.webp", "WebP image", {"public.image"}, {"webp"}, {"image/webp"}},
    {"public.heic", "HEIC image", {"public.heif-standard"}, {"heic"}, {"image/heic"}},
    {"public.heics",
     "HEIC image sequence",
     {"public.heif-standard"},
     {"heics"},
     {"image/heic-sequence"}},
    {"public.heif", "HEIF image", {"public.heif-standard"}, {"heif", "hif"}, {"image/heif"}},
    {"public.heif-standard", "HEIF image", {"public.image"}, {}, {}},
    {"public.avif", "AVIF image", {"public.heif-standard"}, {"avif"}, {"image/avif"}},
    {"com.microsoft.ico",
     "Windows icon image",
     {"public.image"},
     {"ico"},
     {"image/vnd.microsoft.icon", "image/x-icon"}},
    {"com.truevision.tga-image", "TGA image", {"public.image"}, {"tga"}, {"image/x-tga"}},
    {"com.apple.icns", "Apple icon image", {"public.image"}, {"icns"}, {"image/x-icns"}},
    {"com.adobe.pdf",
     "PDF document",
     {"public.data", "public.composite-content"},
     {"pdf"},
     {"application/pdf"}},

    // Camera raw images.
    {"com.adobe.raw-image",
     "Digital Negative raw image",
     {"public.camera-raw-image"},
     {"dng"},
     {"image/x-adobe-dng"}},
    {"com.canon.cr2-raw-image",
     "Canon CR2 raw image",
     {"public.camera-raw-image"},
     {"cr2"},
     {"image/x-canon-cr2"}},
    {"com.canon.cr3-raw-image",
     "Canon CR3 raw image",
     {"public.camera-raw-image"},
     {"cr3"},
     {"image/x-canon-cr3"}},
    {"com.canon.crw-raw-image",
     "Canon CRW raw image",
     {"public.camera-raw-image"},
     {"crw"},
     {"image/x-canon-crw"}},
    {"com.nikon.raw-image",
     "Nikon NEF raw image",
     {"public.camera-raw-image"},
     {"nef"},
     {"image/x-nikon-nef"}},
    {"com.nikon.nrw-raw-image",
     "Nikon NRW raw image",
     {"public.camera-raw-image"},
     {"nrw"},
     {"image/x-nikon-nrw"}},
    {"com.sony.arw-raw-image",
     "Sony ARW raw image",
     {"public.camera-raw-image"},
     {"arw"},
     {"image/x-sony-arw"}},
    {"com.sony.sr2-raw-image",
     "Sony SR2 raw image",
     {"public.camera-raw-image"},
     {"sr2"},
     {"image/x-sony-sr2"}},
    {"com.sony.raw-image",
     "Sony SRF raw image",
     {"public.camera-raw-image"},
     {"srf"},
     {"image/x-sony-srf"}},
    {"com.olympus.raw-image",
     "Olympus ORF raw image",
     {"public.camera-raw-image"},
     {"orf"},
     {"image/x-olympus-orf"}},
    {"com.panasonic.rw2-raw-image",
     "Panasonic RW2 raw image",
     {"public.camera-raw-image"},
     {"rw2"},
     {"image/x-panasonic-rw2", "image/x-panasonic-raw2"}},
    {"com.panasonic.raw-image",
     "Panasonic raw image",
     {"public.camera-raw-image"},
     {"raw"},
     {"image/x-panasonic-raw", "image/x-panasonic-rw"}},
    {"com.leica.rwl-raw-image", "Leica RWL raw image", {"public.camera-raw-image"}, {"rwl"}, {}},
    {"com.fuji.raw-image",
     "Fujifilm RAF raw image",
     {"public.camera-raw-image"},
     {"raf"},
     {"image/x-fuji-raf"}},
    {"com.pentax.raw-image",
     "Pentax PEF raw image",
     {"public.camera-raw-image"},
     {"pef", "ptx"},
     {"image/x-pentax-pef"}},
    {"com.samsung.raw-image",
     "Samsung SRW raw image",
     {"public.camera-raw-image"},
     {"srw"},
     {"image/x-samsung-srw"}},
    {"com.epson.raw-image",
     "Epson ERF raw image",
     {"public.camera-raw-image"},
     {"erf"},
     {"image/x-epson-erf"}},
    {"com.kodak.raw-image",
     "Kodak DCR raw image",
     {"public.camera-raw-image"},
     {"dcr"},
     {"image/x-kodak-dcr"}},
    {"com.konicaminolta.raw-image",
     "Minolta MRW raw image",
     {"public.camera-raw-image"},
     {"mrw"},
     {"image/x-minolta-mrw"}},
    {"com.hasselblad.3fr-raw-image",
     "Hasselblad 3FR raw image",
     {"public.camera-raw-image"},
     {"3fr"},
     {}},
    {"com.hasselblad.fff-raw-image",
     "Hasselblad FFF raw image",
     {"public.camera-raw-image"},
     {"fff"},
     {}},
    {"com.phaseone.raw-image", "Phase One IIQ raw image", {"public.camera-raw-image"}, {"iiq"}, {}},
    {"com.leafamerica.raw-image", "Leaf MOS raw image", {"public.camera-raw-image"}, {"mos"}, {}},
    {"com.mamiya.raw-image", "Mamiya MEF raw image", {"public.camera-raw-image"}, {"mef"}, {}},

    // Movies.
    {"com.apple.quicktime-movie",
     "QuickTime movie",
     {"public.movie"},
     {"mov", "qt"},
     {"video/quicktime"}},
    {"public.mpeg-4", "MPEG-4 movie", {"public.movie"}, {"mp4", "mpg4"}, {"video/mp4"}},
    {"com.apple.m4v-video", "MPEG-4 video", {"public.movie"}, {"m4v"}, {"video/x-m4v"}},
    {"public.avi",
     "AVI movie",
     {"public.movie"},
     {"avi", "vfw"},
     {"video/x-msvideo", "video/avi", "video/vnd.avi"}},
    {"public.avchd-mpeg-2-transport-stream",
     "AVCHD MPEG-2 transport stream",
     {"public.movie"},
     {"mts", "m2ts"},
     {"video/mp2t"}},
    {"public.3gpp", "3GPP movie", {"public.movie"}, {"3gp", "3gpp"}, {"video/3gpp"}},
    {"public.3gpp2", "3GPP2 movie", {"public.movie"}, {"3g2", "3gp2"}, {"video/3gpp2"}},
    {"org.matroska.mkv", "Matroska video", {"public.movie"}, {"mkv"}, {"video/x-matroska"}},
    {"public.mpeg", "MPEG movie", {"public.movie"}, {"mpg", "mpeg", "m75", "m15"}, {"video/mpeg"}},
};

// The table holds plain ASCII, which fromLatin1() reproduces exactly; UTF-8 text added to it would
// come out garbled.
QStringList toStringList(std::initializer_list<const char *> list) {
    QStringList result;
    result.reserve(int(list.size()));
    for (const char *item : list) result.append(QString::fromLatin1(item));
    return result;
}

// The registry in searchable form, built once.
struct Registry {
    struct Entry {
        QString identifier;
        QString description;
        QStringList conformsTo;
        QStringList extensions;
        QStringList mimeTypes;
    };
    // In the order of kDeclarations. The indexes below store positions in this list, so entries
    // must not be moved or removed once they are in.
    QList<Entry> entries;
    QHash<QString, qsizetype> byIdentifier;  // lower-cased identifier → index
    QHash<QString, qsizetype> byExtension;   // lower-cased extension → first index
    QHash<QString, qsizetype> byMIMEType;    // MIME type → first index

    // The language guarantees that a function-local static is built once even when threads race to
    // the first call. Later callers share a const object, which is why none of the lookups takes a
    // mutex.
    static const Registry &instance() {
        static const Registry registry;
        return registry;
    }

    // Ignores case, so "Public.PNG" finds public.png. Gives null for an unregistered identifier;
    // otherwise the pointer leads into the static registry and the caller must not free it.
    const Entry *find(const QString &identifier) const {
        const auto it = byIdentifier.constFind(identifier.toLower());
        return it == byIdentifier.cend() ? nullptr : &entries.at(*it);
    }

private:
    Registry() {
        for (const Declaration &declaration : kDeclarations) {
            Entry entry{QString::fromLatin1(declaration.identifier),
                        QString::fromLatin1(declaration.description),
                        toStringList(declaration.conformsTo), toStringList(declaration.extensions),
                        toStringList(declaration.mimeTypes)};
            // Taken before the append at the end of the loop, so it is the position this entry is
            // about to get: 0 for public.item, 1 for public.content.
            const qsizetype index = entries.size();
            byIdentifier.insert(entry.identifier.toLower(), index);
            // The first row to claim an extension keeps it, so the order of the table decides
            // between rivals. Extensions go in as written while identifierForExtension() searches
            // in lower case, so the table must spell them in lower case to be found.
            for (const QString &extension : std::as_const(entry.extensions))
                if (!byExtension.contains(extension)) byExtension.insert(extension, index);
            // First come, first served here too, but neither side changes the case:
            // identifierForMIMEType() searches for the name exactly as it was given.
            for (const QString &mimeType : std::as_const(entry.mimeTypes))
                if (!byMIMEType.contains(mimeType)) byMIMEType.insert(mimeType, index);
            // Moving must come last, because the loops above still read the entry's lists.
            entries.append(std::move(entry));
        }
    }
};

// Searches depth first through the parents. For public.heic against public.item it visits
// public.heif-standard, public.image, public.data and then public.item, which matches at depth 4.
// Against public.content the same path fails at public.item, and the search returns to
// public.image to try its second parent.
bool conformsThroughRegistry(const Registry &registry, const QString &identifier,
                             const QString &target, int depth) {
    // Compared before the registry is consulted, so an identifier the table does not know still
    // conforms to itself.
    if (identifier.compare(target, Qt::CaseInsensitive) == 0) return true;
    if (depth > 16) return false;  // the table has no cycles; this only bounds a mistake
    const Registry::Entry *entry = registry.find(identifier);
    if (!entry) return false;
    for (const QString &parent : entry->conformsTo)
        if (conformsThroughRegistry(registry, parent, target, depth + 1)) return true;
    return false;
}

// Process-wide table of shared objects. The objects are deliberately never destroyed: callers
// keep plain pointers to them for the life of the process.
std::mutex s_typesMutex;
// Created by the first typeWithIdentifier() call. Being a plain pointer, it has no destructor that
// could run at exit while other code still uses the objects.
QHash<QString, KTUTType *> *s_types = nullptr;  // Guarded by s_typesMutex.

}  // namespace

// Gives the one shared object for this exact spelling, creating it on first request, also for
// identifiers the table does not declare. The key keeps its case, so "public.png" and "Public.PNG"
// yield two objects: compare types with isEqual(), not by pointer. Callers must not delete the
// result.
KTUTType *KTUTType::typeWithIdentifier(const QString &identifier) {
    if (identifier.isEmpty()) return nullptr;
    std::scoped_lock locker(s_typesMutex);
    if (!s_types) {
        s_types = new QHash<QString, KTUTType *>();
        s_types->reserve(256);
    }
    // For a new key operator[] inserts a null pointer, which the next line replaces. The reference
    // stays valid because the lock keeps other threads from inserting and rehashing the table
    // meanwhile.
    KTUTType *&type = (*s_types)[identifier];
    // The constructor only stores the identifier. Registry and MIME database work waits for
    // cache(), so it never happens while this mutex is held.
    if (!type) type = new KTUTType(identifier);
    return type;
}

// A URL that is not a local file gives an empty path, which identifierForPath() answers with an
// empty identifier, so it ends in the same warning and null result as an unrecognizable file.
KTUTType *KTUTType::typeForURL(const QUrl &url) {
    const QString path = url.toLocalFile();
    const QString identifier = identifierForPath(path);
    if (identifier.isEmpty()) {
        // Passing both strings to a single arg() call fills the places in one pass, so a "%2" that
        // happens to be part of the path is left alone.
        qCWarning(lcFoundation).noquote()
            << QStringLiteral("Couldn't get type identifier for URL: %1\nError: %2")
                   .arg(path, QStringLiteral("The file type could not be determined."));
        return nullptr;
    }
    return typeWithIdentifier(identifier);
}

// An unknown or empty extension becomes an empty identifier and so a null pointer, without a log
// line.
KTUTType *KTUTType::typeForExtension(const QString &extension) {
    return typeWithIdentifier(identifierForExtension(extension));
}

KTUTType::KTUTType(const QString &identifier) : m_typeIdentifier(identifier) {
    Q_ASSERT(!identifier.isEmpty());
}

// Works out the descriptive data on first request and keeps it for the object's life. Simultaneous
// first callers wait in call_once until one of them has finished, so the reference never shows
// half-filled data. The description keeps the language in effect at that first call.
const KTUTType::Cache &KTUTType::cache() const {
    std::call_once(m_cacheOnce, [this] {
        Cache cache;
        // An unregistered identifier skips this block: its description text, extensions and
        // declaration stay empty, and description() falls back to the identifier itself.
        if (const Registry::Entry *entry = Registry::instance().find(m_typeIdentifier)) {
            // The shared MIME database knows localized descriptions of most types; our own
            // text stands in where it has none.
            static const QMimeDatabase mimeDatabase;
            // Names are tried in the table's order, and the first with a non-empty comment wins.
            // Abstract types such as public.image list no MIME type and go straight to the table's
            // text.
            for (const QString &mimeType : entry->mimeTypes) {
                const QMimeType mime = mimeDatabase.mimeTypeForName(mimeType);
                if (mime.isValid() && !mime.comment().isEmpty()) {
                    cache.typeDescription = mime.comment();
                    break;
                }
            }
            if (cache.typeDescription.isEmpty()) cache.typeDescription = entry->description;
            cache.typeExtensions = entry->extensions;

            // A tag class without values is left out instead of stored as an empty list, so
            // readers must allow for a missing key. The map itself is stored even when empty.
            QVariantMap tags;
            if (!entry->extensions.isEmpty())
                tags.insert(kFilenameExtensionTagClass, entry->extensions);
            if (!entry->mimeTypes.isEmpty()) tags.insert(kMIMETypeTagClass, entry->mimeTypes);
            cache.typeDeclaration.insert(kIdentifierKey, entry->identifier);
            // The declaration carries the table's own text, which may differ from the localized
            // typeDescription().
            cache.typeDeclaration.insert(kDescriptionKey, entry->description);
            cache.typeDeclaration.insert(kConformsToKey, entry->conformsTo);
            cache.typeDeclaration.insert(kTagSpecificationKey, tags);
        }

        cache.description =
            cache.typeDescription.isEmpty() ? m_typeIdentifier : cache.typeDescription;
        // With the table's text, public.png reads "PNG image (png)", while public.movie has no
        // extensions and stays "movie".
        if (!cache.typeExtensions.isEmpty())
            cache.description += QStringLiteral(" (") +
                                 cache.typeExtensions.join(QStringLiteral(", ")) + QLatin1Char(')');
        m_cache = std::move(cache);
    });
    return *m_cache;
}

QString KTUTType::typeDescription() const { return cache().typeDescription; }

QVariantMap KTUTType::typeDeclaration() const { return cache().typeDeclaration; }

// For an unregistered type the key is absent, and the invalid QVariant converts to an empty map.
QVariantMap KTUTType::typeSpecification() const {
    return cache().typeDeclaration.value(kTagSpecificationKey).toMap();
}

QStringList KTUTType::typeExtensions() const { return cache().typeExtensions; }

bool KTUTType::comformsToType(const KTUTType &other) const {
    return comformsToIdentifier(other.typeIdentifier());
}

bool KTUTType::comformsToIdentifier(const QString &identifier) const {
    return identifierConformsTo(m_typeIdentifier, identifier);
}

QString KTUTType::description() const { return cache().description; }

// Ignoring case makes the separate objects of differently spelled identifiers equal; qHash() below
// must keep to the same rule.
bool KTUTType::isEqual(const KTUTType &other) const {
    return this == &other || identifiersAreEqual(m_typeIdentifier, other.m_typeIdentifier);
}

// Judges by kind of entry, then by extension, then by content, each step only when the earlier
// ones gave no answer. An empty result means undetermined; a readable regular file gets at least
// public.data.
QString KTUTType::identifierForPath(const QString &path) {
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    // The kind of entry comes before its name: a folder called "Holiday.jpg" is a folder, and a
    // FIFO or a device called "pipe.jpg" is no image (reading one blocks or never ends).
    if (info.isDir()) return QStringLiteral("public.folder");
    // A path that does not exist passes this test on purpose of the lookup below: "missing.png"
    // still gives public.png from its name alone.
    if (info.exists() && !info.isFile()) return {};
    const QString fromExtension = identifierForExtension(info.suffix());
    if (!fromExtension.isEmpty()) return fromExtension;
    if (!info.isFile() || !info.isReadable()) return {};

    static const QMimeDatabase mimeDatabase;
    // The extension has already failed, so only the content is examined: PNG data in a file
    // without a suffix gives public.png.
    const QMimeType mime = mimeDatabase.mimeTypeForFile(info, QMimeDatabase::MatchContent);
    const QString fromContent = identifierForMIMEType(mime.name());
    return fromContent.isEmpty() ? QStringLiteral("public.data") : fromContent;
}

// For callers that already know the path is a regular file: nothing here checks that, and opening
// a FIFO could block. In return, a known extension is answered without touching the file system.
QString KTUTType::identifierForRegularFileAtPath(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must belong to the last path component. In "/a.b/file" the dot is at 2 and the slash
    // at 4, so there is no extension; in "/a/b.jpg" they are at 4 and 2, which leaves "jpg". With
    // neither present both are -1 and the test fails.
    if (dot > slash) {
        const QString fromExtension = identifierForExtension(path.mid(dot + 1));
        if (!fromExtension.isEmpty()) return fromExtension;
    }
    QFile file(path);
    // A file that cannot be opened gives an empty identifier, unlike one whose content is merely
    // unrecognized, which gives public.data.
    if (!file.open(QIODevice::ReadOnly)) return {};
    static const QMimeDatabase mimeDatabase;
    const QString fromContent = identifierForMIMEType(mimeDatabase.mimeTypeForData(&file).name());
    return fromContent.isEmpty() ? QStringLiteral("public.data") : fromContent;
}

// Expects the extension without its dot, in any case: "JPG" gives public.jpeg, ".jpg" gives
// nothing.
QString KTUTType::identifierForExtension(const QString &extension) {
    if (extension.isEmpty()) return {};
    const Registry &registry = Registry::instance();
    const auto it = registry.byExtension.constFind(extension.toLower());
    return it == registry.byExtension.cend() ? QString() : registry.entries.at(*it).identifier;
}

QString KTUTType::identifierForMIMEType(const QString &mimeType) {
    if (mimeType.isEmpty()) return {};
    const Registry &registry = Registry::instance();
    auto lookUp = [&registry](const QString &name) -> QString {
        const auto it = registry.byMIMEType.constFind(name);
        return it == registry.byMIMEType.cend() ? QString() : registry.entries.at(*it).identifier;
    };
    QString identifier = lookUp(mimeType);
    // The catch-all type stops here, since the MIME database has nothing more specific to offer
    // for it.
    if (!identifier.isEmpty() || mimeType == QLatin1String("application/octet-stream"))
        return identifier;

    static const QMimeDatabase mimeDatabase;
    const QMimeType mime = mimeDatabase.mimeTypeForName(mimeType);
    if (!mime.isValid()) return {};
    // The MIME database and the table may prefer different names for one format, so its other
    // names are tried before the broader parent types.
    for (const QString &alias : mime.aliases())
        if (identifier = lookUp(alias); !identifier.isEmpty()) return identifier;
    // A subclass of a registered type (such as a camera's TIFF-based raw format) is reported
    // as the registered parent, except for the catch-all data type.
    for (const QString &parent : mime.allAncestors()) {
        if (parent == QLatin1String("application/octet-stream")) continue;
        if (identifier = lookUp(parent); !identifier.isEmpty()) return identifier;
    }
    return {};
}

bool KTUTType::identifierConformsTo(const QString &identifier, const QString &conformsTo) {
    // Without this test two empty strings would compare equal and count as conforming.
    if (identifier.isEmpty() || conformsTo.isEmpty()) return false;
    return conformsThroughRegistry(Registry::instance(), identifier, conformsTo, 0);
}

bool KTUTType::identifiersAreEqual(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Lists the identifiers in table order, abstract types included.
QStringList KTUTType::registeredIdentifiers() {
    QStringList identifiers;
    for (const Registry::Entry &entry : Registry::instance().entries)
        identifiers.append(entry.identifier);
    return identifiers;
}

// The preferred name comes first. An empty list can mean an unregistered identifier or a
// registered type without MIME types, such as public.image.
QStringList KTUTType::mimeTypesForIdentifier(const QString &identifier) {
    const Registry::Entry *entry = Registry::instance().find(identifier);
    return entry ? entry->mimeTypes : QStringList();
}

// Lower-cased because isEqual() ignores case: objects that compare equal must hash alike, or a
// QHash or QSet would hold both.
size_t qHash(const KTUTType &type, size_t seed) {
    return qHash(type.typeIdentifier().toLower(), seed);
}
