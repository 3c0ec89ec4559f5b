/*
 * Plays a photo library and its items in memory: getters answer from fields that the test fills,
 * and reloading reads no file. A library keeps two separate collections: `files`, where addFile
 * and removeFile also maintain each file's parent link, and `items`, which itemWithID searches.
 * Reloading changes neither and gives the result set beforehand. KTFakeLibraryItemWithMetadata
 * extends the plain item with picture data from a KTFileInfo, so one object can be used through
 * either interface.
 */
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <QImage>

#include "items/ktfile.h"
#include "items/ktfileinfo.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibraryiteminterface.h"
#include "platform/kterror.h"

// Stand-ins for the photo-library model in tests: plain records whose fields the test sets.
struct KTFakeLibrary : KTLibraryInterface, std::enable_shared_from_this<KTFakeLibrary> {
    // Set this before calling addFile, which passes it to the file; a later change here is not
    // passed on to files already added.
    std::optional<qint64> id;
    std::optional<qint64> type;
    QString name, path, version, titleText;
    QUrl url;
    QImage normalIcon, selectedIcon;
    // Kept in the order of adding. A file pushed in directly gets no parent id or link, since
    // addFile is what sets them.
    std::vector<std::shared_ptr<KTFile>> files;
    // What reloadLibrary answers, and the items it finds by version id.
    bool reloadSucceeds = true;
    KTError reloadError;
    int reloadCount = 0;
    // The key decides what itemWithID finds. The item's own versionID() is not consulted, so a
    // test that needs the two to agree sets both.
    std::map<qint64, std::shared_ptr<KTLibraryItemInterface>> items;

    std::optional<qint64> libraryID() const override { return id; }
    std::optional<qint64> libraryType() const override { return type; }
    void setLibraryType(std::optional<qint64> value) override { type = value; }
    QString libraryName() const override { return name; }
    void setLibraryName(const QString &value) override { name = value; }
    QString libraryPath() const override { return path; }
    void setLibraryPath(const QString &value) override { path = value; }
    QString libraryVersion() const override { return version; }
    void setLibraryVersion(const QString &value) override { version = value; }
    QUrl securityScopedURL() const override { return url; }
    void setSecurityScopedURL(const QUrl &value) override { url = value; }
    QString title() const override { return titleText; }
    void setTitle(const QString &value) override { titleText = value; }
    QImage icon() const override { return normalIcon; }
    void setIcon(const QImage &value) override { normalIcon = value; }
    QImage iconSelected() const override { return selectedIcon; }
    void setIconSelected(const QImage &value) override { selectedIcon = value; }

    void addFile(const std::shared_ptr<KTFile> &file) override {
        // Null and a file already held are passed over. Files are compared by pointer, so two
        // KTFile objects for the same path make two entries.
        if (!file || containsFile(file)) return;
        file->setParentLibraryID(id);
        // weak_from_this gives a usable link only while a shared_ptr owns the library, as after
        // std::make_shared; a library on the stack would give the file an empty parent. The
        // library owns its files by shared_ptr, and a weak link back does not keep the library
        // alive in turn.
        file->setParentLibrary(weak_from_this());
        files.push_back(file);
    }
    void removeFile(const std::shared_ptr<KTFile> &file) override {
        const auto found = std::find(files.begin(), files.end(), file);
        // A file that is not held here is left alone, so one that belongs to another library keeps
        // its parent.
        if (found == files.end()) return;
        files.erase(found);
        file->setParentLibraryID(std::nullopt);
        file->setParentLibrary({});
    }
    bool containsFile(const std::shared_ptr<KTFile> &file) const override {
        return std::find(files.begin(), files.end(), file) != files.end();
    }
    // Returns a copy of the list, so a caller can add or remove files while walking the result;
    // the KTFile objects themselves are shared.
    std::vector<std::shared_ptr<KTFile>> allFiles() const override { return files; }

    bool reloadLibrary(KTError *error) override {
        // Failed reloads count too. On success *error keeps what it held, so the caller must go by
        // the returned bool.
        ++reloadCount;
        if (!reloadSucceeds && error) *error = reloadError;
        return reloadSucceeds;
    }
    std::shared_ptr<KTLibraryItemInterface> itemWithID(qint64 versionID) const override {
        const auto found = items.find(versionID);
        return found == items.end() ? nullptr : found->second;
    }
};

// Some fields are named apart from their getters, as uuidText is from uuid(), because a C++ class
// cannot have a field and a method of the same name. The optional fields start without a value,
// which a reader can tell from 0, false or an empty list.
struct KTFakeLibraryItem : KTLibraryItemInterface {
    QString uuidText;
    std::optional<qint64> libraryIDValue, folderIDValue;
    KTMediaType type = KTMediaType::Image;
    KTMediaSource source = KTMediaSource::IPhoto;
    QString master, preview, miniThumbnail;
    QUrl masterFolderURL;
    QString versionUUIDText, versionNameText, albumUUIDText, albumPathText, projectUUIDText,
        projectPathText;
    // width and height answer imageWidth() and imageHeight(). KTFakeLibraryItemWithMetadata has
    // methods of these names that hide the fields, so on such an item a test writes
    // item.KTFakeLibraryItem::width to set one.
    std::optional<qint64> versionIDValue, versionNumberValue, width, height;
    QDateTime date;
    std::optional<QStringList> keywordList;
    std::optional<int> labelValue;
    std::optional<qint64> ratingValue;
    std::optional<bool> isFlagged, isHidden, isReferenced, isRejected;

