#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QStackedLayout;
class QToolButton;
class QVideoWidget;

// A movie ready to play: the picture, a play/pause button and a position slider. Loading does
// not start playback unless playsWhenLoaded() is set; otherwise the user does. The controls
// never take the keyboard focus, so the arrow keys stay with the list or panel around the view.
//
// A movie is first checked on a worker (imaging/ktmovieprobe.h) and handed to the player only
// when it can be opened; otherwise movieFailed() tells so.
//
// Until it first plays, a movie that does not play when loaded shows a still of its start (read
// on a worker, imaging/ktmovieframe.h) in place of the player's black picture; the player's
// picture takes its place as soon as it plays, and gives it back when the player stops.
//
// The player holds its file only while the view can be seen: hiding the view (or a window or
// panel around it) stops the player and lets go of the file, and showing it again loads the
// same movie anew, stopped at its start. setPreviewItemURL() with an empty URL stops and lets go
// for good.
//
// GUI thread only.
class KTMoviePreviewView : public QWidget {
    Q_OBJECT

public:
    explicit KTMoviePreviewView(QWidget *parent = nullptr);
    ~KTMoviePreviewView() override;

    // The movie to show; the same URL again changes nothing.
    QUrl previewItemURL() const { return m_url; }
    void setPreviewItemURL(const QUrl &url);

    // Whether a movie starts playing as soon as it is loaded; false at creation.
    bool playsWhenLoaded() const { return m_playsWhenLoaded; }
    void setPlaysWhenLoaded(bool plays) { m_playsWhenLoaded = plays; }

    QMediaPlayer *player() const { return m_player; }
    // The still shown until the movie plays (null until it is read, and for a movie that has none)
    // and whether it is shown now rather than the player's picture.
    QImage posterImage() const { return m_posterImage; }
    bool showsPoster() const;

Q_SIGNALS:
    // The player could not open or decode the movie at `url`.
    void movieFailed(const QUrl &url);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class PosterView;

    // `playsAtOnce` starts the movie once it is loaded, whatever playsWhenLoaded() says.
    void loadMovie(bool playsAtOnce = false);
    // Plays the sound on the default audio device, or not at all when there is none.
    void chooseAudioOutput();
    void loadPoster(quint64 loadNumber);
    void showPoster(bool shown);
    void releaseMovie();
    void togglePlayback();
    void playAgainFromTheStart();
    void updateControls();

    QMediaPlayer *m_player;
    QAudioOutput *m_audioOutput;
    QVideoWidget *m_videoWidget;
    PosterView *m_posterView;
    QStackedLayout *m_pictureLayout;
    QImage m_posterImage;
    QToolButton *m_playButton;
    QSlider *m_positionSlider;
    QUrl m_url;
    // Whether the movie is loaded or its check is under way.
    bool m_holdingMovie = false;
    bool m_playsWhenLoaded = false;
    // Counts loads and releases, so that a check that ends after either is known as stale.
    quint64 m_loadNumber = 0;
};
