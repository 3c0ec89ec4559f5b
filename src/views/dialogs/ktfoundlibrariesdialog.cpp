/*
 * Lets the user pick from two library lists merged into one. The constructor fills m_allLibraries
 * and builds one table row per entry, so a row number is also an index into that list. A click on
 * a row's box goes through checkBoxClicked() into m_checkedLibraries, which decides whether Add is
 * enabled and which entries librariesToImport() returns. The title text and the first state of Add
 * are set in windowDidLoad(), just before the first showing.
 */
#include "views/dialogs/ktfoundlibrariesdialog.h"

#include <QCheckBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "controls/ktstyle.h"
#include "items/ktlibraryinterface.h"
#include "views/dialogs/ktfoundlibrariestablecellview.h"

namespace {

constexpr int kRowHeight = 44;
// Matches the fixed size of the cell's icon label; a larger pixmap would be cut off there.
constexpr int kIconSize = 32;

}  // namespace

KTFoundLibrariesDialog::KTFoundLibrariesDialog(const KTLibraryList &createdLibraries,
                                               const KTLibraryList &updatedLibraries,
                                               QWidget *parent)
    : KTDialogController(parent),
      m_titleLabel(new QLabel),
      m_tableView(new QTableWidget),
      m_importItemsCheckBox(new QCheckBox),
      m_addButton(new QPushButton(tr("Add"))),
      m_cancelButton(new QPushButton(tr("Cancel"))) {
    for (const KTLibraryList *list : {&createdLibraries, &updatedLibraries}) {
        for (const auto &library : *list) {
            // Compares pointers, not paths: created A, B and updated B, C give A, B, C, while two
            // objects for one path would give two rows. Skipping null means that each row has a
            // library.
            if (!library || m_allLibraries.contains(library)) continue;
            m_allLibraries.append(library);
            // The set holds bare pointers used only as keys; the shared pointers in m_allLibraries
            // keep them valid.
            m_checkedLibraries.insert(library.get());
        }
    }

    // In number with the title above it.
    m_importItemsCheckBox->setText(m_allLibraries.size() == 1
                                       ? tr("Also add the photos of this library")
                                       : tr("Also add the photos of these libraries"));
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setMinimumWidth(460);
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);

    m_tableView->setColumnCount(1);
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->setShowGrid(false);
    // Room for three rows, 44 * 3 + 4 = 136 pixels; a longer list scrolls.
    m_tableView->setMinimumHeight(kRowHeight * 3 + 4);
    const int rows = numberOfRows();
    // The rows must exist before setCellWidget() can place a cell in them.
    m_tableView->setRowCount(rows);
    for (int row = 0; row < rows; ++row) m_tableView->setCellWidget(row, 0, viewForRow(row));

    m_importItemsCheckBox->setChecked(m_shouldImportItems);
    // Linked both ways, so the box and the property follow each other whichever is changed.
    connect(m_importItemsCheckBox, &QCheckBox::toggled, this,
            &KTFoundLibrariesDialog::setShouldImportItems);
    connect(this, &KTFoundLibrariesDialog::shouldImportItemsChanged, m_importItemsCheckBox,
            &QCheckBox::setChecked);

    m_addButton->setDefault(true);
    for (QPushButton *button : {m_addButton, m_cancelButton})
        button->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    m_importItemsCheckBox->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    // An auto-default Cancel would take over as the default button while it has the focus, and
    // Return would then cancel.
    m_cancelButton->setAutoDefault(false);
    connect(m_addButton, &QPushButton::clicked, this, &KTFoundLibrariesDialog::defaultButtonClick);
    connect(m_cancelButton, &QPushButton::clicked, this,
            &KTFoundLibrariesDialog::alternateButtonClick);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_importItemsCheckBox);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_addButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_tableView, 1);
    layout->addLayout(buttons);
}

KTFoundLibrariesDialog::~KTFoundLibrariesDialog() = default;

