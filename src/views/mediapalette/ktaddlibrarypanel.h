#pragma once

#include <QString>
#include <QUrl>

#include "views/photolist/ktadditemspanel.h"

// The chooser of the Media Browser's "Add Library…": photo libraries and Lightroom catalogs
// only, several at once, starting in the Pictures folder. A library (a package: an iPhoto or
// Aperture library folder) shows as one entry and does not open; a ".lrcat" file is chosen when
// it is a catalog. A plain folder is not added: it opens, on a double-click or when its path is
// typed and Enter pressed, for the user to look for libraries inside. "Add" is enabled only while
// the selection (or the typed path) holds a library. A package or catalog file that is no library
// is shown disabled; other files are not listed.
//
// Threads: GUI thread only.
class KTAddLibraryPanel : public KTAddItemsPanel {
    Q_OBJECT
public:
    explicit KTAddLibraryPanel(QWidget *parent = nullptr);

    // Whether the entry at `url` may be added: a library, not inside a package.
    static bool isChoosableURL(const QUrl &url);
    // Whether the entry at `path` is a folder to look into: a folder that is no package and lies
    // in none.
    static bool isBrowsablePath(const QString &path);
    // Whether an entry of that name is listed: folders, and files named as libraries are.
    static bool isListedName(const QString &name, bool isFolder);
};
