#pragma once

#include <QIcon>
#include <QString>
#include <QUrl>

// One component of a path bar: what it shows (title and icon) and what it stands for. Owners
// tell the components apart by tag: 0 a folder of a file path, 1 the item itself, 2 an album
// folder, 3 a project folder, 4 the photo library.
struct KTPathComponent {
    enum Tag : int { Folder = 0, Item = 1, Album = 2, Project = 3, Library = 4 };

    QString title;
    QIcon icon;
    // Empty for album and project folders, which are no places on disk.
    QUrl url;
    int tag = Folder;
    // Album and project folders: the album or project path up to and including this folder;
    // empty for the other components.
    QString representedObject;
};
