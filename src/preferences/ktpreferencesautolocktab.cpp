#include "preferences/ktpreferencesautolocktab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/ktcommandrouter.h"
#include "engine/ktautolockmanager.h"
#include "preferences/ktpreferencesfolderlist.h"

KTPreferencesAutoLockTab::KTPreferencesAutoLockTab(QObject *parent)
    : KTPreferencesAutoLockTab(KTAutoLockManager::defaultManager(), parent) {}

KTPreferencesAutoLockTab::KTPreferencesAutoLockTab(KTAutoLockManager &manager, QObject *parent)
    : KTViewController(parent), m_manager(manager) {}

QString KTPreferencesAutoLockTab::displayName() const { return tr("Auto Lock"); }

void KTPreferencesAutoLockTab::setCommandRouter(KTCommandRouter *router) { m_router = router; }

void KTPreferencesAutoLockTab::setAddRuleHandler(std::function<void()> handler) {
    m_addRuleHandler = std::move(handler);
    updateAddRuleButton();
}

void KTPreferencesAutoLockTab::applyNow() {
    // Taking the focus away ends the edit in progress, so that a rule still being typed is
    // stored before the items are locked by it.
    if (isViewLoaded()) {
        if (QWidget *focus = view()->window()->focusWidget()) focus->clearFocus();
    }
    if (m_router) m_router->sendCommand(kAutoLockAllItemsCommand, m_applyNowButton);
}

QWidget *KTPreferencesAutoLockTab::loadView() {
    auto *view = new QWidget;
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

    m_ruleEditorContainer = new QWidget;
    auto *editorLayout = new QVBoxLayout(m_ruleEditorContainer);
    editorLayout->setContentsMargins(0, 0, 0, 0);

    m_addRuleButton = new QPushButton(tr("Add Rule"));
    m_applyNowButton = new QPushButton(tr("Apply Now"));
    m_applyNowButton->setToolTip(tr("Lock the photos of the Photo List that the rules select"));
    connect(m_addRuleButton, &QPushButton::clicked, this, [this] {
        if (m_addRuleHandler) m_addRuleHandler();
    });
    connect(m_applyNowButton, &QPushButton::clicked, this, [this] { applyNow(); });
    updateAddRuleButton();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_addRuleButton);
    buttons->addStretch();
    buttons->addWidget(m_applyNowButton);

    auto *layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(tr("Locked folders:")));
    layout->addWidget(m_folderList, 2);
    layout->addWidget(new QLabel(tr("Lock photos that match any of these rules:")));
    layout->addWidget(m_ruleEditorContainer, 3);
    layout->addLayout(buttons);
    view->setMinimumSize(560, 480);
    return view;
}

void KTPreferencesAutoLockTab::updateAddRuleButton() {
    if (m_addRuleButton) m_addRuleButton->setEnabled(bool(m_addRuleHandler));
}
