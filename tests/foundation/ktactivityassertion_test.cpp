#include "foundation/ktactivityassertion.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include "platform/ktsleepinhibitor.h"

namespace {

// An inhibitor that records what it was asked, and can refuse, fail releases or hold its
// answers back (as logind does while it thinks) on demand.
class FakeInhibitor : public KTSleepInhibitor {
public:
    bool available = true;
    bool refuse = false;
    bool answerLater = false;
    int failReleases = 0;
    QStringList locks;
    int releases = 0;
    QList<int> released;
    QList<InhibitReply> heldAnswers;

    bool isAvailable() override { return available; }
    std::optional<int> inhibit(const QString &what, const QString &) override {
        if (refuse) return std::nullopt;
        locks << what;
        return int(locks.size());
    }
    void inhibitAsync(const QString &what, const QString &why, InhibitReply reply) override {
        if (answerLater)
            heldAnswers.append(std::move(reply));
        else
            KTSleepInhibitor::inhibitAsync(what, why, std::move(reply));
    }
    bool release(int handle) override {
        released << handle;
        if (failReleases > 0) {
            --failReleases;
            return false;
        }
        ++releases;
        return true;
    }
};

}  // namespace

TEST(KTActivityAssertion, OptionsChooseWhatIsInhibited) {
    struct Case {
        int options;
        const char *lock;  // nullptr: a token that holds nothing
    } cases[] = {
        {KTActivityOptionKeepSystemAwake, "sleep:idle"},
        {KTActivityOptionKeepDisplayAwake, "idle"},
        {KTActivityOptionKeepSystemAwake | KTActivityOptionKeepDisplayAwake, "sleep:idle"},
        {0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        FakeInhibitor inhibitor;
        auto token =
            KTActivityAssertion::beginActivityWithReason("Comparing", c.options, &inhibitor);
        ASSERT_TRUE(token);
        EXPECT_TRUE(token->isActive());
        if (c.lock)
            EXPECT_EQ(inhibitor.locks, QStringList{QString::fromLatin1(c.lock)});
        else
            EXPECT_TRUE(inhibitor.locks.isEmpty());
    }
}

TEST(KTActivityAssertion, NoTokenWhenThePlatformRefuses) {
    FakeInhibitor absent;
    absent.available = false;
    EXPECT_FALSE(KTActivityAssertion::beginActivityWithReason("x", KTActivityOptionKeepSystemAwake,
                                                              &absent));
    FakeInhibitor refusing;
    refusing.refuse = true;
    EXPECT_FALSE(KTActivityAssertion::beginActivityWithReason("x", KTActivityOptionKeepSystemAwake,
                                                              &refusing));
    KTActivityAssertion::endActivity(nullptr);  // harmless
}

TEST(KTActivityAssertion, EndsOnceWhetherEndedTwiceOrDestroyed) {
    FakeInhibitor inhibitor;
    {
        auto token = KTActivityAssertion::beginActivityWithReason(
            "Trash", KTActivityOptionKeepSystemAwake, &inhibitor);
        token->endActivity();
        KTActivityAssertion::endActivity(token.get());
        EXPECT_FALSE(token->isActive());
    }
    EXPECT_EQ(inhibitor.releases, 1);

    { auto token = KTActivityAssertion::beginActivityWithReason("Move", 4, &inhibitor); }
    EXPECT_EQ(inhibitor.releases, 2);
}

// See #12: a failed release was tried again, closing a descriptor that may be another file's.
TEST(KTActivityAssertion, FailedReleaseCountsAsReleased) {
    FakeInhibitor inhibitor;
    inhibitor.failReleases = 1;
    {
        auto token = KTActivityAssertion::beginActivityWithReason(
            "Copy", KTActivityOptionKeepSystemAwake, &inhibitor);
        token->endActivity();
        EXPECT_FALSE(token->isActive());
        token->endActivity();
    }
    EXPECT_EQ(inhibitor.failReleases, 0);
    EXPECT_EQ(inhibitor.releases, 0) << "released again after the failure";
}

TEST(KTActivityAssertion, SystemInhibitorNeverBlocksTheWork) {
    // Whatever the machine offers (no system bus in a container), the work goes on: either a
    // token that holds the lock until it is ended, or no token, which ending accepts.
    auto token = KTActivityAssertion::beginActivityWithReason("Comparing photos");
    if (token) {
        EXPECT_TRUE(token->isActive());
    }
    KTActivityAssertion::endActivity(token.get());
    if (token) {
        EXPECT_FALSE(token->isActive());
    }
    KTActivityAssertion::endActivity(nullptr);
}

// See #12: the lock was asked for with a blocking call, which held the GUI thread for up to 5 s
// at the start of a comparison. The answer now comes later; whatever the token did meanwhile,
// the handle it brings is released exactly once, and no other.
TEST(KTActivityAssertion, LockThatIsGrantedLaterIsReleasedOnce) {
    enum class Order { AnswerThenEnd, EndThenAnswer, DestroyThenAnswer, RefuseThenEnd };
    for (const Order order : {Order::AnswerThenEnd, Order::EndThenAnswer, Order::DestroyThenAnswer,
                              Order::RefuseThenEnd}) {
        SCOPED_TRACE(int(order));
        FakeInhibitor inhibitor;
        inhibitor.answerLater = true;
        auto token = KTActivityAssertion::beginActivityWithReason(
            "Comparing", KTActivityOptionKeepSystemAwake, &inhibitor);
        ASSERT_TRUE(token) << "a token before the answer";
        ASSERT_EQ(inhibitor.heldAnswers.size(), 1);
        EXPECT_TRUE(token->isActive());
        const auto answer = [&] {
            inhibitor.heldAnswers.takeFirst()(order == Order::RefuseThenEnd ? std::nullopt
                                                                            : std::optional(42));
        };

        switch (order) {
            case Order::AnswerThenEnd:
            case Order::RefuseThenEnd:
                answer();
                EXPECT_TRUE(inhibitor.released.isEmpty()) << "released while held";
                token->endActivity();
                break;
            case Order::EndThenAnswer:
                token->endActivity();
                EXPECT_TRUE(inhibitor.released.isEmpty()) << "released before it was granted";
                answer();
                break;
            case Order::DestroyThenAnswer:
                token.reset();
                answer();
                break;
        }
        if (token) token->endActivity();
        token.reset();
        EXPECT_EQ(inhibitor.released,
                  order == Order::RefuseThenEnd ? QList<int>{} : QList<int>{42});
    }
}
