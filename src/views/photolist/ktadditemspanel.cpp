#include "views/photolist/ktadditemspanel.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include "foundation/ktfilelocation.h"
#include "libraries/ktlibrary.h"

namespace {

bool hasCatalogExtension(const QString &name) {
    return name.endsWith(QStringLiteral(".lrcat"), Qt::CaseInsensitive);
}

bool isListedForPhotoList(const QString &name, bool isFolder) {
    return isFolder || hasCatalogExtension(name);
}

// The entries of the field's text: each of several in double quotes, as the field shows a
// selection of several, or else the text as one path, spaces and all. A name may hold a quote
// itself, so a quoted entry ends at the quote that a blank or the end follows; text that does
// not read that way is one path.
QStringList typedEntries(const QString &text) {
    const QString typed = text.trimmed();
    const QChar quote = QLatin1Char('"');
    if (!typed.startsWith(quote)) return {typed};
    QStringList entries;
    qsizetype at = 0;
    while (at < typed.size()) {
        if (typed[at] != quote) return {typed};
        qsizetype end = at;
        do {
            end = typed.indexOf(quote, end + 1);
            if (end < 0) return {typed};
        } while (end + 1 < typed.size() && !typed[end + 1].isSpace());
        entries.append(typed.mid(at + 1, end - at - 1));
        at = end + 1;
        while (at < typed.size() && typed[at].isSpace()) ++at;
    }
    return entries;
}

}  // namespace

// The entries of the rules only; those that can be neither chosen nor looked into are shown
// disabled, so that the user sees why a library's inside is out of reach. Answers are kept per
// path: each costs a few reads of the disk.
class KTAddItemsPanel::ChoosableProxy : public QSortFilterProxyModel {
public:
    ChoosableProxy(const Rules &rules, QObject *parent)
        : QSortFilterProxyModel(parent), m_rules(rules) {}

    QString filePath(const QModelIndex &index) const {
        return static_cast<const QFileSystemModel *>(sourceModel())->filePath(mapToSource(index));
    }

