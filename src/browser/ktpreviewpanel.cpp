/*
 * Shows one item at a time, a picture or a movie, on behalf of whichever controller is found among
 * the ancestors of the focused widget. Data is pulled in one direction: updateController() picks
 * the controller, setController() hands over control, reloadData() asks for the count and index,
 * and setCurrentPreviewItemIndex() fetches the item for showCurrentItem(). Pictures are decoded on
 * a worker and painted here, while movies go to a child view created on demand. A generation
 * number ties each decoded picture to the item it was requested for. Hiding the panel gives up the
 * controller, which also empties the panel.
 */
#include "browser/ktpreviewpanel.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "browser/ktmoviepreviewview.h"
#include "browser/ktpreviewpanelcontroller.h"
#include "controls/ktwindowplacement.h"
#include "imaging/ktimageloading.h"
#include "items/ktbrowseriteminterface.h"
#include "platform/ktdispatch.h"

namespace {

// Decoding at the screen's size spares memory on huge pictures without losing sharpness.
constexpr quint32 kFallbackPreviewPixelSize = 2048;

// The QPointer becomes null when the panel is destroyed, so the next sharedPreviewPanel() makes a
// new one instead of returning a dangling reference.
QPointer<KTPreviewPanel> &sharedPanel() {
    static QPointer<KTPreviewPanel> panel;
    return panel;
}

}  // namespace

KTPreviewPanel::KTPreviewPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool), m_messageLabel(new QLabel(this)) {
    // This relies on paintEvent() filling the whole rectangle before it draws: Qt no longer erases
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(240, 180);
    resize(640, 480);

    m_messageLabel->setAlignment(Qt::AlignCenter);
    QPalette palette = m_messageLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(200, 200, 200));
    m_messageLabel->setPalette(palette);
    m_messageLabel->hide();
    // The message and the movie view fill the window, one at a time; pictures are painted.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_messageLabel);
    // Only a focus change outside the panel picks another controller: the panel's own focus
    // must not end the control of the browser that opened it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // A null `now`, as when the application loses the focus, leaves the present controller in
        // place.
        if (isVisible() && now && now->window() != this) updateController();
    });
}

// hideEvent() can't do this for a panel destroyed while visible: the override is no longer reached
// once the base destructor hides the window.
KTPreviewPanel::~KTPreviewPanel() {
    if (KTPreviewPanelController *controller = currentController())
        controller->endPreviewPanelControl(*this);
}

KTPreviewPanel &KTPreviewPanel::sharedPreviewPanel() {
    QPointer<KTPreviewPanel> &panel = sharedPanel();
    if (!panel) panel = new KTPreviewPanel;
    return *panel;
}

bool KTPreviewPanel::sharedPreviewPanelExists() { return !sharedPanel().isNull(); }

void KTPreviewPanel::showPanel(bool fullScreen) {
    // The window the space bar was pressed in, before the panel takes the focus.
    const QWidget *focus = QApplication::focusWidget();
    const QWidget *opener = focus ? focus->window() : QApplication::activeWindow();
    if (opener == this) opener = nullptr;
    updateController();
    // Nothing selected: an empty window would show nothing; refused as any action that cannot
    // be done.
    if (m_numberOfItems == 0 && !isVisible()) {
        // updateController() may already have begun control, and a panel that was never shown gets
        // no hide event to end it.
        setController(nullptr, nullptr);
        QApplication::beep();
        return;
    }
    if (fullScreen) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) setScreen(screen);
        showFullScreen();
    } else {
        if (!m_placed) {
            // Placed by no one, the window manager may open it in the screen's corner, over
            // the window's menu bar.
            ktcontrols::placeBelowMenuBar(*this, opener, Qt::AlignHCenter);
            // Set only by a normal opening, so a panel first opened in full screen is still placed
            // when it is first opened as a window.
            m_placed = true;
        } else if (!isFullScreen()) {
            ktcontrols::keepInsideAvailableArea(*this);
        }
        showNormal();
    }
    raise();
    activateWindow();
}

