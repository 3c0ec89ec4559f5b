#pragma once

#include <QPointer>

#include "views/ktviewcontroller.h"

class KTPredicateEditor;
class KTSearchPanelController;

// Told when the rules of a search panel change. Both have empty defaults: a delegate answers
// only what it cares about.
class KTSearchPanelDelegate {
public:
    virtual ~KTSearchPanelDelegate() = default;
    // The rules changed and rows remain: read predicateEditor()->predicate().
    virtual void searchControllerDidChangePredicate(KTSearchPanelController *controller) {
        Q_UNUSED(controller);
    }
    // The last row was removed: the panel has nothing left to filter by.
    virtual void searchControllerShouldBeClosed(KTSearchPanelController *controller) {
        Q_UNUSED(controller);
    }
};

// The filter bar of the Photo List: a rule editor over the properties of the list's items whose
// rows all have to match. The panel keeps its view as tall as the rows and tells its delegate
// about each edit; the stage that shows it applies the rules.
//
// Threads: GUI thread only. The delegate is not owned and must outlive the panel or be unset.
class KTSearchPanelController : public KTViewController {
    Q_OBJECT

public:
    explicit KTSearchPanelController(QObject *parent = nullptr);

    // Made with the view; null before.
    KTPredicateEditor *predicateEditor() const;
    KTSearchPanelDelegate *delegate() const { return m_delegate; }
    void setDelegate(KTSearchPanelDelegate *delegate) { m_delegate = delegate; }

    // The rows' height together.
    int preferredHeight() const;

    // Gives the keyboard to the first row's value: its text field, with the text it holds
    // selected, so that what the user types next replaces the last rule rather than adding to
    // it. A row whose value is chosen from a pop-up gives the pop-up the focus. The panel's
    // view must be shown (or about to be) for the focus to land.
    void focusValueField();

    // The editor's action: the view takes the preferred height, then the delegate hears of the
    // change, or of the last row's removal.
    void predicateEditorChanged();

Q_SIGNALS:
    // Escape was pressed in the panel with nothing left to clear: the user is done with the
    // filter. (Escape in a text field that holds something empties the field first, which
    // changes the rules as typing would.)
    void closeRequested();

protected:
    QWidget *loadView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<KTPredicateEditor> m_predicateEditor;
    KTSearchPanelDelegate *m_delegate = nullptr;
};
