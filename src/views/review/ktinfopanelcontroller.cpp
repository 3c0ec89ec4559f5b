/*
 * Shows one item as a preview, a histogram and a table of properties. setPreviewImage() drops the
 * pending request, remembers the item and asks the manager for a thumbnail; receiveThumbnail()
 * takes the answer if its id still matches and passes it to the picture or the movie path. Both
 * paths fill the histogram and the table and leave either the picture, the player or a message in
 * the preview area. The widgets are made on demand, so methods that may run early call view()
 * first.
 */
#include "views/review/ktinfopanelcontroller.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "browser/ktmoviepreviewview.h"
#include "controls/kttableview.h"
#include "engine/ktresourcemanager.h"
#include "items/ktimage.h"
#include "views/review/kthistogramview.h"
#include "views/review/ktimageview.h"
#include "views/review/ktinfopanelsectionview.h"
#include "views/review/ktinfotablemodel.h"
#include "views/review/ktinfotext.h"

namespace {

constexpr int kSectionMargin = 8;
constexpr int kPreviewHeight = 240;
// Three rows of the histogram's grid, at 32 points each.
constexpr int kHistogramHeight = 96;

KTCollection<QString, QString> propertiesOf(const KTImage &item) {
    return item.properties().copy();
}

}  // namespace

// The manager is kept by reference and used again in the destructor, so it must outlive the
// controller.
KTInfoPanelController::KTInfoPanelController(KTResourceManager *manager, QObject *parent)
    : KTViewController(parent),
      m_manager(manager ? *manager : KTResourceManager::defaultManager()) {}

// The request was given this controller as its receiver, so it is withdrawn before the controller
// goes.
KTInfoPanelController::~KTInfoPanelController() { cancelLoading(); }

QWidget *KTInfoPanelController::previewView() {
    view();
    return m_previewView;
}

QLabel *KTInfoPanelController::previewLabel() {
    view();
    return m_previewLabel;
}

// Unlike the other parts, the picture view is made in ktViewDidLoad(), not in loadView().
KTImageView *KTInfoPanelController::imageView() {
    view();
    return m_imageView;
}

// Null until the first movie with a URL has been shown, even when the view is loaded.
KTMoviePreviewView *KTInfoPanelController::movieView() {
    view();
    return m_movieView;
}

KTHistogramView *KTInfoPanelController::histogramView() {
    view();
    return m_histogramView;
}

QTableView *KTInfoPanelController::exifTableView() {
    view();
    return m_exifTableView;
}

QWidget *KTInfoPanelController::loadView() {
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("KTInfoPanelController"));
    // An explicit minimum takes precedence over the layout's own, so the host can squeeze the
    // panel below the height its sections ask for.
    root->setMinimumSize(1, 1);

    auto *previewSection = new KTInfoPanelSectionView(root);
    m_previewView = new QWidget(previewSection);
    m_previewView->setMinimumHeight(kPreviewHeight);
    m_previewLabel = new QLabel(previewSection);
    m_previewLabel->setAlignment(Qt::AlignCenter);
    m_previewLabel->setTextFormat(Qt::PlainText);
    // The label covers the preview area, so mouse events have to pass through to what lies
    // beneath.
    m_previewLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *previewLayout = new QGridLayout(previewSection);
    previewLayout->setContentsMargins(kSectionMargin, kSectionMargin, kSectionMargin,
                                      kSectionMargin);
    // The message lies over the preview area.
    previewLayout->addWidget(m_previewView, 0, 0);
    previewLayout->addWidget(m_previewLabel, 0, 0);
    m_previewLabel->raise();

    auto *histogramSection = new KTInfoPanelSectionView(root);
    m_histogramView = new KTHistogramView(histogramSection);
    m_histogramView->setFixedHeight(kHistogramHeight);
    auto *histogramLayout = new QVBoxLayout(histogramSection);
    histogramLayout->setContentsMargins(kSectionMargin, kSectionMargin, kSectionMargin,
                                        kSectionMargin);
    histogramLayout->addWidget(m_histogramView);

    auto *tableSection = new KTInfoPanelSectionView(root);
    auto *table = new KTTableView(tableSection);
    m_exifTableView = table;
    m_tableModel = new KTInfoTableModel(this);
    table->setModel(m_tableModel);
    ktinfotext::setUpReadOnlyTable(*table);
    table->horizontalHeader()->setStretchLastSection(true);
    auto *tableLayout = new QVBoxLayout(tableSection);
    tableLayout->setContentsMargins(0, 1, 0, 0);
    tableLayout->addWidget(table);

    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(previewSection);
    layout->addWidget(histogramSection);
    // The only section with a stretch factor, so spare height goes to the table.
    layout->addWidget(tableSection, 1);
    return root;
}

void KTInfoPanelController::ktViewDidLoad() {
    KTViewController::ktViewDidLoad();
    m_imageView = new KTImageView(m_previewView);
    m_imageView->setShouldFrameImage(true);
    m_imageView->hide();
    // The picture and, once a movie comes, its player fill the preview area and follow its
    // size; only one shows at a time.
    auto *layout = new QGridLayout(m_previewView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_imageView, 0, 0);
    // Comes last because it already uses the picture view made above; it puts the panel into its
    // empty state.
    hidePreview();
}

KTMoviePreviewView &KTInfoPanelController::ensureMovieView() {
    // Made for the first movie only: the media backend it starts is not needed for pictures.
    if (!m_movieView) {
        m_movieView = new KTMoviePreviewView(m_previewView);
        m_movieView->hide();
        connect(m_movieView, &KTMoviePreviewView::movieFailed, this,
                &KTInfoPanelController::movieFailed);
        // Relies on the grid layout that ktViewDidLoad() installs, so the view must be loaded by
        // now. The player shares the picture's cell.
        static_cast<QGridLayout *>(m_previewView->layout())->addWidget(m_movieView, 0, 0);
    }
    return *m_movieView;
}

