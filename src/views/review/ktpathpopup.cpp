/*
 * Keeps a combo box's menu in step with one folder path, m_path, whose empty value stands for the
 * default place. A pick in the menu reaches menuItemDidChange, which goes by the item's tag and
 * either empties the path or opens the folder panel. Both routes store their result through
 * setPathAndNotify. The menu is rebuilt from m_path, not edited in place, so m_path has to be set
 * before updateMenu runs.
 */
#include "views/review/ktpathpopup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

namespace {

// Must stay Qt::UserRole, the role under which addItem stores the tag passed to it.
constexpr int kTagRole = Qt::UserRole;

}  // namespace

KTPathPopUp::KTPathPopUp(QWidget *parent) : QComboBox(parent), m_panelTitle(tr("Choose a Folder")) {
    setIconSize(QSize(16, 16));
    connect(this, &QComboBox::activated, this, &KTPathPopUp::menuItemDidChange);
    updateMenu();
}

void KTPathPopUp::setPath(const QString &path) {
    if (path == m_path && count() > 0) return;
    m_path = path;
    updateMenu();
}

void KTPathPopUp::setPathAndNotify(const QString &path) {
    if (path == m_path) return;
    const QString previous = m_path;
    m_path = path;
    updateMenu();
    if (m_delegate) m_delegate->pathPopUpDidChangePath(this, previous);
}

void KTPathPopUp::updateMenu() {
    // Clearing and refilling changes the current index several times; listeners to
    // currentIndexChanged must not see those steps.
    const QSignalBlocker blocker(this);
    clear();
    addItem(tr("Default"), int(DefaultTag));
    insertSeparator(count());
    if (!m_path.isEmpty()) {
        const QFileInfo folder(m_path);
        // A root such as "/" has no file name, so the whole path is its label.
        const QString name = folder.fileName().isEmpty() ? m_path : folder.fileName();
        addItem(QFileIconProvider().icon(folder), name, int(FolderTag));
        setItemData(count() - 1, m_path, Qt::ToolTipRole);
        insertSeparator(count());
    }
    addItem(tr("Other…"), int(OtherTag));
    setCurrentIndex(findData(int(m_path.isEmpty() ? DefaultTag : FolderTag), kTagRole));
}

int KTPathPopUp::tagAt(int index) const {
    // An invalid variant would convert to 0, which is DefaultTag, so a separator has to be told
    // apart first.
    const QVariant tag = itemData(index, kTagRole);
    return tag.isValid() ? tag.toInt() : -1;
}

void KTPathPopUp::menuItemDidChange(int index) {
    switch (tagAt(index)) {
        case OtherTag:
            showChooseFolderDialog();
            break;
        case DefaultTag:
            setPathAndNotify(QString());
            break;
        default:
            break;
    }
}

QFileDialog *KTPathPopUp::folderDialog() const { return m_folderDialog; }

void KTPathPopUp::showChooseFolderDialog() {
    if (m_folderDialog) return;
    auto *dialog = new QFileDialog(window());
    // Deletion on close also clears the QPointer m_folderDialog, which lets the next call open a
    // new panel.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(m_panelTitle);
    dialog->setLabelText(QFileDialog::Accept, tr("Choose"));
    // A panel given no folder, or one that is gone, opens in the working folder, which means
    // nothing to the user.
    dialog->setDirectory(!m_path.isEmpty() && QFileInfo(m_path).isDir() ? m_path
                                                                        : QDir::homePath());
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
            setPathAndNotify(QDir::cleanPath(chosen.first()));
        // "Other…" is still the current item after a cancel; the rebuild puts the choice back.
        updateMenu();
    });
    m_folderDialog = dialog;
    dialog->open();
}
