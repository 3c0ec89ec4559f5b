#include "views/review/ktpathcontroltablecellview.h"

#include <QHBoxLayout>

#include "views/review/ktpathcontrol.h"

KTPathControlTableCellView::KTPathControlTableCellView(QWidget *parent)
    : QWidget(parent), m_pathControl(new KTPathControl(this)) {
    m_pathControl->setSelectable(false);
    // Presses fall through to the row underneath, which selects it.
    m_pathControl->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(m_pathControl);
}