// Clears the player's URL as well as hiding it, and keeps the widget for the next movie. Before
// the first movie there is nothing to do, and no player is made for it.
void KTInfoPanelController::stopMovie() {
    if (!m_movieView) return;
    m_movieView->setPreviewItemURL(QUrl());
    m_movieView->hide();
}

void KTInfoPanelController::setPreviewImage(const std::shared_ptr<KTImage> &item) {
    // Setting the same item again does nothing, so changed properties of that item are not picked
    // up this way.
    if (item == m_previewImage) return;
    view();
    // Done before the new request, whose id would otherwise overwrite the only record of the old
    // one.
    cancelLoading();
    m_previewImage = item;
    if (!item) {
        hidePreview();
        return;
    }
    // Until the answer comes, the previous item's preview stays on show.
    m_loadingUUID = m_manager.requestThumbnailForBrowserItem(*item, kPreviewPixelSize, this);
    if (!m_loadingUUID.isNull()) return;
    // Nowhere to read a thumbnail from: the rest of the preview shows at once.
    if (item->mediaType() == KTMediaType::Movie)
        showPreviewMovieThumbnail(QImage(), propertiesOf(*item));
    else
        showPreviewImageThumbnail(QImage(), propertiesOf(*item));
}

void KTInfoPanelController::receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) {
    // An answer for an item the user has left carries another id and is dropped. The null test is
    // needed because a null id would equal the stored one while nothing is loading.
    if (uuid.isNull() || uuid != m_loadingUUID) return;
    // Cleared before showing, so a repeated answer is ignored and cancelLoading() has nothing left
    // to cancel.
    m_loadingUUID = QUuid();
    if (!m_previewImage) return;
    switch (m_previewImage->mediaType()) {
        case KTMediaType::Image:
            showPreviewImageThumbnail(thumbnail, propertiesOf(*m_previewImage));
            break;
        case KTMediaType::Movie:
            showPreviewMovieThumbnail(thumbnail, propertiesOf(*m_previewImage));
            break;
        default:
            break;
    }
}

void KTInfoPanelController::showPreviewImageThumbnail(const QImage &image,
                                                      const KTCollection<QString, QString> &info) {
    view();
    // Stopped before the picture appears, so that the two never show together in their shared
    // cell.
    stopMovie();
    m_histogramView->setImage(image);
    m_histogramView->show();
    m_imageView->setImage(image);
    if (!image.isNull()) {
        m_imageView->show();
        showMessage(QString());
    } else {
        m_imageView->hide();
        showMessage(tr("No photo preview"));
    }
    showPreviewInfo(info);
}

void KTInfoPanelController::showPreviewMovieThumbnail(const QImage &image,
                                                      const KTCollection<QString, QString> &info) {
    view();
    // The thumbnail feeds only the histogram; the preview area belongs to the player or the
    // message.
    m_imageView->setImage(QImage());
    m_imageView->hide();
    m_histogramView->setImage(image);
    m_histogramView->show();
    // The URL comes from the stored item, not from the arguments, so m_previewImage must be set
    // before this is called.
    const QUrl url = m_previewImage ? m_previewImage->previewItemURL() : QUrl();
    if (!url.isEmpty()) {
        KTMoviePreviewView &movie = ensureMovieView();
        // Shown before the URL is set, because movieFailed() ignores failures while the player is
        // hidden.
        movie.show();
        movie.setPreviewItemURL(url);
        showMessage(QString());
    } else {
        stopMovie();
        showMessage(tr("No movie preview"));
    }
    showPreviewInfo(info);
}

void KTInfoPanelController::showPreviewInfo(const KTCollection<QString, QString> &info) {
    view();
    // With the same keys and values the table's rows are left as they are.
    if (info.allKeys() == m_previewInfo.allKeys() &&
        info.allObjects() == m_previewInfo.allObjects())
        return;
    m_previewInfo = info.copy();
    m_tableModel->setRows(m_previewInfo);
}

// Empties what is on show, but neither cancels a request nor forgets the item; setPreviewImage()
// has done both by the time it calls this. The histogram stays visible and shows its bare grid.
void KTInfoPanelController::hidePreview() {
    view();
    m_imageView->setImage(QImage());
    m_imageView->hide();
    m_histogramView->setImage(QImage());
    stopMovie();
    showMessage(tr("No photo selected"));
    showPreviewInfo({});
}

// Does nothing when no request is pending, so callers need not check. Clearing the id also makes
// receiveThumbnail() drop an answer already on its way.
void KTInfoPanelController::cancelLoading() {
    if (m_loadingUUID.isNull()) return;
    m_manager.cancelRequestForUUID(m_loadingUUID);
    m_loadingUUID = QUuid();
}

// An empty message hides the label, leaving the picture or player uncovered.
void KTInfoPanelController::showMessage(const QString &message) {
    m_previewLabel->setText(message);
    m_previewLabel->setVisible(!message.isEmpty());
}

void KTInfoPanelController::movieFailed(const QUrl &url) {
    // Only the movie on screen; a failure reported for one the user has left is stale.
    if (!m_movieView || m_movieView->isHidden() || url != m_movieView->previewItemURL()) return;
    // Hides the player too, so a second report of the same failure is ignored.
    stopMovie();
    showMessage(tr("No movie preview"));
}
