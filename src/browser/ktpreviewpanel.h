#pragma once

#include <memory>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class KTBrowserItemInterface;
class KTMoviePreviewView;
class KTPreviewPanelController;
class QLabel;

// The preview window of the space bar: a tool window that shows one item of its controller at a
// time, large and upright, with the item's title as the window title. Pictures are decoded by
// our own decoders (imaging/ktimageloading.h) on the worker pool, never on the GUI thread; a
// picture that cannot be read leaves the window empty. A movie plays in the window's movie view
// (browser/ktmoviepreviewview.h) as soon as it is shown; the player stops and lets go of its
// file when another item is shown or the window hides. A movie that cannot be opened, or has no
// file, reads "No movie preview".
//
// The panel has no items of its own: they come from its controller (see
// browser/ktpreviewpanelcontroller.h), found from the focus widget upward when the panel is
// shown and again whenever the focus moves to another widget outside the panel.
//
// How the view uses it: Space toggles the shared panel: when sharedPreviewPanelExists() and it is
// visible, closePanel(); otherwise sharedPreviewPanel().showPanel(Option/Alt held). The browser
// adopts KTPreviewPanelController and calls reloadData() when its selection changes while the
// shared panel is visible and currentController() is the browser.
//
// Ownership: a panel made by the constructor belongs to its creator; the shared panel is made on
// first use and lives as long as the process. Threads: GUI thread only.
class KTPreviewPanel : public QWidget {
    Q_OBJECT

public:
    explicit KTPreviewPanel(QWidget *parent = nullptr);
    ~KTPreviewPanel() override;

    static KTPreviewPanel &sharedPreviewPanel();
    static bool sharedPreviewPanelExists();

    // Shows the panel in front as the active window, or full screen on the primary screen, after
    // finding its controller. The first time it opens centred on the window the focus is in,
    // below that window's menu bar; later it keeps where the user left it, inside the screen.
    // With no item to show (no controller, or nothing selected) a hidden panel stays hidden and
    // the application beeps.
    void showPanel(bool fullScreen = false);
    // Hides the panel; its controller's control ends. Escape, and Space when its controller
    // does not take it, do the same.
    void closePanel();

    // The controller now; null when no object from the focus widget upward accepts, or the one
    // that did has gone.
    KTPreviewPanelController *currentController() const;
    // Looks for the controller from the focus widget upward; a change ends the old control,
    // begins the new one and reloads. With the focus inside the panel the controller stays.
    void updateController();

    // Asks the controller again for its items and starts at its current index.
    void reloadData();
    qsizetype numberOfPreviewItems() const { return m_numberOfItems; }
    // The index shown; -1 with no items. Setting clamps into the items and shows that item.
    qsizetype currentPreviewItemIndex() const { return m_currentIndex; }
    void setCurrentPreviewItemIndex(qsizetype index);
    // The item shown, and its picture once decoded (null before, and for what cannot be read).
    const std::shared_ptr<const KTBrowserItemInterface> &currentPreviewItem() const {
        return m_currentItem;
    }
    QImage currentPreviewImage() const { return m_image; }
    // The player of movie items, made when the first movie is shown (null before) and shown
    // only while one is previewed; and the message shown in place of a movie that cannot be
    // played, hidden otherwise.
    KTMoviePreviewView *movieView() const;
    QLabel *messageLabel() const { return m_messageLabel; }

Q_SIGNALS:
    // The item shown changed: `currentPreviewImage()` is null until previewImageChanged().
    void currentPreviewItemChanged();
    // The picture of the item shown was decoded (or found unreadable).
    void previewImageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setController(QObject *object, KTPreviewPanelController *controller);
    void showCurrentItem();
    void showMovie(const QUrl &url);
    void hideMovie();
    void movieFailed(const QUrl &url);
    void showNoMoviePreview();
    quint32 previewPixelSize() const;

    QPointer<QObject> m_controllerObject;
    KTPreviewPanelController *m_controller = nullptr;
    qsizetype m_numberOfItems = 0;
    qsizetype m_currentIndex = -1;
    std::shared_ptr<const KTBrowserItemInterface> m_currentItem;
    QImage m_image;
    QPointer<KTMoviePreviewView> m_movieView;
    QLabel *m_messageLabel;
    bool m_placed = false;
    // Counts the items shown, so that a decode finishing after the next item was shown is dropped.
    quint64 m_generation = 0;
};
