/*
 * Edits a list of folder paths that it does not own: reading, adding, removing and moving go
 * through the operations given to the constructor. Folders come in from the add panel or by
 * dropping, and leave after a confirming alert. Each change is followed by a full reload, so the
 * table shows what the owner of the list kept and not what was asked for. The panel and the alert
 * answer later through callbacks, which check that the widget still exists.
 */
#include "preferences/ktpreferencesfolderlist.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "controls/ktalert.h"
#include "foundation/ktfilelocation.h"
#include "libraries/ktlibrary.h"
#include "preferences/ktpreferencestableview.h"
#include "views/photolist/ktadditemspanel.h"
#include "views/review/ktpathcontrol.h"
#include "views/review/ktpathcontroltablecellview.h"

namespace {

constexpr int kFolderListRowHeight = 24;

}  // namespace

KTPreferencesFolderList::KTPreferencesFolderList(Operations operations, Texts texts,
                                                 QWidget *parent)
    : QWidget(parent),
      m_operations(std::move(operations)),
      m_texts(std::move(texts)),
      m_model(new QStandardItemModel(this)),
      m_tableView(new KTPreferencesTableView),
      m_addButton(new QPushButton(QStringLiteral("+"))),
      m_removeButton(new QPushButton(QStringLiteral("\u2212"))) {
    m_tableView->setModel(m_model);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->verticalHeader()->setDefaultSectionSize(kFolderListRowHeight);
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->setFilesAcceptor([this](const QList<QUrl> &urls) { return addDroppedURLs(urls); });
    // Without movePaths the list has no order the user could change, so dragging rows is not set
    // up.
    if (m_operations.movePaths) {
        m_tableView->setRowsMimeType(kFolderIndexesMimeType);
        m_tableView->setRowsMover([this](const KTIndexSet &rows, qint64 row) {
            const KTIndexSet moved = m_operations.movePaths(rows, row);
            reloadData();
            return moved;
        });
    }
    // The selection model comes with setModel, so this connection has to follow it and would be
    // lost if another model were set.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateRemoveButton(); });

    m_addButton->setFixedWidth(32);
    m_removeButton->setFixedWidth(32);
    m_addButton->setToolTip(tr("Add"));
    m_removeButton->setToolTip(tr("Remove"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { addFolder(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { removeFolder(); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tableView);
    layout->addLayout(buttons);

    reloadData();
}

void KTPreferencesFolderList::reloadData() {
    const QStringList paths = m_operations.paths ? m_operations.paths() : QStringList();
    const bool showsOrder = bool(m_operations.movePaths);
    // The order numbers take column 0 when they are shown, which moves the paths to column 1.
    const int pathColumn = showsOrder ? 1 : 0;
    m_model->clear();
    m_model->setColumnCount(pathColumn + 1);
    for (int row = 0; row < paths.size(); ++row) {
        QList<QStandardItem *> items;
        if (showsOrder) {
            auto *order = new QStandardItem(QStringLiteral("%1.").arg(row + 1));
            order->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items.append(order);
        }
        auto *path = new QStandardItem;
        // The path is kept under a role of its own and not as the item's text, so that no text is
        // painted beneath the path bar laid over the cell.
        path->setData(paths.at(row), Qt::UserRole);
        path->setToolTip(paths.at(row));
        items.append(path);
        for (QStandardItem *item : items) item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
        m_model->appendRow(items);
    }
    // A short list: one path bar per row reads better than a painted path, and costs little.
    for (int row = 0; row < paths.size(); ++row) {
        auto *cell = new KTPathControlTableCellView;
        cell->pathControl()->setURL(QUrl::fromLocalFile(paths.at(row)));
        // The view takes ownership of the cell and deletes it when its row goes, so each reload
        // makes new ones. The row must already be in the model for the index to be valid.
        m_tableView->setIndexWidget(m_model->index(row, pathColumn), cell);
    }
    if (showsOrder) m_tableView->setColumnWidth(0, 36);
    // Clearing the model resets the selection without a selectionChanged signal, so the button
    // would stay enabled with nothing selected.
    updateRemoveButton();
}

void KTPreferencesFolderList::addFolder() {
    auto *panel = new KTAddItemsPanel(window());
    panel->setMessage(m_texts.panelMessage);
    // The sheet answers after this method has returned, and the list may be gone by then.
    QPointer<KTPreferencesFolderList> self(this);
    panel->beginSheetForHostWindow(window(), QVariant(), [self, panel](int code, const QVariant &) {
        // The deletion waits for the event loop, so the chosen URLs can still be read below.
        panel->deleteLater();
        if (self && code == KTDialogController::kDefaultReturn)
            self->addChosenURLs(panel->chosenURLs());
    });
}

void KTPreferencesFolderList::addChosenURLs(const QList<QUrl> &urls) {
    for (const QUrl &url : urls) {
        // An unsuitable choice is passed over without a message, and the others are still added.
        if (shouldEnableURL(url)) m_operations.addPath(url.toLocalFile());
    }
    reloadData();
}

void KTPreferencesFolderList::removeFolder() {
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    const int row = selected.last().row();
    // The path is remembered with its row for the check after the alert. If row 1 was "/B" and
    // holds "/C" by the time the user confirms, nothing is removed.
    const QString path = m_operations.paths().value(row);
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Critical);
    alert->setMessageText(tr("Are you sure you want to remove the folder?"));
    alert->setInformativeText(m_texts.removeInformativeText);
    alert->addButtonWithTitle(tr("Remove"));
    alert->addButtonWithTitle(tr("Cancel"));
    QPointer<KTPreferencesFolderList> self(this);
    alert->beginSheetModalForWindow(window(), [self, alert, row, path](int code) {
        alert->deleteLater();
        if (!self || code != KTAlert::kDefaultReturn) return;
        // The question named this folder: if the list changed meanwhile, another row is not
        // removed in its place.
        if (self->m_operations.paths().value(row) != path) return;
        self->m_operations.removePathAtIndex(row);
        self->reloadData();
    });
}

// Sorts out the dropped items before adding the first one. The answer is false, with the list
// untouched, when none of them is an existing local folder or library.
bool KTPreferencesFolderList::addDroppedURLs(const QList<QUrl> &urls) {
    QStringList kept;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists()) continue;
        // A library can be a single file, so what is not a folder gets the library check; a plain
        // photo file fails both and is skipped.
        if (info.isDir() || KTLibrary::isLibraryAtURL(url)) kept.append(info.absoluteFilePath());
    }
    if (kept.isEmpty()) return false;
    // The result of addPath is not looked at: the reload shows whether a path was taken.
    for (const QString &path : kept) m_operations.addPath(path);
    reloadData();
    return true;
}

// Plain folders and files pass. Packages and ".lrcat" files, whatever the case of the suffix, must
// prove to be a library: "/Photos/Trip" passes at once if it is no package, while
// "/Photos/Trip.LRCAT" depends on the library check.
bool KTPreferencesFolderList::shouldEnableURL(const QUrl &url) {
    const QString path = url.toLocalFile();
    const bool isCatalog = path.endsWith(QStringLiteral(".lrcat"), Qt::CaseInsensitive);
    if (!isCatalog && !ktfoundation::isPackageAtURL(url)) return true;
    return KTLibrary::isLibraryAtURL(url);
}

void KTPreferencesFolderList::updateRemoveButton() {
    m_removeButton->setEnabled(m_tableView->selectionModel()->hasSelection());
}
