/*
 * Answers questions about installed applications by asking GIO and copying what it says into plain
 * KTApplicationInfo values. The two queries by MIME type and the one by desktop-file id all go
 * through infoFrom, which drops applications it cannot identify and calls readIcon for the icon.
 * No GIO object leaves this code: handles and lists are released once their strings are copied.
 */
#include "platform/ktapplicationdirectory.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QFile>

#include "platform/ktinstalledservice.h"

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
using AppInfoHandle = std::unique_ptr<GAppInfo, GObjectUnref>;

// GIO answers null for a text it does not have; that becomes a null QString.
QString fromUTF8(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

// The icon GIO made from the desktop file's Icon key: a themed icon for a name, a file icon for
// an absolute path. Other kinds (loadable icons from elsewhere) give no icon.
void readIcon(GAppInfo *app, KTApplicationInfo &info) {
    GIcon *icon = g_app_info_get_icon(app);  // Owned by `app`.
    if (!icon) return;
    if (G_IS_THEMED_ICON(icon)) {
        const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        // The array ends with a null pointer, and its order, best name first, is kept.
        for (; names && *names; ++names) info.iconNames.append(QString::fromUtf8(*names));
    } else if (G_IS_FILE_ICON(icon)) {
        // Null when the icon's file has no local path; iconPath then stays empty. The returned
        // string is a copy that must be freed here.
        if (char *path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)))) {
            info.iconPath = QFile::decodeName(path);
            g_free(path);
        }
    }
}

// std::nullopt for an application without a desktop-file id: nothing could name it later.
std::optional<KTApplicationInfo> infoFrom(GAppInfo *app) {
    if (!app) return std::nullopt;
    KTApplicationInfo info;
    info.identifier = fromUTF8(g_app_info_get_id(app));
    if (info.identifier.isEmpty()) return std::nullopt;
    // GAppInfo is an interface; the file name can be asked only of the desktop-file kind.
    if (G_IS_DESKTOP_APP_INFO(app)) {
        if (const char *file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app)))
            info.path = QFile::decodeName(file);
    }
    info.displayName = fromUTF8(g_app_info_get_display_name(app));
    readIcon(app, info);
    return info;
}

class KTGIOApplicationDirectory final : public KTApplicationDirectory {
public:
    std::optional<KTApplicationInfo> defaultApplicationForMIMEType(
        const QString &mimeType) const override {
        if (mimeType.isEmpty()) return std::nullopt;
        const QByteArray type = mimeType.toUtf8();
        // FALSE also accepts applications that take local paths but not URIs.
        AppInfoHandle app(g_app_info_get_default_for_type(type.constData(), FALSE));
        return infoFrom(app.get());
    }

    QList<KTApplicationInfo> recommendedApplicationsForMIMEType(
        const QString &mimeType) const override {
        QList<KTApplicationInfo> result;
        if (mimeType.isEmpty()) return result;
        const QByteArray type = mimeType.toUtf8();
        GList *apps = g_app_info_get_recommended_for_type(type.constData());
        for (GList *node = apps; node; node = node->next) {
            if (auto info = infoFrom(static_cast<GAppInfo *>(node->data))) result.append(*info);
        }
        // The caller owns both the list and a reference on each application in it, so both are
        // released, including for entries that infoFrom skipped.
        g_list_free_full(apps, g_object_unref);
        return result;
    }

    std::optional<KTApplicationInfo> applicationWithIdentifier(
        const QString &identifier) const override {
        if (identifier.isEmpty()) return std::nullopt;
        const QByteArray id = identifier.toUtf8();
        // An id that does not load gives null, which the cast passes through and infoFrom turns
        // into std::nullopt.
        AppInfoHandle app(G_APP_INFO(g_desktop_app_info_new(id.constData())));
        return infoFrom(app.get());
    }
};

constinit KTInstalledService<KTApplicationDirectory, KTGIOApplicationDirectory> directories;

}  // namespace

namespace ktplatform {

void setApplicationDirectory(std::shared_ptr<KTApplicationDirectory> directory) {
    directories.install(std::move(directory));
}

std::shared_ptr<KTApplicationDirectory> applicationDirectory() { return directories.current(); }

}  // namespace ktplatform
