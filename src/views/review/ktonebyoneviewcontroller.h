#pragma once

#include <memory>

#include <QPointer>
#include <QString>

#include "foundation/ktcollection.h"
#include "views/ktviewcontroller.h"
#include "views/review/ktfacetofaceitemview.h"
#include "views/review/ktsummarylabel.h"

class KTImage;
class KTInfoTableModel;
class KTOneByOneViewController;
class KTPathBarHost;
class KTPathControl;
class KTResourceManager;
class KTUserDefaults;
class QAction;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTableView;

// What the host of the one-photo view hears of the clicks in it. Not owned by the controller; it
// outlives the controller or is unset first.
class KTOneByOneViewControllerDelegate {
public:
    virtual ~KTOneByOneViewControllerDelegate() = default;
    virtual void oneByOneControllerDidClickLeftArrow(KTOneByOneViewController *controller) = 0;
    virtual void oneByOneControllerDidClickRightArrow(KTOneByOneViewController *controller) = 0;
    virtual void oneByOneControllerDidClickPreviewOfItem(KTOneByOneViewController *controller,
                                                         const std::shared_ptr<KTImage> &item) = 0;
    virtual void oneByOneControllerDidClickStripeBadgeOfItem(
        KTOneByOneViewController *controller, const std::shared_ptr<KTImage> &item) = 0;
};

// One item of the selected result group shown large: the item view with its state band and
// arrows, beside it a collapsible table of the item's properties, below it a one-line summary and
// the path bar. Without an item a message that the results hold no photos stands in their place.
//
// The info pane's visibility is the setting "DHResultsOneImageViewIsInfoVisible" (off until first
// set), the path bar's "DHShowsPathBar"; dragging the pane shut or open rewrites the setting.
// While the pane is hidden its rows are not kept, and while the view is away nothing of the last
// item stays loaded.
//
// Ownership: the resource manager and the settings are not owned and outlive the controller.
// Threads: GUI thread only.
class KTOneByOneViewController : public KTViewController, public KTFaceToFaceItemViewDelegate {
    Q_OBJECT
    Q_PROPERTY(bool infoPanelVisible READ isInfoPanelVisible WRITE setInfoPanelVisible NOTIFY
                   infoPanelVisibleChanged)

public:
    static constexpr int kInfoPanelMinimumWidth = 304;
    static constexpr int kInfoPanelMaximumWidth = 400;
    static constexpr int kPathBarHeight = 22;

    // `manager` null means the application's resource manager, `defaults` null the application's
    // settings.
    explicit KTOneByOneViewController(KTResourceManager *manager = nullptr,
                                      KTUserDefaults *defaults = nullptr,
                                      QObject *parent = nullptr);
    ~KTOneByOneViewController() override;

    // The item the item view shows; null when none.
    std::shared_ptr<KTImage> item() const;
    // Shows `item`, the `itemIndex`-th of the `totalCount` items of the strip, with the arrows
    // that lead to its neighbours; null shows noPhotoDescription() instead.
    void setItem(const std::shared_ptr<KTImage> &item, qint64 itemIndex, qint64 totalCount);
    // The state band follows a change of the item's mark or lock.
    void updateItem();

    // 0 duplicate files, 1 and 2 similar photos, 3 series of shots.
    int comparatorType() const { return m_comparatorType; }
    void setComparatorType(int type) { m_comparatorType = type; }
    QString noPhotoDescription() const;

    KTOneByOneViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(KTOneByOneViewControllerDelegate *delegate) { m_delegate = delegate; }

    bool isInfoPanelVisible() const;
    void setInfoPanelVisible(bool visible);
    bool isPathBarVisible() const;
    void setPathBarVisible(bool visible);

    void updateInfoPanel();
    void updatePathBar();
    void updateStatusBar();

    // The rows of the info table, label to value; empty while the pane is hidden or there is no
    // item.
    const KTCollection<QString, QString> &itemInfo() const { return m_itemInfo; }

    // Every command is enabled; "togglePathBar:" is titled after the path bar's visibility.
    bool validateCommand(const QByteArray &command, QAction *action) const;

    // The widgets; the view is made on first use.
    KTFaceToFaceItemView *itemView();
    KTPathControl *pathControl();
    QTableView *infoTable();
    KTSummaryLabel *infoLabel();
    QLabel *noPhotoLabel();
    QSplitter *horizontalSplitView();
    QWidget *pathBarView();
    QWidget *noPhotoBackgroundView();

    // KTFaceToFaceItemViewDelegate.
    void faceToFaceItemViewDidClickLeftArrow(KTFaceToFaceItemView *view) override;
    void faceToFaceItemViewDidClickRightArrow(KTFaceToFaceItemView *view) override;
    void faceToFaceItemViewDidClickInImage(KTFaceToFaceItemView *view) override;
    void faceToFaceItemViewDidClickInStripeBadge(KTFaceToFaceItemView *view) override;

    void ktViewWillAppear(bool animated) override;
    void ktViewDidDisappear(bool animated) override;

Q_SIGNALS:
    void infoPanelVisibleChanged(bool visible);

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    KTUserDefaults &userDefaults() const;
    void userDefaultsDidChange(const QString &key);
    void splitViewDidResizeSubviews();
    void expandInfoPanel();
    void collapseInfoPanel();
    void updatePathBarConstraints();
    void setItemInfo(const KTCollection<QString, QString> &info);

    KTResourceManager &m_manager;
    KTUserDefaults *m_defaults;
    KTOneByOneViewControllerDelegate *m_delegate = nullptr;
    int m_comparatorType = 0;
    int m_infoPanelWidth = kInfoPanelMinimumWidth;
    KTCollection<QString, QString> m_itemInfo;
    KTInfoTableModel *m_infoTableModel = nullptr;

    // Made by loadView(); owned by the view.
    QPointer<QStackedWidget> m_contentStack;
    QPointer<QSplitter> m_horizontalSplitView;
    QPointer<KTFaceToFaceItemView> m_itemView;
    QPointer<QTableView> m_infoTable;
    QPointer<KTSummaryLabel> m_infoLabel;
    QPointer<QWidget> m_pathBarView;
    QPointer<KTPathControl> m_pathControl;
    QPointer<KTPathBarHost> m_pathBarHost;
    QPointer<QWidget> m_noPhotoBackgroundView;
    QPointer<QLabel> m_noPhotoLabel;
};
