/*
 * Drives the reveal calls of the library manager for iPhoto and Aperture without running either
 * program. The fixture ties a photo to a fake library and a fake library item; a reveal turns
 * these into one script that opens the library and a second that selects the photo. A recording
 * runner keeps the scripts and can be told to fail, and a recording presenter keeps the errors
 * that result.
 */
#include "items/ktlibrarymanager.h"

#include <memory>

#include <gtest/gtest.h>

#include "items/ktimage.h"
#include "librarymanagertest.h"
#include "support/ktfakelibrary.h"
#include "support/ktplatformfakes.h"

namespace {

using librarymanagertests::KTLibraryManagerTest;

// iPhoto and Aperture.

class KTLibraryScriptingTest : public KTLibraryManagerTest {
protected:
    void SetUp() override {
        m_manager = startManager();
        auto library = std::make_shared<KTFakeLibrary>();
        library->id = 1;
        // Quotes and a backslash in the path, and in the UUID below, make missing escaping show up
        // in the scripts.
        library->url = QUrl::fromLocalFile(QStringLiteral("/P/My \"Best\" \\ Lib.photolibrary"));
        m_library = library;
        m_file = KTImage::imageWithID(5);
        m_file->setFileName(QStringLiteral("IMG_7.JPG"));
        m_item = std::make_shared<KTFakeLibraryItem>();
        m_item->versionIDValue = 1234;
        m_item->versionUUIDText = QStringLiteral("uu\"id\\1");
        m_item->versionNameText = QStringLiteral("IMG_7");
        m_file->setRepresentedLibraryItem(m_item);
        // The manager is never given this library, so a reveal can reach it only through the
        // photo.
        library->addFile(m_file);
    }

    // Declared before the manager, so it is in place when `SetUp` starts the manager and is
    // destroyed after it.
    ScopedPlatformFake<KTRecordingAlertPresenter> m_presenter;
    std::unique_ptr<KTLibraryManager> m_manager;
    std::shared_ptr<KTLibraryInterface> m_library;
    std::shared_ptr<KTImage> m_file;
    std::shared_ptr<KTFakeLibraryItem> m_item;
};

TEST_F(KTLibraryScriptingTest, WithoutIPhotoRevealingShowsTheOpenFailureAndSelectsNothing) {
    m_manager->revealItemInIPhoto(*m_file);
    const auto errors = m_presenter->presentedErrors();
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].domain(), kKTOSStatusErrorDomain);
    EXPECT_EQ(errors[0].code(), -10814);
    // The message names the library by its file name without the extension, and unescaped, unlike
    // the script.
    EXPECT_EQ(errors[0].localizedDescription(),
              QStringLiteral("“My \"Best\" \\ Lib” could not be opened in iPhoto."));
    EXPECT_EQ(errors[0].localizedRecoverySuggestion(),
              "iPhoto is not installed. Please close iPhoto, and then try again.");

    // Up to here no fake runner was in place. From here the open script fails with the same number
    // but no message, so the suggestion has no sentence in front of it.
    ScopedPlatformFake<KTRecordingScriptRunner> runner;
    runner->failing = QStringList{QStringLiteral("open")};
    runner->errorInfo = {{kKTScriptErrorNumberKey, -10814}};
    m_manager->revealItemInIPhoto(*m_file);
    // One script only: after a failed open the select script is not run.
    EXPECT_EQ(runner->recordedScripts().size(), 1);
    EXPECT_EQ(m_presenter->presentedErrors().back().localizedRecoverySuggestion(),
              "Please close iPhoto, and then try again.");
}

TEST_F(KTLibraryScriptingTest, ScriptsCarryTheEscapedPathTheUUIDAndThePhotoID) {
    ScopedPlatformFake<KTRecordingScriptRunner> runner;
    m_manager->revealItemInIPhoto(*m_file);
    m_manager->revealItemInAperture(*m_file);
    // Each reveal gives two scripts, open first. The iPhoto id is the version id with bit 32 set:
    // 4294967296 + 1234 = 4294968530. Aperture gets the UUID instead, where `uu"id\1` becomes
    // `uu\"id\\1`.
    EXPECT_EQ(runner->recordedScripts(),
              (QStringList{
                  " tell application \"iPhoto\" \n   open \"/P/My \\\"Best\\\" \\\\ "
                  "Lib.photolibrary\" \n end tell \n",
                  " tell application \"iPhoto\" \n   activate \n   select photo id 4294968530 in "
                  "photo library album \n end tell \n",
                  " tell application \"Aperture\" \n   open \"/P/My \\\"Best\\\" \\\\ "
                  "Lib.photolibrary\" \n end tell \n",
                  " tell application \"Aperture\" \n   activate \n   reveal (image version id "
                  "\"uu\\\"id\\\\1\") \n end tell \n"}));
    EXPECT_TRUE(m_presenter->presentedErrors().empty());
}

TEST_F(KTLibraryScriptingTest, AFailingRevealShowsTheScriptsMessageBeforeTheSuggestion) {
    ScopedPlatformFake<KTRecordingScriptRunner> runner;
    // Matches only the second script, so the library opens and the error is about the photo, not
    // the library.
    runner->failing = QStringList{QStringLiteral("select photo")};
    runner->errorInfo = {{kKTScriptErrorNumberKey, -1728},
                         {kKTScriptErrorMessageKey, QStringLiteral("Can’t get photo id.")}};
    m_manager->revealItemInIPhoto(*m_file);
    const auto errors = m_presenter->presentedErrors();
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].code(), -1728);
    EXPECT_EQ(
        errors[0].localizedDescription(),
        QStringLiteral("“%1” could not be revealed in iPhoto.").arg(m_file->browserItemTitle()));
    EXPECT_EQ(errors[0].localizedRecoverySuggestion(),
              "Can’t get photo id. Please close iPhoto, and then try again.");
}

TEST_F(KTLibraryScriptingTest, AnItemWithoutALibraryLocationDoesNothing) {
    ScopedPlatformFake<KTRecordingScriptRunner> runner;
    // Has neither a library nor a library item, so there is no path to open.
    const auto orphan = KTImage::imageWithID(9);
    m_manager->revealItemInIPhoto(*orphan);
    m_manager->revealLibraryItemInAperture(*m_item);  // library 1 is not in the catalog
    EXPECT_TRUE(runner->recordedScripts().isEmpty());
    EXPECT_TRUE(m_presenter->presentedErrors().empty());
}

}  // namespace