void KTPreviewPanel::closePanel() { close(); }

// m_controller counts only while m_controllerObject is set, so read it through here and not
// directly.
KTPreviewPanelController *KTPreviewPanel::currentController() const {
    return m_controllerObject ? m_controller : nullptr;
}

void KTPreviewPanel::updateController() {
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() == this) return;
    // The search goes from the focused widget outwards, so the innermost controller that accepts
    // wins. With no focused widget the loop is skipped and control ends.
    for (QObject *object = focus; object; object = object->parent()) {
        auto *controller = dynamic_cast<KTPreviewPanelController *>(object);
        if (controller && controller->acceptsPreviewPanelControl(*this)) {
            setController(object, controller);
            return;
        }
    }
    setController(nullptr, nullptr);
}

void KTPreviewPanel::setController(QObject *object, KTPreviewPanelController *controller) {
    // The same controller gets no second end and begin, only a fresh read of its data. Null after
    // null does nothing at all.
    if (object == m_controllerObject && controller == currentController()) {
        if (controller) reloadData();
        return;
    }
    // The old controller is told while it is still the current one; the new one is told once it is
    // current but before it is asked for items.
    if (KTPreviewPanelController *old = currentController()) old->endPreviewPanelControl(*this);
    m_controllerObject = object;
    m_controller = controller;
    if (controller) controller->beginPreviewPanelControl(*this);
    reloadData();
}

void KTPreviewPanel::reloadData() {
    KTPreviewPanelController *controller = currentController();
    m_numberOfItems = controller ? std::max<qsizetype>(0, controller->numberOfPreviewItems()) : 0;
    m_currentIndex = -1;
    setCurrentPreviewItemIndex(controller ? controller->currentPreviewItemIndex() : 0);
}

void KTPreviewPanel::setCurrentPreviewItemIndex(qsizetype index) {
    KTPreviewPanelController *controller = currentController();
    // With 5 items, index 9 becomes 4 and -1 becomes 0. The count is tested first because
    // std::clamp needs an upper bound not below the lower one; an empty panel has index -1.
    m_currentIndex =
        m_numberOfItems > 0 ? std::clamp<qsizetype>(index, 0, m_numberOfItems - 1) : -1;
    m_currentItem = controller && m_currentIndex >= 0
                        ? controller->previewItemAtIndex(m_currentIndex)
                        : nullptr;
    showCurrentItem();
}

void KTPreviewPanel::showCurrentItem() {
    // Makes every decode still under way stale, including when the panel is emptied on hiding.
    const quint64 generation = ++m_generation;
    m_image = QImage();
    setWindowTitle(m_currentItem ? m_currentItem->previewItemTitle() : QString());
    update();
    Q_EMIT currentPreviewItemChanged();
    const QUrl url = m_currentItem ? m_currentItem->previewItemURL() : QUrl();
    if (m_currentItem && m_currentItem->browserItemMediaType() == KTMediaType::Movie) {
        showMovie(url);
        Q_EMIT previewImageChanged();
        return;
    }
    hideMovie();
    if (!m_currentItem) return;
    if (!url.isLocalFile()) {
        Q_EMIT previewImageChanged();
        return;
    }
    KTImageDecodingOptions options;
    options.thumbnailMaxPixelSize = previewPixelSize();
    options.createThumbnailWithTransform = true;
    QPointer<KTPreviewPanel> panel(this);
    ktplatform::dispatchGlobal(KTQueuePriority::High, [panel, generation, url, options] {
        QImage image = ktimaging::createImageFromURL(url, options);
        ktplatform::dispatchMain([panel, generation, image = std::move(image)] {
            // Stepping quickly through three pictures starts three decodes, but only the last
            // still matches. The panel pointer is used only here, on the main thread, never on the
            // worker.
            if (!panel || panel->m_generation != generation) return;
            panel->m_image = image;
            panel->update();
            Q_EMIT panel->previewImageChanged();
        });
    });
}

