#pragma once

#include <functional>
#include <utility>

#include <QCloseEvent>
#include <QWidget>

// The window of a palette: a tool window that tells its controller when the user closes it.
// Closing only hides it; the controller keeps it for the next time.
//
// Threads: GUI thread only.
class KTPaletteWindow : public QWidget {
public:
    KTPaletteWindow(QWidget *parent, std::function<void()> willClose)
        : QWidget(parent, Qt::Tool), m_willClose(std::move(willClose)) {}

protected:
    void closeEvent(QCloseEvent *event) override {
        if (m_willClose) m_willClose();
        QWidget::closeEvent(event);
    }

private:
    std::function<void()> m_willClose;
};