    QString uuid() const override { return uuidText; }
    std::optional<qint64> libraryID() const override { return libraryIDValue; }
    std::optional<qint64> folderID() const override { return folderIDValue; }
    void setFolderID(std::optional<qint64> value) override { folderIDValue = value; }
    // Changes the folder URL alone: folderID() and masterPath() go on answering what their own
    // fields hold.
    void setFolderURL(const QUrl &value) override { masterFolderURL = value; }
    KTMediaType mediaType() const override { return type; }
    KTMediaSource mediaSource() const override { return source; }
    QString masterPath() const override { return master; }
    QString fullSizePreviewPath() const override { return preview; }
    QString miniThumbnailPath() const override { return miniThumbnail; }
    QUrl folderURL() const override { return masterFolderURL; }
    QString versionUUID() const override { return versionUUIDText; }
    std::optional<qint64> versionID() const override { return versionIDValue; }
    QString versionName() const override { return versionNameText; }
    std::optional<qint64> versionNumber() const override { return versionNumberValue; }
    QString albumUUID() const override { return albumUUIDText; }
    QString albumPath() const override { return albumPathText; }
    QString projectUUID() const override { return projectUUIDText; }
    QString projectPath() const override { return projectPathText; }
    QDateTime imageDate() const override { return date; }
    std::optional<QStringList> keywords() const override { return keywordList; }
    std::optional<int> label() const override { return labelValue; }
    std::optional<qint64> rating() const override { return ratingValue; }
    std::optional<qint64> imageWidth() const override { return width; }
    std::optional<qint64> imageHeight() const override { return height; }
    std::optional<bool> flagged() const override { return isFlagged; }
    std::optional<bool> hidden() const override { return isHidden; }
    std::optional<bool> referenced() const override { return isReferenced; }
    std::optional<bool> rejected() const override { return isRejected; }
};

// A library item that also carries picture metadata, as iPhoto and Aperture items do; the
// values come from `metadata`.
struct KTFakeLibraryItemWithMetadata : KTFakeLibraryItem, KTFileInfoInterface {
    // Keywords and rating belong to both interfaces; the library's fields answer them.
    std::optional<QStringList> keywords() const override { return keywordList; }
    // One override here answers for both bases. The one in KTFakeLibraryItem could not, as it does
    // not override the method of the sibling KTFileInfoInterface. A rating held in `metadata` is
    // not read: with ratingValue 4 the answer is 4 through either interface.
    std::optional<qint64> rating() const override { return ratingValue; }

    // The getters below read this at each call, so a change shows in the next answer.
    KTFileInfo metadata{0};

    // The size in `metadata` is separate from the plain item's: with 4000 here and no value in the
    // inherited width field, width() answers 4000 while imageWidth() has no value.
    std::optional<qint64> width() const override { return metadata.width(); }
    std::optional<qint64> height() const override { return metadata.height(); }
    std::optional<QDateTime> dateTimeOriginal() const override {
        return metadata.dateTimeOriginal();
    }
    std::optional<QDateTime> dateTimeDigitized() const override {
        return metadata.dateTimeDigitized();
    }
    std::optional<double> resolutionX() const override { return metadata.resolutionX(); }
    std::optional<double> resolutionY() const override { return metadata.resolutionY(); }
    std::optional<QString> cameraFirmware() const override { return metadata.cameraFirmware(); }
    std::optional<QString> cameraLensModel() const override { return metadata.cameraLensModel(); }
    std::optional<QString> cameraMaker() const override { return metadata.cameraMaker(); }
    std::optional<QString> cameraModel() const override { return metadata.cameraModel(); }
    std::optional<QString> colorModel() const override { return metadata.colorModel(); }
    std::optional<qint64> colorSpace() const override { return metadata.colorSpace(); }
    std::optional<double> digitalZoomRatio() const override { return metadata.digitalZoomRatio(); }
    std::optional<QString> editingSoftware() const override { return metadata.editingSoftware(); }
    std::optional<double> exposureBias() const override { return metadata.exposureBias(); }
    std::optional<double> exposureIndex() const override { return metadata.exposureIndex(); }
    std::optional<qint64> exposureMode() const override { return metadata.exposureMode(); }
    std::optional<qint64> exposureProgram() const override { return metadata.exposureProgram(); }
    std::optional<double> exposureTime() const override { return metadata.exposureTime(); }
    std::optional<qint64> flash() const override { return metadata.flash(); }
    std::optional<double> FNumber() const override { return metadata.FNumber(); }
    std::optional<double> focalLength() const override { return metadata.focalLength(); }
    std::optional<QList<double>> ISOSpeedRatings() const override {
        return metadata.ISOSpeedRatings();
    }
    std::optional<qint64> lightSource() const override { return metadata.lightSource(); }
    std::optional<qint64> meteringMode() const override { return metadata.meteringMode(); }
    std::optional<qint64> orientation() const override { return metadata.orientation(); }
    std::optional<QString> profileName() const override { return metadata.profileName(); }
    std::optional<qint64> sceneCaptureType() const override { return metadata.sceneCaptureType(); }
    std::optional<qint64> sensingMethod() const override { return metadata.sensingMethod(); }
    std::optional<qint64> whiteBalance() const override { return metadata.whiteBalance(); }
    std::optional<double> GPSAltitude() const override { return metadata.GPSAltitude(); }
    std::optional<qint64> GPSAltitudeRef() const override { return metadata.GPSAltitudeRef(); }
    std::optional<double> GPSLatitude() const override { return metadata.GPSLatitude(); }
    std::optional<QString> GPSLatitudeRef() const override { return metadata.GPSLatitudeRef(); }
    std::optional<double> GPSLongitude() const override { return metadata.GPSLongitude(); }
    std::optional<QString> GPSLongitudeRef() const override { return metadata.GPSLongitudeRef(); }
};
