#include "browser/ktmoviepreviewview.h"

#include <algorithm>

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QSlider>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "imaging/ktmovieframe.h"
#include "imaging/ktmovieprobe.h"
#include "platform/ktdispatch.h"

// The still in the player's place: the picture scaled to fit, centred on black as the player
// shows a movie.
class KTMoviePreviewView::PosterView : public QWidget {
public:
    using QWidget::QWidget;

    void setImage(const QImage &image) {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (m_image.isNull()) return;
        const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), size);
        target.moveCenter(rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

namespace {

constexpr int kSymbolSize = 16;

// The play or pause symbol in `colour`. The style's own are dark grey pictures, lost on the dark
// panels a movie is shown on; drawn in the button's text colour, the symbol stands out from
// whatever background the palette goes with.
QIcon playbackSymbol(bool playing, const QColor &colour) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(kSymbolSize, kSymbolSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        if (playing) {
            painter.drawRect(QRectF(3, 2, 3.5, 12));
            painter.drawRect(QRectF(9.5, 2, 3.5, 12));
        } else {
            painter.drawPolygon(QPolygonF({QPointF(3, 1.5), QPointF(14, 8), QPointF(3, 14.5)}));
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

KTMoviePreviewView::KTMoviePreviewView(QWidget *parent)
    : QWidget(parent),
      m_player(new QMediaPlayer(this)),
      m_audioOutput(new QAudioOutput(this)),
      m_videoWidget(new QVideoWidget(this)),
      m_posterView(new PosterView(this)),
      m_pictureLayout(new QStackedLayout),
      m_playButton(new QToolButton(this)),
      m_positionSlider(new QSlider(Qt::Horizontal, this)) {
    m_player->setVideoOutput(m_videoWidget);
    m_videoWidget->setMinimumSize(1, 1);
    // The picture takes the room the owner gives the view: a movie's own size, known once it
    // plays, would otherwise grow the view, and a side panel around it would jump in height.
    m_videoWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_posterView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    m_playButton->setAutoRaise(true);
    m_playButton->setFocusPolicy(Qt::NoFocus);
    m_playButton->setIconSize(QSize(kSymbolSize, kSymbolSize));
    m_positionSlider->setRange(0, 0);
    m_positionSlider->setFocusPolicy(Qt::NoFocus);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(4, 2, 4, 2);
    controls->addWidget(m_playButton);
    controls->addWidget(m_positionSlider, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pictureLayout->addWidget(m_videoWidget);
    m_pictureLayout->addWidget(m_posterView);
    layout->addLayout(m_pictureLayout, 1);
    layout->addLayout(controls);

    connect(m_playButton, &QToolButton::clicked, this, &KTMoviePreviewView::togglePlayback);
    connect(m_positionSlider, &QSlider::sliderMoved, m_player, &QMediaPlayer::setPosition);
    connect(m_player, &QMediaPlayer::durationChanged, this,
            [this](qint64 duration) { m_positionSlider->setRange(0, int(duration)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (m_positionSlider->isSliderDown()) return;
        // At the end the slider stays at the end: a report of the position that the player sent
        // before it got there may still arrive.
        m_positionSlider->setValue(m_player->mediaStatus() == QMediaPlayer::EndOfMedia
                                       ? m_positionSlider->maximum()
                                       : int(position));
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            &KTMoviePreviewView::updateControls);
    // Playing or paused, the player's picture is the movie's own; until then, and once the
    // player has stopped (at the end, where its picture may go black), the still stands in.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                if (state == QMediaPlayer::PlayingState)
                    showPoster(false);
                else if (state == QMediaPlayer::StoppedState && !m_playsWhenLoaded)
                    showPoster(true);
            });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] {
        // An error while no movie is wanted (after a release) concerns nobody.
        if (!m_url.isEmpty()) Q_EMIT movieFailed(m_url);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::InvalidMedia && !m_url.isEmpty() &&
                    m_player->error() == QMediaPlayer::NoError)
                    Q_EMIT movieFailed(m_url);
                // The player's last report of the position may fall short of the end (it reports
                // on a timer, and a movie's last frame starts before its duration is over).
                if (status == QMediaPlayer::EndOfMedia)
                    m_positionSlider->setValue(m_positionSlider->maximum());
            });
    updateControls();
}

KTMoviePreviewView::~KTMoviePreviewView() {
    // The player must not outlive its outputs while it still plays into them.
    m_player->stop();
}

void KTMoviePreviewView::setPreviewItemURL(const QUrl &url) {
    if (url == m_url) return;
    releaseMovie();
    m_url = url;
    if (!m_url.isEmpty() && !isHidden()) loadMovie();
}

void KTMoviePreviewView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_url.isEmpty() && !m_holdingMovie) loadMovie();
}

