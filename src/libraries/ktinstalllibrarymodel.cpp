/*
 * Plugs the concrete KTLibrary class into code that works through the KTLibraryModel interface,
 * and registers the parser factories under string names.
 */
#include "libraries/ktinstalllibrarymodel.h"

#include "items/ktlibrarymodel.h"
#include "libraries/ilife11/ktilife11parser.h"
#include "libraries/iphoto/ktiphotoparser.h"
#include "libraries/ktlibrary.h"
#include "libraries/lightroom/ktlightroomparser.h"

namespace {

// Holds no state of its own: its overrides forward to static functions of KTLibrary, so one shared
// instance is enough for the whole program.
class KTPhotoLibraryModel : public KTLibraryModel {
public:
    std::shared_ptr<KTLibraryInterface> makeLibrary(qint64 libraryID) const override {
        return KTLibrary::libraryWithID(libraryID);
    }
    int libraryTypeAtURL(const QUrl &url) const override {
        return KTLibrary::libraryTypeAtURL(url);
    }
    QString libraryVersionAtURL(const QUrl &url) const override {
        return KTLibrary::libraryVersionAtURL(url);
    }
};

}  // namespace

namespace ktlibraries {

void installLibraryModel() {
    ktitems::setLibraryModel(std::make_shared<KTPhotoLibraryModel>());
    // iPhoto 9 and Aperture 3 libraries.
    registerILife11ParserMakers();
    // Registers the factory function itself; no parser is created at this point.
    registerParserMaker(QStringLiteral("KTIPhotoParser"), &KTIPhotoParser::parserWithLibrary);
    registerParserMaker(QStringLiteral("KTLightroomParser"), &KTLightroomParser::parserWithLibrary);
}

}  // namespace ktlibraries
