#pragma once

#include <memory>

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "browser/ktcelltextattributes.h"
#include "foundation/ktmultiresolutionimage.h"
#include "foundation/ktstretchableimage.h"

class KTBrowserItemInterface;
class QPainter;
class QRegion;
class QWidget;

// Lays out and draws one item of the thumbnail browser: a frame, the picture on a light box
// with its badges, a coloured strip below it with the title, subtitle and state badges, and a
// number badge in the corner. Not a widget: the browser keeps one cell, loads an item into it
// (prepareToShowBrowserItem(), then its own state), asks it for rectangles or lets it paint, and
// loads the next item into the same cell.
//
// From the frame inwards: 3 points of margin to the background rectangle; inside it the image
// part on top and the title part along the bottom; 4 more points around the picture.
// Rectangles are in the browser's top-down coordinates and stay in floating point; every size
// is clamped before it is used, so an empty, huge or oddly shaped picture and a cell smaller
// than its parts give empty rectangles rather than inverted ones.
//
// Setters only store: nothing is redrawn or recomputed. Subclasses change the look by
// overriding the set-up, rectangle and drawing methods; a subclass that overrides a set-up
// method calls it again from its own constructor, because a base constructor cannot reach it.
// GUI thread only.
class KTBrowserItemCell {
public:
    // What hitTestAtPoint() found under a point.
    enum class HitPart : qint32 { None = 0, Image = 1, Title = 2, Subtitle = 3 };

    // Every show flag on, every state off, the look from the set-up methods. `controlView` is
    // not owned and may be null.
    explicit KTBrowserItemCell(QWidget *controlView = nullptr);
    virtual ~KTBrowserItemCell() = default;
    KTBrowserItemCell(const KTBrowserItemCell &) = default;
    KTBrowserItemCell &operator=(const KTBrowserItemCell &) = default;

    // An independent cell of the same class with every property of this one.
    virtual std::unique_ptr<KTBrowserItemCell> clone() const;

    // --- Loading an item
    // Copies the item's texts (when shown), label, rating, source (when shown), icon, and its
    // marked, movie, rejected, hidden, referenced and locked states. Selection, imported,
    // missing and the badge number are the browser's to set.
    virtual void prepareToShowBrowserItem(const KTBrowserItemInterface &item);

