#pragma once

#include <QAbstractButton>

// A checkable button of the dark theme showing its icon over its title, as the comparison
// methods are offered: the chosen or pressed button lies under a light wash and has a white
// title, the others a light grey one, a disabled one a grey one.
//
// GUI thread only.
class KTMethodButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit KTMethodButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
