#pragma once

#include <QImage>
#include <QString>

#include "views/ktviewcontroller.h"

class QLabel;

// One page of the tips palette: a picture above a bold header and a paragraph of text, light on
// the palette's dark background. The palette fills it after the view is made.
//
// Ownership: the palette owns its pages; the page owns its view. GUI thread only.
class KTTipsPalettePageController : public KTViewController {
    Q_OBJECT
public:
    explicit KTTipsPalettePageController(QObject *parent = nullptr);

    // Null before the view is made.
    QLabel *pageImageView() const { return m_pageImageView; }
    QLabel *pageHeaderLabel() const { return m_pageHeaderLabel; }
    QLabel *pageTextLabel() const { return m_pageTextLabel; }

    // Make the view when it was not made yet.
    void setImage(const QImage &image);
    void setHeader(const QString &header);
    void setText(const QString &text);

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    QLabel *m_pageImageView = nullptr;
    QLabel *m_pageHeaderLabel = nullptr;
    QLabel *m_pageTextLabel = nullptr;
};
