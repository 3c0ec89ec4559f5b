/*
 * Shows two images side by side for comparison, with a table of their properties above and a path
 * bar and summary line for each. A pair enters through setLeftItemRightItem(), which stores it in
 * the two item views; the info table, path bars, summary lines and similarity text are then
 * rebuilt by reading the items back from those views. Pane and bar visibility live in the user
 * defaults rather than in flags here, so a setter writes the default first and the update methods
 * read it again. Widgets exist only once the view is loaded, so the update methods return early
 * before that and the part accessors load it.
 */
#include "views/review/ktfacetofaceviewcontroller.h"

#include <algorithm>
#include <cstdlib>

#include <QAbstractTableModel>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QSplitter>
#include <QVBoxLayout>

#include "controls/ktcolors.h"
#include "controls/ktsettingskeys.h"
#include "controls/kttableview.h"
#include "engine/ktresourcemanager.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"
#include "views/ktpathbarhost.h"
#include "views/review/ktinfotext.h"
#include "views/review/ktpathcontrol.h"
#include "views/review/ktsummarylabel.h"

namespace {

constexpr int kFaceToFacePathBarHeight = 22;
constexpr int kInfoDividerWidth = 4;
constexpr int kColumnDividerWidth = 5;
constexpr qint32 kSummaryMask = 0xFFFF;

}  // namespace

// The info table's rows, read-only; the colour of a row tells whether it differs.
class KTFaceToFaceViewController::InfoTableModel : public QAbstractTableModel {
public:
    explicit InfoTableModel(QObject *parent) : QAbstractTableModel(parent) {}

    // The list is borrowed, not copied: it has to outlive the model or be detached with null
    // first. The reset makes attached views drop their indexes and read row count and data afresh.
    void setRows(const QList<InfoRow> *rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override {
        // A valid parent means a child of a cell; a flat table has none, so it answers 0. With no
        // list attached the table is empty as well.
        return parent.isValid() || !m_rows ? 0 : int(m_rows->size());
    }
    int columnCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex &index, int role) const override {
        // A view may still ask with an index from before the rows changed, so the row is checked
        // against the list as it is now before at() is used.
        if (!index.isValid() || !m_rows || index.row() >= m_rows->size()) return {};
        const InfoRow &row = m_rows->at(index.row());
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
                case 0:
                    return row.label;
                case 1:
                    return row.leftValue;
                default:
                    return row.rightValue;
            }
        }
        // Roles other than text and foreground get an empty variant, which leaves the view to its
        // own defaults.
        if (role == Qt::ForegroundRole)
            return row.isDifferent ? differentRowColor() : sameRowColor();
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char *const identifiers[] = {"key", "valueL", "valueR"};
        return section >= 0 && section < 3 ? QString::fromLatin1(identifiers[section]) : QVariant();
    }

private:
    const QList<InfoRow> *m_rows = nullptr;
};

// A null manager is replaced by the shared one at once and held as a reference, which is also
// passed to both item views, so it has to outlive them. A null `defaults` stays null here and is
// resolved on each call of defaults(); the path controls get the pointer as it is.
KTFaceToFaceViewController::KTFaceToFaceViewController(KTResourceManager *manager,
                                                       KTUserDefaults *defaults, QObject *parent)
    : KTViewController(parent),
      m_manager(manager ? *manager : KTResourceManager::defaultManager()),
      m_defaults(defaults) {}

KTFaceToFaceViewController::~KTFaceToFaceViewController() {
    // The item views may outlive this part of the controller by a little (the base deletes the
    // view): they must not call back into it.
    if (m_leftItemView) m_leftItemView->setDelegate(nullptr);
    if (m_rightItemView) m_rightItemView->setDelegate(nullptr);
    // The model is a child object, deleted only by the QObject base destructor, after the members
    // of this class are gone. Detaching it here keeps it from pointing at the destroyed m_infoRows
    // if the table asks for data in between.
    if (m_infoModel) m_infoModel->setRows(nullptr);
}

KTUserDefaults &KTFaceToFaceViewController::defaults() const {
    return m_defaults ? *m_defaults : KTUserDefaults::standardUserDefaults();
}

// --- Layout.

