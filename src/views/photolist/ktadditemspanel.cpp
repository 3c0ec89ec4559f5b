#include "views/photolist/ktadditemspanel.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "foundation/ktfilelocation.h"
#include "libraries/ktlibrary.h"

namespace {

bool hasCatalogExtension(const QString &name) {
    return name.endsWith(QStringLiteral(".lrcat"), Qt::CaseInsensitive);
}

// Folders and catalogs only; entries that cannot be chosen are shown disabled, so that the user
// sees why a library's inside is out of reach. Answers are kept per path: each costs a few reads
// of the disk.
class KTChoosableProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    Qt::ItemFlags flags(const QModelIndex &index) const override {
        Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
        const auto *model = static_cast<const QFileSystemModel *>(sourceModel());
        const QString path = model->filePath(mapToSource(index));
        auto it = m_choosable.constFind(path);
        if (it == m_choosable.cend())
            it = m_choosable.insert(path,
                                    KTAddItemsPanel::isChoosableURL(QUrl::fromLocalFile(path)));
        if (!it.value()) flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return flags;
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
        const auto *model = static_cast<const QFileSystemModel *>(sourceModel());
        const QModelIndex index = model->index(row, 0, parent);
        return model->isDir(index) || hasCatalogExtension(model->fileName(index));
    }

private:
    mutable QHash<QString, bool> m_choosable;
};

}  // namespace

KTAddItemsPanel::KTAddItemsPanel(QWidget *parent)
    : KTDialogController(parent),
      m_model(new QFileSystemModel(this)),
      m_proxy(new KTChoosableProxy(this)),
      m_treeView(new QTreeView),
      m_messageLabel(new QLabel),
      m_addButton(new QPushButton(tr("Add"))) {
    setWindowTitle(tr("Add"));
    m_model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    m_model->setRootPath(QDir::rootPath());
    m_proxy->setSourceModel(m_model);
    m_treeView->setModel(m_proxy);
    m_treeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_treeView->setSortingEnabled(true);
    m_treeView->sortByColumn(0, Qt::AscendingOrder);
    m_treeView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_treeView->setMinimumSize(560, 360);
    m_messageLabel->setWordWrap(true);
    auto *cancel = new QPushButton(tr("Cancel"));
    m_addButton->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &KTAddItemsPanel::alternateButtonClick);
    connect(m_addButton, &QPushButton::clicked, this, &KTAddItemsPanel::defaultButtonClick);
    connect(m_treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateItems(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_addButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_treeView);
    layout->addLayout(buttons);
    setDirectoryPath(QString());
}

bool KTAddItemsPanel::isChoosableURL(const QUrl &url) {
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists()) return false;
    if (KTLibrary::isLibraryAtURL(url))
        return !ktfoundation::isInPackageItemAtURL(QUrl::fromLocalFile(info.absolutePath()));
    if (ktfoundation::isInPackageItemAtURL(url)) return false;
    if (hasCatalogExtension(info.fileName())) return false;
    return info.isDir();
}

void KTAddItemsPanel::setDirectoryPath(const QString &path) {
    const QString folder = !path.isEmpty() && QFileInfo(path).isDir() ? path : QDir::homePath();
    const QModelIndex index = m_proxy->mapFromSource(m_model->index(folder));
    m_treeView->setRootIndex(m_proxy->mapFromSource(m_model->index(QDir::rootPath())));
    m_treeView->expand(index);
    m_treeView->scrollTo(index);
    m_treeView->setCurrentIndex(index);
    updateItems();
}

void KTAddItemsPanel::setMessage(const QString &message) { m_messageLabel->setText(message); }

void KTAddItemsPanel::selectPathsForTesting(const QStringList &paths) {
    QItemSelection selection;
    for (const QString &path : paths) {
        const QModelIndex index = m_proxy->mapFromSource(m_model->index(path));
        if (index.isValid() && (m_proxy->flags(index) & Qt::ItemIsSelectable))
            selection.select(index, index);
    }
    m_treeView->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void KTAddItemsPanel::updateItems() {
    bool any = false;
    for (const QModelIndex &index : m_treeView->selectionModel()->selectedRows()) {
        if (m_proxy->flags(index) & Qt::ItemIsSelectable) any = true;
    }
    m_addButton->setEnabled(any);
}

void KTAddItemsPanel::handleDefaultButtonClick() {
    m_chosenURLs.clear();
    for (const QModelIndex &index : m_treeView->selectionModel()->selectedRows()) {
        if (!(m_proxy->flags(index) & Qt::ItemIsSelectable)) continue;
        m_chosenURLs.append(QUrl::fromLocalFile(m_model->filePath(m_proxy->mapToSource(index))));
    }
}
