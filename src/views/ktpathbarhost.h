#pragma once

#include <algorithm>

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
        layOut();
    }
    QSize sizeHint() const override { return m_content->sizeHint(); }
    QSize minimumSizeHint() const override { return m_content->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        layOut();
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