QWidget *KTFaceToFaceViewController::loadView() {
    // The widget tree is a vertical splitter with the info table as pane 0 and the photos as pane
    // 1. Splitters number their panes in the order the children are created, and the collapse and
    // stretch settings below as well as infoSplitterMoved() depend on those numbers.
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("KTFaceToFaceViewController"));
    // Any width, but the height the photos need to show with their state bands whole.
    root->setMinimumWidth(1);

    m_verticalSplitView = new QSplitter(Qt::Vertical, root);
    QSplitter *stack = m_verticalSplitView;
    stack->setHandleWidth(kInfoDividerWidth);

    auto *table = new KTTableView(stack);
    m_infoTable = table;
    // A table view does not own the model set on it, so the model gets the controller as its
    // parent.
    m_infoModel = new InfoTableModel(this);
    table->setModel(m_infoModel);
    ktinfotext::setUpReadOnlyTable(*table);
    // Setting the mode of a single column needs that column to exist in the header, so the model
    // must be set before this. It reports three columns even without rows. The two value columns
    // stretch equally over the remaining width.
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table->setMinimumHeight(kMinimumInfoPaneHeight);
    table->setMaximumHeight(kMaximumInfoPaneHeight);

    auto *lower = new QWidget(stack);
    m_photoArea = new QWidget(lower);
    m_horizontalSplitView = new QSplitter(Qt::Horizontal, m_photoArea);
    QSplitter *columns = m_horizontalSplitView;
    columns->setChildrenCollapsible(false);
    columns->setHandleWidth(kColumnDividerWidth);
    makeColumn(columns, m_leftItemView, m_leftInfoLabel, m_leftPathControl, m_leftPathBarView,
               m_leftPathBarHost);
    makeColumn(columns, m_rightItemView, m_rightInfoLabel, m_rightPathControl, m_rightPathBarView,
               m_rightPathBarHost);
    columns->setStretchFactor(0, 1);
    columns->setStretchFactor(1, 1);
    m_similarityLabel = new KTSummaryLabel(m_photoArea);
    m_similarityLabel->setAlignment(Qt::AlignCenter);
    auto *photoLayout = new QVBoxLayout(m_photoArea);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    photoLayout->setSpacing(0);
    photoLayout->addWidget(columns, 1);
    photoLayout->addWidget(m_similarityLabel);

    m_noPhotoBackgroundView = new QWidget(lower);
    m_noPhotoLabel = new QLabel(m_noPhotoBackgroundView);
    m_noPhotoLabel->setAlignment(Qt::AlignCenter);
    m_noPhotoLabel->setTextFormat(Qt::PlainText);
    auto *noPhotoLayout = new QVBoxLayout(m_noPhotoBackgroundView);
    noPhotoLayout->addWidget(m_noPhotoLabel);
    m_noPhotoBackgroundView->hide();

    // The photo area and the "no photo" page share one grid cell, so either fills the same space;
    // setLeftItemRightItem() shows exactly one of them.
    auto *lowerLayout = new QGridLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(m_photoArea, 0, 0);
    lowerLayout->addWidget(m_noPhotoBackgroundView, 0, 0);

    // The info pane folds away and keeps its height through window resizes; the photos never
    // fold.
    stack->setCollapsible(0, true);
    stack->setCollapsible(1, false);
    stack->setStretchFactor(0, 0);
    stack->setStretchFactor(1, 1);
    connect(stack, &QSplitter::splitterMoved, this, [this] { infoSplitterMoved(); });
    connect(columns, &QSplitter::splitterMoved, this,
            [this](int position) { columnSplitterMoved(position); });
    // The filter lets eventFilter() see the splitter's resizes and keep the columns equal until
    // the user moves the divider.
    columns->installEventFilter(this);

    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    return root;
}

