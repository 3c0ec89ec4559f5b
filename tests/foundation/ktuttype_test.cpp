/*
 * Checks the lookup of file types by identifier, by extension and by file, and what a type reports
 * about itself. typeWithIdentifier hands out one shared object per identifier, while a directly
 * constructed KTUTType is a separate object that still compares equal. For a file, the kind of
 * file system object counts first, then the extension, then the content. Lookups that find no type
 * give a null pointer or an empty identifier, whereas constructing a type from an unknown
 * identifier gives a usable object with an empty declaration.
 */
#include "foundation/ktuttype.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

TEST(KTUTTypeTest, SharesOneObjectPerIdentifier) {
    KTUTType *first = KTUTType::typeWithIdentifier(QStringLiteral("public.png"));
    KTUTType *second = KTUTType::typeWithIdentifier(QStringLiteral("public.png"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    // The flag belongs to the shared object, so a change through one pointer shows through the
    // other. It is set back afterwards because later requests for the same identifier get this
    // object too.
    first->setAvailable(true);
    EXPECT_TRUE(second->isAvailable());
    first->setAvailable(false);
    EXPECT_FALSE(second->isAvailable());

    // A null identifier names no type, so callers have to check the pointer.
    EXPECT_EQ(KTUTType::typeWithIdentifier(QString()), nullptr);
}

TEST(KTUTTypeTest, ConcurrentRequestsGetTheSameObject) {
    // No other test here uses this identifier, so the object is first created while several
    // threads ask for it at once.
    const QString identifier = QStringLiteral("com.example.concurrent-type");
    // Only the number of elements matters: 64 requests are spread over the thread pool, and the
    // mapping function ignores the values.
    QList<int> indexes(64);
    const QList<KTUTType *> types = QtConcurrent::blockingMapped(
        indexes, [&identifier](int) { return KTUTType::typeWithIdentifier(identifier); });
    for (KTUTType *type : types) EXPECT_EQ(type, types.first());
}

TEST(KTUTTypeTest, NewTypeIsNotAvailable) {
    // A directly built object is used because the flag of a shared one could have been changed
    // elsewhere.
    EXPECT_FALSE(KTUTType(QStringLiteral("public.tiff")).isAvailable());
}

TEST(KTUTTypeTest, DescriptionListsExtensionsInParentheses) {
    const struct {
        const char *identifier;
        const char *description;
    } cases[] = {
        // Registered, several extensions, in declaration order.
        {"public.jpeg", "JPEG image (jpeg, jpg, jpe)"},
        // One extension: description, a blank, the extension in parentheses.
        {"com.canon.cr2-raw-image", "Canon CR2 raw image (cr2)"},
        // No extensions: the description alone.
        {"public.camera-raw-image", "raw image"},
        // Unknown identifier: the identifier alone.
        {"com.example.unknown", "com.example.unknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        const KTUTType type{QString::fromLatin1(c.identifier)};
        // The MIME database may word descriptions its own way; the shape is what counts.
        const QString description = type.description();
        const QString expected = QString::fromLatin1(c.description);
        // The position separates the wording from the extension list. In "JPEG image (jpeg, jpg,
        // jpe)" it is 11, and mid(11) gives "(jpeg, jpg, jpe)"; -1 marks a case without
        // extensions.
        const qsizetype open = expected.indexOf(QLatin1Char('('));
        if (open < 0) {
            EXPECT_FALSE(description.contains(QLatin1Char('('))) << qPrintable(description);
            // Without extensions the description stands alone, and a type that has no description
            // falls back on its identifier.
            if (!type.typeDescription().isEmpty())
                EXPECT_EQ(description, type.typeDescription());
            else
                EXPECT_EQ(description, type.typeIdentifier());
        } else {
            EXPECT_EQ(description, type.typeDescription() + QLatin1Char(' ') + expected.mid(open));
        }
    }
}

TEST(KTUTTypeTest, DeclarationCarriesExtensionsAndMIMETypes) {
    const KTUTType type(QStringLiteral("public.jpeg"));
    EXPECT_EQ(type.typeExtensions(),
              QStringList({QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("jpe")}));
    const QVariantMap specification = type.typeSpecification();
    // The extensions are found again in the specification under their tag class, in the same
    // order.
    EXPECT_EQ(specification.value(KTUTType::kFilenameExtensionTagClass).toStringList(),
              type.typeExtensions());
    EXPECT_TRUE(specification.value(KTUTType::kMIMETypeTagClass)
                    .toStringList()
                    .contains(QStringLiteral("image/jpeg")));
    EXPECT_EQ(type.typeDeclaration().value(KTUTType::kIdentifierKey).toString(),
              QStringLiteral("public.jpeg"));
    EXPECT_FALSE(type.typeDescription().isEmpty());

    const KTUTType unknown(QStringLiteral("com.example.unknown"));
    // An unknown identifier still gives an object, but its declaration and its extension list are
    // empty.
    EXPECT_TRUE(unknown.typeDeclaration().isEmpty());
    EXPECT_TRUE(unknown.typeExtensions().isEmpty());
}

TEST(KTUTTypeTest, EqualityIgnoresSharingAndCase) {
    KTUTType *shared = KTUTType::typeWithIdentifier(QStringLiteral("public.jpeg"));
    const KTUTType unshared(QStringLiteral("public.jpeg"));
    const KTUTType upper(QStringLiteral("PUBLIC.JPEG"));
    EXPECT_TRUE(shared->isEqual(unshared));
    EXPECT_TRUE(unshared == upper);
    // Types that compare equal must hash equally, or a QHash or QSet could hold both spellings as
    // different keys.
    EXPECT_EQ(qHash(unshared), qHash(upper));
    EXPECT_FALSE(unshared == KTUTType(QStringLiteral("public.png")));
}

TEST(KTUTTypeTest, Conformance) {
    // A type conforms to itself and to the more general types above it, but not the other way
    // round: public.jpeg is a public.image, while public.image is not a public.jpeg. An unknown
    // identifier does not conform even to public.data.
    const struct {
        const char *identifier;
        const char *conformsTo;
        bool expected;
    } cases[] = {
        {"public.jpeg", "public.jpeg", true},
        {"public.jpeg", "public.image", true},
        {"public.jpeg", "public.data", true},
        {"public.jpeg", "public.movie", false},
        {"com.adobe.raw-image", "public.camera-raw-image", true},
        {"com.sony.arw-raw-image", "public.image", true},
        {"public.heic", "public.image", true},
        {"com.apple.quicktime-movie", "public.movie", true},
        {"org.matroska.mkv", "public.audiovisual-content", true},
        {"public.image", "public.jpeg", false},
        {"com.example.unknown", "public.data", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " → " + c.conformsTo);
        const KTUTType type{QString::fromLatin1(c.identifier)};
        EXPECT_EQ(type.comformsToIdentifier(QString::fromLatin1(c.conformsTo)), c.expected);
        // Both forms of the question must agree, whether the target is given as a string or as a
        // type object.
        EXPECT_EQ(type.comformsToType(KTUTType(QString::fromLatin1(c.conformsTo))), c.expected);
    }
}

TEST(KTUTTypeTest, TypeForExtensionIgnoresCase) {
    const struct {
        const char *extension;
        const char *identifier;  // nullptr: no type
    } cases[] = {
        {"jpg", "public.jpeg"},
        {"JPG", "public.jpeg"},
        {"CR2", "com.canon.cr2-raw-image"},
        {"dng", "com.adobe.raw-image"},
        {"heic", "public.heic"},
        {"MOV", "com.apple.quicktime-movie"},
        {"mp4", "public.mpeg-4"},
        {"m2ts", "public.avchd-mpeg-2-transport-stream"},
        {"xyz", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extension);
        KTUTType *type = KTUTType::typeForExtension(QString::fromLatin1(c.extension));
        // A missing type and a nullptr expectation both become a null string, so one comparison
        // covers found and not found.
        EXPECT_EQ(type ? type->typeIdentifier() : QString(),
                  c.identifier ? QString::fromLatin1(c.identifier) : QString());
    }
}

TEST(KTUTTypeTest, TypeOfAFileComesFromExtensionThenContent) {
    QTemporaryDir dir;
    // The file is named just "photo", so these bytes alone have to lead to public.png.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5Erk"
        "Jggg==");
    ASSERT_TRUE(testutils::writeFile(dir.filePath(QStringLiteral("photo")), png));
    // The extension belongs to no known type, so the lookup has to go on to the content.
    ASSERT_TRUE(
        testutils::writeFile(dir.filePath(QStringLiteral("notes.unknownext")), "plain words\n"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Holiday.jpg")));
    // Opening a FIFO for reading blocks until a writer appears, so a lookup that tried to sniff
    // this one would hang the test.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.jpg"))).constData(), 0600), 0);
    // Creating a device node needs special rights. A link to /dev/null gives a device with an
    // image extension without them, provided that the lookup follows links.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("null.png"))));

    const struct {
        QString path;
        const char *identifier;
    } cases[] = {
        // The extension decides, whatever the content, and needs no file.
        {dir.filePath(QStringLiteral("missing.JPG")), "public.jpeg"},
        // No extension: the content is sniffed.
        {dir.filePath(QStringLiteral("photo")), "public.png"},
        {dir.filePath(QStringLiteral("notes.unknownext")), "public.plain-text"},
        {dir.filePath(QStringLiteral("folder")), "public.folder"},
        // See #12: the extension typed folders, FIFOs and devices as images.
        {dir.filePath(QStringLiteral("Holiday.jpg")), "public.folder"},
        {dir.filePath(QStringLiteral("pipe.jpg")), ""},
        {dir.filePath(QStringLiteral("null.png")), ""},
        // Unknown extension and nothing to read.
        {dir.filePath(QStringLiteral("missing.unknownext")), ""},
        {QString(), ""},
    };
    // Each path is asked for in two ways, once as a path for its identifier and once as a URL for
    // its type object.
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        EXPECT_EQ(KTUTType::identifierForPath(c.path), QLatin1String(c.identifier));
        KTUTType *type = KTUTType::typeForURL(QUrl::fromLocalFile(c.path));
        // No type is a null pointer here but an empty string above. Qt compares a null QString as
        // equal to an empty one, so "" stands for both.
        EXPECT_EQ(type ? type->typeIdentifier() : QString(), QLatin1String(c.identifier));
    }
}

}  // namespace
