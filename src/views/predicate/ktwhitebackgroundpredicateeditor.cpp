#include "views/predicate/ktwhitebackgroundpredicateeditor.h"

#include <QPalette>

KTWhiteBackgroundPredicateEditor::KTWhiteBackgroundPredicateEditor(QWidget *parent)
    : KTPredicateEditor(parent) {
    // The application's palette is dark; dark text on the white rows stays readable.
    // A light palette made from a light button colour, as Fusion's own is.
    QPalette palette(QColor(239, 239, 239));
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    setPalette(palette);
}

QColor KTWhiteBackgroundPredicateEditor::backgroundColor() const { return Qt::white; }

void KTWhiteBackgroundPredicateEditor::drawBorders(QPainter &, const QRect &) {}
