#pragma once

#include <optional>

#include <QList>
#include <QPersistentModelIndex>
#include <QUrl>

#include "views/dialogs/ktdialogcontroller.h"

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QTreeView;

// The chooser of the Photo List's add button: folders, photo libraries and Lightroom catalogs,
// several at once. Plain files are not listed, except catalogs; a package that is no photo
// library, anything inside a package, and a ".lrcat" file that is no catalog cannot be chosen.
// Ends with 1 on "Add" (chosenURLs() then holds the choice), 0 on Cancel. The field above the
// list shows what "Add" adds: the selected entries (one path, or each of several in double
// quotes), or what the user typed or pasted there, in either form. Enter in the field, like
// "Add", adds the typed entries ("~" is the home folder) or, with nothing typed, the selected
// ones; typed entries of which one cannot be chosen are shown, stay in the field and add nothing
// (with a beep), and a typed folder that may only be looked into is opened. The
// start folder is open at the top of the list, with its entries below it, while the folders
// around it are read, and is selected when it may be chosen; the entry that type-ahead selects
// is scrolled into view. A double-click on an entry that may be chosen and does not open adds it.
//
// Entries inside a photo library or another package are shown disabled; a line under the list
// says why whenever the user opens, clicks, selects or types such an entry or the library
// itself, naming the library and what may be done instead.
//
// Other choosers (see KTAddLibraryPanel) are the same panel with other rules.
//
// Threads: GUI thread only.
class KTAddItemsPanel : public KTDialogController {
    Q_OBJECT
public:
    explicit KTAddItemsPanel(QWidget *parent = nullptr);

    // What a panel offers. Each answer concerns one entry, by its absolute path, and may read
    // the disk; the panel asks once per path.
    struct Rules {
        // Whether the entry is listed at all (cheap: no disk read).
        bool (*isListed)(const QString &name, bool isFolder);
        // Whether the entry may be added.
        bool (*isChoosable)(const QUrl &url);
        // Whether an entry that may not be added may still be selected and opened, to look for
        // something inside; null: none may (entries that cannot be chosen are disabled).
        bool (*isBrowsable)(const QString &path) = nullptr;
        // Whether packages open like folders (to show, disabled, what lies inside).
        bool opensPackages = true;
    };
    KTAddItemsPanel(const Rules &rules, QWidget *parent);

    // The folder the panel shows first: `path`; when that is empty or missing, the folder of the
    // last choice made in an add panel during this run, else the user's Pictures folder, else
    // the home folder.
    void setDirectoryPath(const QString &path);
    static QString startFolder(const QString &path);
    void setMessage(const QString &message);
    // The title of the button that adds; "Add" at creation.
    void setPrompt(const QString &prompt);
    QList<QUrl> chosenURLs() const { return m_chosenURLs; }

    // Whether the entry at `path` may be chosen (see the class comment).
    static bool isChoosableURL(const QUrl &url);

    // For tests: the view and the chosen paths as the user would select them.
    QTreeView *treeViewForTesting() const { return m_treeView; }
    QLineEdit *pathFieldForTesting() const { return m_pathField; }
    QPushButton *addButtonForTesting() const { return m_addButton; }
    // The line that says why entries are disabled; empty when nothing needs saying.
    QLabel *noteLabelForTesting() const { return m_noteLabel; }
    // Why the entry at `path` is shown disabled, or said of a library: the package that holds it
    // (or that it is) named, with what may be done instead; empty for an entry in no package.
    static QString explanationForPath(const QString &path);
    void selectPathsForTesting(const QStringList &paths);

protected:
    void handleDefaultButtonClick() override;
    void updateItems() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QString &lastChosenFolder();
    // Opens the folders down to `path`, selects it (when it may be chosen; beside the entries
    // selected already with `keepSelection`) and scrolls it to the top; false when the list has
    // no such entry.
    bool showPath(const QString &path, bool keepSelection = false);
    // The absolute paths of the existing entries typed in the field, in its order; empty when one
    // is missing or the field is empty.
    QStringList typedPaths() const;
    // Shows and selects the typed entries; false unless there are some and each may be chosen.
    bool goToTypedPaths();
    // The selected entries that may be chosen.
    QList<QUrl> selectedURLs() const;
    void selectionDidChange();
    void addButtonClicked();
    void entryDoubleClicked(const QModelIndex &index);
    // Shows explanationForPath(path) under the list (nothing when it is empty).
    void explainPath(const QString &path);
    // The same for an entry of the list, reading the disk only for a disabled entry or a
    // package.
    void explainEntry(const QModelIndex &index);

    Rules m_rules;
    QFileSystemModel *m_model;
    class ChoosableProxy;
    ChoosableProxy *m_proxy;
    QTreeView *m_treeView;
    QLabel *m_messageLabel;
    QLabel *m_noteLabel;
    // The path the note was last worked out for.
    std::optional<QString> m_explainedPath;
    QLineEdit *m_pathField;
    QPushButton *m_addButton;
    QList<QUrl> m_chosenURLs;
    // The field holds text typed since the selection last changed.
    bool m_pathTyped = false;
    bool m_currentWasInView = false;
    // The entry showPath() scrolled to the top, kept there until the user scrolls.
    QPersistentModelIndex m_shownAtTop;
};
