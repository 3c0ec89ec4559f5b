#pragma once

#include <algorithm>

#include <QEvent>
#include <QWidget>

// Lays out a stage's content above its path bar; the bar stands `offset` below its place at the
// bottom edge (minus its height: just out of sight), and the content ends where the bar begins.
// Ownership: takes `content` and `bar` as children. Threads: GUI thread only.
class KTPathBarHost : public QWidget {
public:
    KTPathBarHost(QWidget *content, QWidget *bar, QWidget *parent)
        : QWidget(parent), m_content(content), m_bar(bar) {
        content->setParent(this);
        bar->setParent(this);
    }
    void setBottomOffset(int offset) {
        m_offset = offset;
        updateGeometry();
        layOut();
    }
    QSize sizeHint() const override { return m_content->sizeHint(); }
    // The content's smallest size above the part of the bar that shows.
    QSize minimumSizeHint() const override {
        QSize size = m_content->minimumSizeHint();
        if (size.isValid())
            size.rheight() += std::clamp(m_bar->height() + m_offset, 0, m_bar->height());
        return size;
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        layOut();
    }
    bool event(QEvent *event) override {
        // The content's layout asks here when its smallest size may have changed: the content
        // is in no layout of this widget, so the request goes on to the layout holding it.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }

private:
    void layOut() {
        const int barHeight = m_bar->height();
        const int barTop = height() - barHeight - m_offset;
        m_bar->setGeometry(0, barTop, width(), barHeight);
        m_content->setGeometry(0, 0, width(), std::max(0, std::min(barTop, height())));
    }

    QWidget *m_content;
    QWidget *m_bar;
    int m_offset = 0;
};
