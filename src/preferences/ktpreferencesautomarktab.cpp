/*
 * Puts together the settings of automatic marking from two sources. The priority folders and the
 * rules table work on the same manager, each through its own widget or controller, while the
 * pop-up and the check box are bound to keys of the user defaults. The pop-up's binding passes
 * through a value transformer, which has to be registered under its name before the binding is
 * made.
 */
#include "preferences/ktpreferencesautomarktab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/ktdefaultsbinding.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktvaluetransformer.h"
#include "engine/ktautomarkmanager.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktpreferencesautomarkfoldersvc.h"
#include "preferences/ktpreferencesfolderlist.h"

namespace {

const QString kFirstActionTransformerName = QStringLiteral("KTAutomarkFirstActionTransformer");

// The pop-up has one entry for every value that leaves the marks alone: the results read any
// number but 0 (ask) and 1 (mark) that way, so a hand-edited 7 shows as "Don't mark".
void registerFirstActionTransformer() {
    KTValueTransformer transformer;
    transformer.forward = [](const QVariant &value) {
        // A value that does not convert to a number becomes 0 and shows as "Ask me"; a stored -3
        // becomes 2, like the 7 above.
        const qint64 action = value.toLongLong();
        return QVariant(action == 0 || action == 1 ? int(action) : 2);
    };
    // The index is stored as it is, so picking the third entry stores 2.
    transformer.reverse = [](const QVariant &index) { return index; };
    ktcontrols::registerValueTransformer(kFirstActionTransformerName, transformer);
}

}  // namespace

KTPreferencesAutomarkTab::KTPreferencesAutomarkTab(QObject *parent)
    : KTPreferencesAutomarkTab(KTAutomarkManager::defaultManager(),
                               KTUserDefaults::standardUserDefaults(), parent) {}

KTPreferencesAutomarkTab::KTPreferencesAutomarkTab(KTAutomarkManager &manager,
                                                   KTUserDefaults &defaults, QObject *parent)
    : KTViewController(parent), m_manager(manager), m_defaults(defaults) {}

QString KTPreferencesAutomarkTab::displayName() const { return tr("Auto Mark"); }

QWidget *KTPreferencesAutomarkTab::loadView() {
    auto *view = new QWidget;
    KTPreferencesFolderList::Operations operations;
    operations.paths = [this] { return m_manager.allKeptItems(); };
    operations.addPath = [this](const QString &path) { return m_manager.addKeptItemAtPath(path); };
    operations.removePathAtIndex = [this](qint64 index) {
        return m_manager.removeKeptItemAtIndex(index);
    };
    // Giving the list this operation is what turns on its order numbers and the dragging of rows;
    // the order matters here because it is the priority.
    operations.movePaths = [this](const KTIndexSet &indexes, qint64 index) {
        return m_manager.moveKeptItemsAtIndexes(indexes, index);
    };
    m_folderList = new KTPreferencesFolderList(
        std::move(operations),
        {tr("Photos from a chosen folder will have more priority on auto marking."),
         tr("The folder will be removed from the priority folders.")});

    // The tab is the QObject parent, so the rules controller is destroyed with it; the link
    // between the view controllers is set separately.
    m_rulesVC = new KTPreferencesAutomarkFoldersVC(m_manager, this);
    m_rulesVC->setParentViewController(this);

    m_firstActionPopUp = new QComboBox;
    // The indexes are the stored numbers.
    m_firstActionPopUp->addItems({tr("Ask me"), tr("Mark automatically"), tr("Don't mark")});
    registerFirstActionTransformer();
    // Bound after the entries are added: an empty combo box cannot hold a current index, so a
    // stored 1 would not show.
    new KTDefaultsBinding(*m_firstActionPopUp, "currentIndex", m_defaults,
                          kKTAutoMarkFirstActionKey, kFirstActionTransformerName);
    m_showAlertCheckBox = new QCheckBox(tr("Ask before marking photos automatically"));
    new KTDefaultsBinding(*m_showAlertCheckBox, "checked", m_defaults,
                          kKTAutoMarkShouldShowAlertKey);

    auto *settings = new QFormLayout;
    settings->addRow(tr("After grouping results:"), m_firstActionPopUp);
    settings->addRow(QString(), m_showAlertCheckBox);

    auto *layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(tr("Priority folders:")));
    // The stretch factors share the spare height 2 to 3 between the folders and the rules.
    layout->addWidget(m_folderList, 2);
    layout->addWidget(new QLabel(tr("Rules:")));
    layout->addWidget(m_rulesVC->view(), 3);
    layout->addLayout(settings);
    view->setMinimumSize(560, 560);
    return view;
}
