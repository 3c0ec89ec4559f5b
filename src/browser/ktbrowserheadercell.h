#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "browser/ktcelltextattributes.h"

class QPainter;
class QWidget;

// Draws the band above a group of the browser: a filled strip with a thin line along its top
// and bottom, a title at the left, a middle title in the centre and a subtitle at the right.
// Not a widget: the browser keeps one header cell, loads it with the texts of a group and lets
// it paint into that group's header rectangle, then loads the next group. Rectangles are in the
// browser's top-down coordinates. GUI thread only.
class KTBrowserHeaderCell {
public:
    // `controlView` is not owned and may be null.
    explicit KTBrowserHeaderCell(QWidget *controlView = nullptr);
    virtual ~KTBrowserHeaderCell() = default;
    KTBrowserHeaderCell(const KTBrowserHeaderCell &) = default;
    KTBrowserHeaderCell &operator=(const KTBrowserHeaderCell &) = default;

    QWidget *controlView() const { return m_controlView; }
    void setControlView(QWidget *view) { m_controlView = view; }

    // A null string is no text: nothing is drawn for it.
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle) { m_subtitle = subtitle; }
    QString middleTitle() const { return m_middleTitle; }
    void setMiddleTitle(const QString &middleTitle) { m_middleTitle = middleTitle; }

    QColor backgroundFillColor() const { return m_backgroundFillColor; }
    void setBackgroundFillColor(const QColor &color) { m_backgroundFillColor = color; }
    QColor backgroundStrokeColor() const { return m_backgroundStrokeColor; }
    void setBackgroundStrokeColor(const QColor &color) { m_backgroundStrokeColor = color; }

    // Small grey text cut at its tail: the title left-aligned, the subtitle right-aligned, the
    // middle title centred. The alternate sets are kept for subclasses; drawing uses the
    // default ones.
    const KTCellTextAttributes &defaultTitleAttributes() const { return m_defaultTitleAttributes; }
    void setDefaultTitleAttributes(const KTCellTextAttributes &a) { m_defaultTitleAttributes = a; }
    const KTCellTextAttributes &defaultSubtitleAttributes() const {
        return m_defaultSubtitleAttributes;
    }
    void setDefaultSubtitleAttributes(const KTCellTextAttributes &a) {
        m_defaultSubtitleAttributes = a;
    }
    const KTCellTextAttributes &defaultMiddleTitleAttributes() const {
        return m_defaultMiddleTitleAttributes;
    }
    void setDefaultMiddleTitleAttributes(const KTCellTextAttributes &a) {
        m_defaultMiddleTitleAttributes = a;
    }
    const KTCellTextAttributes &alternateTitleAttributes() const {
        return m_alternateTitleAttributes;
    }
    void setAlternateTitleAttributes(const KTCellTextAttributes &a) {
        m_alternateTitleAttributes = a;
    }
    const KTCellTextAttributes &alternateSubtitleAttributes() const {
        return m_alternateSubtitleAttributes;
    }
    void setAlternateSubtitleAttributes(const KTCellTextAttributes &a) {
        m_alternateSubtitleAttributes = a;
    }
    const KTCellTextAttributes &alternateMiddleTitleAttributes() const {
        return m_alternateMiddleTitleAttributes;
    }
    void setAlternateMiddleTitleAttributes(const KTCellTextAttributes &a) {
        m_alternateMiddleTitleAttributes = a;
    }
    const KTCellTextAttributes &actualTitleAttributes() const { return m_defaultTitleAttributes; }
    const KTCellTextAttributes &actualSubtitleAttributes() const {
        return m_defaultSubtitleAttributes;
    }
    const KTCellTextAttributes &actualMiddleTitleAttributes() const {
        return m_defaultMiddleTitleAttributes;
    }

    // All three are on at creation.
    bool shouldShowTitle() const { return m_shouldShowTitle; }
    void setShouldShowTitle(bool show) { m_shouldShowTitle = show; }
    bool shouldShowSubtitle() const { return m_shouldShowSubtitle; }
    void setShouldShowSubtitle(bool show) { m_shouldShowSubtitle = show; }
    bool shouldShowMiddleTitle() const { return m_shouldShowMiddleTitle; }
    void setShouldShowMiddleTitle(bool show) { m_shouldShowMiddleTitle = show; }

    // As wide as `bounds` and 28 points high at every scale.
    virtual QSizeF cellSizeForBounds(const QRectF &bounds, qreal scale = 1.0) const;

    // The line height of the small text.
    virtual qreal defaultTitleHeight() const;
    virtual qreal defaultSubtitleHeight() const;
    virtual qreal defaultMiddleTitleHeight() const;

    virtual QRectF backgroundRectForBounds(const QRectF &bounds) const;
    // Centred vertically in the band; the zero rectangle when the text is switched off. The
    // title starts 10 points in and is as wide as the band, the subtitle ends 10 points before
    // the band's right edge, the middle title keeps 10 points from both ends.
    virtual QRectF titleRectForBounds(const QRectF &bounds) const;
    virtual QRectF subtitleRectForBounds(const QRectF &bounds) const;
    virtual QRectF middleTitleRectForBounds(const QRectF &bounds) const;

    // Lays out the loaded texts for a band at `frame` ahead of drawing it on the control view
    // (nothing without one), as far as drawing keeps layouts: a browser does it for the bands it
    // will likely show next.
    void prepareTextsForFrame(const QRectF &frame) const;
    // Draws the band, then each text that is switched on: title, subtitle, middle title.
    virtual void drawWithFrame(QPainter &painter, const QRectF &frame) const;
    // Fills the rectangle and strokes its outline with a one-point line, half a point outside
    // at the sides and half a point inside at the top and bottom, so that the lines cover the
    // band's top and bottom pixel rows and the side lines fall outside a band as wide as the view.
    virtual void drawBackgroundInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawTitleInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawSubtitleInRect(QPainter &painter, const QRectF &rect) const;
    virtual void drawMiddleTitleInRect(QPainter &painter, const QRectF &rect) const;

private:
    QRectF textRectForBounds(const QRectF &bounds, qreal height, qreal dx, qreal dw) const;

    QWidget *m_controlView = nullptr;
    QString m_title;
    QString m_subtitle;
    QString m_middleTitle;
    QColor m_backgroundFillColor;
    QColor m_backgroundStrokeColor;
    KTCellTextAttributes m_defaultTitleAttributes;
    KTCellTextAttributes m_defaultSubtitleAttributes;
    KTCellTextAttributes m_defaultMiddleTitleAttributes;
    KTCellTextAttributes m_alternateTitleAttributes;
    KTCellTextAttributes m_alternateSubtitleAttributes;
    KTCellTextAttributes m_alternateMiddleTitleAttributes;
    bool m_shouldShowTitle = true;
    bool m_shouldShowSubtitle = true;
    bool m_shouldShowMiddleTitle = true;
};