// Builds one side and hands its widgets back through the reference parameters, so the same code
// fills the left and the right members. The item view takes all spare height, and the summary line
// below it keeps its own.
QWidget *KTFaceToFaceViewController::makeColumn(QWidget *parent,
                                                QPointer<KTFaceToFaceItemView> &itemView,
                                                QPointer<KTSummaryLabel> &infoLabel,
                                                QPointer<KTPathControl> &pathControl,
                                                QPointer<QWidget> &pathBarView,
                                                QPointer<KTPathBarHost> &host) {
    auto *content = new QWidget;
    itemView = new KTFaceToFaceItemView(m_manager, content);
    infoLabel = new KTSummaryLabel(content);
    infoLabel->setAlignment(Qt::AlignCenter);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(itemView, 1);
    contentLayout->addWidget(infoLabel);

    pathBarView = new QWidget;
    // setFixedHeight() also resizes the widget at once, so showPathBars() can use height() as the
    // distance to slide the bar even before the first layout.
    pathBarView->setFixedHeight(kFaceToFacePathBarHeight);
    pathControl = new KTPathControl(pathBarView, m_defaults);
    pathControl->setWhiteStyle(true);
    auto *barLayout = new QHBoxLayout(pathBarView);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(pathControl);

    // Creating the host with the splitter as its parent is what inserts it: QSplitter takes a new
    // child widget as its next pane. The left column must therefore be made before the right one.
    host = new KTPathBarHost(content, pathBarView, parent);
    host->setMinimumWidth(kMinimumColumnWidth);
    return host;
}

void KTFaceToFaceViewController::ktViewDidLoad() {
    KTViewController::ktViewDidLoad();
    m_leftItemView->setDelegate(this);
    m_rightItemView->setDelegate(this);
    m_leftPathControl->setItems({});
    m_rightPathControl->setItems({});
    QPalette palette = m_infoTable->palette();
    palette.setColor(QPalette::Base, KTColors::darkContentBackgroundColor());
    palette.setColor(QPalette::Window, KTColors::darkContentBackgroundColor());
    m_infoTable->setPalette(palette);
    m_infoTable->viewport()->setPalette(palette);
    m_leftInfoLabel->setSummary(QString());
    m_rightInfoLabel->setSummary(QString());
    // Applies the saved visibility. This runs after loadView() because it needs the splitter and
    // the table.
    showInfoPane(isInfoPanelVisible());
    connect(&defaults(), &KTUserDefaults::valueChanged, this,
            &KTFaceToFaceViewController::defaultsValueChanged);
}

// Follows settings that can change outside this controller. The two visibility keys are not
// handled here, as setInfoPanelVisible() and setPathBarVisible() update the widgets themselves.
void KTFaceToFaceViewController::defaultsValueChanged(const QString &key) {
    if (key == kKTFaceToFaceShowsDifferencesOnlyKey)
        updateInfoPanel();
    else if (key == kKTPathControlDisplayTypeKey)
        updatePathBar();
}

void KTFaceToFaceViewController::ktViewWillAppear(bool animated) {
    // Called for its effect of loading the view: showPathBars() uses the hosts without checking
    // them.
    view();
    showPathBars(isPathBarVisible());
    KTViewController::ktViewWillAppear(animated);
}

void KTFaceToFaceViewController::ktViewDidDisappear(bool animated) {
    // Releases both items while the view is off screen, so leftItem() and rightItem() return null
    // until a new pair is set. The check avoids building the view just to empty it.
    if (isViewLoaded()) {
        m_leftItemView->setImage(nullptr);
        m_rightItemView->setImage(nullptr);
        setInfoRows({});
        m_leftInfoLabel->setSummary(QString());
        m_rightInfoLabel->setSummary(QString());
        m_leftPathControl->setItems({});
        m_rightPathControl->setItems({});
    }
    KTViewController::ktViewDidDisappear(animated);
}

// --- The pair.

std::shared_ptr<KTImage> KTFaceToFaceViewController::leftItem() const {
    // The item is read back from its view, so there is no second copy to keep in step. Before the
    // view is loaded the answer is null.
    return m_leftItemView ? m_leftItemView->image() : nullptr;
}

std::shared_ptr<KTImage> KTFaceToFaceViewController::rightItem() const {
    return m_rightItemView ? m_rightItemView->image() : nullptr;
}

