/*
 * Lays out one list row, with the title above the path, and holds a shared pointer to its library;
 * the texts, icon and clicks are left to the code that creates the row.
 */
#include "views/dialogs/ktfoundlibrariestablecellview.h"

#include <utility>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "items/ktlibraryinterface.h"

namespace {

constexpr int kLibraryIconSize = 32;

}  // namespace

KTFoundLibrariesTableCellView::KTFoundLibrariesTableCellView(QWidget *parent)
    : QWidget(parent),
      m_checkbox(new QCheckBox),
      m_imageView(new QLabel),
      m_textField(new QLabel),
      m_pathControl(new QLabel) {
    // Fixed, so the titles line up from row to row whatever size the icon comes in.
    m_imageView->setFixedSize(kLibraryIconSize, kLibraryIconSize);
    m_textField->setTextFormat(Qt::PlainText);
    m_pathControl->setTextFormat(Qt::PlainText);
    // A deep path must not widen the dialog; the label cuts it and the tool tip has it whole.
    m_pathControl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont small = m_pathControl->font();
    // Scaled from the label's own font: 10 points become 8.5.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_pathControl->setFont(small);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(m_textField);
    texts->addWidget(m_pathControl);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(m_checkbox);
    layout->addWidget(m_imageView);
    layout->addLayout(texts, 1);
}

// Only stores the library; the labels and the check box keep what they show.
void KTFoundLibrariesTableCellView::setObjectValue(std::shared_ptr<KTLibraryInterface> library) {
    m_objectValue = std::move(library);
}
