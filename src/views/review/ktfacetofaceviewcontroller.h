#pragma once

#include <memory>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include "engine/ktcomparatorfactory.h"
#include "foundation/ktcollection.h"
#include "views/ktviewcontroller.h"
#include "views/review/ktfacetofaceitemview.h"
#include "views/review/ktsummarylabel.h"

class KTFaceToFaceViewController;
class KTImage;
class KTPathBarHost;
class KTPathControl;
class KTResourceManager;
class KTUserDefaults;
class QLabel;
class QSplitter;
class QTableView;

// What the host of the two-photo view hears of its clicks, each with the item of the side that
// was clicked. Not owned by the controller; it outlives the controller or is unset first.
class KTFaceToFaceViewControllerDelegate {
public:
    virtual ~KTFaceToFaceViewControllerDelegate() = default;
    virtual void faceToFaceControllerDidClickLeftArrowOnItem(
        KTFaceToFaceViewController *controller, const std::shared_ptr<KTImage> &item) = 0;
    virtual void faceToFaceControllerDidClickRightArrowOnItem(
        KTFaceToFaceViewController *controller, const std::shared_ptr<KTImage> &item) = 0;
    virtual void faceToFaceControllerDidClickPreviewOfItem(
        KTFaceToFaceViewController *controller, const std::shared_ptr<KTImage> &item) = 0;
    virtual void faceToFaceControllerDidClickStripeBadgeOfItem(
        KTFaceToFaceViewController *controller, const std::shared_ptr<KTImage> &item) = 0;
};

// Two items of a result group side by side, so that the user can compare them and mark one:
// each in a large item view with its summary line and path bar, the similarity of the two (for
// series of shots the time between their captures) between them, and above them an optional
// table of their properties next to each other, in full or only the rows that differ.
//
// The table lists every label of the left item in its order, then the labels only the right item
// has; a row is grey when its two values are equal (or both empty) in the full table, and red
// otherwise. The differences-only table drops every row whose values are equal and reads
// "No differences" only when no row is left on either side.
//
// The info pane is 120 to 200 points high and folds away; its visibility is the setting
// "DHResultsTwoImageViewIsInfoVisible", rewritten when a drag folds or opens it. Each photo
// column is at least 160 points wide, and a column divider dropped within 10 points of the
// middle lands on it.
//
// Ownership: the host owns the controller; the resource manager and the settings are not owned
// and outlive it. Threads: GUI thread only.
class KTFaceToFaceViewController : public KTViewController, public KTFaceToFaceItemViewDelegate {
    Q_OBJECT
    Q_PROPERTY(bool infoPanelVisible READ isInfoPanelVisible WRITE setInfoPanelVisible NOTIFY
                   infoPanelVisibleChanged)

public:
    // The info table's rows: labels in display order, the two sides' values (a null string where
    // a side has no such row), and whether the row shows as a difference.
    struct InfoRow {
        QString label;
        QString leftValue;
        QString rightValue;
        bool isDifferent = false;
    };

    static constexpr int kMinimumColumnWidth = 160;
    static constexpr int kMinimumInfoPaneHeight = 120;
    static constexpr int kMaximumInfoPaneHeight = 200;
    static constexpr int kMiddleSnapDistance = 10;

    // `manager` null means the default manager; `defaults` null the application's settings.
    explicit KTFaceToFaceViewController(KTResourceManager *manager = nullptr,
                                        KTUserDefaults *defaults = nullptr,
                                        QObject *parent = nullptr);
    ~KTFaceToFaceViewController() override;

    KTFaceToFaceViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(KTFaceToFaceViewControllerDelegate *delegate) { m_delegate = delegate; }
    KTComparatorType comparatorType() const { return m_comparatorType; }
    void setComparatorType(KTComparatorType type) { m_comparatorType = type; }

    std::shared_ptr<KTImage> leftItem() const;
    std::shared_ptr<KTImage> rightItem() const;
    // The pair to show; either may be null, and then the photos give way to noPhotoDescription().
    // `leftIsAlternate` picks the stripe colours; the positions in the strip of `totalCount`
    // items decide which arrows may appear (an arrow never leads onto the other item's place).
    void setLeftItemRightItem(const std::shared_ptr<KTImage> &left,
                              const std::shared_ptr<KTImage> &right, bool leftIsAlternate,
                              qint64 leftIndex, qint64 rightIndex, qint64 totalCount);
    QString noPhotoDescription() const;
    // The marks or locks of that side's item changed.
    void updateLeftItemState();
    void updateRightItemState();

