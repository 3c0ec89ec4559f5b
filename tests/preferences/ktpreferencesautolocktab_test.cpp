/*
 * Exercises the auto-lock preferences tab: dropping folders on its list, removing them after a
 * question, and editing the rule. The fixture builds a chain of temporary settings, a lock manager
 * on top of them and the tab on top of the manager, so a change made in the tab can be checked in
 * the manager and in the stored settings. A command sent by the tab passes through a router to a
 * recording responder, which shows what the manager held at that moment.
 */
#include "preferences/ktpreferencesautolocktab.h"

#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/ktcommandresponder.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktautolockmanager.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktpreferencesfolderlist.h"
#include "preferences/ktpreferencestableview.h"
#include "support/testutils.h"
#include "views/predicate/ktpredicateeditor.h"
#include "views/predicate/ktpredicateeditorrowtemplate.h"

namespace {

using testutils::waitUntil;

// Stands for the main window: notes each command it performs and what the log held then.
class RecordingResponder : public KTCommandResponder {
public:
    explicit RecordingResponder(QStringList &log) : m_log(log) {}
    bool respondsToCommand(const QByteArray &command) const override {
        return command == "autoLockAllItems:";
    }
    // The hook runs before the command is noted, so whatever it logs stands ahead of the command's
    // name.
    void performCommand(const QByteArray &command, QObject *sender) override {
        if (onPerform) onPerform();
        m_log.append(QString::fromLatin1(command));
        lastSender = sender;
    }
    QObject *lastSender = nullptr;
    std::function<void()> onPerform;

private:
    // Held by reference, so the log has to outlive the responder.
    QStringList &m_log;
};

class KTPreferencesAutoLockTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<KTUserDefaults>(m_dir.filePath("defaults.conf"));
        m_manager = std::make_unique<KTAutoLockManager>(*m_defaults);
        tab = std::make_unique<KTPreferencesAutoLockTab>(*m_manager);
        tab->view()->resize(600, 480);
        tab->view()->show();
    }

    QString makeFolder(const QString &name) {
        QDir(m_dir.path()).mkpath(name);
        return m_dir.filePath(name);
    }
    // Offers the paths as file URLs at row 0 and returns whether the list took them. The data is
    // destroyed on return, so the view has to read what it needs during the call.
    bool drop(const QStringList &paths) {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &path : paths) urls.append(QUrl::fromLocalFile(path));
        mime->setUrls(urls);
        return tab->folderList()->tableView()->acceptDrop(mime.get(), 0);
    }
    // The message box attached to the tab's window, or null when there is no sheet or it is of
    // another kind.
    QMessageBox *question() const {
        return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(tab->view()->window()));
    }
    // Presses the button with exactly this text, then waits until the sheet is gone. Without the
    // wait, a following step could still find the old question.
    void answer(const QString &title) {
        ASSERT_TRUE(question());
        for (QAbstractButton *button : question()->buttons()) {
            if (button->text() == title) {
                button->click();
                ASSERT_TRUE(waitUntil([&] { return !question(); }));
                return;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }

    // Each member is built on the one above it. Destruction runs in reverse, so the tab goes
    // before its manager, the manager before the settings, and the folder last.
    QTemporaryDir m_dir;
    std::unique_ptr<KTUserDefaults> m_defaults;
    std::unique_ptr<KTAutoLockManager> m_manager;
    std::unique_ptr<KTPreferencesAutoLockTab> tab;
};

// Dropped folders and libraries are locked, in the order dropped; a plain file is refused; the
// list has no order to drag rows into.
TEST_F(KTPreferencesAutoLockTabTest, DroppedFoldersAndLibrariesAreLocked) {
    const QString folder = makeFolder("Photos");
    const QString library = makeFolder("Trip.photolibrary");
    ASSERT_TRUE(testutils::writeFile(m_dir.filePath("photo.jpg"), "x"));

    EXPECT_FALSE(drop({m_dir.filePath("photo.jpg")}));
    EXPECT_TRUE(m_manager->allLockedItems().isEmpty());
    ASSERT_TRUE(drop({folder, library}));
    // Dropping a folder that is already locked is accepted but adds nothing: the list stays at two
    // entries with the first order kept.
    ASSERT_TRUE(drop({folder}));
    EXPECT_EQ(m_manager->allLockedItems(), QStringList({folder, library}));
    EXPECT_EQ(m_defaults->objectForKey(kKTAutoLockFoldersKey).toStringList(),
              QStringList({folder, library}));

    KTPreferencesTableView *view = tab->folderList()->tableView();
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->columnCount(), 1);
    // Row 1 is the library. Accepting it at row 0 would move it ahead of the folder, so the
    // refusal is what keeps the order.
    std::unique_ptr<QMimeData> rows(view->mimeDataForRows({1}));
    EXPECT_FALSE(view->acceptDrop(rows.get(), 0));
    EXPECT_EQ(m_manager->allLockedItems(), QStringList({folder, library}));
}

