#pragma once

#include <memory>

#include <QString>
#include <QVariant>

#include "fileops/ktlibrarycontextoperationimpl.h"

class KTSQLiteDatabase;

// Moves and trashes the items of one Lightroom catalog. No file the catalog refers to is ever
// deleted or moved: trashing an item puts its image into the catalog's collection
// "Trash (Dupehound)" and marks it rejected (pick -1.0), which the catalog reader then leaves
// out; moving an item copies its file to the destination and then trashes it the same way.
//
// All edits go to a working copy of the catalog (ktdatabaseworkingcopy.h), one transaction per
// item, made when the context starts; when the context finishes, the catalog's selection is
// pointed at the trash collection and the working copy replaces the catalog in one rename. When
// no image went into the trash collection (every item held, already there, or not in the
// catalog), the working copy is dropped instead, with the trash collection it made: the catalog
// changes only when something goes. The catalog itself is byte for byte what it was until then
// (but for a write-ahead log, which goes into the catalog before the copy is made). When
// another program changed the catalog meanwhile, the catalog is left as that program wrote it
// and the replacement fails with error 1 of kKTErrorDomain saying so; while another program
// holds it, with the "in use" error. A replacement that fails finishes the context with its
// error, so none of its items count as done.
//
// Lightroom must not run meanwhile: the start waits until every Lightroom has quit (an answer
// of "Cancel" refuses the context with the user-cancelled error, which is not shown).
//
// The context keeps the state: the working copy's location and connection, the trash
// collection's id and the catalog's entity counter as last written. Registered as
// "KTLightroomOperationImpl" (ktfileops::registerLightroomOperationImpl). Threads: the file
// operation's thread, never the GUI thread (the wait for Lightroom asks there).
class KTLightroomOperationImpl : public KTLibraryContextOperationImpl {
public:
    using KTLibraryContextOperationImpl::KTLibraryContextOperationImpl;

    // The copy operation never uses this class: nothing to open.
    bool startCopyWithContext(KTFileOperationContext &context, KTError *error) override;
    bool finishCopyWithContext(KTFileOperationContext &context, KTError *error) override;

    // Copies the item's file to `destinationPath` (KeepBoth: to the next free name; Replace: in
    // the place of what is there; TryAgain: again), then trashes the item in the catalog
    // (TryAgain: again). Any other answer fails the item; the last error goes to `*error`. A
    // copy made under a free name is removed again when the item fails, and kept in the
    // context's madeCopies until the catalog is written.
    [[nodiscard]] bool moveItem(const std::shared_ptr<KTOperationItem> &item,
                                const QString &destinationPath, KTError *error = nullptr) override;
    // Puts the item's image into the trash collection and rejects it, in one transaction. An
    // image that is not in the catalog, or already in the trash collection, succeeds without a
    // write.
    [[nodiscard]] bool moveToTrashItem(const KTOperationItem &item,
                                       KTError *error = nullptr) override;

    // The value of a row of Adobe_variablesTable as stored (number or text); invalid when there
    // is no such row, no name or no connection, or the query failed (then with `*error`).
    QVariant fetchAdobeVariable(const QString &name, KTSQLiteDatabase *database,
                                KTError *error = nullptr) const;
    [[nodiscard]] bool updateAdobeVariable(const QString &name, const QVariant &value,
                                           KTSQLiteDatabase *database,
                                           KTError *error = nullptr) const;
    [[nodiscard]] bool deleteAdobeVariable(const QString &name, KTSQLiteDatabase *database,
                                           KTError *error = nullptr) const;
    // The id of the collection "Trash (Dupehound)"; 0 when there is none.
    qint64 fetchTrashIDFromDatabase(KTSQLiteDatabase *database, KTError *error = nullptr) const;
    // Writes the collection `id` with its three content rows (ids id+1 to id+3); the last id
    // used, or 0 at the first insert that fails.
    qint64 insertTrashWithID(qint64 id, KTSQLiteDatabase *database, KTError *error = nullptr) const;
    // Makes the trash collection after the catalog's entity counter and moves the counter on,
    // in one transaction; the collection's id, or 0.
    qint64 createTrashInDatabase(KTSQLiteDatabase *database, KTError *error = nullptr) const;
    // False with `*error` set when the query failed.
    bool existsImageWithID(qint64 imageID, KTSQLiteDatabase *database,
                           KTError *error = nullptr) const;
    bool isInTrashImageWithID(qint64 imageID, KTSQLiteDatabase *database,
                              KTError *error = nullptr) const;

    // Waits for Lightroom to quit, makes and opens the working copy, finds or makes the trash
    // collection and reads the entity counter.
    [[nodiscard]] bool openContextLibrary(KTFileOperationContext &context,
                                          KTError *error = nullptr) override;
    // Writes the selection variables, closes the working copy and puts it in the catalog's
    // place; true at once when nothing is open. When no image went into the trash collection,
    // the working copy is dropped instead and the catalog is left as it was. When the catalog
    // cannot be replaced, the copies its moves put in their destinations are removed again:
    // none of those moves happened.
    [[nodiscard]] bool closeContextLibrary(KTFileOperationContext &context,
                                           KTError *error = nullptr) override;

    // The text of "AgLibrary_activeSources3" that makes the collection `trashID` the active
    // source.
    static QString activeSourcesText(qint64 trashID);

private:
    // Closes and removes the working copy, leaving the catalog as it was.
    static void discardWorkingCopy(KTFileOperationContext &context);
};

namespace ktfileops {

// Registers KTLightroomOperationImpl as "KTLightroomOperationImpl". Call once at start-up.
void registerLightroomOperationImpl();

}  // namespace ktfileops