KTMoviePreviewView *KTPreviewPanel::movieView() const { return m_movieView; }

void KTPreviewPanel::showMovie(const QUrl &url) {
    if (!url.isLocalFile()) {
        showNoMoviePreview();
        return;
    }
    m_messageLabel->hide();
    if (!m_movieView) {
        // Made on the first movie: the media backend costs a moment to load, and a panel that
        // only ever shows pictures never needs it.
        m_movieView = new KTMoviePreviewView(this);
        m_movieView->setPlaysWhenLoaded(true);
        connect(m_movieView, &KTMoviePreviewView::movieFailed, this, &KTPreviewPanel::movieFailed);
        layout()->addWidget(m_movieView);
    }
    // A hidden view only stores the URL and loads on its show event; a view already showing a
    // movie loads the new one here. The same URL again changes nothing, so reloadData() doesn't
    // restart a running movie.
    m_movieView->setPreviewItemURL(url);
    m_movieView->show();
}

void KTPreviewPanel::hideMovie() {
    if (m_movieView) {
        m_movieView->hide();
        // Without this, showing the view again would load the old movie.
        m_movieView->setPreviewItemURL(QUrl());
    }
    m_messageLabel->hide();
}

void KTPreviewPanel::movieFailed(const QUrl &url) {
    // A late failure of an earlier movie is ignored. `url` may refer to the view's own member,
    // which showNoMoviePreview() clears, so don't read it after that call.
    if (m_movieView && url == m_movieView->previewItemURL()) showNoMoviePreview();
}

void KTPreviewPanel::showNoMoviePreview() {
    if (m_movieView) {
        m_movieView->hide();
        m_movieView->setPreviewItemURL(QUrl());
    }
    m_messageLabel->setText(tr("No movie preview"));
    m_messageLabel->show();
}

quint32 KTPreviewPanel::previewPixelSize() const {
    const QScreen *screen = this->screen();
    if (!screen) return kFallbackPreviewPixelSize;
    // In device pixels: a 1440 by 900 screen at ratio 2 gives 2880.
    const QSize size = screen->size() * screen->devicePixelRatio();
    const int side = std::max(size.width(), size.height());
    return side > 0 ? quint32(side) : kFallbackPreviewPixelSize;
}

void KTPreviewPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(30, 30, 30));
    if (m_image.isNull()) return;
    const qreal ratio = devicePixelRatioF();
    QSizeF size = QSizeF(m_image.size()) / ratio;
    // Pictures are shrunk to fit but never enlarged. At ratio 1, a 3000 by 1000 picture in a 640
    // by 480 panel becomes 640 by about 213, with its top at about 133.
    if (size.width() > width() || size.height() > height())
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                        size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void KTPreviewPanel::keyPressEvent(QKeyEvent *event) {
    // Escape closes the panel whoever controls it: passed on, a browser would take it as
    // clearing its selection and leave the panel open and empty.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closePanel();
        event->accept();
        return;
    }
    // The controller sees every key except plain Escape before the defaults below.
    if (KTPreviewPanelController *controller = currentController()) {
        if (controller->previewPanelHandleKeyEvent(*this, *event)) {
            event->accept();
            return;
        }
    }
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            if (m_currentIndex > 0) setCurrentPreviewItemIndex(m_currentIndex - 1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            // An empty panel has index -1 and count 0, so 0 < 0 stops the step. At either end the
            // key is still accepted, without wrapping round.
            if (m_currentIndex + 1 < m_numberOfItems)
                setCurrentPreviewItemIndex(m_currentIndex + 1);
            break;
        case Qt::Key_Space:
            closePanel();
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void KTPreviewPanel::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    setController(nullptr, nullptr);
}
