/*
 * Presents libraries and their nested albums to Qt views as a one-column tree. setLibraries()
 * walks the nodes once and records parent, row and children of each in m_entries; the structural
 * calls answer from that record, while titles and icons are read from the nodes when asked for. An
 * index carries its node's address, which is also the key into m_entries, and the shared pointer
 * held there keeps that address valid until the next reset. A drag turns the selected indexes into
 * nodes, and those into a list of distinct items.
 */
#include "views/mediapalette/ktlibraryoutlinemodel.h"

#include <unordered_set>

#include <QIcon>
#include <QPixmap>

#include "browser/ktbrowsermimedata.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"

KTLibraryOutlineModel::KTLibraryOutlineModel(QObject *parent) : QAbstractItemModel(parent) {}

KTLibraryOutlineModel::~KTLibraryOutlineModel() = default;

void KTLibraryOutlineModel::setLibraries(const std::vector<std::shared_ptr<KTLibrary>> &libraries) {
    beginResetModel();
    // Releases the previous snapshot, and with it possibly its nodes. It must stay between
    // beginResetModel() and endResetModel(), which tell the views to drop indexes that still carry
    // those addresses.
    m_topLevel.clear();
    m_entries.clear();
    int row = 0;
    for (const auto &library : libraries) {
        // The row advances only for a library that is kept, so it equals the position in
        // m_topLevel: from A, null, A, B come A at row 0 and B at row 1.
        if (!library || m_entries.contains(library.get())) continue;
        m_topLevel.push_back(library.get());
        addSubtree(library, nullptr, row++);
    }
    endResetModel();
}

void KTLibraryOutlineModel::addSubtree(const std::shared_ptr<KTLibraryNode> &node,
                                       KTLibraryNode *parent, int row) {
    Entry entry;
    entry.node = node;
    entry.parent = parent;
    entry.row = row;
    std::vector<std::shared_ptr<KTLibraryNode>> albums;
    for (qint64 i = 0; i < node->numberOfAlbums(); ++i) {
        std::shared_ptr<KTLibraryNode> album = node->albumAtIndex(i);
        // A node met twice would give one index two parents.
        if (album && !m_entries.contains(album.get())) albums.push_back(album);
    }
    for (const auto &album : albums) entry.children.push_back(album.get());
    // Entered before descending, so that a descendant which lists this node again finds it in
    // m_entries and leaves it out.
    m_entries.insert(node.get(), std::move(entry));
    int childRow = 0;
    // childRow runs in step with entry.children, so index() and indexOfNode() agree on the row of
    // a node.
    for (const auto &album : albums) addSubtree(album, node.get(), childRow++);
}

KTLibraryNode *KTLibraryOutlineModel::nodeAtIndex(const QModelIndex &index) const {
    // An internal pointer means a node only in this model's own indexes, hence the check against
    // indexes of other models.
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<KTLibraryNode *>(index.internalPointer());
}

std::shared_ptr<KTLibraryNode> KTLibraryOutlineModel::sharedNodeAtIndex(
    const QModelIndex &index) const {
    // A null node is never entered in m_entries, so an invalid index simply finds nothing.
    const auto found = m_entries.constFind(nodeAtIndex(index));
    return found == m_entries.constEnd() ? nullptr : found->node;
}

QModelIndex KTLibraryOutlineModel::indexOfNode(const KTLibraryNode *node) const {
    // The pointer is only looked up, not followed, so a node outside the snapshot yields an
    // invalid index.
    const auto found = m_entries.constFind(node);
    if (found == m_entries.constEnd()) return {};
    return createIndex(found->row, 0, const_cast<KTLibraryNode *>(node));
}

std::shared_ptr<KTLibrary> KTLibraryOutlineModel::libraryAtRow(int row) const {
    if (row < 0 || row >= int(m_topLevel.size())) return nullptr;
    return std::dynamic_pointer_cast<KTLibrary>(m_entries.value(m_topLevel[size_t(row)]).node);
}

