#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "libraries/ktlibrarynode.h"
#include "platform/kterror.h"

class KTLibrary;

// The tree a reader built: the library's own item map (every item once) and its top albums.
struct KTLibraryTree {
    KTLibraryItemMap items;
    KTLibraryAlbumMap albums;
};

// What an asynchronous read delivers on the GUI thread. `tree`, when present, replaces the
// library's tree, also after a failure (a reader that could not read its files may empty the
// library this way); without it the tree stays as it is.
struct KTLibraryParseResult {
    bool success = false;
    KTError error;
    std::optional<KTLibraryTree> tree;
};

// A library reader: turns the files of one photo library into the tree of KTLibrary. The library
// chooses and makes it (KTLibrary::findParser), lets it read once and lets it go.
//
// A reader never installs the tree itself: it hands it back, and the library installs it on the
// GUI thread, so the user interface never walks a map that a worker replaces.
//
// Ownership: a reader keeps its library alive. Threads: parseLibrary runs wholly on the calling
// thread; parseLibraryAsync reads on the worker pool and delivers on the GUI thread.
class KTLibraryParser {
public:
    virtual ~KTLibraryParser() = default;
    KTLibraryParser(const KTLibraryParser &) = delete;
    KTLibraryParser &operator=(const KTLibraryParser &) = delete;

    std::shared_ptr<KTLibrary> library() const { return m_library; }
    void setLibrary(const std::shared_ptr<KTLibrary> &library) { m_library = library; }

    // Reads the library on the calling thread: the new tree, or std::nullopt with `*error` set
    // when the library could not be read.
    virtual std::optional<KTLibraryTree> parseLibrary(KTError *error) = 0;
    // Reads the library in the background and calls `completion` on the GUI thread with the
    // result. A null completion still reads, and the result is dropped.
    virtual void parseLibraryAsync(std::function<void(KTLibraryParseResult)> completion) = 0;

protected:
    explicit KTLibraryParser(std::shared_ptr<KTLibrary> library);

    // The check every reader's maker makes first: false, with a log line and `*error` set to the
    // bad-parameter error, when there is no library.
    static bool checkLibrary(const std::shared_ptr<KTLibrary> &library, KTError *error);

private:
    std::shared_ptr<KTLibrary> m_library;
};

// Makes a reader for a library, or fails with null and `*error` (the reader may refuse to open
// the library's files).
using KTLibraryParserMaker = std::function<std::shared_ptr<KTLibraryParser>(
    const std::shared_ptr<KTLibrary> &library, KTError *error)>;

namespace ktlibraries {

// The one table of reader makers, by the reader class name that KTLibrary's choice answers
// ("KTIPhotoParser", "KTLightroomParser", "KTIPhoto9Parser", "KTAperture3Parser",
// "KTILife11Parser"). Each reader registers its maker once at start-up; a later registration
// under the same name replaces the earlier one, and a null maker removes it. Any thread.
void registerParserMaker(const QString &className, KTLibraryParserMaker maker);
// The maker registered under that name; null when there is none.
KTLibraryParserMaker parserMaker(const QString &className);
// Empties the table.
void removeAllParserMakersForTesting();

}  // namespace ktlibraries
