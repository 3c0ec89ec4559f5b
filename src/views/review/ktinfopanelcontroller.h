#pragma once

#include <memory>

#include <QImage>
#include <QPointer>
#include <QUuid>

#include "engine/ktresourcereceiver.h"
#include "foundation/ktcollection.h"
#include "views/ktviewcontroller.h"

class KTHistogramView;
class KTImage;
class KTImageView;
class KTInfoTableModel;
class KTMoviePreviewView;
class KTResourceManager;
class QLabel;
class QTableView;

// The side panel of the Photo List, the Marked Photos stage and the all-groups presentation: for
// the item its stage hands over (the first selected one) a preview (the picture, or a playable
// movie), the colour histogram of the preview picture, and a table of the item's properties.
//
// One thumbnail request at a time, at most 1024 pixels: a new item cancels the pending request,
// and an answer counts only while its UUID is the pending one, so a late answer for an item no
// longer shown is dropped. Until the answer comes the previous content stays on screen.
//
// The manager must outlive the controller. GUI thread only; answers arrive on it.
class KTInfoPanelController : public KTViewController, public KTResourceReceiver {
    Q_OBJECT

public:
    // The longer side of the preview picture asked for.
    static constexpr quint32 kPreviewPixelSize = 1024;

    // `manager` null means the application's resource manager.
    explicit KTInfoPanelController(KTResourceManager *manager = nullptr, QObject *parent = nullptr);
    ~KTInfoPanelController() override;

    const std::shared_ptr<KTImage> &previewImage() const { return m_previewImage; }
    // Nothing for the item already shown. Otherwise the pending request is cancelled, and then:
    // null shows "No photo selected"; an item has its preview asked for, or, when it has nowhere
    // to read one from, is shown at once without a picture.
    void setPreviewImage(const std::shared_ptr<KTImage> &item);

    // The pending request; null when none.
    QUuid loadingUUID() const { return m_loadingUUID; }
    // The rows of the table, label to value, in display order.
    const KTCollection<QString, QString> &previewInfo() const { return m_previewInfo; }

    // The widgets; the view is made on first use.
    QWidget *previewView();
    QLabel *previewLabel();
    KTImageView *imageView();
    // Null until the first movie.
    KTMoviePreviewView *movieView();
    KTHistogramView *histogramView();
    QTableView *exifTableView();

    // KTResourceReceiver.
    void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) override;

    // The picture (null for "No photo preview"), its histogram and the rows.
    void showPreviewImageThumbnail(const QImage &image, const KTCollection<QString, QString> &info);
    // The movie of the item shown, the histogram of its thumbnail frame, and the rows; "No movie
    // preview" without an item.
    void showPreviewMovieThumbnail(const QImage &image, const KTCollection<QString, QString> &info);
    // Reloads the table when the rows differ from those shown.
    void showPreviewInfo(const KTCollection<QString, QString> &info);
    // "No photo selected": no picture, no movie, an empty histogram and no rows.
    void hidePreview();

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    void cancelLoading();
    KTMoviePreviewView &ensureMovieView();
    void stopMovie();
    void showMessage(const QString &message);
    void movieFailed(const QUrl &url);

    KTResourceManager &m_manager;
    QUuid m_loadingUUID;
    std::shared_ptr<KTImage> m_previewImage;
    KTCollection<QString, QString> m_previewInfo;

    // Made by loadView(); owned by the view.
    QPointer<QWidget> m_previewView;
    QPointer<QLabel> m_previewLabel;
    QPointer<KTImageView> m_imageView;
    QPointer<KTMoviePreviewView> m_movieView;
    QPointer<KTHistogramView> m_histogramView;
    QPointer<QTableView> m_exifTableView;
    KTInfoTableModel *m_tableModel = nullptr;
};
