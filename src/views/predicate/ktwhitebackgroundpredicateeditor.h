#pragma once

#include "views/predicate/ktpredicateeditor.h"

// The rule editor on a plain white background: no lines between the rows, and the row controls
// keep the light look of a white window.
//
// GUI thread only.
class KTWhiteBackgroundPredicateEditor : public KTPredicateEditor {
    Q_OBJECT

public:
    explicit KTWhiteBackgroundPredicateEditor(QWidget *parent = nullptr);

    QColor backgroundColor() const override;

protected:
    void drawBorders(QPainter &painter, const QRect &rect) override;
    bool themesRowControls() const override { return false; }
};
