#include <algorithm>

#include <QFile>

#include <gtest/gtest.h>

#include "app/ktapprun.h"
#include "app/ktcommandline.h"
#include "app/ktmainwindowcontroller.h"
#include "browser/ktbrowserview.h"
#include "controls/ktsheetrecord.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"
#include "support/albumdatafixture.h"
#include "support/testutils.h"
#include "views/dialogs/ktfoundlibrariesdialog.h"
#include "views/mediapalette/ktmediapalettecontroller.h"

namespace {

using testutils::waitUntil;

// Stands for a lone surrogate in a caption: the binary writer can't write one, so the unit it
// writes for this character is changed into one afterwards.
constexpr char16_t kSurrogateMark = 0x2603;
// Stands for a caption whose raw bytes are put in the XML after it is written.
constexpr char kRawMark[] = "raw-caption";

// The photos of an iPhoto 8 library, whatever their captions hold, reach the Photo List by
// every way in: a launch with the library's path, the next launch's restore, and the Media
// Browser's Add Library followed by its Add. The album data is binary, or XML where a case
// says so; an XML caption may be given as the raw bytes iPhoto left in the file, which no XML
// writer would write.
class KTLibraryPhotosTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        setQuietLaunchTakingLibraries();
    }

    // An iPhoto 8 library of five photos, each a JPEG file inside it, whose second and fourth
    // photos have `caption`; its album data is binary unless `xml`. With `raw`, the XML holds
    // those bytes as the caption's text.
    QString writeLibrary(const QString &name, const QString &caption, bool xml = false,
                         const QByteArray &raw = {}) {
        const QString path = m_folder.filePath(name);
        albumdatafixture::Library library = albumdatafixture::libraryOfPhotos(path, 5);
        for (qsizetype i = 1; i < library.images.size(); i += 2)
            library.images[i].caption = caption;
        EXPECT_TRUE(albumdatafixture::writeOriginals(library));
        QByteArray data =
            albumdatafixture::propertyListData(albumdatafixture::albumData(library), !xml);
        // Both ways of writing an empty string in XML.
        const QByteArray empty("<string></string>");
        if (const qsizetype first = data.indexOf(empty); xml && first >= 0)
            data.replace(first, empty.size(), "<string/>");
        // The caption's last UTF-16 unit, big-endian, after "Sea".
        data.replace(QByteArray("\0S\0e\0a\x26\x03", 8), QByteArray("\0S\0e\0a\xD8\x00", 8));
        if (xml && !raw.isEmpty()) data.replace(kRawMark, raw);
        EXPECT_TRUE(testutils::writeFile(path + QStringLiteral("/AlbumData.xml"), data));
        return path;
    }

    // Launches `run` with the library at `path` and gives the found-libraries question it asks,
    // or null when none comes up.
    KTFoundLibrariesDialog *launchWithLibrary(KTAppRun &run, const QString &path) {
        if (!run.launch(ktapp::commandLinePaths({QFile::encodeName(path)}, m_folder.path())))
            return nullptr;
        QWidget *window = run.controller().window();
        KTFoundLibrariesDialog *dialog = nullptr;
        waitUntil([&] {
            dialog = qobject_cast<KTFoundLibrariesDialog *>(ktcontrols::attachedSheet(window));
            return dialog != nullptr;
        });
        return dialog;
    }

    // The captions the photos of the Photo List show, in the order of their names.
    static QStringList captions(KTAppRun &run) {
        QStringList result;
        for (const auto &file : run.manager().allFiles()) result.append(file->imageName());
        result.sort();
        return result;
    }
};