std::vector<std::shared_ptr<KTLibraryItem>> KTLibraryOutlineModel::nestedItemsOfNodes(
    const std::vector<KTLibraryNode *> &nodes) {
    std::vector<std::shared_ptr<KTLibraryItem>> items;
    std::unordered_set<const KTLibraryItem *> seen;
    for (const KTLibraryNode *node : nodes) {
        if (!node) continue;
        for (auto &item : node->allNestedItems()) {
            // insert() reports true only for the first sighting. When a library and one of its
            // albums are both given, the album's items are already in the list and are not added
            // again.
            if (item && seen.insert(item.get()).second) items.push_back(std::move(item));
        }
    }
    return items;
}

QModelIndex KTLibraryOutlineModel::index(int row, int column, const QModelIndex &parent) const {
    if (column != 0 || row < 0) return {};
    // An invalid parent stands for the root, whose children are the libraries.
    const std::vector<KTLibraryNode *> *children = &m_topLevel;
    if (parent.isValid()) {
        const auto found = m_entries.constFind(nodeAtIndex(parent));
        if (found == m_entries.constEnd()) return {};
        children = &found->children;
    }
    if (row >= int(children->size())) return {};
    return createIndex(row, 0, (*children)[size_t(row)]);
}

QModelIndex KTLibraryOutlineModel::parent(const QModelIndex &child) const {
    const auto found = m_entries.constFind(nodeAtIndex(child));
    if (found == m_entries.constEnd() || !found->parent) return {};
    return indexOfNode(found->parent);
}

int KTLibraryOutlineModel::rowCount(const QModelIndex &parent) const {
    if (!parent.isValid()) return int(m_topLevel.size());
    // By Qt's convention only the first column has children.
    if (parent.column() != 0) return 0;
    const auto found = m_entries.constFind(nodeAtIndex(parent));
    return found == m_entries.constEnd() ? 0 : int(found->children.size());
}

int KTLibraryOutlineModel::columnCount(const QModelIndex &) const { return 1; }

bool KTLibraryOutlineModel::hasChildren(const QModelIndex &parent) const {
    // The root is expandable; a node when it has albums.
    if (!parent.isValid()) return true;
    const KTLibraryNode *node = nodeAtIndex(parent);
    // The row count comes from the snapshot, so albums a node has gained since the last
    // setLibraries() do not make it expandable.
    return node && node->isExpandable() && rowCount(parent) > 0;
}

QVariant KTLibraryOutlineModel::data(const QModelIndex &index, int role) const {
    const KTLibraryNode *node = nodeAtIndex(index);
    if (!node) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return node->title();
        case Qt::DecorationRole: {
            QIcon icon;
            if (!node->icon().isNull()) icon.addPixmap(QPixmap::fromImage(node->icon()));
            if (!node->iconSelected().isNull())
                icon.addPixmap(QPixmap::fromImage(node->iconSelected()), QIcon::Selected);
            // Without either image the view gets an invalid value, which means no decoration,
            // instead of an empty icon.
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        default:
            return {};
    }
}

Qt::ItemFlags KTLibraryOutlineModel::flags(const QModelIndex &index) const {
    if (!nodeAtIndex(index)) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList KTLibraryOutlineModel::mimeTypes() const { return {kKTLibraryItemPointersPboardType}; }

QMimeData *KTLibraryOutlineModel::mimeData(const QModelIndexList &indexes) const {
    // In node order: the view hands the indexes in the order they were selected.
    QModelIndexList sorted = indexes;
    std::sort(sorted.begin(), sorted.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        // The rows from the top level down to the index, compared element by element: {0} comes
        // before {0, 2}, and that before {1}, so a node precedes its albums and a library's albums
        // precede the next library.
        auto path = [this](QModelIndex index) {
            std::vector<int> rows;
            for (; index.isValid(); index = parent(index)) rows.insert(rows.begin(), index.row());
            return rows;
        };
        return path(a) < path(b);
    });
    std::vector<KTLibraryNode *> nodes;
    for (const QModelIndex &index : sorted) {
        if (KTLibraryNode *node = nodeAtIndex(index)) nodes.push_back(node);
    }
    const auto items = nestedItemsOfNodes(nodes);
    // With null data Qt's item views start no drag.
    if (items.empty()) return nullptr;
    auto *data = new KTBrowserMimeData;
    data->setLibraryItems(QList<std::shared_ptr<KTLibraryItem>>(items.begin(), items.end()));
    return data;
}
