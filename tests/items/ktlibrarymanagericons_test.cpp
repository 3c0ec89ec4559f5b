/*
 * Checks which icon each image function of the library manager returns for a library type and a
 * selection state. One table row holds a function and its expected resource names, and a single
 * loop calls the function for types 0 to 4 and compares whole images with those loaded from the
 * resources.
 */
#include "items/ktlibrarymanager.h"

#include <gtest/gtest.h>

namespace {

TEST(KTLibraryIconsTest, IconsByTypeAndSelection) {
    using Icon = QImage (*)(qint64, bool);
    const QImage folder = KTLibraryManager::albumImageForType(0, false);
    ASSERT_FALSE(folder.isNull());
    EXPECT_EQ(folder.size(), QSize(16, 16));
    const auto named = [](const char *name) {
        return QImage(QStringLiteral(":/dupehound/icons/%1.png").arg(QLatin1String(name)));
    };
    struct Case {
        Icon icon;
        // Types 1, 2 and 3 in this order; a null `lightroom` means that type 3 gets the plain
        // folder image.
        const char *iPhoto, *iPhotoSelected, *aperture, *apertureSelected, *lightroom;
    };
    const Case cases[] = {
        {&KTLibraryManager::albumImageForType, "sl-icon-small_album", "sl-icon-small_album-sel",
         "SL-album", "SL-album_S", "lr_icon_folder"},
        {&KTLibraryManager::folderImageForType, "sl-icon-small_folder", "sl-icon-small_folder-sel",
         "SL-folder", "SL-folder_S", "lr_icon_folder"},
        {&KTLibraryManager::projectsImageForType, "sl-icon-small_events",
         "sl-icon-small_events-sel", "SL-allProjects", "SL-allProjects_S", nullptr},
        {&KTLibraryManager::projectImageForType, "sl-icon-small_event", "sl-icon-small_event-sel",
         "SL-project", "SL-project_S", nullptr},
        {&KTLibraryManager::libraryImageForType, "iPhotoLibraryIcon16x16", "iPhotoLibraryIcon16x16",
         "ApertureLibraryIcon16x16", "ApertureLibraryIcon16x16", "LightroomLibraryIcon16x16"},
        {&KTLibraryManager::lastImportImageForType, "sl-icon-small_lastImport",
         "sl-icon-small_lastImport-sel", "SL-LastImport", "SL-LastImport_S", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iPhoto);
        // Two null images compare equal, so without this a missing resource could pass the next
        // comparison.
        EXPECT_FALSE(named(c.iPhoto).isNull());
        EXPECT_EQ(c.icon(1, false), named(c.iPhoto));
        EXPECT_EQ(c.icon(1, true), named(c.iPhotoSelected));
        EXPECT_EQ(c.icon(2, false), named(c.aperture));
        EXPECT_EQ(c.icon(2, true), named(c.apertureSelected));
        // Type 3 has one icon for both states, and types 0 and 4, on either side of the known
        // ones, fall back to the folder.
        for (bool selected : {false, true}) {
            EXPECT_EQ(c.icon(3, selected), c.lightroom ? named(c.lightroom) : folder);
            EXPECT_EQ(c.icon(0, selected), folder);
            EXPECT_EQ(c.icon(4, selected), folder);
        }
    }
    EXPECT_NE(KTLibraryManager::albumImageForType(1, false),
              KTLibraryManager::albumImageForType(1, true));
}

}  // namespace