    // --- Properties
    QWidget *controlView() const { return m_controlView; }
    void setControlView(QWidget *view) { m_controlView = view; }
    // The picture; a null or zero-sized image counts as none, and "EmptyPhoto" is drawn instead.
    const QImage &image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }
    bool hasImage() const;
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle) { m_subtitle = subtitle; }

    const KTStretchableImage &defaultBackgroundImage() const { return m_defaultBackgroundImage; }
    void setDefaultBackgroundImage(const KTStretchableImage &image) {
        m_defaultBackgroundImage = image;
        m_defaultBackgroundRendering = {};
    }
    const KTStretchableImage &alternateBackgroundImage() const {
        return m_alternateBackgroundImage;
    }
    void setAlternateBackgroundImage(const KTStretchableImage &image) {
        m_alternateBackgroundImage = image;
        m_alternateBackgroundRendering = {};
    }
    const KTCellTextAttributes &defaultTitleAttributes() const { return m_defaultTitleAttributes; }
    void setDefaultTitleAttributes(const KTCellTextAttributes &a) { m_defaultTitleAttributes = a; }
    const KTCellTextAttributes &alternateTitleAttributes() const {
        return m_alternateTitleAttributes;
    }
    void setAlternateTitleAttributes(const KTCellTextAttributes &a) {
        m_alternateTitleAttributes = a;
    }
    const KTCellTextAttributes &defaultSubtitleAttributes() const {
        return m_defaultSubtitleAttributes;
    }
    void setDefaultSubtitleAttributes(const KTCellTextAttributes &a) {
        m_defaultSubtitleAttributes = a;
    }
    const KTCellTextAttributes &alternateSubtitleAttributes() const {
        return m_alternateSubtitleAttributes;
    }
    void setAlternateSubtitleAttributes(const KTCellTextAttributes &a) {
        m_alternateSubtitleAttributes = a;
    }
    // Digits of a badge number below 10, and from 10 on.
    const KTCellTextAttributes &defaultBadgeNumberAttributes() const {
        return m_defaultBadgeNumberAttributes;
    }
    void setDefaultBadgeNumberAttributes(const KTCellTextAttributes &a) {
        m_defaultBadgeNumberAttributes = a;
    }
    const KTCellTextAttributes &alternateBadgeNumberAttributes() const {
        return m_alternateBadgeNumberAttributes;
    }
    void setAlternateBadgeNumberAttributes(const KTCellTextAttributes &a) {
        m_alternateBadgeNumberAttributes = a;
    }

    bool shouldShowTitle() const { return m_shouldShowTitle; }
    void setShouldShowTitle(bool show) { m_shouldShowTitle = show; }
    bool shouldShowSubtitle() const { return m_shouldShowSubtitle; }
    void setShouldShowSubtitle(bool show) { m_shouldShowSubtitle = show; }
    bool shouldShowBadgeFlagged() const { return m_shouldShowBadgeFlagged; }
    void setShouldShowBadgeFlagged(bool show) { m_shouldShowBadgeFlagged = show; }
    bool shouldShowBadgeLabel() const { return m_shouldShowBadgeLabel; }
    void setShouldShowBadgeLabel(bool show) { m_shouldShowBadgeLabel = show; }
    bool shouldShowBadgeNumber() const { return m_shouldShowBadgeNumber; }
    void setShouldShowBadgeNumber(bool show) { m_shouldShowBadgeNumber = show; }
    // The strip of referenced, hidden, rejected and rating badges.
    bool shouldShowBadgeFlags() const { return m_shouldShowBadgeFlags; }
    void setShouldShowBadgeFlags(bool show) { m_shouldShowBadgeFlags = show; }
    bool shouldShowBadgeSource() const { return m_shouldShowBadgeSource; }
    void setShouldShowBadgeSource(bool show) { m_shouldShowBadgeSource = show; }
    bool shouldFrameImage() const { return m_shouldFrameImage; }
    void setShouldFrameImage(bool frame) { m_shouldFrameImage = frame; }

    bool isImported() const { return m_imported; }
    void setImported(bool imported) { m_imported = imported; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    bool isSelectedAlternate() const { return m_selectedAlternate; }
    void setSelectedAlternate(bool selected) { m_selectedAlternate = selected; }
    bool isMissing() const { return m_missing; }
    void setMissing(bool missing) { m_missing = missing; }
    bool isMovie() const { return m_movie; }
    void setMovie(bool movie) { m_movie = movie; }
    bool isMarked() const { return m_marked; }
    void setMarked(bool marked) { m_marked = marked; }
    bool isFlagged() const { return m_flagged; }
    void setFlagged(bool flagged) { m_flagged = flagged; }
    bool isRejected() const { return m_rejected; }
    void setRejected(bool rejected) { m_rejected = rejected; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    bool isReferenced() const { return m_referenced; }
    void setReferenced(bool referenced) { m_referenced = referenced; }
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    // 0 file system, 1 iPhoto, 2 Aperture, 3 Lightroom, -1 not yet known.
    qint32 mediaSource() const { return m_mediaSource; }
    void setMediaSource(qint32 source) { m_mediaSource = source; }
    // 0 to 5; other values draw no stars.
    quint32 starRating() const { return m_starRating; }
    void setStarRating(quint32 rating) { m_starRating = rating; }
    // 0 none, 1 red … 7 gray; other values draw no label.
    quint32 labelColor() const { return m_labelColor; }
    void setLabelColor(quint32 label) { m_labelColor = label; }
    // Shown from 1 to 99999; 0 and larger numbers show no badge.
    quint64 badgeNumber() const { return m_badgeNumber; }
    void setBadgeNumber(quint64 number) { m_badgeNumber = number; }

    // The variants in use: the alternate background and text attributes for a marked item;
    // the smaller digits from 10 on.
    const KTStretchableImage &actualBackgroundImage() const;
    virtual const KTCellTextAttributes &actualTitleAttributes() const;
    virtual const KTCellTextAttributes &actualSubtitleAttributes() const;
    virtual const KTCellTextAttributes &actualBadgeNumberAttributes() const;

    // --- Badge pictures; an image without representations and of size zero when none applies.
    virtual KTMultiResolutionImage markedBadgeImage() const;
    virtual KTMultiResolutionImage flaggedBadgeImage() const;
    virtual KTMultiResolutionImage labelColorBadgeImage() const;
    virtual KTMultiResolutionImage mediaSourceBadgeImage() const;
    virtual KTMultiResolutionImage movieBadgeImage() const;
    virtual KTMultiResolutionImage missingBadgeImage() const;
    virtual KTMultiResolutionImage rejectedBadgeImage() const;
    virtual KTMultiResolutionImage hiddenBadgeImage() const;
    virtual KTMultiResolutionImage referencedBadgeImage() const;
    virtual KTMultiResolutionImage importedBadgeImage() const;
    virtual KTMultiResolutionImage ratingStarImage() const;
    // The plate for the badge number's count of digits.
    virtual KTMultiResolutionImage numberBadgeImage() const;

    // --- Sizes, in points
    virtual qreal defaultImageWidth() const { return 360; }
    virtual qreal defaultImageHeight() const { return 360; }
    // The line heights of the title and of the subtitle font.
    virtual qreal defaultTitleHeight() const;
    virtual qreal defaultSubtitleHeight() const;
    // The size of every item cell of a browser whose usable area is `bounds` at zoom `scale`:
    // the default picture box at the scale, shrunk to fit the area with its shape kept and never
    // below 1 × 1 point, plus the margins and the text strip; whole points.
    virtual QSizeF cellSizeForBounds(const QRectF &bounds, qreal scale = 1.0) const;

    // --- Rectangles ("bounds" is the cell's frame in the control view)
    virtual QRectF backgroundRectForBounds(const QRectF &bounds) const;
    virtual QRectF selectionRectForBounds(const QRectF &bounds) const;
    // The strip along the bottom of the background for the texts; zero when none is shown.
    virtual QRectF titlePartRectForBounds(const QRectF &bounds) const;
    // The background above the title part.
    virtual QRectF imagePartRectForBounds(const QRectF &bounds) const;
    // The picture fitted into the image part less 4 points, centred across; with no text shown
    // also centred down, else kept at the top.
    virtual QRectF imageRectForImagePartRect(const QRectF &rect) const;
    virtual QRectF titleRectForTitlePartRect(const QRectF &rect) const;
    // Below the title when that is shown; narrowed by the marked and flagged badges.
    virtual QRectF subtitleRectForTitlePartRect(const QRectF &rect) const;
    QRectF imageRectForBounds(const QRectF &bounds) const;
    QRectF titleRectForBounds(const QRectF &bounds) const;
    QRectF subtitleRectForBounds(const QRectF &bounds) const;
    virtual QRectF badgeMarkedRectForTitlePartRect(const QRectF &rect) const;
    virtual QRectF badgeFlaggedRectForTitlePartRect(const QRectF &rect) const;
    virtual QRectF badgeNumberRectForBounds(const QRectF &bounds) const;
    virtual QRectF badgeImportedRectForImageRect(const QRectF &rect) const;
    virtual QRectF badgeLabelColorRectForImageRect(const QRectF &rect) const;
    virtual QRectF badgeMediaSourceRectForImagePartRect(const QRectF &rect) const;
    virtual QRectF badgeMissingRectForImageRect(const QRectF &rect) const;
    virtual QRectF badgeMovieRectForImageRect(const QRectF &rect) const;
    // 17 points high along the bottom left of the picture, as wide as the badges in it.
    virtual QRectF badgeFlagsRectForImageRect(const QRectF &rect) const;

    // The part under `point` in the cell at `frame`: the picture first, then the title, then
    // the subtitle; edges as pointInRect() counts them.
    HitPart hitTestAtPoint(const QPointF &point, const QRectF &frame) const;

    // --- Drawing
    // Lays out the loaded item's title and subtitle for a cell in `frame` ahead of drawing it
    // on the control view (nothing without one), as far as drawing keeps layouts: a browser
    // does it for the cells it will likely show next.
    void prepareTextsForFrame(const QRectF &frame) const;
    // Draws the cell at `frame`. With `exposed`, parts outside that region are skipped; without
    // it everything is drawn.
    virtual void drawWithFrame(QPainter &painter, const QRectF &frame,
                               const QRegion *exposed = nullptr) const;
    virtual void drawBackgroundInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawSelectionInBounds(QPainter &painter, const QRectF &rect) const;
    virtual void drawImagePartInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawImagePartBackgroundInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawImageInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawImageFrameInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawTitlePartInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawTitlePartBackgroundInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawTitleInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawSubtitleInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawBadgeNumberInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawBadgeFlagsInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawBadgeMarkedInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawBadgeFlaggedInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawBadgeLabelColorInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawBadgeMediaSourceInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawBadgeMovieInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawBadgeMissingInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawBadgeImportedInRect(QPainter &painter, const QRectF &rect) const;

    // The cell drawn whole at (0, 0, size) into a transparent image whose sides are rounded up
    // to even numbers of points; `offset` (when given) receives how much was added. A size
    // without positive width and height gives a null image.
    QImage dragImageWithSize(const QSizeF &size, QPointF *offset = nullptr) const;

protected:
    virtual void setupDefaultBackgroundImage();
    virtual void setupAlternateBackgroundImage();
    virtual void setupDefaultTitleAttributes();
    virtual void setupAlternateTitleAttributes();
    virtual void setupDefaultSubtitleAttributes();
    virtual void setupAlternateSubtitleAttributes();
    virtual void setupDefaultBadgeNumberAttributes();
    virtual void setupAlternateBadgeNumberAttributes();

    // Height of the title part for the texts that are shown; 0 with none.
    qreal titlePartHeight() const;

private:
    // The background picture rendered at one cell size, and the rectangle of its pixels inside
    // which every pixel is fully transparent (empty when there is none): the picture is a frame
    // with its centre left out, and blending the clear centre of every cell would cost more
    // than the rest of the cell's drawing.
    struct BackgroundRendering {
        QImage image;
        QRect clearPixels;
    };
    // The background picture as drawn in `frame` by `painter`, rendered once per cell size: a
    // stretched picture costs a scaled draw per part, and every cell of a browser has the same
    // size. A null image where the rendering would not fall on the same pixels (a painter that
    // does more than translate, or a frame off the pixel grid).
    const BackgroundRendering &renderedBackground(QPainter &painter, const QRectF &frame) const;

    QWidget *m_controlView = nullptr;
    QImage m_image;
    QString m_title;
    QString m_subtitle;
    KTStretchableImage m_defaultBackgroundImage;
    KTStretchableImage m_alternateBackgroundImage;
    mutable BackgroundRendering m_defaultBackgroundRendering;
    mutable BackgroundRendering m_alternateBackgroundRendering;
    KTCellTextAttributes m_defaultTitleAttributes;
    KTCellTextAttributes m_alternateTitleAttributes;
    KTCellTextAttributes m_defaultSubtitleAttributes;
    KTCellTextAttributes m_alternateSubtitleAttributes;
    KTCellTextAttributes m_defaultBadgeNumberAttributes;
    KTCellTextAttributes m_alternateBadgeNumberAttributes;
    bool m_shouldShowTitle = true;
    bool m_shouldShowSubtitle = true;
    bool m_shouldShowBadgeFlagged = true;
    bool m_shouldShowBadgeLabel = true;
    bool m_shouldShowBadgeNumber = true;
    bool m_shouldShowBadgeFlags = true;
    bool m_shouldShowBadgeSource = true;
    bool m_shouldFrameImage = true;
    bool m_imported = false;
    bool m_selected = false;
    bool m_selectedAlternate = false;
    bool m_missing = false;
    bool m_movie = false;
    bool m_marked = false;
    bool m_flagged = false;
    bool m_rejected = false;
    bool m_hidden = false;
    bool m_referenced = false;
    bool m_locked = false;
    qint32 m_mediaSource = 0;
    quint32 m_starRating = 0;
    quint32 m_labelColor = 0;
    quint64 m_badgeNumber = 0;
};