// The indexes are the places of the two items in a group of `totalCount`. The images must be set
// before the three updates at the end, because those fetch the pair through leftItem() and
// rightItem().
void KTFaceToFaceViewController::setLeftItemRightItem(const std::shared_ptr<KTImage> &left,
                                                      const std::shared_ptr<KTImage> &right,
                                                      bool leftIsAlternate, qint64 leftIndex,
                                                      qint64 rightIndex, qint64 totalCount) {
    view();
    m_leftItemView->setImage(left);
    m_rightItemView->setImage(right);
    const QColor primary = KTColors::browserCellSelectionStrokeColor();
    const QColor alternate = KTColors::browserAlternateCellSelectionStrokeColor();
    m_leftItemView->setStripeColor(leftIsAlternate ? alternate : primary);
    m_rightItemView->setStripeColor(leftIsAlternate ? primary : alternate);

    // The host moves the primary over the alternate and back: an arrow shows only where the item
    // can move without landing on the other one's place.
    const qint64 l = leftIndex;
    const qint64 r = rightIndex;
    const qint64 n = totalCount;
    const bool hasLeft = bool(left);
    const bool hasRight = bool(right);
    // The item with the lower index can go up only if two places follow it, since the other item
    // takes one of them; the higher one can go down only if two places precede it. With l = 0, r =
    // 1, n = 3 the left item may go right, past the other to 2, but the right item may not go
    // left, as only place 0 is there and it is taken. With n = 2 no arrow shows. The else branch
    // is the mirror image.
    if (l <= r) {
        m_leftItemView->setCanMoveLeft(hasLeft && l != 0);
        m_leftItemView->setCanMoveRight(hasLeft && l < n - 2);
        m_rightItemView->setCanMoveLeft(hasRight && r > 1);
        m_rightItemView->setCanMoveRight(hasRight && r < n - 1);
    } else {
        m_leftItemView->setCanMoveLeft(hasLeft && l > 1);
        m_leftItemView->setCanMoveRight(hasLeft && l < n - 1);
        m_rightItemView->setCanMoveLeft(hasRight && r != 0);
        m_rightItemView->setCanMoveRight(hasRight && r < n - 2);
    }

    const bool complete = hasLeft && hasRight;
    m_photoArea->setVisible(complete);
    m_noPhotoBackgroundView->setVisible(!complete);
    if (!complete) m_noPhotoLabel->setText(noPhotoDescription());
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
}

QString KTFaceToFaceViewController::noPhotoDescription() const {
    switch (m_comparatorType) {
        case KTComparatorType::SeriesByCaptureDate:
            return tr("No series of shots.");
        case KTComparatorType::SimilarBitmap:
        case KTComparatorType::SimilarHistogram:
            return tr("No similar photos.");
        case KTComparatorType::Duplicates:
            break;
    }
    // Reached by Duplicates through its break. The switch has no default, so a compiler that
    // checks enum switches can point out a new comparator type.
    return tr("No duplicate photos.");
}

void KTFaceToFaceViewController::updateLeftItemState() {
    if (m_leftItemView) m_leftItemView->updateItemState();
}

void KTFaceToFaceViewController::updateRightItemState() {
    if (m_rightItemView) m_rightItemView->updateItemState();
}

// --- Info pane.

bool KTFaceToFaceViewController::isInfoPanelVisible() const {
    return defaults().boolForKey(kKTResultsTwoImageViewIsInfoVisibleKey);
}

void KTFaceToFaceViewController::setInfoPanelVisible(bool visible) {
    // Must be read before the default is written, or the two would always compare equal and the
    // signal would never go out.
    const bool changed = visible != isInfoPanelVisible();
    defaults().setBool(kKTResultsTwoImageViewIsInfoVisibleKey, visible);
    if (isViewLoaded()) showInfoPane(visible);
    updateInfoPanel();
    if (changed) Q_EMIT infoPanelVisibleChanged(visible);
}

void KTFaceToFaceViewController::showInfoPane(bool visible) {
    QSplitter *stack = m_verticalSplitView;
    if (!visible) {
        m_infoTable->hide();
        return;
    }
    m_infoTable->show();
    // A folded pane opens again at the height it had.
    const QList<int> sizes = stack->sizes();
    int total = 0;
    for (int size : sizes) total += size;
    const int height = std::clamp(m_infoPaneHeight, kMinimumInfoPaneHeight, kMaximumInfoPaneHeight);
    stack->setSizes({height, std::max(total - height, 1)});
}

// Runs on every step of a drag. The height is remembered only while the pane is open, so folding
// it does not overwrite the height to return to.
void KTFaceToFaceViewController::infoSplitterMoved() {
    const int height = m_verticalSplitView->sizes().value(0);
    const bool visible = height > 0;
    if (visible) m_infoPaneHeight = height;
    // Only a step that folds or unfolds the pane goes on to write the default and emit the signal.
    // Calling setInfoPanelVisible() instead would run showInfoPane() and change the sizes in the
    // middle of the drag.
    if (visible == isInfoPanelVisible()) return;
    defaults().setBool(kKTResultsTwoImageViewIsInfoVisibleKey, visible);
    updateInfoPanel();
    Q_EMIT infoPanelVisibleChanged(visible);
}

