#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// One uniform type identifier (such as "public.jpeg") with what our type registry knows of it:
// a description, a declaration (conformance and tags), the file-name extensions, and the user's
// choice whether files of this type take part in scanning (`isAvailable`).
//
// The registry is a fixed table of the image, movie and document types we deal with,
// declared with the identifier strings our catalog stores (`public.jpeg`,
// `public.camera-raw-image`, `com.adobe.raw-image`, `com.apple.quicktime-movie`, …), their
// extensions, MIME types and the types they conform to. QMimeDatabase supplies the
// descriptions of registered types and the content sniffing for files whose extension says
// nothing.
//
// typeWithIdentifier() hands out one shared object per identifier string for the life of the
// process; the object is owned by the process-wide table and is never destroyed, so the
// pointer may be kept anywhere. Objects made with the constructor are unshared values.
//
// Thread safety: any thread; locks internally. The static identifier queries read an immutable
// table and may be called from any thread.
class KTUTType {
public:
    // The declaration keys (the ones of the type declarations we keep).
    static inline const QString kIdentifierKey = QStringLiteral("UTTypeIdentifier");
    static inline const QString kDescriptionKey = QStringLiteral("UTTypeDescription");
    static inline const QString kConformsToKey = QStringLiteral("UTTypeConformsTo");
    static inline const QString kTagSpecificationKey = QStringLiteral("UTTypeTagSpecification");
    static inline const QString kFilenameExtensionTagClass =
        QStringLiteral("public.filename-extension");
    static inline const QString kMIMETypeTagClass = QStringLiteral("public.mime-type");

    // The shared object for `identifier`, created on first request; nullptr for an empty
    // identifier. Equal strings give the same object.
    static KTUTType *typeWithIdentifier(const QString &identifier);
    // The shared object for the type of the file at the file URL `url` (see identifierForPath());
    // nullptr,
    // with the log line "Couldn't get type identifier for URL: …", when there is none.
    static KTUTType *typeForURL(const QUrl &url);
    // The shared object for the preferred identifier of a file-name extension (without the dot,
    // any case); nullptr when no registered data type has that extension.
    static KTUTType *typeForExtension(const QString &extension);

    // An unshared object. REQUIRES: `identifier` is not empty (use typeWithIdentifier() where
    // an empty identifier can occur).
    explicit KTUTType(const QString &identifier);
    KTUTType(const KTUTType &) = delete;
    KTUTType &operator=(const KTUTType &) = delete;

    const QString &typeIdentifier() const { return m_typeIdentifier; }
    // The description of the type ("JPEG image"); empty for an unregistered identifier.
    QString typeDescription() const;
    // The declaration: identifier, description, conformance and tag specification; empty for
    // an unregistered identifier.
    QVariantMap typeDeclaration() const;
    // The tag specification of the declaration (extensions and MIME types by tag class).
    QVariantMap typeSpecification() const;
    // The file-name extensions, preferred first; empty when the type has none.
    QStringList typeExtensions() const;

    // Whether files of this type take part in scanning; false for a new object.
    bool isAvailable() const { return m_isAvailable.load(std::memory_order_relaxed); }
    void setAvailable(bool available) { m_isAvailable.store(available, std::memory_order_relaxed); }

    // Conformance (spelled "comforms" on purpose: callers know these two names by that
    // spelling): true when this type is `other`, or declares that it conforms to it, directly or
    // through its parents.
    bool comformsToType(const KTUTType &other) const;
    bool comformsToIdentifier(const QString &identifier) const;

    // The display text: the description (or the identifier when there is none), followed by
    // the extensions in parentheses when the type has any: "JPEG image (jpeg, jpg, jpe)".
    QString description() const;

    // Equality of identifiers (identifiers compare without regard to case).
    bool isEqual(const KTUTType &other) const;
    bool operator==(const KTUTType &other) const { return isEqual(other); }

    // Registry queries on identifier strings.
    //
    // The type identifier of the file at `path`: "public.folder" for a folder whatever its name;
    // empty for a FIFO, device or socket (also behind a symbolic link); otherwise from its
    // extension (any case), else from its content (QMimeDatabase sniffing) when the file can be
    // read; "public.data" for readable content of no registered type; empty when the path is
    // empty, or has an unknown extension and cannot be read.
    static QString identifierForPath(const QString &path);
    // The same for a path the caller knows to be a regular file (from its own lstat): from the
    // name's extension, else from the content when the file can be opened; it asks the file
    // system nothing else.
    static QString identifierForRegularFileAtPath(const QString &path);
    // The preferred identifier for an extension (without the dot); empty when none.
    static QString identifierForExtension(const QString &extension);
    // The identifier registered for a MIME type (or one of its aliases and parents); empty
    // when none.
    static QString identifierForMIMEType(const QString &mimeType);
    // True when `identifier` is `conformsTo` or conforms to it through the registry.
    static bool identifierConformsTo(const QString &identifier, const QString &conformsTo);
    // True when both strings name the same type.
    static bool identifiersAreEqual(const QString &a, const QString &b);
    // Every identifier in the registry, in declaration order.
    static QStringList registeredIdentifiers();
    // The MIME types of a registered identifier, preferred first; empty when none.
    static QStringList mimeTypesForIdentifier(const QString &identifier);

private:
    struct Cache {
        QString typeDescription;
        QVariantMap typeDeclaration;
        QStringList typeExtensions;
        QString description;
    };
    const Cache &cache() const;

    const QString m_typeIdentifier;
    std::atomic<bool> m_isAvailable{false};

    // Filled once, on the first request of any lazily computed value.
    mutable std::once_flag m_cacheOnce;
    mutable std::optional<Cache> m_cache;
};

// Consistent with isEqual(): equal identifiers of any case hash alike.
size_t qHash(const KTUTType &type, size_t seed = 0);
