/*
 * Checks that menu entries can be tagged with a number, and that removal by tag takes the first
 * match and reports whether there was one.
 */
#include "controls/ktmenutag.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

TEST(KTMenuTagTest, RemovesTheFirstEntryWithTheTag) {
    QMenu menu;
    QPointer<QAction> first = menu.addAction(QStringLiteral("Open With"));
    QAction *second = menu.addAction(QStringLiteral("Reveal"));
    QAction *third = menu.addAction(QStringLiteral("Also 202"));
    ktcontrols::setTag(*first, 202);
    ktcontrols::setTag(*third, 202);
    EXPECT_EQ(ktcontrols::tag(*second), 0);

    EXPECT_FALSE(ktcontrols::removeItemWithTag(menu, 299));
    EXPECT_TRUE(ktcontrols::removeItemWithTag(menu, 202));
    // QPointer turns null when its object is destroyed, so the entry was deleted, not just
    // detached.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(menu.actions(), QList<QAction *>({second, third}));
}

}  // namespace