    bool isChoosable(const QModelIndex &index) const {
        if (!index.isValid()) return false;
        const QString path = filePath(index);
        return answer(m_choosable, path,
                      [&] { return m_rules.isChoosable(QUrl::fromLocalFile(path)); });
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override {
        Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
        if (!index.isValid()) return flags;
        const bool enabled = isChoosable(index) || isBrowsable(filePath(index));
        if (!enabled) flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return flags;
    }

    // A package that does not open shows as one entry, as a file does.
    bool hasChildren(const QModelIndex &parent) const override {
        if (!m_rules.opensPackages && parent.isValid() && isPackage(filePath(parent))) return false;
        return QSortFilterProxyModel::hasChildren(parent);
    }
    bool canFetchMore(const QModelIndex &parent) const override {
        if (!m_rules.opensPackages && parent.isValid() && isPackage(filePath(parent))) return false;
        return QSortFilterProxyModel::canFetchMore(parent);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
        const auto *model = static_cast<const QFileSystemModel *>(sourceModel());
        const QModelIndex index = model->index(row, 0, parent);
        return m_rules.isListed(model->fileName(index), model->isDir(index));
    }

private:
    template <typename Ask>
    static bool answer(QHash<QString, bool> &answers, const QString &path, Ask ask) {
        auto it = answers.constFind(path);
        if (it == answers.cend()) it = answers.insert(path, ask());
        return it.value();
    }
    bool isBrowsable(const QString &path) const {
        return m_rules.isBrowsable &&
               answer(m_browsable, path, [&] { return m_rules.isBrowsable(path); });
    }
    bool isPackage(const QString &path) const {
        return answer(m_package, path, [&] { return ktfoundation::isPackageAtPath(path); });
    }

    Rules m_rules;
    mutable QHash<QString, bool> m_choosable;
    mutable QHash<QString, bool> m_browsable;
    mutable QHash<QString, bool> m_package;
};

KTAddItemsPanel::KTAddItemsPanel(QWidget *parent)
    : KTAddItemsPanel(Rules{&isListedForPhotoList, &KTAddItemsPanel::isChoosableURL}, parent) {}

KTAddItemsPanel::KTAddItemsPanel(const Rules &rules, QWidget *parent)
    : KTDialogController(parent),
      m_rules(rules),
      m_model(new QFileSystemModel(this)),
      m_proxy(new ChoosableProxy(rules, this)),
      m_treeView(new QTreeView),
      m_messageLabel(new QLabel),
      m_noteLabel(new QLabel),
      m_pathField(new QLineEdit),
      m_addButton(new QPushButton(tr("Add"))) {
    setWindowTitle(tr("Add"));
    m_model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    m_model->setRootPath(QDir::rootPath());
    m_proxy->setSourceModel(m_model);
    m_treeView->setModel(m_proxy);
    m_treeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_treeView->setSortingEnabled(true);
    m_treeView->sortByColumn(0, Qt::AscendingOrder);
    // The name takes what the other columns leave, so that long names of folders and libraries
    // show whole; the others are as wide as their usual contents.
    QHeaderView *header = m_treeView->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->resizeSection(1, 80);
    header->resizeSection(2, 110);
    header->resizeSection(3, 150);
    m_treeView->setMinimumSize(680, 360);
    m_messageLabel->setWordWrap(true);
    m_noteLabel->setWordWrap(true);
    // Room for the note is kept whether or not there is one, so that the panel's layout does
    // not have to make room for it while the panel is up.
    m_noteLabel->setMinimumHeight(2 * m_noteLabel->fontMetrics().lineSpacing());
    m_noteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Opening a library shows its folders disabled: the line says why at once.
    connect(m_treeView, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { explainEntry(index); });
    // A click on a disabled entry selects nothing; it is watched for to say why.
    m_treeView->viewport()->installEventFilter(this);
    m_pathField->setPlaceholderText(tr("Type or paste a path and press Enter"));
    m_pathField->setClearButtonEnabled(true);
    // Enter in the field adds what the field shows, once: it must not press "Add" a second time.
    m_pathField->installEventFilter(this);
    auto *cancel = new QPushButton(tr("Cancel"));
    m_addButton->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &KTAddItemsPanel::alternateButtonClick);
    connect(m_addButton, &QPushButton::clicked, this, &KTAddItemsPanel::addButtonClicked);
    connect(m_treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KTAddItemsPanel::selectionDidChange);
    connect(m_treeView, &QTreeView::doubleClicked, this, &KTAddItemsPanel::entryDoubleClicked);
    connect(m_pathField, &QLineEdit::textEdited, this, [this] {
        m_pathTyped = true;
        updateItems();
    });
    // A type-ahead match is brought into view, and stays there when the list re-sorts as the
    // file system model reads the folder's details and moves its row.
    connect(m_treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid()) m_treeView->scrollTo(current);
            });
    // Entries that appear or go above it (the model fills a folder in batches, and other
    // programs add and remove files) must not push it out of view either.
    const auto noteWhetherCurrentIsInView = [this] {
        const QModelIndex current = m_treeView->currentIndex();
        m_currentWasInView = current.isValid() && m_treeView->viewport()->rect().intersects(
                                                      m_treeView->visualRect(current));
    };
    const auto keepCurrentInView = [this] {
        const QModelIndex current = m_treeView->currentIndex();
        if (!current.isValid()) return;
        // The folder the panel was opened on stays at the top, its entries below it in view,
        // while the folders around it fill, until the user scrolls or moves elsewhere.
        if (current == m_shownAtTop)
            m_treeView->scrollTo(current, QAbstractItemView::PositionAtTop);
        else if (m_currentWasInView)
            m_treeView->scrollTo(current);
    };
    connect(m_treeView->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { m_shownAtTop = QPersistentModelIndex(); });
    connect(m_proxy, &QAbstractItemModel::layoutAboutToBeChanged, this, noteWhetherCurrentIsInView);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, keepCurrentInView);
    connect(m_proxy, &QAbstractItemModel::rowsAboutToBeInserted, this, noteWhetherCurrentIsInView);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, keepCurrentInView);
    connect(m_proxy, &QAbstractItemModel::rowsAboutToBeRemoved, this, noteWhetherCurrentIsInView);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, keepCurrentInView);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_addButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_pathField);
    layout->addWidget(m_treeView);
    layout->addWidget(m_noteLabel);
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

