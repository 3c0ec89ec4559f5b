#pragma once

#include <QList>
#include <QUrl>

#include "views/dialogs/ktdialogcontroller.h"

class QFileSystemModel;
class QLabel;
class QSortFilterProxyModel;
class QTreeView;

// The chooser of the Photo List's add button: folders, photo libraries and Lightroom catalogs,
// several at once. Plain files are not listed, except catalogs; a package that is no photo
// library, anything inside a package, and a ".lrcat" file that is no catalog cannot be chosen.
// Ends with 1 on "Add" (chosenURLs() then holds the choice), 0 on Cancel.
//
// Threads: GUI thread only.
class KTAddItemsPanel : public KTDialogController {
    Q_OBJECT
public:
    explicit KTAddItemsPanel(QWidget *parent = nullptr);

    // The folder the panel shows first; the home folder when empty or missing.
    void setDirectoryPath(const QString &path);
    void setMessage(const QString &message);
    QList<QUrl> chosenURLs() const { return m_chosenURLs; }

    // Whether the entry at `path` may be chosen (see the class comment).
    static bool isChoosableURL(const QUrl &url);

    // For tests: the view and the chosen paths as the user would select them.
    QTreeView *treeViewForTesting() const { return m_treeView; }
    void selectPathsForTesting(const QStringList &paths);

protected:
    void handleDefaultButtonClick() override;
    void updateItems() override;

private:
    QFileSystemModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTreeView *m_treeView;
    QLabel *m_messageLabel;
    QPushButton *m_addButton;
    QList<QUrl> m_chosenURLs;
};