void KTFaceToFaceViewController::updateInfoPanel() {
    if (!isViewLoaded()) return;
    if (!isInfoPanelVisible()) {
        m_infoRows.clear();
        return;
    }
    const std::shared_ptr<KTImage> left = leftItem();
    const std::shared_ptr<KTImage> right = rightItem();
    // An optional stays empty when its side has no item, which infoRows() answers with no rows at
    // all; this differs from an item whose properties are empty.
    std::optional<KTCollection<QString, QString>> leftInfo;
    std::optional<KTCollection<QString, QString>> rightInfo;
    if (left) leftInfo = left->properties();
    if (right) rightInfo = right->properties();
    setInfoRows(
        infoRows(leftInfo, rightInfo, defaults().boolForKey(kKTFaceToFaceShowsDifferencesOnlyKey)));
}

void KTFaceToFaceViewController::setInfoRows(QList<InfoRow> rows) {
    // The model points straight at m_infoRows, so it is detached while the list is replaced.
    // Attaching it again triggers the reset that makes the table show the new rows.
    m_infoModel->setRows(nullptr);
    m_infoRows = std::move(rows);
    m_infoModel->setRows(&m_infoRows);
}

// Merges two label-to-value collections into table rows: the left item's labels in their order,
// then those only the right one has. For left {A: 1, B: 2} and right {A: 1, C: 3},
// `differencesOnly` gives B with "2" and an empty right value, then C with an empty left value and
// "3"; otherwise A comes first, marked as the same.
QList<KTFaceToFaceViewController::InfoRow> KTFaceToFaceViewController::infoRows(
    const std::optional<KTCollection<QString, QString>> &left,
    const std::optional<KTCollection<QString, QString>> &right, bool differencesOnly) {
    if (!left || !right) return {};
    KTMutableCollection<QString, QString> leftRows(*left);
    KTMutableCollection<QString, QString> rightRows(*right);
    if (differencesOnly) {
        // Equal labels are gathered first and removed afterwards, because removing inside the loop
        // would shift the indexes it walks over. A label the right side lacks gives an empty
        // optional and is not equal, even if its left value is empty.
        QList<QString> same;
        for (qint64 i = 0; i < leftRows.count(); ++i) {
            const QString label = *leftRows.keyAtIndex(i);
            const std::optional<QString> other = rightRows.objectForKey(label);
            if (other && *other == leftRows.value(label)) same.append(label);
        }
        for (const QString &label : same) {
            leftRows.removeObjectForKey(label);
            rightRows.removeObjectForKey(label);
        }
        // Rows only the right item has are differences too: "No differences" only when neither
        // side has a row left.
        if (leftRows.isEmpty() && rightRows.isEmpty())
            return {InfoRow{tr("No differences"), QString(), QString(), false}};
    }

    QList<InfoRow> rows;
    rows.reserve(leftRows.count() + rightRows.count());
    const auto add = [&rows, differencesOnly](const QString &label, const QString &leftValue,
                                              const QString &rightValue) {
        // A label present on one side with an empty value shows as two blank cells, so it is not
        // coloured as a difference. It can survive the filtering above, which is why it is tested
        // apart from `same`.
        const bool bothEmpty = leftValue.isEmpty() && rightValue.isEmpty();
        const bool same = !differencesOnly && leftValue == rightValue;
        rows.append(InfoRow{label, leftValue, rightValue, !(same || bothEmpty)});
    };
    for (qint64 i = 0; i < leftRows.count(); ++i) {
        const QString label = *leftRows.keyAtIndex(i);
        add(label, leftRows.value(label), rightRows.objectForKey(label).value_or(QString()));
    }
    for (qint64 i = 0; i < rightRows.count(); ++i) {
        const QString label = *rightRows.keyAtIndex(i);
        // Labels found on both sides were already added by the loop above; without this check they
        // would appear twice.
        if (!leftRows.containsKey(label)) add(label, QString(), rightRows.value(label));
    }
    return rows;
}

QColor KTFaceToFaceViewController::sameRowColor() { return QColor::fromRgbF(0.67, 0.67, 0.67); }

