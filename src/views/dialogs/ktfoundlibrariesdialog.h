#pragma once

#include <memory>
#include <unordered_set>

#include "items/ktdatabasedelegate.h"
#include "views/dialogs/ktdialogcontroller.h"

class KTFoundLibrariesTableCellView;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The sheet that asks which of the photo libraries an import came across to add to the Media
// Browser: one row per library with a check box (all on at first), its icon, title and path; a
// title line that counts them; a check box for importing the libraries' items too; Add (code 1,
// enabled while at least one library is checked) and Cancel (code 0). On Add the caller takes
// librariesToImport() and shouldImportItems().
//
// Ownership: a Qt parent, as every dialog (see KTDialogController). GUI thread only.
class KTFoundLibrariesDialog : public KTDialogController {
    Q_OBJECT
    Q_PROPERTY(bool shouldImportItems READ shouldImportItems WRITE setShouldImportItems NOTIFY
                   shouldImportItemsChanged)
public:
    // The created libraries followed by the updated ones, each once (a library in both lists
    // keeps its first place), all checked.
    KTFoundLibrariesDialog(const KTLibraryList &createdLibraries,
                           const KTLibraryList &updatedLibraries, QWidget *parent = nullptr);
    ~KTFoundLibrariesDialog() override;

    const KTLibraryList &allLibraries() const { return m_allLibraries; }
    bool isLibraryChecked(const std::shared_ptr<KTLibraryInterface> &library) const;
    // The checked libraries in the order of allLibraries(), whatever the order of the clicks.
    KTLibraryList librariesToImport() const;

    bool shouldImportItems() const { return m_shouldImportItems; }
    void setShouldImportItems(bool shouldImportItems);

    QTableWidget *tableView() const { return m_tableView; }
    QPushButton *addButton() const { return m_addButton; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QCheckBox *importItemsCheckBox() const { return m_importItemsCheckBox; }

    // The list's rows: one per library.
    int numberOfRows() const;
    // The row's cell, made for it and shown by the list, which owns it.
    KTFoundLibrariesTableCellView *viewForRow(int row);
    void setupFoundLibrariesTableCellView(KTFoundLibrariesTableCellView &cell, int row);

public Q_SLOTS:
    // The action of every row's check box: the row's library joins or leaves the checked set.
    void checkBoxClicked(QCheckBox *checkBox);

Q_SIGNALS:
    void shouldImportItemsChanged(bool shouldImportItems);

protected:
    void windowDidLoad() override;

private:
    void updateAddButton();

    KTLibraryList m_allLibraries;
    std::unordered_set<const KTLibraryInterface *> m_checkedLibraries;
    bool m_shouldImportItems = false;
    QLabel *m_titleLabel;
    QTableWidget *m_tableView;
    QCheckBox *m_importItemsCheckBox;
    QPushButton *m_addButton;
    QPushButton *m_cancelButton;
};