// False for null and for a library that is not in the list, since neither is ever put in the set.
bool KTFoundLibrariesDialog::isLibraryChecked(
    const std::shared_ptr<KTLibraryInterface> &library) const {
    return m_checkedLibraries.contains(library.get());
}

// Walks the full list and filters it by the set, because the unordered set has no order to offer.
// The result is empty when nothing is checked.
KTLibraryList KTFoundLibrariesDialog::librariesToImport() const {
    KTLibraryList libraries;
    for (const auto &library : m_allLibraries)
        if (isLibraryChecked(library)) libraries.append(library);
    return libraries;
}

void KTFoundLibrariesDialog::setShouldImportItems(bool shouldImportItems) {
    // Ends the round trip of the two connections: a call with true emits, the box is checked, its
    // toggled signal calls back with true, and this line returns. The member must therefore be
    // assigned before the signal is emitted.
    if (m_shouldImportItems == shouldImportItems) return;
    m_shouldImportItems = shouldImportItems;
    Q_EMIT shouldImportItemsChanged(shouldImportItems);
}

int KTFoundLibrariesDialog::numberOfRows() const { return int(m_allLibraries.size()); }

// A row out of range gets a null library and a cell that stays blank. The new cell has no parent
// until the table takes it.
KTFoundLibrariesTableCellView *KTFoundLibrariesDialog::viewForRow(int row) {
    auto *cell = new KTFoundLibrariesTableCellView;
    cell->setObjectValue(m_allLibraries.value(row));
    setupFoundLibrariesTableCellView(*cell, row);
    QCheckBox *checkBox = cell->checkbox();
    // clicked, unlike toggled, is not emitted by setChecked(), so filling a cell does not change
    // the checked set.
    connect(checkBox, &QCheckBox::clicked, this, [this, checkBox] { checkBoxClicked(checkBox); });
    return cell;
}

void KTFoundLibrariesDialog::setupFoundLibrariesTableCellView(KTFoundLibrariesTableCellView &cell,
                                                              int row) {
    const std::shared_ptr<KTLibraryInterface> library = m_allLibraries.value(row);
    if (!library) return;
    const QString path = library->libraryPath();
    const QFileIconProvider icons;
    cell.imageView()->setPixmap(icons.icon(QFileInfo(path)).pixmap(kIconSize, kIconSize));
    cell.textField()->setText(library->title());
    cell.pathControl()->setText(path);
    cell.pathControl()->setToolTip(path);
    // Read from the set, so filling a cell again keeps the user's choice.
    cell.checkbox()->setChecked(isLibraryChecked(library));
}

// Finds the row by looking for the cell that holds this box. This relies on the table keeping the
// order of m_allLibraries; sorting or removing rows would make it change the wrong library. A null
// or unknown box leaves row at -1 and the set as it was.
void KTFoundLibrariesDialog::checkBoxClicked(QCheckBox *checkBox) {
    int row = -1;
    for (int index = 0; checkBox && index < m_tableView->rowCount(); ++index) {
        auto *cell =
            qobject_cast<KTFoundLibrariesTableCellView *>(m_tableView->cellWidget(index, 0));
        if (cell && cell->checkbox() == checkBox) row = index;
    }
    if (row >= 0) {
        const KTLibraryInterface *library = m_allLibraries.at(row).get();
        // The box already has its new state when clicked is emitted.
        if (checkBox->isChecked())
            m_checkedLibraries.insert(library);
        else
            m_checkedLibraries.erase(library);
    }
    updateAddButton();
}

void KTFoundLibrariesDialog::windowDidLoad() {
    KTDialogController::windowDidLoad();
    const qsizetype count = m_allLibraries.size();
    m_titleLabel->setText(
        count == 1
            ? tr("One media library was found. Do you want to add it to the Media Browser?")
            : tr("%1 media libraries were found. Do you want to add them to the Media Browser?")
                  .arg(count));
    // The button starts out enabled, so this call is what turns it off when the dialog was made
    // with no libraries.
    updateAddButton();
}

void KTFoundLibrariesDialog::updateAddButton() {
    m_addButton->setEnabled(!m_checkedLibraries.empty());
}
