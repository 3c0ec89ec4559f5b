#include "views/photolist/ktsearchpanelcontroller.h"

#include <QApplication>
#include <QKeyEvent>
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
    // The fields let Escape pass, so it reaches the view whichever row has the focus.
    view->installEventFilter(this);
    return view;
}

bool KTSearchPanelController::eventFilter(QObject *watched, QEvent *event) {
    // Only the view is watched.
    if (event->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (field && !field->text().isEmpty() && !field->isReadOnly() &&
        static_cast<QWidget *>(watched)->isAncestorOf(field)) {
        // As the user's own deletion: the editor hears of it, and Undo brings the text back.
        field->selectAll();
        field->del();
    } else {
        Q_EMIT closeRequested();
    }
    return true;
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
