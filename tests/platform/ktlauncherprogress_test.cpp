/*
 * Checks the progress bar on the application's dock icon, which is driven by D-Bus signals.
 * setProgress limits the share to the range 0 to 1 and compares share and visibility with what was
 * sent last, so that unchanged values cause no traffic; clear and the destructor hide a bar that
 * is still shown. A fake bus records the signals, and sentAt reads share and visibility back from
 * them.
 */
#include "platform/ktlauncherprogress.h"

#include <cmath>
#include <limits>

#include <QVariantMap>

#include <gtest/gtest.h>

#include "fakesessionbus.h"

namespace {

struct Sent {
    double progress;
    bool visible;
};

// A missing key would read as 0 or false, the defaults of an empty QVariant, without an error.
Sent sentAt(const FakeSessionBus &bus, qsizetype index) {
    const QVariantMap properties = bus.calls.at(index).arguments().value(1).toMap();
    return {properties.value(QStringLiteral("progress")).toDouble(),
            properties.value(QStringLiteral("progress-visible")).toBool()};
}

}  // namespace

TEST(KTLauncherProgress, UpdateIsTheLauncherEntrySignalForOurDesktopFile) {
    const QDBusMessage message = KTLauncherProgress::updateMessage(
        QStringLiteral("application://dupehound.desktop"), 0.25, true);
    EXPECT_EQ(message.type(), QDBusMessage::SignalMessage);
    EXPECT_EQ(message.interface(), QStringLiteral("com.canonical.Unity.LauncherEntry"));
    EXPECT_EQ(message.member(), QStringLiteral("Update"));
    // D-Bus requires an object path in every signal.
    EXPECT_FALSE(message.path().isEmpty());
    EXPECT_EQ(signatureOf(message), QStringLiteral("sa{sv}"));
    EXPECT_EQ(message.arguments().value(0), QStringLiteral("application://dupehound.desktop"));
    const QVariantMap properties = message.arguments().value(1).toMap();
    // A dock reads "progress" as a double: an int or float variant would be ignored.
    EXPECT_EQ(properties.value(QStringLiteral("progress")).metaType(),
              QMetaType::fromType<double>());
    EXPECT_EQ(properties.value(QStringLiteral("progress")).toDouble(), 0.25);
    EXPECT_EQ(properties.value(QStringLiteral("progress-visible")).metaType(),
              QMetaType::fromType<bool>());
    EXPECT_TRUE(properties.value(QStringLiteral("progress-visible")).toBool());
}

TEST(KTLauncherProgress, SendsOnlyWhatChangesAndClampsTheShare) {
    const auto bus = std::make_shared<FakeSessionBus>();
    KTLauncherProgress launcher(bus, QStringLiteral("x.desktop"));

    // One call to setProgress. The steps share one launcher, so each depends on those before it;
    // expected is read just when sends is true.
    struct Step {
        double progress;
        bool visible;
        bool sends;
        Sent expected;
    };
    // The comparison is made after clamping: 2 is sent as 1, so the following 1.5, also clamped to
    // 1, sends nothing. The very first share of 0 is sent because the bar turns visible.
    const Step steps[] = {
        {0, true, true, {0, true}},
        {0, true, false, {}},
        {0.5, true, true, {0.5, true}},
        {2, true, true, {1, true}},
        {1.5, true, false, {}},  // Still the whole bar.
        {-1, true, true, {0, true}},
        {std::numeric_limits<double>::quiet_NaN(), true, false, {}},
        {0.7, true, true, {0.7, true}},
        // Hiding keeps the last share, so showing the same share again is a change.
        {0.2, false, true, {0.7, false}},
        {0.9, false, false, {}},
        {0.7, true, true, {0.7, true}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << step.progress << " visible " << step.visible);
        const qsizetype before = bus->calls.size();
        launcher.setProgress(step.progress, step.visible);
        ASSERT_EQ(bus->calls.size(), before + (step.sends ? 1 : 0));
        if (!step.sends) continue;
        EXPECT_EQ(bus->calls.last().arguments().value(0),
                  QStringLiteral("application://x.desktop"));
        const Sent sent = sentAt(*bus, bus->calls.size() - 1);
        EXPECT_DOUBLE_EQ(sent.progress, step.expected.progress);
        EXPECT_EQ(sent.visible, step.expected.visible);
    }
}

TEST(KTLauncherProgress, ABarShownIsTakenBackByClearAndByGoingAway) {
    const auto bus = std::make_shared<FakeSessionBus>();
    {
        KTLauncherProgress launcher(bus);
        launcher.clear();
        EXPECT_TRUE(bus->calls.isEmpty()) << "nothing was shown, so nothing is taken back";
        launcher.setProgress(0.4, true);
        launcher.clear();
        ASSERT_EQ(bus->calls.size(), 2);
        EXPECT_FALSE(sentAt(*bus, 1).visible);
        launcher.clear();
        EXPECT_EQ(bus->calls.size(), 2);
        // Leaves the bar shown, so that the end of the scope, which destroys the launcher, has
        // something to take back.
        launcher.setProgress(0.6, true);
    }
    // Two shows, one clear and the destructor make four signals; the two clears without a visible
    // bar add none.
    ASSERT_EQ(bus->calls.size(), 4);
    EXPECT_FALSE(sentAt(*bus, 3).visible);
}

TEST(KTLauncherProgress, WithoutABusNothingHappens) {
    KTLauncherProgress launcher(nullptr);
    launcher.setProgress(0.5, true);
    // The state is tracked without a bus too, so isVisible tells what was asked for, not what a
    // dock displays.
    EXPECT_TRUE(launcher.isVisible());
    launcher.clear();
    EXPECT_FALSE(launcher.isVisible());
}
