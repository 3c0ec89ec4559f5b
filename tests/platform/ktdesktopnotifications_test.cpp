/*
 * Checks the D-Bus traffic for desktop notifications against a fake session bus that records calls
 * and makes up replies. A delivered notification is remembered under the id in the server's reply;
 * that id links later action and close signals to it and tells which ones are still to be
 * withdrawn. The tests simulate those signals by calling the handlers directly.
 */
#include "platform/ktdesktopnotifications.h"

#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "fakesessionbus.h"
#include "support/logcapture.h"

namespace {

// A notification server that numbers its notifications from 40.
std::shared_ptr<FakeSessionBus> server() {
    auto bus = std::make_shared<FakeSessionBus>();
    // The counter lives in the lambda, so each bus numbers afresh; it is unsigned because
    // notification ids are 32-bit unsigned on the wire.
    bus->answer = [next = 40u](const QDBusMessage &call) mutable {
        return call.createReply(QVariantList{QVariant::fromValue(next++)});
    };
    return bus;
}

}  // namespace

TEST(KTDesktopNotifications, NotifyCarriesTheTextsAndADefaultAction) {
    const QDBusMessage call = KTDesktopNotifications::notifyMessage(
        QStringLiteral("Comparison Succeeded"), QStringLiteral("12 groups found"));
    EXPECT_EQ(call.service(), QStringLiteral("org.freedesktop.Notifications"));
    EXPECT_EQ(call.path(), QStringLiteral("/org/freedesktop/Notifications"));
    EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.Notifications"));
    EXPECT_EQ(call.member(), QStringLiteral("Notify"));
    // The signature the desktop notification service defines: susssasa{sv}i.
    EXPECT_EQ(signatureOf(call), QStringLiteral("susssasa{sv}i"));
    const QVariantList arguments = call.arguments();
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0], QStringLiteral("Dupehound"));
    // Id 0 asks for a new notification instead of replacing an earlier one.
    EXPECT_EQ(arguments[1].toUInt(), 0u);
    EXPECT_EQ(arguments[3], QStringLiteral("Comparison Succeeded"));
    EXPECT_EQ(arguments[4], QStringLiteral("12 groups found"));
    // Actions alternate between key and label; servers invoke the key "default" when the
    // notification itself is clicked.
    EXPECT_EQ(arguments[5].toStringList().value(0), QStringLiteral("default"));
    // -1 leaves the display time to the server.
    EXPECT_EQ(arguments[7].toInt(), -1);
}

TEST(KTDesktopNotifications, ClickingOneClosesItAndActivationTakesTheRestBack) {
    const auto bus = server();
    KTDesktopNotifications notifications(bus);
    EXPECT_EQ(bus->connectedSignals.size(), 2);
    QSignalSpy activated(&notifications, &KTDesktopNotifications::notificationActivated);

    notifications.deliverNotification(QStringLiteral("A"), QString());
    notifications.deliverNotification(QStringLiteral("B"), QString());
    notifications.deliverNotification(QStringLiteral("C"), QString());
    EXPECT_EQ(notifications.deliveredNotificationIDs(), QList<uint>({40, 41, 42}));

    // Another application's notification, and another action of ours, change nothing.
    notifications.handleActionInvoked(7, QStringLiteral("default"));
    notifications.handleActionInvoked(40, QStringLiteral("other"));
    EXPECT_EQ(activated.count(), 0);

    // Forgets the three Notify calls, so that the count below covers just the close request.
    bus->calls.clear();
    notifications.handleActionInvoked(41, QStringLiteral("default"));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toUInt(), 41u);
    ASSERT_EQ(bus->calls.size(), 1);
    EXPECT_EQ(bus->calls[0].member(), QStringLiteral("CloseNotification"));
    EXPECT_EQ(bus->calls[0].arguments().value(0).toUInt(), 41u);

    // The user dismissed 42 at the server.
    notifications.handleNotificationClosed(42, 2);
    bus->calls.clear();
    // Of 40, 41 and 42, the second was closed on the click and the third by the user, which leaves
    // one CloseNotification, for 40.
    notifications.removeAllDeliveredNotifications();
    ASSERT_EQ(bus->calls.size(), 1);
    EXPECT_EQ(bus->calls[0].arguments().value(0).toUInt(), 40u);
    EXPECT_TRUE(notifications.deliveredNotificationIDs().isEmpty());
}

// Without a server nothing is kept, and the log says so once, not after every comparison (#89).
TEST(KTDesktopNotifications, WithoutAServerNothingIsKept) {
    const LogCapture log("kt.platform");
    const auto bus = std::make_shared<FakeSessionBus>();
    bus->serviceMissing = true;
    KTDesktopNotifications notifications(bus);
    for (int i = 0; i < 3; ++i) notifications.deliverNotification(QStringLiteral("A"), QString());
    EXPECT_TRUE(notifications.deliveredNotificationIDs().isEmpty());
    EXPECT_EQ(log.infos().size(), 1) << log.infos().join('\n').toStdString();
    // Nothing to take back.
    notifications.removeAllDeliveredNotifications();
    // One call for each of the three deliveries: a missing server does not stop later attempts,
    // and the removal adds none.
    EXPECT_EQ(bus->calls.size(), 3);
}
