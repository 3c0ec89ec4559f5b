/*
 * Builds the tab's widgets over a manager that owns the data. The folder list and the rule editor
 * are filled from the manager while the view loads, and what the user changes goes back to it
 * through callbacks and a signal, so nothing has to be saved when the tab closes. Locking the
 * items already listed is not done here: once the edit in progress has ended, a command goes out
 * through the router.
 */
#include "preferences/ktpreferencesautolocktab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controls/ktcommandrouter.h"
#include "engine/ktautolockmanager.h"
#include "preferences/ktpreferencesfolderlist.h"
#include "views/predicate/ktpredicateeditor.h"
#include "views/predicate/ktpredicateeditorrowtemplate.h"
#include "views/predicate/ktpredicaterowtemplates.h"

KTPreferencesAutoLockTab::KTPreferencesAutoLockTab(QObject *parent)
    : KTPreferencesAutoLockTab(KTAutoLockManager::defaultManager(), parent) {}

KTPreferencesAutoLockTab::KTPreferencesAutoLockTab(KTAutoLockManager &manager, QObject *parent)
    : KTViewController(parent), m_manager(manager) {}

QString KTPreferencesAutoLockTab::displayName() const { return tr("Auto Lock"); }

void KTPreferencesAutoLockTab::setCommandRouter(KTCommandRouter *router) { m_router = router; }

void KTPreferencesAutoLockTab::applyNow() {
    // Taking the focus away ends the edit in progress, so that a rule still being typed is
    // stored before the items are locked by it.
    if (isViewLoaded()) {
        // The focus is looked up in the whole window, not just in this tab, and is null when no
        // widget there has it.
        if (QWidget *focus = view()->window()->focusWidget()) focus->clearFocus();
    }
    // The router is held weakly, so a destroyed one counts as none; the edit above has ended
    // either way.
    if (m_router) m_router->sendCommand(kAutoLockAllItemsCommand, m_applyNowButton);
}

QWidget *KTPreferencesAutoLockTab::loadView() {
    auto *view = new QWidget;
    // movePaths is left unset, so the list shows no order numbers and its rows cannot be dragged.
    KTPreferencesFolderList::Operations operations;
    operations.paths = [this] { return m_manager.allLockedItems(); };
    operations.addPath = [this](const QString &path) {
        return m_manager.addLockedItemAtPath(path);
    };
    operations.removePathAtIndex = [this](qint64 index) {
        return m_manager.removeLockedItemAtIndex(index);
    };
    m_folderList = new KTPreferencesFolderList(
        std::move(operations),
        {tr("Photos from a chosen folder will be locked on adding to Photo List."),
         tr("The folder will be removed from the locked folders.")});

    m_predicateEditor = new KTPredicateEditor;
    // The stored rule joins its rows with OR: an "all" of them would lock other photos than the
    // rows say.
    m_predicateEditor->setTopLevelType(KTPredicateEditor::TopLevelType::Any);
    m_predicateEditor->setRowTemplates(ktviews::autoLockRowTemplates());
    m_predicateEditor->setPredicate(m_manager.predicate());
    // Connected only after the stored rule is shown, so that a change signal raised while filling
    // the editor cannot write back to the manager.
    connect(m_predicateEditor, &KTPredicateEditor::predicateChanged, this,
            [this] { m_manager.setPredicate(m_predicateEditor->predicate()); });
    auto *editorArea = new QScrollArea;
    // Without this the editor would keep its own size inside the scroll area instead of following
    // the width of the tab.
    editorArea->setWidgetResizable(true);
    editorArea->setWidget(m_predicateEditor);

    m_addRuleButton = new QPushButton(tr("Add Rule"));
    m_applyNowButton = new QPushButton(tr("Apply Now"));
    m_applyNowButton->setToolTip(tr("Lock the photos of the Photo List that the rules select"));
    connect(m_addRuleButton, &QPushButton::clicked, m_predicateEditor, &KTPredicateEditor::addRow);
    connect(m_applyNowButton, &QPushButton::clicked, this, [this] { applyNow(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addRuleButton);
    buttons->addStretch();
    buttons->addWidget(m_applyNowButton);

    auto *layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(tr("Locked folders:")));
    layout->addWidget(m_folderList, 2);
    layout->addWidget(new QLabel(tr("Lock photos that match any of these rules:")));
    layout->addWidget(editorArea, 3);
    layout->addLayout(buttons);
    view->setMinimumSize(560, 480);
    return view;
}
