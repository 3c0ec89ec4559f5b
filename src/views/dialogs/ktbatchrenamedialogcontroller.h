#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include <QHash>
#include <QSet>
#include <QStringList>

#include "items/ktoperationitem.h"
#include "views/dialogs/ktdialogcontroller.h"

class KTBatchRenamer;
class QAbstractTableModel;
class QTableView;

// The sheet in which the user sets up a batch rename of the items about to be copied or moved
// to a folder under new names. Its controls edit a KTBatchRenamer; a two-column preview ("Old"
// and "New") follows every change at once, in the renamer's sort order. When the sheet ends
// with the default button (1) the caller pairs items() with convertedNames() by index; Cancel
// ends it with 0. Whatever the button, the settings are saved to the user defaults when it ends.
//
// The names are the renamer's as they stand: one that is no plain file name (it holds "/" or is
// "..") is refused by the copy or move for its item alone, which fails with an error and writes
// nothing.
//
// Ownership: a Qt parent, as every dialog (see KTDialogController); it owns its renamer.
// GUI thread only.
class KTBatchRenameDialogController : public KTDialogController {
    Q_OBJECT
public:
    // REQUIRES: `renamer` is not null.
    KTBatchRenameDialogController(std::unique_ptr<KTBatchRenamer> renamer,
                                  KTOperationItemList items, QWidget *parent = nullptr);
    ~KTBatchRenameDialogController() override;

    // The seventeen renamer properties the sheet follows, in the renamer's order.
    static const QStringList &batchRenamerKeys();

    KTBatchRenamer *batchRenamer() const { return m_batchRenamer.get(); }
    // In the caller's order.
    const KTOperationItemList &items() const { return m_items; }
    // In the renamer's sort order: the preview's rows.
    const KTOperationItemList &sortedItems() const { return m_sortedItems; }
    // The distinct base names (the file name without its extension, else the title), in the
    // order they first occur in sortedItems().
    const QStringList &sortedFileNames() const { return m_sortedFileNames; }
    // The items of each file type ("" for none), in sorted order.
    const std::map<QString, KTOperationItemList> &sortedItemsByFormats() const {
        return m_sortedItemsByFormats;
    }
    QTableView *previewTableView() const { return m_previewTableView; }

    // The new names, one per item of items(), in that order; each is the name the preview shows
    // for its item.
    QStringList convertedNames() const;

    // Sorts the items again by the renamer's sort kind and reloads the preview.
    void resortPhotos();

    // The new names given to more than one item: they all go to one folder, where only one of
    // them can keep such a name. The preview marks them before the request starts.
    const QSet<QString> &repeatedNewNames() const { return m_repeatedNewNames; }

    // The preview's data: one row per sorted item; column "Old" the item's file name, "New" its
    // new name, any other column empty.
    int numberOfRows() const;
    QString objectValueForTableColumn(const QString &identifier, int row) const;

protected:
    // Starts following the renamer and sorts.
    void windowDidLoad() override;
    // Saves the settings and stops following the renamer.
    void prepareToClose() override;

private Q_SLOTS:
    // Connected to the change signal of every property of batchRenamerKeys().
    void renamerPropertyChanged();

private:
    void observeValueForKeyPath(const QString &keyPath);
    void reloadPreview(bool rowsChanged);
    // The item's position for the renamer, as the index source kind counts (a kind of no known
    // value counts sorted items); an item listed twice takes its first place.
    quint64 positionForItem(const KTOperationItem &item) const;
    QWidget *makeSettingsControls();

    std::unique_ptr<KTBatchRenamer> m_batchRenamer;
    KTOperationItemList m_items;
    KTOperationItemList m_sortedItems;
    QStringList m_sortedFileNames;
    std::map<QString, KTOperationItemList> m_sortedItemsByFormats;
    // The first place of each item in sortedItems and in its file type's list, and of each base
    // name in sortedFileNames, so that a position costs no search.
    std::unordered_map<const KTOperationItem *, quint64> m_sortedPositions;
    std::unordered_map<const KTOperationItem *, quint64> m_formatPositions;
    QHash<QString, quint64> m_fileNamePositions;
    QSet<QString> m_repeatedNewNames;
    QAbstractTableModel *m_previewModel;
    QTableView *m_previewTableView;
    QList<QMetaObject::Connection> m_observations;
};