// Hue 0 is red, and the value of 0.67 equals the grey level of sameRowColor(), so both colours
// have the same HSV value and differ in saturation.
QColor KTFaceToFaceViewController::differentRowColor() { return QColor::fromHsvF(0.0, 0.62, 0.67); }

// --- Path bars.

bool KTFaceToFaceViewController::isPathBarVisible() const {
    return defaults().boolForKey(kKTShowsPathBarKey);
}

void KTFaceToFaceViewController::setPathBarVisible(bool visible) {
    // The default is written first because updatePathBar() reads it back to decide whether the
    // path controls get items.
    defaults().setBool(kKTShowsPathBarKey, visible);
    if (isViewLoaded()) showPathBars(visible);
    updatePathBar();
}

void KTFaceToFaceViewController::showPathBars(bool visible) {
    // An offset of 0 shows the bar in place; the negative of its height, -22 with the fixed height
    // set in makeColumn(), moves it out at the bottom.
    m_leftPathBarHost->setBottomOffset(visible ? 0 : -m_leftPathBarView->height());
    m_rightPathBarHost->setBottomOffset(visible ? 0 : -m_rightPathBarView->height());
}

void KTFaceToFaceViewController::updatePathBar() {
    if (!isViewLoaded()) return;
    const bool visible = isPathBarVisible();
    // A hidden bar gets an empty list, just like a side without an item, so showing the bars again
    // needs updatePathBar() to fill them.
    const auto itemsOf = [visible](const std::shared_ptr<KTImage> &item) {
        return visible && item ? KTImageList{item} : KTImageList{};
    };
    m_leftPathControl->setItems(itemsOf(leftItem()));
    m_rightPathControl->setItems(itemsOf(rightItem()));
}

// --- Summary lines and similarity.

void KTFaceToFaceViewController::updateStatusBar() {
    if (!isViewLoaded()) return;
    const std::shared_ptr<KTImage> left = leftItem();
    const std::shared_ptr<KTImage> right = rightItem();
    const auto summary = [](const std::shared_ptr<KTImage> &item) {
        return item ? item->infoStringWithMask(kSummaryMask) : QString();
    };
    m_leftInfoLabel->setSummary(summary(left));
    m_rightInfoLabel->setSummary(summary(right));
    m_similarityLabel->setSummary(similarityString(m_comparatorType, left.get(), right.get()));
}