void KTMoviePreviewView::hideEvent(QHideEvent *event) {
    // Keeping the file open would hold the movie's volume busy and keep decoding for nothing.
    releaseMovie();
    QWidget::hideEvent(event);
}

void KTMoviePreviewView::loadMovie(bool playsAtOnce) {
    m_positionSlider->setRange(0, 0);
    m_holdingMovie = true;
    const bool plays = playsAtOnce || m_playsWhenLoaded;
    // A movie played at once needs no still; one played again shows the still it has until its
    // picture comes.
    if (!playsAtOnce) showPoster(!plays);
    const quint64 loadNumber = ++m_loadNumber;
    const QUrl url = m_url;
    const QPointer<KTMoviePreviewView> view(this);
    // Qt 6.4's FFmpeg player crashes on a file that is no movie, so none reaches it.
    ktplatform::dispatchGlobal(KTQueuePriority::Default, [view, url, loadNumber, plays] {
        const bool playable = ktimaging::canOpenMovieAtURL(url);
        ktplatform::dispatchMain([view, url, loadNumber, playable, plays] {
            if (!view || view->m_loadNumber != loadNumber) return;
            if (!playable) {
                Q_EMIT view->movieFailed(url);
                return;
            }
            view->chooseAudioOutput();
            view->m_player->setSource(url);
            if (plays)
                view->m_player->play();
            else
                view->loadPoster(loadNumber);
        });
    });
}

void KTMoviePreviewView::loadPoster(quint64 loadNumber) {
    // As sharp as the view is large, within what a preview needs.
    const qreal side = std::max(width(), height()) * devicePixelRatioF();
    const auto pixelSize = quint32(std::clamp<qreal>(side, 256, 2048));
    const QUrl url = m_url;
    const QPointer<KTMoviePreviewView> view(this);
    ktplatform::dispatchGlobal(KTQueuePriority::Default, [view, url, loadNumber, pixelSize] {
        QImage poster = ktimaging::createMovieFrameForURL(url, pixelSize);
        ktplatform::dispatchMain([view, loadNumber, poster = std::move(poster)] {
            if (!view || view->m_loadNumber != loadNumber) return;
            view->m_posterImage = poster;
            view->m_posterView->setImage(poster);
        });
    });
}

void KTMoviePreviewView::chooseAudioOutput() {
    // Qt 6.4's FFmpeg player, given a sound output while the system has no audio device, writes
    // the sound into nothing and crashes or stalls part way through the movie. Without a device
    // the movie plays silent; with one, the sound goes to the system's current default.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        m_player->setAudioOutput(nullptr);
        return;
    }
    m_audioOutput->setDevice(device);
    m_player->setAudioOutput(m_audioOutput);
}

bool KTMoviePreviewView::showsPoster() const {
    return m_pictureLayout->currentWidget() == m_posterView;
}

void KTMoviePreviewView::showPoster(bool shown) {
    m_pictureLayout->setCurrentWidget(shown ? static_cast<QWidget *>(m_posterView) : m_videoWidget);
}

void KTMoviePreviewView::releaseMovie() {
    ++m_loadNumber;
    m_holdingMovie = false;
    m_posterImage = QImage();
    m_posterView->setImage(QImage());
    m_player->stop();
    m_player->setSource(QUrl());
    m_positionSlider->setRange(0, 0);
}

void KTMoviePreviewView::togglePlayback() {
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia)
        // Qt 6.4's FFmpeg player reports the end before its decoding threads have all told it
        // so; a play() then rewinds, and the tellings still on their way end the new run at
        // once (the slider stays at the end, the movie does not play). A player loaded anew
        // has nothing on its way. Not from within the player's own report of the end, which
        // may be what calls this: a player must not lose its source there.
        QMetaObject::invokeMethod(this, &KTMoviePreviewView::playAgainFromTheStart,
                                  Qt::QueuedConnection);
    else
        m_player->play();
}

void KTMoviePreviewView::playAgainFromTheStart() {
    if (m_url.isEmpty() || !m_holdingMovie || m_player->mediaStatus() != QMediaPlayer::EndOfMedia)
        return;
    m_player->setSource(QUrl());
    // The file is checked again: it may have been replaced since it was first played.
    loadMovie(true);
}

void KTMoviePreviewView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) updateControls();
}

void KTMoviePreviewView::updateControls() {
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_playButton->setIcon(
        playbackSymbol(playing, m_playButton->palette().color(QPalette::ButtonText)));
    m_playButton->setToolTip(playing ? tr("Pause") : tr("Play"));
}
