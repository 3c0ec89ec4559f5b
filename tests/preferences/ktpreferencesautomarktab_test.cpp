#include "preferences/ktpreferencesautomarktab.h"

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "controls/ktwheelguard.h"
#include "engine/ktautomarkmanager.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktpreferencesautomarkfoldersvc.h"
#include "preferences/ktpreferencesfolderlist.h"
#include "preferences/ktpreferencestableview.h"

namespace {

using Column = KTPreferencesAutomarkFoldersVC::Column;

const QList<qint64> kDefaultOrder{0, 1, 11, 12, 14, 3, 18, 15, 4, 2, 9, 5, 10, 16, 17, 13, 7, 6, 8};

class KTPreferencesAutomarkTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<KTUserDefaults>(m_dir.filePath("defaults.conf"));
        m_defaults->registerDefaults({
            {kKTAutoMarkRulesKey, KTAutomarkManager::defaultAutomarkRules()},
            {kKTAutoMarkFirstActionKey, 0},
            {kKTAutoMarkShouldShowAlertKey, true},
        });
    }

    // The tab over a manager that reads the rules stored now.
    void openTab() {
        tab.reset();
        m_manager = std::make_unique<KTAutomarkManager>(*m_defaults);
        tab = std::make_unique<KTPreferencesAutomarkTab>(*m_manager, *m_defaults);
        tab->view()->resize(640, 760);
        tab->view()->show();
    }

    KTPreferencesTableView *rulesTable() const {
        return tab->rulesViewController()->ruleTableView();
    }
    QAbstractItemModel *rules() const { return rulesTable()->model(); }
    int rowOfRule(const QString &name) const {
        for (int row = 0; row < rules()->rowCount(); ++row) {
            if (rules()->index(row, Column::NameColumn).data().toString() == name) return row;
        }
        return -1;
    }
    QComboBox *valuePopUp(int row) const {
        return qobject_cast<QComboBox *>(
            rulesTable()->indexWidget(rules()->index(row, Column::ValueColumn)));
    }
    QList<qint64> shownIdentifiers() const {
        QList<qint64> identifiers;
        for (const QVariant &rule : m_manager->ruleOrder())
            identifiers.append(rule.toMap().value(kKTAutomarkRuleIdentifierKey).toLongLong());
        return identifiers;
    }
    QVariantMap storedRule(int row) const {
        return m_defaults->objectForKey(kKTAutoMarkRulesKey).toList().value(row).toMap();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<KTUserDefaults> m_defaults;
    std::unique_ptr<KTAutomarkManager> m_manager;
    std::unique_ptr<KTPreferencesAutomarkTab> tab;
};

// Whatever was stored, the table lists all nineteen kinds once, each with its own directions.
TEST_F(KTPreferencesAutomarkTabTest, RulesTableShowsEveryKindOnce) {
    const QVariantList handEdited{
        QVariantMap{{"identifier", 6}, {"use", false}, {"value", 2}},
        QVariantMap{{"identifier", 99}, {"use", true}, {"value", 0}},
        QVariantMap{{"identifier", 1}, {"use", "sometimes"}, {"value", 7}},
        QVariantMap{{"identifier", 7}, {"use", 1}, {"value", 9}},
        QVariantMap{{"identifier", "Rating"}, {"use", true}},
        QStringLiteral("junk"),
        QVariantMap{{"use", true}},
    };
    for (const bool edited : {false, true}) {
        if (edited) m_defaults->setObject(kKTAutoMarkRulesKey, handEdited);
        openTab();
        ASSERT_EQ(rules()->rowCount(), 19);
        QSet<QString> names;
        for (int row = 0; row < 19; ++row) {
            names.insert(rules()->index(row, Column::NameColumn).data().toString());
            EXPECT_EQ(rules()->index(row, Column::OrderColumn).data().toString(),
                      QStringLiteral("%1.").arg(row + 1));
            ASSERT_TRUE(valuePopUp(row)) << row;
            EXPECT_GE(valuePopUp(row)->count(), 2);
        }
        EXPECT_EQ(names.size(), 19);
        if (!edited) {
            EXPECT_EQ(shownIdentifiers(), kDefaultOrder);
            continue;
        }
        // The one valid stored rule comes first, as it was stored.
        EXPECT_EQ(rules()->index(0, Column::NameColumn).data().toString(), "File Path");
        EXPECT_EQ(rules()->index(0, Column::UseColumn).data(Qt::CheckStateRole), Qt::Unchecked);
        EXPECT_EQ(valuePopUp(0)->currentText(), "mark alphabetically");
        // Entries of the wrong type or out of range show what marking does with them: a text
        // switches nothing on, a two-way rule takes any value but 0 as its second direction, a
        // four-way rule does nothing with a value it has no text for.
        EXPECT_EQ(rules()->index(1, Column::UseColumn).data(Qt::CheckStateRole), Qt::Unchecked);
        EXPECT_EQ(valuePopUp(1)->currentText(), "mark with more stars");
        EXPECT_EQ(rules()->index(2, Column::UseColumn).data(Qt::CheckStateRole), Qt::Checked);
        EXPECT_EQ(valuePopUp(2)->currentIndex(), -1);
    }
}

