#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QVariantMap>

#include "libraries/ktlibraryparser.h"

// The reader of iPhoto 7 and 8 libraries: the property list "AlbumData.xml" at the top of the
// library folder, turned into the library's tree. The top albums are the categories "Events",
// "Albums" and "Last Import"; folders and albums nest below "Albums" by their parent ids, events
// (or, in older libraries, rolls) lie in "Events". It never writes anything.
//
// Paths in the file are absolute paths of the Mac that last wrote it. Those below its
// "Archive Path" are moved below the library's present path; the rest are kept as they stand.
//
// Ownership and threads: as KTLibraryParser. Registered as "KTIPhotoParser".
class KTIPhotoParser : public KTLibraryParser {
public:
    // The reader of `library`; null with the bad-parameter error without a library.
    static std::shared_ptr<KTLibraryParser> parserWithLibrary(
        const std::shared_ptr<KTLibrary> &library, KTError *error);

    // Fails with error 1 of kKTErrorDomain when "AlbumData.xml" is missing or holds no
    // dictionary; the library's tree stays as it is.
    std::optional<KTLibraryTree> parseLibrary(KTError *error) override;
    // As parseLibrary, on the worker pool at low priority; a failed read delivers an empty tree,
    // which clears the library's items and albums.
    void parseLibraryAsync(std::function<void(KTLibraryParseResult)> completion) override;

private:
    using KTLibraryParser::KTLibraryParser;

    // The top-level dictionary of the library's "AlbumData.xml"; std::nullopt when it cannot be
    // read.
    static std::optional<QVariantMap> readLibraryDictionary(const KTLibrary &library);
    // The tree of `library`, or std::nullopt with `*error` set. Takes the library rather than the
    // reader, so a read in the background needs only the library alive.
    static std::optional<KTLibraryTree> readTree(const std::shared_ptr<KTLibrary> &library,
                                                 KTError *error);
};
