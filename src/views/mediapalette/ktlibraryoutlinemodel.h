#pragma once

#include <memory>
#include <vector>

#include <QAbstractItemModel>
#include <QHash>

class KTLibrary;
class KTLibraryItem;
class KTLibraryNode;

// The media palette's outline: the catalog's photo libraries at the top level and their albums
// below, as a tree model over the library nodes. The tree is taken as a snapshot at each
// setLibraries() (the palette's "reload the outline"); the model keeps every node of the
// snapshot alive, so a library that installs a new tree after a read never leaves the view with
// a node that is gone.
//
// A row shows the node's title and its icon, with the node's selected icon in the icon's
// Selected mode. Rows can be dragged: the drag carries every item of the dragged nodes and of
// their albums, each once, in node order, in the browser's shared-reference format.
//
// GUI thread only.
class KTLibraryOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit KTLibraryOutlineModel(QObject *parent = nullptr);
    ~KTLibraryOutlineModel() override;

    // Resets the model to `libraries` (in that order) and their trees as they are now.
    void setLibraries(const std::vector<std::shared_ptr<KTLibrary>> &libraries);

    // The node at `index`; null for the root and for an invalid index.
    KTLibraryNode *nodeAtIndex(const QModelIndex &index) const;
    std::shared_ptr<KTLibraryNode> sharedNodeAtIndex(const QModelIndex &index) const;
    // The index of `node` in the snapshot; invalid when it is not there.
    QModelIndex indexOfNode(const KTLibraryNode *node) const;
    // The library at the top-level row; null outside.
    std::shared_ptr<KTLibrary> libraryAtRow(int row) const;

    // The items of `nodes` and of all their albums, each once, the nodes in the order given.
    static std::vector<std::shared_ptr<KTLibraryItem>> nestedItemsOfNodes(
        const std::vector<KTLibraryNode *> &nodes);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    // A KTBrowserMimeData of the nested items; null when the nodes hold no item.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    struct Entry {
        std::shared_ptr<KTLibraryNode> node;
        KTLibraryNode *parent = nullptr;  // null at the top level
        int row = 0;
        std::vector<KTLibraryNode *> children;
    };
    void addSubtree(const std::shared_ptr<KTLibraryNode> &node, KTLibraryNode *parent, int row);

    std::vector<KTLibraryNode *> m_topLevel;
    QHash<const KTLibraryNode *, Entry> m_entries;
};
