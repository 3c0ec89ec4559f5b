#include "views/photolist/ktsearchpanelcontroller.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "views/predicate/ktpredicateeditor.h"
#include "views/predicate/ktpredicateeditorrowtemplate.h"
#include "views/predicate/ktpredicaterowtemplates.h"

KTSearchPanelController::KTSearchPanelController(QObject *parent) : KTViewController(parent) {}

QWidget *KTSearchPanelController::loadView() {
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_predicateEditor = new KTPredicateEditor(view);
    m_predicateEditor->setTopLevelType(KTPredicateEditor::TopLevelType::All);
    m_predicateEditor->setRowTemplates(ktviews::filterRowTemplates());
    layout->addWidget(m_predicateEditor);
    connect(m_predicateEditor, &KTPredicateEditor::predicateChanged, this,
            &KTSearchPanelController::predicateEditorChanged);
    view->setFixedHeight(preferredHeight());
    return view;
}

KTPredicateEditor *KTSearchPanelController::predicateEditor() const { return m_predicateEditor; }

int KTSearchPanelController::preferredHeight() const {
    return m_predicateEditor ? m_predicateEditor->numberOfRows() * m_predicateEditor->rowHeight()
                             : 0;
}

void KTSearchPanelController::focusValueField() {
    if (!m_predicateEditor || m_predicateEditor->numberOfRows() == 0) return;
    KTPredicateEditorRowTemplate *row = m_predicateEditor->templateForRow(0);
    const QList<QWidget *> views = row->views();
    // After the key-path and operator pop-ups: the stock value, then whatever the template adds
    // (the date row's number of days lies in a view of its own).
    for (qsizetype i = 2; i < views.size(); ++i) {
        QList<QLineEdit *> fields{qobject_cast<QLineEdit *>(views[i])};
        fields += views[i]->findChildren<QLineEdit *>();
        for (QLineEdit *field : fields) {
            // Not a field of a pop-up window of the row (the date picker's calendar).
            if (!field || field->window() != m_predicateEditor->window() ||
                !field->isVisibleTo(m_predicateEditor))
                continue;
            field->setFocus(Qt::ShortcutFocusReason);
            field->selectAll();
            return;
        }
    }
    if (views.size() > 2 && views[2]->isVisibleTo(m_predicateEditor))
        views[2]->setFocus(Qt::ShortcutFocusReason);
}

void KTSearchPanelController::predicateEditorChanged() {
    if (!m_predicateEditor) return;
    view()->setFixedHeight(preferredHeight());
    if (!m_delegate) return;
    if (m_predicateEditor->numberOfRows() > 0)
        m_delegate->searchControllerDidChangePredicate(this);
    else
        m_delegate->searchControllerShouldBeClosed(this);
}
