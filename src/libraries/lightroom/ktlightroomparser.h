#pragma once

#include <memory>
#include <optional>

#include "libraries/ktlibraryparser.h"

class KTSQLiteDatabase;

// The reader of Lightroom catalogs: the ".lrcat" SQLite file, opened read-only with SQLite's
// settings for untrusted files, turned into the library's tree (root folders and their folders
// as albums, images as items; see ktlibraries::lightroomCatalogTree). It never changes the
// catalog.
//
// A failed read (the root folders cannot be read, or the database layer was used wrongly)
// answers error 1 of kKTErrorDomain with the database's error under kKTUnderlyingErrorKey, and
// empties the library's tree, in both ways of reading.
//
// Ownership: the reader owns the connection, which closes when the reader and a read in the
// background have let it go. Threads: as KTLibraryParser; one read per reader. Registered as
// "KTLightroomParser".
class KTLightroomParser : public KTLibraryParser {
public:
    // The reader of `library`, with the catalog open. Null with the bad-parameter error without a
    // library; null with the connection layer's error (or error 1 when it gave none) when the
    // catalog cannot be opened.
    static std::shared_ptr<KTLibraryParser> parserWithLibrary(
        const std::shared_ptr<KTLibrary> &library, KTError *error);
    ~KTLightroomParser() override;

    // Empties the library's tree on the GUI thread after a failure and waits for it.
    // REQUIRES: not called off the GUI thread while the GUI thread waits for the caller.
    std::optional<KTLibraryTree> parseLibrary(KTError *error) override;
    void parseLibraryAsync(std::function<void(KTLibraryParseResult)> completion) override;

private:
    using KTLibraryParser::KTLibraryParser;

    [[nodiscard]] bool establishConnections(KTError *error);
    // The tree, or std::nullopt with `*error` set; never throws.
    static std::optional<KTLibraryTree> readTree(const std::shared_ptr<KTSQLiteDatabase> &database,
                                                 const std::shared_ptr<KTLibrary> &library,
                                                 KTError *error);

    std::shared_ptr<KTSQLiteDatabase> m_libraryDatabase;
};
