/*
 * Presents one photo with its properties, summary line and path bar, or a message when there is
 * none. setItem() hands the photo to the item view, and the table, path bar and summary are then
 * refilled from item(), which asks that view; the controller keeps no second reference. Whether
 * the pane and the path bar show is read from the user defaults each time, so a setting has to be
 * written before the matching update method runs. loadView() builds the widgets, ktViewDidLoad()
 * colours them and puts them in the empty state, and clicks pass from the item view to the
 * delegate.
 */
#include "views/review/ktonebyoneviewcontroller.h"

#include <algorithm>

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controls/ktcolors.h"
#include "controls/ktsettingskeys.h"
#include "controls/kttableview.h"
#include "engine/ktresourcemanager.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"
#include "views/ktpathbarhost.h"
#include "views/review/ktinfotablemodel.h"
#include "views/review/ktinfotext.h"
#include "views/review/ktpathcontrol.h"
#include "views/review/ktsummarylabel.h"

namespace {

// The low sixteen bits set: the summary line asks for each field those bits can select.
constexpr qint32 kAllInfoFields = 0xFFFF;
constexpr int kSummaryMargin = 8;

QColor infoValueColor() { return KTColors::white(2.0 / 3.0); }

// Both roles are set because plain widgets fill themselves with Window while item views use Base.
// Without auto-fill a plain child widget would let its parent's background show through.
void fillBackground(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

KTOneByOneViewController::KTOneByOneViewController(KTResourceManager *manager,
                                                   KTUserDefaults *defaults, QObject *parent)
    : KTViewController(parent),
      m_manager(manager ? *manager : KTResourceManager::defaultManager()),
      m_defaults(defaults) {
    connect(&userDefaults(), &KTUserDefaults::valueChanged, this,
            &KTOneByOneViewController::userDefaultsDidChange);
}

KTOneByOneViewController::~KTOneByOneViewController() {
    // The item view outlives this part of the object (the base deletes the view): it must not
    // call back into a controller that is half gone.
    if (m_itemView) m_itemView->setDelegate(nullptr);
}

// Resolved at each call, so a null m_defaults keeps meaning the application's settings.
KTUserDefaults &KTOneByOneViewController::userDefaults() const {
    return m_defaults ? *m_defaults : KTUserDefaults::standardUserDefaults();
}

// The view.

QWidget *KTOneByOneViewController::loadView() {
    m_itemView = new KTFaceToFaceItemView(m_manager);

    auto *table = new KTTableView;
    m_infoTable = table;
    m_infoTableModel = new KTInfoTableModel(this);
    // The colour is set before the table takes the model because setValueColor() sends no change
    // signal to a view already attached.
    m_infoTableModel->setValueColor(infoValueColor());
    // The model has to be in place before setUpReadOnlyTable(), which sets the resize mode of
    // column 0.
    table->setModel(m_infoTableModel);
    ktinfotext::setUpReadOnlyTable(*table);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumWidth(kInfoPanelMinimumWidth);
    table->setMaximumWidth(kInfoPanelMaximumWidth);

    m_horizontalSplitView = new QSplitter(Qt::Horizontal);
    m_horizontalSplitView->setObjectName(QStringLiteral("horizontalSplitView"));
    // The order fixes the indexes used throughout: 0 is the picture, 1 the info pane, in sizes()
    // as well.
    m_horizontalSplitView->addWidget(m_itemView);
    m_horizontalSplitView->addWidget(table);
    // Only the info pane folds away, and a window resize widens or narrows the picture alone.
    m_horizontalSplitView->setCollapsible(0, false);
    m_horizontalSplitView->setCollapsible(1, true);
    m_horizontalSplitView->setStretchFactor(0, 1);
    m_horizontalSplitView->setStretchFactor(1, 0);
    m_horizontalSplitView->setOpaqueResize(true);
    m_horizontalSplitView->setHandleWidth(4);
    // QSplitter emits this when the handle is moved, not for setSizes(), so expandInfoPanel() and
    // collapseInfoPanel() do not come back through this slot.
    connect(m_horizontalSplitView, &QSplitter::splitterMoved, this,
            [this] { splitViewDidResizeSubviews(); });

    m_noPhotoBackgroundView = new QWidget;
    m_noPhotoBackgroundView->setObjectName(QStringLiteral("noPhotoBackgroundView"));
    m_noPhotoLabel = new QLabel(m_noPhotoBackgroundView);
    m_noPhotoLabel->setAlignment(Qt::AlignCenter);
    m_noPhotoLabel->setTextFormat(Qt::PlainText);
    auto *noPhotoLayout = new QVBoxLayout(m_noPhotoBackgroundView);
    noPhotoLayout->addWidget(m_noPhotoLabel);

    m_contentStack = new QStackedWidget;
    m_contentStack->addWidget(m_horizontalSplitView);
    m_contentStack->addWidget(m_noPhotoBackgroundView);

    m_infoLabel = new KTSummaryLabel;
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setContentsMargins(kSummaryMargin, 2, kSummaryMargin, 2);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("contentView"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    // The stretch gives spare height to the picture or message; the summary line keeps its own
    // height.
    contentLayout->addWidget(m_contentStack, 1);
    contentLayout->addWidget(m_infoLabel);

    m_pathBarView = new QWidget;
    m_pathBarView->setObjectName(QStringLiteral("pathBarView"));
    // The fixed height also makes height() return 22 before the first layout, which
    // updatePathBarConstraints() relies on.
    m_pathBarView->setFixedHeight(kPathBarHeight);
    m_pathControl = new KTPathControl(m_pathBarView, m_defaults);
    m_pathControl->setWhiteStyle(true);
    auto *barLayout = new QHBoxLayout(m_pathBarView);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(m_pathControl);

    auto *root = new KTPathBarHost(content, m_pathBarView, nullptr);
    root->setObjectName(QStringLiteral("KTOneByOneViewController"));
    m_pathBarHost = root;
    return root;
}

void KTOneByOneViewController::ktViewDidLoad() {
    KTViewController::ktViewDidLoad();
    m_itemView->setDelegate(this);
    m_pathControl->setItems({});
    fillBackground(m_infoTable, KTColors::sidePanelBackgroundColor());
    fillBackground(m_infoTable->viewport(), KTColors::sidePanelBackgroundColor());
    fillBackground(m_noPhotoBackgroundView, KTColors::darkContentBackgroundColor());
    fillBackground(m_pathBarView, KTColors::darkContentBackgroundColor());
    // The summary line lies on the same dark ground as the picture.
    fillBackground(m_infoLabel->parentWidget(), KTColors::darkContentBackgroundColor());
    QPalette messagePalette = m_noPhotoLabel->palette();
    messagePalette.setColor(QPalette::WindowText, ktinfotext::textColor());
    m_noPhotoLabel->setPalette(messagePalette);
    m_infoLabel->setSummary(QString());
    if (isInfoPanelVisible())
        expandInfoPanel();
    else
        collapseInfoPanel();
    updatePathBarConstraints();
    setItem(nullptr, 0, 0);
}

void KTOneByOneViewController::ktViewWillAppear(bool animated) {
    updatePathBarConstraints();
    KTViewController::ktViewWillAppear(animated);
}

// The guards cover a call before the widgets exist. ktViewWillAppear() sets no item, so the host
// calls setItem() again when the presentation returns.
void KTOneByOneViewController::ktViewDidDisappear(bool animated) {
    // Nothing of the last item stays loaded while the presentation is away.
    if (m_itemView) m_itemView->setImage(nullptr);
    setItemInfo({});
    if (m_infoLabel) m_infoLabel->setSummary(QString());
    if (m_pathControl) m_pathControl->setItems({});
    KTViewController::ktViewDidDisappear(animated);
}

// Like the accessors below, this calls view() first so that the widgets exist; item() does not,
// and returns null before the view is made.
KTFaceToFaceItemView *KTOneByOneViewController::itemView() {
    view();
    return m_itemView;
}

KTPathControl *KTOneByOneViewController::pathControl() {
    view();
    return m_pathControl;
}

QTableView *KTOneByOneViewController::infoTable() {
    view();
    return m_infoTable;
}

KTSummaryLabel *KTOneByOneViewController::infoLabel() {
    view();
    return m_infoLabel;
}

QLabel *KTOneByOneViewController::noPhotoLabel() {
    view();
    return m_noPhotoLabel;
}

QSplitter *KTOneByOneViewController::horizontalSplitView() {
    view();
    return m_horizontalSplitView;
}

QWidget *KTOneByOneViewController::pathBarView() {
    view();
    return m_pathBarView;
}

QWidget *KTOneByOneViewController::noPhotoBackgroundView() {
    view();
    return m_noPhotoBackgroundView;
}

// The item.

std::shared_ptr<KTImage> KTOneByOneViewController::item() const {
    return m_itemView ? m_itemView->image() : nullptr;
}

// The item view gets the photo first because the three updates at the end read it back through
// item().
void KTOneByOneViewController::setItem(const std::shared_ptr<KTImage> &item, qint64 itemIndex,
                                       qint64 totalCount) {
    view();
    m_itemView->setImage(item);
    if (item) {
        m_contentStack->setCurrentWidget(m_horizontalSplitView);
        // The index counts from 0. Of 3 items, index 0 has only the right arrow, index 1 both, and
        // index 2 only the left one, since 2 < 2 is false; a single item has neither.
        m_itemView->setCanMoveLeft(itemIndex != 0);
        m_itemView->setCanMoveRight(itemIndex < totalCount - 1);
    } else {
        // The text is taken at this moment, so setComparatorType() has to come before the
        // setItem() call that shows the message.
        m_noPhotoLabel->setText(noPhotoDescription());
        m_contentStack->setCurrentWidget(m_noPhotoBackgroundView);
        m_itemView->setCanMoveLeft(false);
        m_itemView->setCanMoveRight(false);
    }
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
}

void KTOneByOneViewController::updateItem() {
    if (m_itemView) m_itemView->updateItemState();
}

// Types 1 and 2, and values outside the known range, share the default text.
QString KTOneByOneViewController::noPhotoDescription() const {
    switch (m_comparatorType) {
        case 0:
            return tr("No duplicate photos.");
        case 3:
            return tr("No series of shots.");
        default:
            return tr("No similar photos.");
    }
}

// The info pane.

bool KTOneByOneViewController::isInfoPanelVisible() const {
    return userDefaults().boolForKey(kKTResultsOneImageViewIsInfoVisibleKey);
}

void KTOneByOneViewController::setInfoPanelVisible(bool visible) {
    // Compared before the write below, which would otherwise make the two equal. The splitter and
    // rows are refreshed even without a change; the signal is then left out.
    const bool changed = visible != isInfoPanelVisible();
    userDefaults().setBool(kKTResultsOneImageViewIsInfoVisibleKey, visible);
    if (visible)
        expandInfoPanel();
    else
        collapseInfoPanel();
    updateInfoPanel();
    if (changed) Q_EMIT infoPanelVisibleChanged(visible);
}

// With a splitter 1004 wide, a handle of 4 and a remembered width of 304, the sizes become 696 and
// 304. If the room is smaller than the pane, the picture's share stops at 0 instead of going
// negative.
void KTOneByOneViewController::expandInfoPanel() {
    if (!m_horizontalSplitView) return;
    const int total =
        std::max(0, m_horizontalSplitView->width() - m_horizontalSplitView->handleWidth());
    // A collapsed pane reopens at the width it had.
    const int width = std::clamp(m_infoPanelWidth, kInfoPanelMinimumWidth, kInfoPanelMaximumWidth);
    m_horizontalSplitView->setSizes({std::max(0, total - width), width});
}

void KTOneByOneViewController::collapseInfoPanel() {
    if (!m_horizontalSplitView) return;
    const QList<int> sizes = m_horizontalSplitView->sizes();
    // Only a positive width is remembered, so collapsing a pane that is already shut does not lose
    // the width to reopen at.
    if (sizes.size() == 2 && sizes.at(1) > 0) m_infoPanelWidth = sizes.at(1);
    // At least 1 for the picture keeps the two sizes from both being 0 when the splitter has no
    // width yet.
    m_horizontalSplitView->setSizes({std::max(1, m_horizontalSplitView->width()), 0});
}

// Runs while the handle is dragged. Going from 320 to 350 only updates the remembered width;
// reaching 0 stores the setting as hidden, empties the rows and emits the signal.
void KTOneByOneViewController::splitViewDidResizeSubviews() {
    const QList<int> sizes = m_horizontalSplitView->sizes();
    if (sizes.size() != 2) return;
    const bool expanded = sizes.at(1) > 0;
    if (expanded) m_infoPanelWidth = sizes.at(1);
    // Leaves early while open or shut still matches the setting, so a long drag does not rewrite
    // it or reload the table at each step.
    if (expanded == isInfoPanelVisible()) return;
    userDefaults().setBool(kKTResultsOneImageViewIsInfoVisibleKey, expanded);
    // A pane dragged open must show the item's rows, which were dropped while it was shut.
    updateInfoPanel();
    Q_EMIT infoPanelVisibleChanged(expanded);
}

// Relies on the setting and the item view being up to date, so callers change those first.
void KTOneByOneViewController::updateInfoPanel() {
    const std::shared_ptr<KTImage> shown = item();
    if (!isInfoPanelVisible() || !shown) {
        setItemInfo({});
        return;
    }
    setItemInfo(shown->properties().copy());
}

// The one place that changes the rows, which keeps itemInfo() and the table in step. Before the
// view is made there is no model and just the member is set.
void KTOneByOneViewController::setItemInfo(const KTCollection<QString, QString> &info) {
    m_itemInfo = info;
    if (m_infoTableModel) m_infoTableModel->setRows(m_itemInfo);
}

// The path bar and the summary line.

bool KTOneByOneViewController::isPathBarVisible() const {
    return userDefaults().boolForKey(kKTShowsPathBarKey);
}

// The setting is written first because both updates read it back.
void KTOneByOneViewController::setPathBarVisible(bool visible) {
    userDefaults().setBool(kKTShowsPathBarKey, visible);
    updatePathBarConstraints();
    updatePathBar();
}

void KTOneByOneViewController::updatePathBarConstraints() {
    if (!m_pathBarHost) return;
    // A hidden bar is not removed but given a negative offset of its own height: 0 when shown, -22
    // when hidden.
    m_pathBarHost->setBottomOffset(isPathBarVisible() ? 0 : -m_pathBarView->height());
}

// A hidden path bar holds no item, so setPathBarVisible() must call this again to fill it when it
// is shown.
void KTOneByOneViewController::updatePathBar() {
    if (!m_pathControl) return;
    const std::shared_ptr<KTImage> shown = item();
    if (isPathBarVisible() && shown)
        m_pathControl->setItems({shown});
    else
        m_pathControl->setItems({});
}

void KTOneByOneViewController::updateStatusBar() {
    if (!m_infoLabel) return;
    const std::shared_ptr<KTImage> shown = item();
    m_infoLabel->setSummary(shown ? shown->infoStringWithMask(kAllInfoFields) : QString());
}

// Only the path display type is acted on here. The pane and path bar keys need nothing, as the
// methods of this class that write them also update the widgets.
void KTOneByOneViewController::userDefaultsDidChange(const QString &key) {
    if (key == kKTPathControlDisplayTypeKey) updatePathBar();
}

// Called for a command's state; a null action skips the title and still gets true.
bool KTOneByOneViewController::validateCommand(const QByteArray &command, QAction *action) const {
    if (action && command == "togglePathBar:")
        action->setText(isPathBarVisible() ? tr("Hide Path Bar") : tr("Show Path Bar"));
    return true;
}

// Clicks in the item view.

void KTOneByOneViewController::faceToFaceItemViewDidClickLeftArrow(KTFaceToFaceItemView *) {
    if (m_delegate) m_delegate->oneByOneControllerDidClickLeftArrow(this);
}

void KTOneByOneViewController::faceToFaceItemViewDidClickRightArrow(KTFaceToFaceItemView *) {
    if (m_delegate) m_delegate->oneByOneControllerDidClickRightArrow(this);
}

// The item is looked up at the time of the click, so the delegate gets the photo then on show.
// Without a delegate the click is dropped, as in the other handlers.
void KTOneByOneViewController::faceToFaceItemViewDidClickInImage(KTFaceToFaceItemView *) {
    if (m_delegate) m_delegate->oneByOneControllerDidClickPreviewOfItem(this, item());
}

void KTOneByOneViewController::faceToFaceItemViewDidClickInStripeBadge(KTFaceToFaceItemView *) {
    if (m_delegate) m_delegate->oneByOneControllerDidClickStripeBadgeOfItem(this, item());
}
