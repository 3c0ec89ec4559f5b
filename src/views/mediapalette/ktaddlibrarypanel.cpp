/*
 * Sets up a panel for choosing media libraries by handing three static rules to the base panel:
 * which names are listed, which entries can be added and which folders can be opened.
 */
#include "views/mediapalette/ktaddlibrarypanel.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/ktfilelocation.h"
#include "libraries/ktlibrary.h"

KTAddLibraryPanel::KTAddLibraryPanel(QWidget *parent)
    : KTAddItemsPanel(Rules{&KTAddLibraryPanel::isListedName, &KTAddLibraryPanel::isChoosableURL,
                            &KTAddLibraryPanel::isBrowsablePath, false},
                      parent) {
    setWindowTitle(tr("Add Library"));
    setMessage(tr("Select your media library file and press the \u201CAdd\u201D button."));
    setPrompt(tr("Add"));
    setDirectoryPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

bool KTAddLibraryPanel::isListedName(const QString &name, bool isFolder) {
    if (isFolder) return true;
    // Compared without regard to case, so "Holiday.LRCAT" is listed too.
    for (const char *extension : {".lrcat", ".aplibrary", ".photolibrary"}) {
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive)) return true;
    }
    return false;
}

bool KTAddLibraryPanel::isChoosableURL(const QUrl &url) {
    const QFileInfo info(url.toLocalFile());
    if (!info.exists() || !KTLibrary::isLibraryAtURL(url)) return false;
    // The folder around the entry is tested, not the entry itself, since a library may be a
    // package: for "/Pictures/A.aplibrary" the test looks at "/Pictures".
    return !ktfoundation::isInPackageItemAtURL(QUrl::fromLocalFile(info.absolutePath()));
}

bool KTAddLibraryPanel::isBrowsablePath(const QString &path) {
    return QFileInfo(path).isDir() &&
           !ktfoundation::isInPackageItemAtURL(QUrl::fromLocalFile(path));
}
