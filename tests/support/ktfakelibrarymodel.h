#pragma once

#include <map>
#include <memory>

#include <QFileInfo>

#include "items/ktlibrarymodel.h"
#include "support/ktfakelibrary.h"

// A library model for tests: makes KTFakeLibrary records and tells library kinds by the name's
// extension ("photolibrary" iPhoto, "aplibrary" Aperture, "lrcat" Lightroom, in any case).
struct KTFakeLibraryModel : KTLibraryModel {
    std::shared_ptr<KTLibraryInterface> makeLibrary(qint64 libraryID) const override {
        auto library = std::make_shared<KTFakeLibrary>();
        library->id = libraryID;
        library->items = items;
        return library;
    }
    // The items that a library made here lists when it is read again, by their version ids.
    std::map<qint64, std::shared_ptr<KTLibraryItemInterface>> items;

    int libraryTypeAtURL(const QUrl &url) const override {
        if (url.isEmpty()) return -1;
        const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (suffix == QLatin1String("photolibrary")) return 1;
        if (suffix == QLatin1String("aplibrary")) return 2;
        if (suffix == QLatin1String("lrcat")) return 3;
        return 0;
    }
    QString libraryVersionAtURL(const QUrl &) const override { return QStringLiteral("9.0"); }
};

// Installs a KTFakeLibraryModel for the life of a test.
class ScopedFakeLibraryModel {
public:
    ScopedFakeLibraryModel() { ktitems::setLibraryModel(m_model); }
    ~ScopedFakeLibraryModel() { ktitems::setLibraryModel(nullptr); }
    ScopedFakeLibraryModel(const ScopedFakeLibraryModel &) = delete;
    ScopedFakeLibraryModel &operator=(const ScopedFakeLibraryModel &) = delete;

    KTFakeLibraryModel &model() { return *m_model; }

private:
    const std::shared_ptr<KTFakeLibraryModel> m_model = std::make_shared<KTFakeLibraryModel>();
};
