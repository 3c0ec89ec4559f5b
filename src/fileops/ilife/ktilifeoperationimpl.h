#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "fileops/ktlibrarycontextoperationimpl.h"

// Moves the items of an iPhoto 9 or Aperture 3 library to the library's own trash by marking
// them trashed in the library database ("Library.apdb"); the picture files stay where they are.
// Moving an item out of such a library copies its file to the destination first and then puts
// the item in the library's trash. Copying is plain file copying, inherited.
//
// The database is edited in place, only while iPhoto and Aperture are closed: opening empties
// the library's row-id index tables (which those applications rebuild), and every item is then
// edited in one transaction of its own, committed before the next item, so that SQLite's journal
// keeps the file whole through a crash or a full disk and a cancelled operation leaves the items
// done so far in the trash.
//
// Ownership and threads: as KTFileOperationImpl; the connection lives in the context from the
// start of a move or trash until its finish, used by the operation's thread only.
class KTILifeOperationImpl : public KTLibraryContextOperationImpl {
public:
    using KTLibraryContextOperationImpl::KTLibraryContextOperationImpl;

    // The maker registered as "KTILifeOperationImpl".
    static std::unique_ptr<KTFileOperationImpl> make(
        std::shared_ptr<KTFileOperationContext> context, KTFileOperation &operation);

    // Waits until iPhoto and Aperture are closed (false with the user-cancelled error when the
    // user gives up), opens the library database read-write and empties its index tables in one
    // transaction. False with the database layer's error (naming the library) when the database
    // cannot be opened or edited; nothing is left open then.
    [[nodiscard]] bool openContextLibrary(KTFileOperationContext &context,
                                          KTError *error = nullptr) override;
    // Closes the connection; true once the library is no longer open. Never sets `error`.
    bool closeContextLibrary(KTFileOperationContext &context, KTError *error = nullptr) override;

    // Puts the item's version in the library's trash, with its master and every version of it
    // when no other live version is left, and counts its project and albums one version less,
    // all in one transaction. A version already in the trash succeeds without writing. False
    // with the error when a statement fails (everything of the item is rolled back) or when the
    // item's version is not in the database (nothing is written). REQUIRES: the library is open.
    [[nodiscard]] bool moveToTrashItem(const KTOperationItem &item,
                                       KTError *error = nullptr) override;
    // Copies the item's file to `destinationPath` (nothing when it is already there), resolving a
    // failed copy through the error handler, then puts the item in the library's trash.
    [[nodiscard]] bool moveItem(const std::shared_ptr<KTOperationItem> &item,
                                const QString &destinationPath, KTError *error = nullptr) override;

    // The library database of the package: "Database/apdb/Library.apdb" when that file exists,
    // else "Database/Library.apdb".
    static QString libraryDatabasePath(const QUrl &libraryURL);

private:
    // The copy of step 2 of a move, with its error handling; `destinationPath` becomes the path
    // finally used. `*replaced` tells whether the copy took the place of a file that was there.
    bool copyForMove(const std::shared_ptr<KTOperationItem> &item, QString &destinationPath,
                     KTError &error, bool *replaced);
};

namespace ktfileops {

// Registers KTILifeOperationImpl as the implementation of iPhoto 9 and Aperture 3 libraries.
void registerILifeOperationImplMaker();

}  // namespace ktfileops
