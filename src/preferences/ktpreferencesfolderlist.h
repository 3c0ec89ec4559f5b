#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "foundation/ktindexset.h"

class KTPreferencesTableView;
class QPushButton;
class QStandardItemModel;

// The list of folders and photo libraries that the Auto Mark and Auto Lock tabs edit: a table of
// paths with add and remove buttons. Folders come in through the add panel or by dropping them
// from the file manager; removing asks first. The list itself lives with its owner (a manager
// that stores every change); the widget keeps no copy and reads it again after each edit.
//
// The table is single-selection: the remove question names one folder.
//
// Threads: GUI thread only.
class KTPreferencesFolderList : public QWidget {
    Q_OBJECT

public:
    // The owner's list.
    struct Operations {
        std::function<QStringList()> paths;
        // Appends a path; false for one already in the list.
        std::function<bool(const QString &path)> addPath;
        std::function<bool(qint64 index)> removePathAtIndex;
        // Reorders the list (see KTPreferencesTableView::RowsMover). Without it the rows keep
        // their order and the table shows no order column.
        std::function<KTIndexSet(const KTIndexSet &indexes, qint64 index)> movePaths;
    };
    // What the list tells the user, localized by the owner.
    struct Texts {
        QString panelMessage;
        QString removeInformativeText;
    };
    // The private type that carries dragged rows when the list can be reordered.
    static inline const QString kFolderIndexesMimeType = QStringLiteral("KTFolderIndexesPboard");

    KTPreferencesFolderList(Operations operations, Texts texts, QWidget *parent = nullptr);

    KTPreferencesTableView *tableView() const { return m_tableView; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *removeButton() const { return m_removeButton; }

    // Reads the list again and shows it.
    void reloadData();

    // The add panel, as a sheet on this window: several folders and photo libraries; each one
    // chosen is appended.
    void addFolder();
    // Asks whether to remove the selected folder, as a sheet on this window; removes it on
    // "Remove". Nothing when no row is selected.
    void removeFolder();
    // Takes dropped items: each existing folder or photo library is appended (one already in the
    // list is left where it is), other paths are skipped. False when none was kept.
    bool addDroppedURLs(const QList<QUrl> &urls);

    // Whether the add panel lets the user choose `url`: anything that is neither a package nor a
    // ".lrcat" file (any case), and those only when they are photo libraries.
    static bool shouldEnableURL(const QUrl &url);

private:
    void addChosenURLs(const QList<QUrl> &urls);
    void updateRemoveButton();

    Operations m_operations;
    Texts m_texts;
    QStandardItemModel *m_model;
    KTPreferencesTableView *m_tableView;
    QPushButton *m_addButton;
    QPushButton *m_removeButton;
};