QString KTAddItemsPanel::startFolder(const QString &path) {
    for (const QString &candidate :
         {path, lastChosenFolder(),
          QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) return candidate;
    }
    return QDir::homePath();
}

QString &KTAddItemsPanel::lastChosenFolder() {
    static QString folder;
    return folder;
}

void KTAddItemsPanel::setDirectoryPath(const QString &path) {
    const QString folder = startFolder(path);
    m_treeView->setRootIndex(m_proxy->mapFromSource(m_model->index(QDir::rootPath())));
    showPath(folder);
}

bool KTAddItemsPanel::showPath(const QString &path, bool keepSelection) {
    const QModelIndex index = m_proxy->mapFromSource(m_model->index(path));
    if (!index.isValid()) return false;
    // The folders above it open so that it shows; the folder itself opens too.
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
        m_treeView->expand(above);
    if (QFileInfo(path).isDir()) m_treeView->expand(index);
    // Selected as well as current, so that "Add" takes it as it stands; an entry that cannot
    // be chosen is only shown.
    const bool choosable = m_proxy->isChoosable(index);
    QItemSelectionModel::SelectionFlags flags =
        keepSelection ? QItemSelectionModel::NoUpdate : QItemSelectionModel::Clear;
    if (choosable)
        flags =
            (keepSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
            QItemSelectionModel::Rows;
    m_treeView->selectionModel()->setCurrentIndex(index, flags);
    m_treeView->scrollTo(index, QAbstractItemView::PositionAtTop);
    m_shownAtTop = index;
    selectionDidChange();
    return true;
}

QStringList KTAddItemsPanel::typedPaths() const {
    QStringList paths;
    for (QString typed : typedEntries(m_pathField->text())) {
        if (typed.startsWith(QLatin1Char('~'))) typed = QDir::homePath() + typed.mid(1);
        const QUrl url(typed);
        if (url.isLocalFile()) typed = url.toLocalFile();
        const QFileInfo info(typed);
        if (typed.isEmpty() || !info.isAbsolute() || !info.exists()) return {};
        paths.append(info.absoluteFilePath());
    }
    paths.removeDuplicates();
    return paths;
}

bool KTAddItemsPanel::goToTypedPaths() {
    // Entries that are not all there leave the view where it is and the text to be corrected.
    const QString typed = m_pathField->text();
    const QStringList paths = typedPaths();
    if (paths.isEmpty()) return false;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!showPath(paths[i], i > 0)) return false;
    }
    if (selectedURLs().size() == paths.size()) return true;
    // Shown but not to be chosen: the text stays, to be corrected, and "Add" adds nothing.
    m_pathField->setText(typed);
    m_pathTyped = true;
    updateItems();
    return false;
}

QList<QUrl> KTAddItemsPanel::selectedURLs() const {
    QList<QUrl> urls;
    for (const QModelIndex &index : m_treeView->selectionModel()->selectedRows()) {
        if (m_proxy->isChoosable(index)) urls.append(QUrl::fromLocalFile(m_proxy->filePath(index)));
    }
    return urls;
}

void KTAddItemsPanel::selectionDidChange() {
    // The field shows what "Add" adds: the entries selected, one path or each in quotes.
    const QList<QUrl> urls = selectedURLs();
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        paths.append(urls.size() == 1 ? path : QLatin1Char('"') + path + QLatin1Char('"'));
    }
    m_pathField->setText(paths.join(QLatin1Char(' ')));
    // Selected, so that a path typed replaces it rather than being appended to it.
    m_pathField->selectAll();
    m_pathTyped = false;
    updateItems();
    explainEntry(m_treeView->currentIndex());
}

void KTAddItemsPanel::addButtonClicked() {
    if (m_pathTyped) {
        // A folder typed that may only be looked into is opened, as a double-click would (only
        // Enter comes here with one: "Add" is disabled for it).
        const QStringList paths = typedPaths();
        const QString path = paths.size() == 1 ? paths.first() : QString();
        if (!path.isEmpty() && m_rules.isBrowsable &&
            !m_rules.isChoosable(QUrl::fromLocalFile(path)) && m_rules.isBrowsable(path)) {
            showPath(path);
            return;
        }
        // Paths typed but not yet gone to are what the field shows, so they are what "Add" adds.
        if (!goToTypedPaths()) {
            QApplication::beep();
            return;
        }
    }
    if (selectedURLs().isEmpty()) {
        QApplication::beep();
        return;
    }
    defaultButtonClick();
}

