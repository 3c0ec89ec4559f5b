#pragma once

#include <memory>

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "engine/ktresourcereceiver.h"
#include "items/ktimage.h"
#include "views/review/ktimageview.h"

class KTResourceManager;
class QLabel;

// The child area of the groups table until the one- and two-photo views come: the chosen item
// (one-photo) or the pair, left and right (two-photo), each as a picture with its title and
// state under it; "No photos" when there is nothing to show.
//
// A picture shows at once what the strip already has of the item (its cached thumbnail) and is
// replaced by a thumbnail at the view's own pixel size from the resource manager. Only the answer
// to the request that is still pending for that side is taken: an item shown after another drops
// the older request.
//
// Ownership: a widget of the presentation; the resource manager is not owned and outlives it.
// Threads: GUI thread only.
class KTGroupsTableChildView : public QWidget, public KTResourceReceiver {
    Q_OBJECT

public:
    explicit KTGroupsTableChildView(KTResourceManager &manager, QWidget *parent = nullptr);
    ~KTGroupsTableChildView() override;

    // One item, or none; the right side is hidden.
    void setItem(const std::shared_ptr<KTImage> &item);
    // A pair; both null (or a null left) shows the message.
    void setLeftItemRightItem(const std::shared_ptr<KTImage> &left,
                              const std::shared_ptr<KTImage> &right);
    // The captions follow a change of the items' marks or locks.
    void updateItemStates();

    // The one item, or the left item of the pair; null when none.
    const std::shared_ptr<KTImage> &leftItem() const { return m_sides[0].item; }
    const std::shared_ptr<KTImage> &rightItem() const { return m_sides[1].item; }
    KTImageView *leftImageView() const { return m_sides[0].imageView; }
    KTImageView *rightImageView() const { return m_sides[1].imageView; }
    QLabel *messageLabel() const { return m_messageLabel; }

    void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) override;

private:
    struct Side {
        QPointer<QWidget> pane;
        QPointer<KTImageView> imageView;
        QPointer<QLabel> captionLabel;
        std::shared_ptr<KTImage> item;
        QUuid request;
    };

    void showItem(Side &side, const std::shared_ptr<KTImage> &item);
    void updateCaption(Side &side);
    quint32 requestPixelSize(const Side &side) const;

    KTResourceManager &m_manager;
    Side m_sides[2];
    QPointer<QLabel> m_messageLabel;
};
