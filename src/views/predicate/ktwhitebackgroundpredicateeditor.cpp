#include "views/predicate/ktwhitebackgroundpredicateeditor.h"

#include <QPalette>

KTWhiteBackgroundPredicateEditor::KTWhiteBackgroundPredicateEditor(QWidget *parent)
    : KTPredicateEditor(parent) {
    // The application's palette is dark; dark text on the white rows stays readable.
    QPalette palette(Qt::black, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    setPalette(palette);
}

QColor KTWhiteBackgroundPredicateEditor::backgroundColor() const { return Qt::white; }

void KTWhiteBackgroundPredicateEditor::drawBorders(QPainter &, const QRect &) {}
