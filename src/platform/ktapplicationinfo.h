#pragma once

#include <QString>
#include <QStringList>

// An application installed on the desktop, as its desktop file describes it. The desktop-file
// id is what callers know as the application's bundle identifier, and the desktop file's path
// is its location (its "URL").
struct KTApplicationInfo {
    // The desktop-file id, such as "org.gnome.eog.desktop"; never empty.
    QString identifier;
    // The absolute path of the desktop file; empty when GIO does not say.
    QString path;
    // The name to show ("Image Viewer"); may be empty.
    QString displayName;
    // The icon: names to look up in the icon theme, best first, or an image file's path.
    QStringList iconNames;
    QString iconPath;

    bool operator==(const KTApplicationInfo &other) const = default;
};
