#pragma once

#include <QLabel>

// A one-line label that shows as much of its plain text as its width holds: the whole text when
// it fits, else the text cut at one end with an ellipsis, measured with the font it is drawn in.
// A layout short of room may squeeze it down to the ellipsis before the controls beside it; a
// plain centred label squeezed below its text's width lost both ends of it. text() stays whole.
// GUI thread only.
class KTElidingLabel : public QLabel {
    Q_OBJECT

public:
    explicit KTElidingLabel(QWidget *parent = nullptr);

    // Where an overlong text is cut: at its end (the default), start or middle.
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);

    // What the label shows at its present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;

    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};