void KTAddItemsPanel::entryDoubleClicked(const QModelIndex &index) {
    // A folder opens (the view does that); an entry that is added whole is added.
    if (m_proxy->isChoosable(index) && !m_proxy->hasChildren(index)) addButtonClicked();
}

bool KTAddItemsPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_treeView->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QModelIndex index =
            m_treeView->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (index.isValid() && !(m_proxy->flags(index) & Qt::ItemIsEnabled))
            explainPath(m_proxy->filePath(index));
        return false;
    }
    if (watched == m_pathField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addButtonClicked();
            return true;
        }
    }
    return KTDialogController::eventFilter(watched, event);
}

QString KTAddItemsPanel::explanationForPath(const QString &path) {
    if (path.isEmpty()) return QString();
    // The outermost package holds the rest: a library's inside may hold packages of its own.
    QString package;
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (info.exists()) {
        if (ktfoundation::isPackageAtPath(info.absoluteFilePath()))
            package = info.absoluteFilePath();
        if (info.isRoot()) break;
        info = QFileInfo(info.absolutePath());
    }
    if (package.isEmpty()) return QString();
    const QString name = QFileInfo(package).fileName();
    if (KTLibrary::isLibraryAtURL(QUrl::fromLocalFile(package)))
        return tr("“%1” is a photo library, so the folders inside it can't be added one by one. "
                  "Choose “%1” itself to add the library, or open it in the Media Browser.")
            .arg(name);
    return tr("“%1” is a package, not a folder: what lies inside it can't be added.").arg(name);
}

void KTAddItemsPanel::explainEntry(const QModelIndex &index) {
    // An entry that may be chosen lies in no package; only a library, itself a package, needs a
    // word. The walk up the folders above is kept for the entries that are disabled.
    const QString path = index.isValid() ? m_proxy->filePath(index) : QString();
    const bool enabled = index.isValid() && (m_proxy->flags(index) & Qt::ItemIsEnabled);
    explainPath(!enabled || ktfoundation::isPackageAtPath(path) ? path : QString());
}

void KTAddItemsPanel::explainPath(const QString &path) {
    // Asked on every update of the panel while a path is typed; each answer reads the disk.
    if (m_explainedPath && *m_explainedPath == path) return;
    m_explainedPath = path;
    m_noteLabel->setText(explanationForPath(path));
}

void KTAddItemsPanel::setMessage(const QString &message) { m_messageLabel->setText(message); }

void KTAddItemsPanel::setPrompt(const QString &prompt) { m_addButton->setText(prompt); }

void KTAddItemsPanel::selectPathsForTesting(const QStringList &paths) {
    QItemSelection selection;
    for (const QString &path : paths) {
        const QModelIndex index = m_proxy->mapFromSource(m_model->index(path));
        // As a click would: entries that may be looked into are selected too.
        if (index.isValid() && (m_proxy->flags(index) & Qt::ItemIsSelectable))
            selection.select(index, index);
    }
    m_treeView->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void KTAddItemsPanel::updateItems() {
    if (m_pathTyped) {
        const QStringList paths = typedPaths();
        const auto refused =
            std::find_if(paths.cbegin(), paths.cend(), [this](const QString &path) {
                return !m_rules.isChoosable(QUrl::fromLocalFile(path));
            });
        m_addButton->setEnabled(!paths.isEmpty() && refused == paths.cend());
        explainPath(refused == paths.cend() ? QString() : *refused);
    } else {
        m_addButton->setEnabled(!selectedURLs().isEmpty());
    }
}

void KTAddItemsPanel::handleDefaultButtonClick() {
    m_chosenURLs = selectedURLs();
    // The next panel starts where this choice was made.
    if (!m_chosenURLs.isEmpty())
        lastChosenFolder() = QFileInfo(m_chosenURLs.first().toLocalFile()).absolutePath();
}