    // "DHResultsTwoImageViewIsInfoVisible": storing shows or folds the info pane.
    bool isInfoPanelVisible() const;
    void setInfoPanelVisible(bool visible);
    // "DHShowsPathBar": storing slides both path bars in or out.
    bool isPathBarVisible() const;
    void setPathBarVisible(bool visible);

    void updateInfoPanel();
    void updatePathBar();
    void updateStatusBar();

    // The rows of the info table for two items' properties; none when either side is missing.
    static QList<InfoRow> infoRows(const std::optional<KTCollection<QString, QString>> &left,
                                   const std::optional<KTCollection<QString, QString>> &right,
                                   bool differencesOnly);
    // The text between the photos; empty when it has nothing to tell.
    static QString similarityString(KTComparatorType type, const KTImage *left,
                                    const KTImage *right);
    static QColor sameRowColor();
    static QColor differentRowColor();

    void ktViewWillAppear(bool animated) override;
    void ktViewDidDisappear(bool animated) override;

    // KTFaceToFaceItemViewDelegate.
    void faceToFaceItemViewDidClickLeftArrow(KTFaceToFaceItemView *view) override;
    void faceToFaceItemViewDidClickRightArrow(KTFaceToFaceItemView *view) override;
    void faceToFaceItemViewDidClickInImage(KTFaceToFaceItemView *view) override;
    void faceToFaceItemViewDidClickInStripeBadge(KTFaceToFaceItemView *view) override;

    // The parts, for the host, the path-bar menu and the tests.
    KTFaceToFaceItemView *leftItemView();
    KTFaceToFaceItemView *rightItemView();
    KTPathControl *leftPathControl();
    KTPathControl *rightPathControl();
    QTableView *infoTable();
    KTSummaryLabel *similarityLabel();
    KTSummaryLabel *leftInfoLabel();
    KTSummaryLabel *rightInfoLabel();
    QLabel *noPhotoLabel();
    QWidget *photoArea();
    QWidget *noPhotoBackgroundView();
    // The stacked split (info pane above the photos) and the side-by-side one (the columns).
    QSplitter *verticalSplitView();
    QSplitter *horizontalSplitView();
    // The rows on show in the info table.
    const QList<InfoRow> &shownInfoRows() const { return m_infoRows; }

Q_SIGNALS:
    void infoPanelVisibleChanged(bool visible);

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

protected:
    // Until the user drags the column divider, the columns stay equal through resizes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class InfoTableModel;

    QWidget *makeColumn(QWidget *parent, QPointer<KTFaceToFaceItemView> &itemView,
                        QPointer<KTSummaryLabel> &infoLabel, QPointer<KTPathControl> &pathControl,
                        QPointer<QWidget> &pathBarView, QPointer<KTPathBarHost> &host);
    void showInfoPane(bool visible);
    void showPathBars(bool visible);
    void columnSplitterMoved(int position);
    void infoSplitterMoved();
    void defaultsValueChanged(const QString &key);
    void setInfoRows(QList<InfoRow> rows);
    std::shared_ptr<KTImage> itemOfView(KTFaceToFaceItemView *view) const;
    KTUserDefaults &defaults() const;

    KTResourceManager &m_manager;
    KTUserDefaults *m_defaults;
    KTFaceToFaceViewControllerDelegate *m_delegate = nullptr;
    KTComparatorType m_comparatorType = KTComparatorType::Duplicates;
    QPointer<QSplitter> m_verticalSplitView;
    QPointer<QSplitter> m_horizontalSplitView;
    QPointer<QTableView> m_infoTable;
    InfoTableModel *m_infoModel = nullptr;
    QPointer<KTSummaryLabel> m_similarityLabel;
    QPointer<KTFaceToFaceItemView> m_leftItemView;
    QPointer<KTFaceToFaceItemView> m_rightItemView;
    QPointer<KTSummaryLabel> m_leftInfoLabel;
    QPointer<KTSummaryLabel> m_rightInfoLabel;
    QPointer<QWidget> m_leftPathBarView;
    QPointer<QWidget> m_rightPathBarView;
    QPointer<KTPathBarHost> m_leftPathBarHost;
    QPointer<KTPathBarHost> m_rightPathBarHost;
    QPointer<KTPathControl> m_leftPathControl;
    QPointer<KTPathControl> m_rightPathControl;
    QPointer<QWidget> m_photoArea;
    QPointer<QWidget> m_noPhotoBackgroundView;
    QPointer<QLabel> m_noPhotoLabel;
    QList<InfoRow> m_infoRows;
    // The info pane's height while it shows, so a folded pane opens again at it.
    int m_infoPaneHeight = kMinimumInfoPaneHeight;
    bool m_columnsMovedByUser = false;
};