// The direction pop-up of File Path offers its four directions and stores the chosen index; the
// check box stores "use".
TEST_F(KTPreferencesAutomarkTabTest, RuleEditsAreStoredAtOnce) {
    openTab();
    const int row = rowOfRule("File Path");
    ASSERT_GE(row, 0);
    QComboBox *popUp = valuePopUp(row);
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->count(), 4);
    EXPECT_EQ(popUp->itemText(3), "mark reverse alphabetically");
    for (const int value : {3, 0, 2, 1}) {
        popUp->setCurrentIndex(value);
        EXPECT_EQ(storedRule(row).value("value"), value);
        EXPECT_EQ(storedRule(row).value("identifier").toLongLong(), 6);
    }

    auto *model = qobject_cast<QStandardItemModel *>(rules());
    ASSERT_TRUE(model);
    model->item(row, Column::UseColumn)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(storedRule(row).value("use"), false);
    EXPECT_EQ(storedRule(row).value("value"), 1);
}

// Rules dragged down keep their order and selection; Reset brings the default list back, with
// Referenced marking the photos that are not referenced.
TEST_F(KTPreferencesAutomarkTabTest, DraggedRulesMoveAndResetRestoresTheDefaults) {
    openTab();
    std::unique_ptr<QMimeData> mime(rulesTable()->mimeDataForRows({0, 1}));
    ASSERT_TRUE(rulesTable()->acceptDrop(mime.get(), 4));
    EXPECT_EQ(shownIdentifiers().mid(0, 5), QList<qint64>({11, 12, 0, 1, 14}));
    EXPECT_EQ(rules()->index(2, Column::NameColumn).data().toString(), "Source");
    QList<int> selected;
    for (const QModelIndex &index : rulesTable()->selectionModel()->selectedRows())
        selected.append(index.row());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, QList<int>({2, 3}));
    EXPECT_EQ(storedRule(2).value("identifier").toLongLong(), 0);

    // A row list of the folders table is not the rules table's.
    std::unique_ptr<QMimeData> folders(tab->folderList()->tableView()->mimeDataForRows({0}));
    EXPECT_FALSE(rulesTable()->acceptDrop(folders.get(), 0));

    valuePopUp(rowOfRule("Referenced"))->setCurrentIndex(0);
    tab->rulesViewController()->resetButton()->click();
    EXPECT_EQ(shownIdentifiers(), kDefaultOrder);
    const int referenced = rowOfRule("Referenced");
    EXPECT_EQ(referenced, 14);
    EXPECT_EQ(valuePopUp(referenced)->currentText(), "mark not referenced photos");
    EXPECT_EQ(storedRule(referenced).value("value"), 1);
    EXPECT_EQ(rules()->index(0, Column::NameColumn).data().toString(), "Source");
}

// The folders list edits the kept list; the two questions' settings follow their controls both
// ways.
TEST_F(KTPreferencesAutomarkTabTest, FoldersAndSettingsReachTheDefaults) {
    openTab();
    const QString folder = m_dir.filePath("Photos");
    QDir().mkpath(folder);
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(folder)});
    ASSERT_TRUE(tab->folderList()->tableView()->acceptDrop(mime.get(), 0));
    EXPECT_EQ(m_defaults->objectForKey(kKTAutomarkKeptFoldersKey).toStringList(),
              QStringList({folder}));

    EXPECT_EQ(tab->firstActionPopUp()->currentIndex(), 0);
    tab->firstActionPopUp()->setCurrentIndex(2);
    EXPECT_EQ(m_defaults->integerForKey(kKTAutoMarkFirstActionKey), 2);
    m_defaults->setInteger(kKTAutoMarkFirstActionKey, 1);
    EXPECT_EQ(tab->firstActionPopUp()->currentIndex(), 1);
    m_defaults->setInteger(kKTAutoMarkFirstActionKey, 7);
    EXPECT_EQ(tab->firstActionPopUp()->currentText(), "Don't mark");

    EXPECT_TRUE(tab->showAlertCheckBox()->isChecked());
    tab->showAlertCheckBox()->setChecked(false);
    EXPECT_FALSE(m_defaults->boolForKey(kKTAutoMarkShouldShowAlertKey));
}

}  // namespace

// Turning the wheel over the rules list scrolls it, also where the pointer is over a rule's
// pop-up; no rule changes. Once the pop-up has the focus (a click, Tab), the wheel steps it.
TEST_F(KTPreferencesAutomarkTabTest, WheelOverTheRulesScrollsAndChangesNoRule) {
    ktcontrols::installWheelGuard(*qApp);
    openTab();
    // Short enough that the nineteen rules scroll.
    tab->view()->resize(640, 560);
    QCoreApplication::processEvents();
    QScrollBar *scroller = rulesTable()->verticalScrollBar();
    ASSERT_GT(scroller->maximum(), 0);
    const QVariant stored = m_defaults->objectForKey(kKTAutoMarkRulesKey);
    // A rule whose pop-up has a next entry for the wheel to step to.
    int row = 0;
    while (valuePopUp(row) && valuePopUp(row)->currentIndex() + 1 >= valuePopUp(row)->count())
        ++row;
    QComboBox *popUp = valuePopUp(row);
    ASSERT_TRUE(popUp && popUp->isVisible());
    const int before = popUp->currentIndex();

    const QPointF at = QRectF(popUp->rect()).center();
    QWheelEvent wheel(at, popUp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(popUp, &wheel);
    EXPECT_EQ(popUp->currentIndex(), before);
    EXPECT_EQ(m_defaults->objectForKey(kKTAutoMarkRulesKey), stored);
    EXPECT_GT(scroller->value(), 0);

    QApplication::setActiveWindow(tab->view());
    popUp->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(popUp->hasFocus());
    const int scrolled = scroller->value();
    QWheelEvent focused(at, popUp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(popUp, &focused);
    EXPECT_NE(popUp->currentIndex(), before);
    EXPECT_EQ(storedRule(row).value("value"), popUp->currentIndex());
    EXPECT_EQ(scroller->value(), scrolled);
}
