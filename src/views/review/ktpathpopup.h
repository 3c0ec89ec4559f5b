#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>

class KTPathPopUp;
class QFileDialog;

// Told when the user chooses another folder in a KTPathPopUp (not when code sets the path).
class KTPathPopUpDelegate {
public:
    virtual ~KTPathPopUpDelegate() = default;
    // `previousPath` is the path held before the change; the new one is sender.path().
    virtual void pathPopUpDidChangePath(KTPathPopUp *sender, const QString &previousPath) = 0;
};

// A pop-up that chooses a folder, with a default place: its menu offers "Default" (tag 0), the
// chosen folder with its icon (tag 2, only when one is chosen) and "Other…" (tag 1), which opens
// a folder panel as a sheet on the pop-up's window. The chosen folder's item is selected, else
// "Default". A cancelled panel leaves the previous item selected.
//
// Threads: GUI thread only. The delegate is not owned and must outlive the pop-up or be unset.
class KTPathPopUp : public QComboBox {
    Q_OBJECT

public:
    enum MenuTag : int { DefaultTag = 0, OtherTag = 1, FolderTag = 2 };

    explicit KTPathPopUp(QWidget *parent = nullptr);

    // The chosen folder; empty for the default place.
    QString path() const { return m_path; }
    // Shows `path` at once without telling the delegate.
    void setPath(const QString &path);
    // As setPath, then tells the delegate with the previous path; nothing when the path is the
    // one already held.
    void setPathAndNotify(const QString &path);

    KTPathPopUpDelegate *delegate() const { return m_delegate; }
    void setDelegate(KTPathPopUpDelegate *delegate) { m_delegate = delegate; }

    // The folder panel's title, which names what the folder is for; a plain "Choose a Folder"
    // until set.
    QString panelTitle() const { return m_panelTitle; }
    void setPanelTitle(const QString &title) { m_panelTitle = title; }

    // Opens the folder panel in the chosen folder, or in the home folder when none is chosen or
    // the chosen one is gone (never in the program's working folder); choosing a folder calls
    // setPathAndNotify, and either way the menu is rebuilt.
    void showChooseFolderDialog();
    // The folder panel while it is open; null otherwise.
    QFileDialog *folderDialog() const;

    // Rebuilds the menu from the path and selects the chosen folder's item or "Default".
    void updateMenu();
    // The tag of the menu item at `index`; -1 for a separator or no item.
    int tagAt(int index) const;

private:
    void menuItemDidChange(int index);

    QString m_path;
    QString m_panelTitle;
    KTPathPopUpDelegate *m_delegate = nullptr;
    QPointer<QFileDialog> m_folderDialog;
};
