#include "controls/ktcommandrouter.h"

#include <QAction>
#include <QMenu>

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

}  // namespace
