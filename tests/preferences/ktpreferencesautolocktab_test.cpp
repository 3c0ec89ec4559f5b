#include "preferences/ktpreferencesautolocktab.h"

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/ktcommandresponder.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktautolockmanager.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktpreferencesfolderlist.h"
#include "preferences/ktpreferencestableview.h"
#include "support/testutils.h"

namespace {

using testutils::waitUntil;

// Stands for the main window: notes each command it performs and what the log held then.
class RecordingResponder : public KTCommandResponder {
public:
    explicit RecordingResponder(QStringList &log) : m_log(log) {}
    bool respondsToCommand(const QByteArray &command) const override {
        return command == "autoLockAllItems:";
    }
    void performCommand(const QByteArray &command, QObject *sender) override {
        m_log.append(QString::fromLatin1(command));
        lastSender = sender;
    }
    QObject *lastSender = nullptr;

private:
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
    bool drop(const QStringList &paths) {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &path : paths) urls.append(QUrl::fromLocalFile(path));
        mime->setUrls(urls);
        return tab->folderList()->tableView()->acceptDrop(mime.get(), 0);
    }
    QMessageBox *question() const {
        return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(tab->view()->window()));
    }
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
    ASSERT_TRUE(drop({folder}));
    EXPECT_EQ(m_manager->allLockedItems(), QStringList({folder, library}));
    EXPECT_EQ(m_defaults->objectForKey(kKTAutoLockFoldersKey).toStringList(),
              QStringList({folder, library}));

    KTPreferencesTableView *view = tab->folderList()->tableView();
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->columnCount(), 1);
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
    tab->folderList()->removeButton()->click();
    answer("Remove");
    EXPECT_TRUE(m_manager->allLockedItems().isEmpty());
}

// "Apply Now" ends the edit being typed in the rule editor before it sends the command, so the
// rule applied is the one on screen.
TEST_F(KTPreferencesAutoLockTabTest, ApplyNowCommitsTheEditBeforeSendingTheCommand) {
    QStringList log;
    RecordingResponder responder(log);
    KTCommandRouter router([&] { return QList<KTCommandResponder *>{&responder}; });
    tab->setCommandRouter(&router);

    auto *field = new QLineEdit;
    tab->ruleEditorContainer()->layout()->addWidget(field);
    QObject::connect(field, &QLineEdit::editingFinished,
                     [&] { log.append("committed " + field->text()); });
    field->show();
    QApplication::setActiveWindow(tab->view()->window());
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    field->setText(QStringLiteral("IMG_"));

    tab->applyNowButton()->click();
    EXPECT_EQ(log, QStringList({"committed IMG_", "autoLockAllItems:"}));
    EXPECT_EQ(responder.lastSender, tab->applyNowButton());
}

// "Add Rule" waits for the rule editor's handler.
TEST_F(KTPreferencesAutoLockTabTest, AddRuleRunsTheHandler) {
    EXPECT_FALSE(tab->addRuleButton()->isEnabled());
    int added = 0;
    tab->setAddRuleHandler([&] { ++added; });
    ASSERT_TRUE(tab->addRuleButton()->isEnabled());
    tab->addRuleButton()->click();
    EXPECT_EQ(added, 1);
}

}  // namespace