// The text between the two summary lines: the time between the shots for a series, otherwise the
// likeness in percent. It is empty if an item is missing, or if a series item has no valid date.
// The absolute value makes the order of the pair irrelevant.
QString KTFaceToFaceViewController::similarityString(KTComparatorType type, const KTImage *left,
                                                     const KTImage *right) {
    if (!left || !right) return {};
    if (type == KTComparatorType::SeriesByCaptureDate) {
        const QDateTime leftDate = left->imageDate();
        const QDateTime rightDate = right->imageDate();
        if (!leftDate.isValid() || !rightDate.isValid()) return {};
        // Whole units only: 2 h 59 min reads as more than 2 h, 59.9 s as 59 s.
        const quint64 seconds = quint64(std::llabs(leftDate.msecsTo(rightDate))) / 1000;
        const quint64 hours = seconds / 3600;
        if (hours > 0) return QStringLiteral(" | >%1%2 | ").arg(hours).arg(tr("h"));
        // Under an hour the text is minutes and seconds padded to two digits: 125 s gives 02:05.
        // Minutes cannot pass 59 here because the hours case has already returned.
        return QStringLiteral(" | %1:%2 | ")
            .arg(seconds / 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    // Duplicates count as identical without comparing the images and read 100.0. For the other
    // types a difference of 0.034 becomes (1 - 0.034) * 100 = 96.6, written with the decimal sign
    // of the locale.
    const double difference =
        type == KTComparatorType::Duplicates ? 0.0 : left->differenceWithItem(*right);
    const QLocale locale;
    return QStringLiteral(" | %1%2 | ")
        .arg(locale.toString((1.0 - difference) * 100.0, 'f', 1), locale.percent());
}

// --- Dividers.

bool KTFaceToFaceViewController::eventFilter(QObject *watched, QEvent *event) {
    // The type first: the pointer is looked at only for a resize, never while the splitter is
    // being destroyed and is no splitter any more.
    if (event->type() == QEvent::Resize && !m_columnsMovedByUser &&
        watched == m_horizontalSplitView) {
        // The handle takes part of the width and is left out of the share. An odd total gives the
        // extra pixel to the right column: 1001 becomes 500 and 501. A splitter no wider than its
        // handle is left alone.
        const int total = m_horizontalSplitView->width() - m_horizontalSplitView->handleWidth();
        if (total > 0) m_horizontalSplitView->setSizes({total / 2, total - total / 2});
    }
    return KTViewController::eventFilter(watched, event);
}

void KTFaceToFaceViewController::columnSplitterMoved(int position) {
    // From the first drag on, eventFilter() no longer evens out the columns, even if the divider
    // snaps back to the middle; the equal stretch factors then share out any change in width.
    m_columnsMovedByUser = true;
    QSplitter *columns = m_horizontalSplitView;
    const int total = columns->width() - columns->handleWidth();
    const int middle = total / 2;
    // Within the snap distance the divider jumps to the exact middle; at that distance or beyond
    // it stays where it was dropped. setSizes() does not emit splitterMoved, so this does not call
    // itself again.
    if (position == middle || std::abs(position - middle) >= kMiddleSnapDistance) return;
    columns->setSizes({middle, total - middle});
}

// --- Item views.

std::shared_ptr<KTImage> KTFaceToFaceViewController::itemOfView(KTFaceToFaceItemView *view) const {
    return view ? view->image() : nullptr;
}

void KTFaceToFaceViewController::faceToFaceItemViewDidClickLeftArrow(KTFaceToFaceItemView *view) {
    // The four click handlers serve both sides alike: they turn the clicked view into the item it
    // shows now and pass that on, so the delegate tells the sides apart by item. The item is null
    // if the view shows none.
    if (m_delegate) m_delegate->faceToFaceControllerDidClickLeftArrowOnItem(this, itemOfView(view));
}

void KTFaceToFaceViewController::faceToFaceItemViewDidClickRightArrow(KTFaceToFaceItemView *view) {
    if (m_delegate)
        m_delegate->faceToFaceControllerDidClickRightArrowOnItem(this, itemOfView(view));
}

void KTFaceToFaceViewController::faceToFaceItemViewDidClickInImage(KTFaceToFaceItemView *view) {
    if (m_delegate) m_delegate->faceToFaceControllerDidClickPreviewOfItem(this, itemOfView(view));
}

void KTFaceToFaceViewController::faceToFaceItemViewDidClickInStripeBadge(
    KTFaceToFaceItemView *view) {
    if (m_delegate)
        m_delegate->faceToFaceControllerDidClickStripeBadgeOfItem(this, itemOfView(view));
}

// --- Parts.

KTFaceToFaceItemView *KTFaceToFaceViewController::leftItemView() {
    // The accessors call view() first because the widget pointers are set only while the view is
    // being loaded; without it an early caller would get null.
    view();
    return m_leftItemView;
}

KTFaceToFaceItemView *KTFaceToFaceViewController::rightItemView() {
    view();
    return m_rightItemView;
}

KTPathControl *KTFaceToFaceViewController::leftPathControl() {
    view();
    return m_leftPathControl;
}

KTPathControl *KTFaceToFaceViewController::rightPathControl() {
    view();
    return m_rightPathControl;
}

QTableView *KTFaceToFaceViewController::infoTable() {
    view();
    return m_infoTable;
}

KTSummaryLabel *KTFaceToFaceViewController::similarityLabel() {
    view();
    return m_similarityLabel;
}

KTSummaryLabel *KTFaceToFaceViewController::leftInfoLabel() {
    view();
    return m_leftInfoLabel;
}

KTSummaryLabel *KTFaceToFaceViewController::rightInfoLabel() {
    view();
    return m_rightInfoLabel;
}

QLabel *KTFaceToFaceViewController::noPhotoLabel() {
    view();
    return m_noPhotoLabel;
}

QWidget *KTFaceToFaceViewController::photoArea() {
    view();
    return m_photoArea;
}

QWidget *KTFaceToFaceViewController::noPhotoBackgroundView() {
    view();
    return m_noPhotoBackgroundView;
}

QSplitter *KTFaceToFaceViewController::verticalSplitView() {
    view();
    return m_verticalSplitView;
}

QSplitter *KTFaceToFaceViewController::horizontalSplitView() {
    view();
    return m_horizontalSplitView;
}
