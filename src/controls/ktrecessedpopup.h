#pragma once

#include <QComboBox>

// A borderless pop-up button of the dark theme: its title and arrow are dim and it has no
// background until the pointer is over it, when a grey rounded background appears. Choosing
// from its menu takes the background away at once, even with the pointer still over it, until
// the pointer leaves and comes back.
//
// GUI thread only.
class KTRecessedPopup : public QComboBox {
    Q_OBJECT

public:
    explicit KTRecessedPopup(QWidget *parent = nullptr);

    // Whether the pointer counts as inside, so that the background shows.
    bool isMouseIn() const { return m_isMouseIn; }

    void hidePopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_isMouseIn = false;
    // Set when the menu closed over the button: the enter that Qt sends then is not the
    // pointer coming back.
    bool m_waitsForLeave = false;
};
