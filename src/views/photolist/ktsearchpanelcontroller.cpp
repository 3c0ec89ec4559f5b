#include "views/photolist/ktsearchpanelcontroller.h"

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

void KTSearchPanelController::predicateEditorChanged() {
    if (!m_predicateEditor) return;
    view()->setFixedHeight(preferredHeight());
    if (!m_delegate) return;
    if (m_predicateEditor->numberOfRows() > 0)
        m_delegate->searchControllerDidChangePredicate(this);
    else
        m_delegate->searchControllerShouldBeClosed(this);
}
