#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QWidget>

#include "platform/ktpredicate.h"

class QPainter;
class QVBoxLayout;
class KTPredicateEditorRowTemplate;

// The dark rule editor: one row per rule, each row the views of its own row template followed by
// a remove ("−") and an add ("+") button. The rows' rules join into one predicate, with AND or
// with OR (topLevelType()). A row's left pop-up lists the left expressions of every template of
// the editor; choosing one of another template turns the row into a row of that template.
//
// Every row control gets the editor's looks once, when its row is made (updateCells() themes
// whatever has not got them yet). The background is white 0.15; each row has a light line along
// its top edge and a dark one along its bottom edge.
//
// predicateChanged() follows every edit the user makes (a control of a row, adding or removing a
// row) and addRow()/removeRow() from code; setPredicate() does not send it.
//
// GUI thread only.
class KTPredicateEditor : public QWidget {
    Q_OBJECT

public:
    enum class TopLevelType { All = 0, Any = 1 };
    Q_ENUM(TopLevelType)

    explicit KTPredicateEditor(QWidget *parent = nullptr);
    ~KTPredicateEditor() override;

    // The prototypes of the rows, in the order their left expressions are listed. Setting them
    // removes every row.
    void setRowTemplates(std::vector<std::unique_ptr<KTPredicateEditorRowTemplate>> templates);
    int numberOfRowTemplates() const;

    // All (AND, the default) or Any (OR) of the rows.
    TopLevelType topLevelType() const { return m_topLevelType; }
    void setTopLevelType(TopLevelType type);

    int numberOfRows() const;
    int rowHeight() const { return m_rowHeight; }
    // The template instance of `row`, owned by the editor; null for a row out of range.
    KTPredicateEditorRowTemplate *templateForRow(int row) const;
    // The widget holding `row`'s views; null for a row out of range.
    QWidget *rowView(int row) const;

    // The rows' rules joined by the top level; nullopt with no rows, or when no row says
    // anything. A row whose template gives nothing is left out.
    std::optional<KTPredicate> predicate() const { return m_predicate; }
    // Rebuilds the rows from `predicate`: a compound of the top level's kind gives one row per
    // operand, anything else one row. Each row takes the template that matches it best. A part
    // no template matches (an unknown key path, a compound inside a compound) gets no row and is
    // logged; predicate() then holds only what the rows show, so storing it back drops that part.
    void setPredicate(const std::optional<KTPredicate> &predicate);
    // Reads the rows again into predicate().
    void reloadPredicate();

    // Adds a row of the first template after the last row. Nothing without templates.
    void addRow();
    // Adds a row of the first template after `row`.
    void insertRowAfter(int row);
    void removeRow(int row);

    // Gives every row control that has not got it yet the editor's look; the number of controls
    // that got it now. The white editor themes nothing.
    int updateCells();

    virtual QColor backgroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void predicateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void drawBackground(QPainter &painter, const QRect &rect);
    virtual void drawBorders(QPainter &painter, const QRect &rect);
    virtual bool themesRowControls() const { return true; }

private:
    struct Row;

    std::unique_ptr<Row> makeRow(int prototype, const std::optional<KTPredicate> &predicate);
    void insertRow(int index, std::unique_ptr<Row> row);
    void placeTemplateViews(Row &row);
    void changeRowTemplate(Row *row, int leftIndex);
    void rowDidChange();
    int indexOfRow(const Row *row) const;
    int themeControlsIn(QWidget &widget);
    std::optional<KTPredicate> readPredicate() const;

    std::vector<std::unique_ptr<KTPredicateEditorRowTemplate>> m_prototypes;
    std::vector<std::unique_ptr<Row>> m_rows;
    QVBoxLayout *m_layout = nullptr;
    TopLevelType m_topLevelType = TopLevelType::All;
    int m_rowHeight = 25;
    std::optional<KTPredicate> m_predicate;
};