// Removing asks first, naming the locked folders; Cancel keeps the row.
TEST_F(KTPreferencesAutoLockTabTest, RemovingAsksFirst) {
    const QString folder = makeFolder("Photos");
    ASSERT_TRUE(drop({folder}));
    tab->folderList()->tableView()->selectRow(0);
    tab->folderList()->removeButton()->click();
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->informativeText(), "The folder will be removed from the locked folders.");
    answer("Cancel");
    EXPECT_EQ(m_manager->allLockedItems(), QStringList({folder}));
    // The row is not selected again, so this also relies on the selection surviving "Cancel".
    tab->folderList()->removeButton()->click();
    answer("Remove");
    EXPECT_TRUE(m_manager->allLockedItems().isEmpty());
}

// A rule typed into the editor and applied without leaving the field is applied as typed: the
// manager holds it when the command goes out.
TEST_F(KTPreferencesAutoLockTabTest, ApplyNowAppliesTheRuleAsTyped) {
    QStringList log;
    RecordingResponder responder(log);
    // Logs the manager's rule at the moment the command arrives. A rule handed over only
    // afterwards would be missing from the first entry.
    responder.onPerform = [&] { log.append(m_manager->predicate()->predicateFormat()); };
    KTCommandRouter router([&] { return QList<KTCommandResponder *>{&responder}; });
    tab->setCommandRouter(&router);

    KTPredicateEditor *editor = tab->predicateEditor();
    ASSERT_EQ(editor->numberOfRows(), 0);
    tab->addRuleButton()->click();
    ASSERT_EQ(editor->numberOfRows(), 1);
    KTPredicateEditorRowTemplate *row = editor->templateForRow(0);
    QComboBox *left = row->leftPopUp();
    // The item is looked up by the key it stands for, so its visible title does not matter.
    const int name = left->findData(QStringLiteral("autoLockFileName"));
    ASSERT_GE(name, 0);
    left->setCurrentIndex(name);
    // Setting the index from code does not send activated, so the signal is emitted to make the
    // editor treat it as the user's choice.
    Q_EMIT left->activated(name);
    // Fetched again because the new choice may give the row a different template; the earlier
    // pointer is not used past this point.
    row = editor->templateForRow(0);
    QLineEdit *field = row->textField();
    ASSERT_NE(field, nullptr);
    field->show();
    // Focus takes effect only in an active window, so the window is activated before the field
    // gets it.
    QApplication::setActiveWindow(tab->view()->window());
    field->setFocus();
    // No Enter key and no change of focus follows, so the text is still being edited when the
    // button is pressed.
    QTest::keyClicks(field, QStringLiteral("IMG_"));

    tab->applyNowButton()->click();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log.at(0).contains(QLatin1String("autoLockFileName"))) << log.at(0).toStdString();
    EXPECT_TRUE(log.at(0).contains(QLatin1String("\"IMG_\""))) << log.at(0).toStdString();
    EXPECT_EQ(log.at(1), "autoLockAllItems:");
    EXPECT_EQ(responder.lastSender, tab->applyNowButton());
}

// The stored rule comes back as rows joined by "any"; a row left empty adds nothing to it, and
// removing a row stores what remains.
TEST_F(KTPreferencesAutoLockTabTest, EditorShowsAndStoresTheManagersRule) {
    const QString stored =
        QStringLiteral("autoLockRating >= 4 OR ANY autoLockKeywords CONTAINS[cd] \"keep\"");
    m_defaults->setString(kKTAutoLockPredicateKey, stored);
    // A manager of its own, created after the rule was stored. The fixture's manager was built
    // earlier, when the settings held no rule.
    KTAutoLockManager manager(*m_defaults);
    KTPreferencesAutoLockTab loaded(manager);
    KTPredicateEditor *editor = loaded.view() ? loaded.predicateEditor() : nullptr;
    ASSERT_NE(editor, nullptr);
    // Each side of the OR becomes a row of its own, the rating first and the keyword second.
    EXPECT_EQ(editor->numberOfRows(), 2);
    EXPECT_EQ(editor->topLevelType(), KTPredicateEditor::TopLevelType::Any);

    loaded.addRuleButton()->click();
    EXPECT_EQ(editor->numberOfRows(), 3);
    // The new row is still blank, so the rule must stay exactly as stored although the editor
    // shows three rows.
    EXPECT_EQ(manager.predicate()->predicateFormat(), stored);

    // Takes out the rating row. The keyword comparison is then the only one with content, so it is
    // stored alone, without an OR and without a trace of the blank row.
    editor->removeRow(0);
    EXPECT_EQ(m_defaults->stringForKey(kKTAutoLockPredicateKey),
              QStringLiteral("ANY autoLockKeywords CONTAINS[cd] \"keep\""));
}

}  // namespace
