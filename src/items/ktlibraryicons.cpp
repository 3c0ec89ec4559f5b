// The library manager's source-list icons for library nodes. The images are our own art (Qt
// resources under ":/dupehound/icons", drawn by scripts/make-library-icons); a type without an
// image of its own gets the 16×16 folder image. QImage, not QPixmap, so readers may ask for
// icons on their worker threads.
#include "items/ktlibrarymanager.h"

namespace {

// One set of icons as resource base names, without folder or extension. The sets below are filled
// by position, so the order of these fields decides which kind of library gets which image.
struct KTIconNames {
    const char *iPhoto;
    const char *iPhotoSelected;
    const char *aperture;
    const char *apertureSelected;
    // Null: the folder image.
    const char *lightroom;
};

// "SL-album" becomes ":/dupehound/icons/SL-album.png"; a name with no such resource gives a null
// image.
QImage namedImage(const QString &name) {
    return QImage(QStringLiteral(":/dupehound/icons/%1.png").arg(name));
}

// Loaded and scaled on the first call only; later calls return an implicitly shared copy of the
// same image.
QImage folderImage() {
    static const QImage image = namedImage(QStringLiteral("folder")).scaled(16, 16);
    return image;
}

// With the album set, type 2 selected gives "SL-album_S" and type 3 gives "lr_icon_folder" whether
// selected or not. A type outside 1 to 3, such as the 0 passed for a library without a kind,
// leaves the name null and so gets the folder image.
QImage imageForType(const KTIconNames &names, qint64 type, bool selected) {
    const char *name = nullptr;
    switch (type) {
        case 1:
            name = selected ? names.iPhotoSelected : names.iPhoto;
            break;
        case 2:
            name = selected ? names.apertureSelected : names.aperture;
            break;
        case 3:
            name = names.lightroom;
            break;
        default:
            break;
    }
    return name ? namedImage(QLatin1String(name)) : folderImage();
}

}  // namespace

QImage KTLibraryManager::albumImageForType(qint64 type, bool selected) {
    return imageForType({"sl-icon-small_album", "sl-icon-small_album-sel", "SL-album", "SL-album_S",
                         "lr_icon_folder"},
                        type, selected);
}

QImage KTLibraryManager::folderImageForType(qint64 type, bool selected) {
    return imageForType({"sl-icon-small_folder", "sl-icon-small_folder-sel", "SL-folder",
                         "SL-folder_S", "lr_icon_folder"},
                        type, selected);
}

// The null last name sends type 3 to the folder image.
QImage KTLibraryManager::projectsImageForType(qint64 type, bool selected) {
    return imageForType({"sl-icon-small_events", "sl-icon-small_events-sel", "SL-allProjects",
                         "SL-allProjects_S", nullptr},
                        type, selected);
}

QImage KTLibraryManager::projectImageForType(qint64 type, bool selected) {
    return imageForType(
        {"sl-icon-small_event", "sl-icon-small_event-sel", "SL-project", "SL-project_S", nullptr},
        type, selected);
}

// Plain and selected names are the same here, so a library's icon does not change with selection.
QImage KTLibraryManager::libraryImageForType(qint64 type, bool selected) {
    return imageForType(
        {"iPhotoLibraryIcon16x16", "iPhotoLibraryIcon16x16", "ApertureLibraryIcon16x16",
         "ApertureLibraryIcon16x16", "LightroomLibraryIcon16x16"},
        type, selected);
}

QImage KTLibraryManager::lastImportImageForType(qint64 type, bool selected) {
    return imageForType({"sl-icon-small_lastImport", "sl-icon-small_lastImport-sel",
                         "SL-LastImport", "SL-LastImport_S", nullptr},
                        type, selected);
}
