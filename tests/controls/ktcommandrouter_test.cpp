#include "controls/ktcommandrouter.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/ktcommandresponder.h"

namespace {

struct Responder : KTCommandResponder {
    QByteArrayList commands;
    QByteArrayList performed;
    bool enabled = true;

    bool respondsToCommand(const QByteArray &command) const override {
        return commands.contains(command);
    }
    void performCommand(const QByteArray &command, QObject *) override {
        performed.append(command);
    }
    bool validateCommand(const QByteArray &, QAction *item) override {
        item->setText(QStringLiteral("validated"));
        return enabled;
    }
};

// A command goes to the first link of the chain that has it; items are enabled by that link and
// disabled when no link has the command. The chain is asked anew each time.
TEST(KTCommandRouter, FirstResponderPerformsAndValidates) {
    Responder front, back;
    front.commands = {"mark:"};
    back.commands = {"mark:", "quit:"};
    bool frontInChain = true;
    KTCommandRouter router([&]() -> QList<KTCommandResponder *> {
        return frontInChain ? QList<KTCommandResponder *>{&front, &back}
                            : QList<KTCommandResponder *>{&back};
    });

    QMenu menu;
    QAction *mark = menu.addAction("Mark");
    QAction *quit = menu.addAction("Quit");
    QAction *other = menu.addAction("Other");
    QMenu *submenu = menu.addMenu("More");
    QAction *nested = submenu->addAction("Nested");
    KTCommandRouter::setCommand(mark, "mark:");
    KTCommandRouter::setCommand(quit, "quit:");
    KTCommandRouter::setCommand(other, "unknown:");
    KTCommandRouter::setCommand(nested, "mark:");
    router.addMenu(&menu);

    front.enabled = false;
    QMetaObject::invokeMethod(&menu, "aboutToShow");
    EXPECT_FALSE(mark->isEnabled());
    EXPECT_TRUE(quit->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    QMetaObject::invokeMethod(submenu, "aboutToShow");
    EXPECT_FALSE(nested->isEnabled());

    front.enabled = true;
    router.validateAll();
    EXPECT_TRUE(nested->isEnabled());
    mark->trigger();
    quit->trigger();
    EXPECT_EQ(front.performed, QByteArrayList{"mark:"});
    EXPECT_EQ(back.performed, QByteArrayList{"quit:"});

    frontInChain = false;
    mark->trigger();
    EXPECT_EQ(back.performed, (QByteArrayList{"quit:", "mark:"}));
    EXPECT_FALSE(router.sendCommand("unknown:"));
}

// A key works when its command is valid at the moment it is pressed, with no menu opened since
// the state changed, and does nothing when the command is not valid then; the menu shows the
// state the key found.
TEST(KTCommandRouter, KeysAreValidatedAsTheyArePressed) {
    Responder responder;
    responder.commands = {"lock:"};
    KTCommandRouter router([&]() -> QList<KTCommandResponder *> { return {&responder}; });

    QMainWindow window;
    auto *focus = new QWidget;
    focus->setFocusPolicy(Qt::StrongFocus);
    window.setCentralWidget(focus);
    QMenu *menu = window.menuBar()->addMenu("Photos");
    QAction *lock = menu->addAction("Lock");
    KTCommandRouter::setCommand(lock, "lock:");
    lock->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    router.addMenu(menu);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focus->setFocus();

    struct Case {
        bool validBefore;  // the state when the menu last showed
        bool validNow;
    };
    for (const Case &c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.validBefore << " then " << c.validNow);
        responder.performed.clear();
        responder.enabled = c.validBefore;
        router.validateAll();
        responder.enabled = c.validNow;
        QTest::keyClick(focus, Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(responder.performed, c.validNow ? QByteArrayList{"lock:"} : QByteArrayList{});
        EXPECT_EQ(lock->isEnabled(), c.validNow);
    }
}

}  // namespace
