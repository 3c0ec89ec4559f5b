// The library manager's iPhoto and Aperture operations: small AppleScript programs that open a
// library and then select or reveal an item in it. Their failures become error alerts.
#include <QFileInfo>

#include "foundation/ktpathutils.h"
#include "items/ktbrowseriteminterface.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibraryiteminterface.h"
#include "items/ktlibrarymanager.h"
#include "items/ktlibrarymodel.h"
#include "platform/ktalertpresenter.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"
#include "platform/ktscriptrunner.h"

namespace {

// These names do double duty: openLibraryAtURL() picks its script by comparing with kIPhoto, and
// the same text fills the alerts.
const QString kIPhoto = QStringLiteral("iPhoto");
const QString kAperture = QStringLiteral("Aperture");

// The script texts; %1 is the argument, already quoted for AppleScript where it is a string.
const QString kOpenIPhotoScript =
    QStringLiteral(" tell application \"iPhoto\" \n   open \"%1\" \n end tell \n");
const QString kSelectIPhotoScript = QStringLiteral(
    " tell application \"iPhoto\" \n   activate \n   select photo id %1 in photo library album \n "
    "end tell \n");
const QString kOpenApertureScript =
    QStringLiteral(" tell application \"Aperture\" \n   open \"%1\" \n end tell \n");
const QString kRevealApertureScript = QStringLiteral(
    " tell application \"Aperture\" \n   activate \n   reveal (image version id \"%1\") \n end "
    "tell \n");

// iPhoto numbers its photos as the library's version ids with bit 32 set.
constexpr qint64 kIPhotoPhotoIDBit = qint64(1) << 32;

// The title the browser shows for a library item; its version name when it is no browser item.
QString itemTitle(const KTLibraryItemInterface &item) {
    if (const auto *browserItem = dynamic_cast<const KTBrowserItemInterface *>(&item))
        return browserItem->browserItemTitle();
    return item.versionName();
}

// The title used in the alerts: "/Photos/Trips.aplibrary" gives "Trips", while a name with another
// extension stays whole.
QString libraryTitleAtURL(const QUrl &url) {
    return ktitems::libraryTitleForName(QFileInfo(url.toLocalFile()).fileName());
}

}  // namespace

// On failure the alert has been presented by the time this returns false, so callers only stop or
// ignore the result. They build the description before the script runs, whether or not it is then
// needed.
bool KTLibraryManager::runScript(const QString &script, const QString &application,
                                 const QString &description) {
    QVariantMap errorInfo;
    if (ktplatform::scriptRunner()->runScript(script, &errorInfo)) return true;
    // Keys missing from the map read as 0 and as an empty string, so an alert is still made when
    // the runner gives no details.
    const qint64 number = errorInfo.value(kKTScriptErrorNumberKey).toLongLong();
    const QString message = errorInfo.value(kKTScriptErrorMessageKey).toString();
    QString suggestion = QStringLiteral("Please close %1, and then try again.").arg(application);
    // Joined after arg() has run, so a "%1" inside the runner's message stays plain text. The
    // message "Busy." gives "Busy. Please close iPhoto, and then try again."
    if (!message.isEmpty()) suggestion = message + QLatin1Char(' ') + suggestion;
    ktplatform::alertPresenter()->presentError(
        KTError::withDescription(kKTOSStatusErrorDomain, number, description, suggestion));
    return false;
}

// Every application name other than kIPhoto gets the Aperture script, so a third application would
// need a branch of its own.
bool KTLibraryManager::openLibraryAtURL(const QUrl &url, const QString &application) {
    const QString script = (application == kIPhoto ? kOpenIPhotoScript : kOpenApertureScript)
                               .arg(ktfoundation::appleScriptQuotedString(url.toLocalFile()));
    // Passing both values to one arg() call fills them in a single pass; chained calls would also
    // replace a "%2" that happens to stand in the library's title.
    return runScript(
        script, application,
        QStringLiteral("“%1” could not be opened in %2.").arg(libraryTitleAtURL(url), application));
}

bool KTLibraryManager::openIPhotoLibraryAtURL(const QUrl &url) {
    return openLibraryAtURL(url, kIPhoto);
}

bool KTLibraryManager::openApertureLibraryAtURL(const QUrl &url) {
    return openLibraryAtURL(url, kAperture);
}

// The library is opened first because the select script names no library of its own. If opening
// fails, its alert is the only one shown and nothing is selected.
void KTLibraryManager::revealInIPhoto(const QUrl &libraryURL, std::optional<qint64> versionID,
                                      const QString &title) {
    if (libraryURL.isEmpty()) return;
    if (!openIPhotoLibraryAtURL(libraryURL)) return;
    // Tested only after opening, so an item without an id still gets its library opened; the
    // missing selection is logged, not alerted.
    if (!versionID) {
        qCWarning(lcItems) << "An item without a version id cannot be selected in iPhoto";
        return;
    }
    // Version id 25 becomes 4294967296 + 25 = 4294967321. With OR rather than addition, an id that
    // already has the bit stays as it is.
    const qint64 photoID = *versionID | kIPhotoPhotoIDBit;
    runScript(kSelectIPhotoScript.arg(photoID), kIPhoto,
              QStringLiteral("“%1” could not be revealed in iPhoto.").arg(title));
}

// Takes the same steps as revealInIPhoto(), but the UUID goes into the script as a string, hence
// the quoting, and needs no conversion.
void KTLibraryManager::revealInAperture(const QUrl &libraryURL, const QString &versionUUID,
                                        const QString &title) {
    if (libraryURL.isEmpty()) return;
    if (!openApertureLibraryAtURL(libraryURL)) return;
    runScript(kRevealApertureScript.arg(ktfoundation::appleScriptQuotedString(versionUUID)),
              kAperture, QStringLiteral("“%1” could not be revealed in Aperture.").arg(title));
}

// An item without a library id, or with one that libraryWithID() does not find, gives an empty
// URL, on which the reveal methods return without an alert.
QUrl KTLibraryManager::libraryURLOfItem(const KTLibraryItemInterface &item) {
    const auto libraryID = item.libraryID();
    const auto library = libraryID ? libraryWithID(*libraryID) : nullptr;
    return library ? library->securityScopedURL() : QUrl();
}

// A catalog record hands over its parent library directly; the library item variants look theirs
// up by id through libraryURLOfItem().
void KTLibraryManager::revealItemInIPhoto(const KTImage &file) {
    const auto library = file.parentLibrary();
    revealInIPhoto(library ? library->securityScopedURL() : QUrl(), file.libraryItemVersionID(),
                   file.browserItemTitle());
}

void KTLibraryManager::revealLibraryItemInIPhoto(const KTLibraryItemInterface &item) {
    revealInIPhoto(libraryURLOfItem(item), item.versionID(), itemTitle(item));
}

void KTLibraryManager::revealItemInAperture(const KTImage &file) {
    const auto library = file.parentLibrary();
    revealInAperture(library ? library->securityScopedURL() : QUrl(), file.libraryItemVersionUUID(),
                     file.browserItemTitle());
}

void KTLibraryManager::revealLibraryItemInAperture(const KTLibraryItemInterface &item) {
    revealInAperture(libraryURLOfItem(item), item.versionUUID(), itemTitle(item));
}