TEST_F(KTLibraryPhotosTest, PhotosReachThePhotoListWhateverTheirCaptionsHold) {
    const struct {
        const char *name;
        QString caption;
        QString shown;  // how the photo's caption begins
        bool xml = false;
        QByteArray raw = {};  // the XML's bytes for the caption
    } cases[] = {
        {"empty", QStringLiteral(""), QStringLiteral("")},
        {"empty, XML", QStringLiteral(""), QStringLiteral(""), true},
        {"control characters", QStringLiteral("Beach\u0001\u000B"),
         QStringLiteral("Beach\u0001\u000B")},
        {"replacement character", QStringLiteral("Caf\uFFFD"), QStringLiteral("Caf\uFFFD")},
        // Whatever the reader makes of the unit, the caption keeps what stands before it.
        {"lone surrogate", QStringLiteral("Sea") + QChar(kSurrogateMark), QStringLiteral("Sea")},
        {"noncharacter", QStringLiteral("Dunes\uFFFE"), QStringLiteral("Dunes\uFFFE")},
        {"end of a CDATA section", QStringLiteral("a]]>b"), QStringLiteral("a]]>b")},
        {"ampersand", QStringLiteral("Fish & Chips &#1;"), QStringLiteral("Fish & Chips &#1;")},
        // As raw bytes in XML album data, which strict XML readers refuse.
        {"XML control characters", kRawMark, QStringLiteral("Beach\u0001\u000B"), true,
         "Beach\x01\x0B"},
        {"XML byte that is not UTF-8", kRawMark, QStringLiteral("Caf\uFFFD"), true, "Caf\xE9"},
        {"XML encoded surrogate", kRawMark, QStringLiteral("Sea"), true, "Sea\xED\xA0\x80"},
        {"XML noncharacter", kRawMark, QStringLiteral("Dunes\uFFFE"), true, "Dunes\xEF\xBF\xBE"},
        {"XML end of a CDATA section", kRawMark, QStringLiteral("a]]>b"), true, "a]]>b"},
        {"XML bare ampersand", kRawMark, QStringLiteral("Fish & Chips"), true, "Fish & Chips"},
        {"XML reference to a control character", kRawMark, QStringLiteral("Bell\u0001"), true,
         "Bell&#1;"},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_folder.filePath("Library.dhlib"));
        const QString path = writeLibrary(QStringLiteral("Library %1.photolibrary").arg(index++),
                                          c.caption, c.xml, c.raw);
        QStringList shown;
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            KTFoundLibrariesDialog *dialog = launchWithLibrary(run, path);
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(dialog->shouldImportItems());
            dialog->defaultButtonClick();
            EXPECT_TRUE(waitUntil([&] { return run.listCount() == 5; })) << run.listCount();
            shown = captions(run);
            ASSERT_EQ(shown.size(), 5);
            for (int i : {0, 2, 4}) EXPECT_TRUE(shown.contains(QStringLiteral("Photo %1").arg(i)));
            // An empty caption shows the file's name.
            if (c.caption.isEmpty()) {
                EXPECT_TRUE(shown.contains("1.jpg") && shown.contains("3.jpg"));
            } else {
                EXPECT_EQ(std::count_if(shown.cbegin(), shown.cend(),
                                        [&](const QString &s) { return s.startsWith(c.shown); }),
                          2);
            }
            run.delegate().requestQuit();
            ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        }
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            EXPECT_EQ(run.listCount(), 5);
            EXPECT_EQ(captions(run), shown);
        }

        QFile::remove(m_folder.filePath("Library.dhlib"));
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(run.controller().sendCommand("toggleMediaPalette:", nullptr));
        KTMediaPaletteController *palette = run.controller().mediaPaletteIfExists();
        ASSERT_TRUE(palette);
        ASSERT_TRUE(palette->addLibrariesWithURLs({QUrl::fromLocalFile(path)}));
        ASSERT_TRUE(waitUntil([&] { return !palette->isReading(); }));
        EXPECT_EQ(palette->imageBrowser()->numberOfItems(), 5);
        palette->addItemsToBrowser();
        EXPECT_TRUE(waitUntil([&] { return run.listCount() == 5; })) << run.listCount();
        EXPECT_EQ(captions(run), shown);
    }
}

}  // namespace

namespace {

// A photo library opened at launch brings its photos in place of the saved list, as a folder's
// photos do, once the found-libraries question is answered; declined, the saved list stays. Until
// then the saved list is kept in the catalog.
TEST_F(KTLibraryPhotosTest, ALibraryOpenedAtLaunchReplacesTheSavedListWhenItsPhotosAreTaken) {
    const struct {
        const char *name;
        bool take;
        qsizetype listed;
    } cases[] = {{"taken", true, 5}, {"declined", false, 3}};
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_folder.filePath("Library.dhlib"));
        writeCatalogOfPhotos(3);
        if (HasFatalFailure()) return;
        const QString path = writeLibrary(QStringLiteral("Opened %1.photolibrary").arg(index++),
                                          QStringLiteral("x"));
        KTAppRun run(m_folder.path(), *m_defaults);
        KTFoundLibrariesDialog *dialog = launchWithLibrary(run, path);
        ASSERT_TRUE(dialog);
        if (c.take)
            dialog->defaultButtonClick();
        else
            dialog->alternateButtonClick();
        EXPECT_TRUE(waitUntil([&] { return run.listCount() == c.listed; })) << run.listCount();
    }
}

}  // namespace
