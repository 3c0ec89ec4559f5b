/*
 * Exercises a notification center that hands each post to the observers whose name and sender
 * filters match, on the posting thread and before post() returns. Every test makes its own center,
 * so no observer carries over from one test to another. The observers are lambdas that write to
 * locals of the test, and the assertions read those locals after the posts. Removal is tried by
 * token, from inside a delivery, from several threads at once and through a registration object.
 */
#include "platform/ktnotificationcenter.h"

#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "platform/ktobserverregistration.h"

namespace {
const QString kName = QStringLiteral("KTTestDidChangeNotification");
const QString kOther = QStringLiteral("KTTestOtherNotification");
}  // namespace

TEST(KTNotificationCenter, DeliversNameSenderAndUserInfo) {
    KTNotificationCenter center;
    int sender = 0;
    QList<KTNotification> received;
    center.addObserver(kName, nullptr, [&](const KTNotification &n) { received.append(n); });

    center.post(kName, &sender, {{QStringLiteral("count"), 3}});
    // The observer asked for kName, so this post must leave the list at one entry.
    center.post(kOther, &sender);

    // Stops the test if the count is wrong, since the lines below index the first entry.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].name(), kName);
    EXPECT_EQ(received[0].senderAs<int>(), &sender);
    EXPECT_EQ(received[0].integerValue(QStringLiteral("count")), 3);
    EXPECT_EQ(received[0].integerValue(QStringLiteral("missing")), 0);
}

TEST(KTNotificationCenter, FiltersBySenderAndEmptyNameMeansAll) {
    KTNotificationCenter center;
    int mine = 0, theirs = 0;
    int fromMine = 0, everything = 0;
    center.addObserver(kName, &mine, [&](const KTNotification &) { ++fromMine; });
    center.addObserver(QString(), nullptr, [&](const KTNotification &) { ++everything; });

    center.post(kName, &mine);
    center.post(kName, &theirs);
    center.post(kName);
    center.post(kOther, &mine);

    // Only the first post has both the name and the sender this observer asked for: the second and
    // third differ in sender, the fourth in name.
    EXPECT_EQ(fromMine, 1);
    EXPECT_EQ(everything, 4);
}

TEST(KTNotificationCenter, RemovedObserverIsNotCalled) {
    KTNotificationCenter center;
    int calls = 0;
    const auto token = center.addObserver(kName, nullptr, [&](const KTNotification &) { ++calls; });
    center.post(kName);
    center.removeObserver(token);
    center.removeObserver(token);  // twice is harmless
    center.post(kName);
    EXPECT_EQ(calls, 1);
}

TEST(KTNotificationCenter, ObserverMayRemoveItselfAndOthersDuringDelivery) {
    KTNotificationCenter center;
    QStringList calls;
    // The lambdas capture these by reference and read them only during a post, when all three have
    // been assigned.
    KTNotificationCenter::ObserverToken first = 0, second = 0, third = 0;
    first = center.addObserver(kName, nullptr, [&](const KTNotification &) {
        calls.append(QStringLiteral("first"));
        center.removeObserver(first);
        center.removeObserver(third);  // removed before its turn in this delivery
    });
    second = center.addObserver(kName, nullptr, [&](const KTNotification &) {
        calls.append(QStringLiteral("second"));
        // Added during delivery: heard from the next post on.
        center.addObserver(kName, nullptr,
                           [&](const KTNotification &) { calls.append(QStringLiteral("late")); });
    });
    third = center.addObserver(
        kName, nullptr, [&](const KTNotification &) { calls.append(QStringLiteral("third")); });

    center.post(kName);
    EXPECT_EQ(calls, QStringList({"first", "second"}));
    calls.clear();
    // Without this the second observer would run again on the next post and register another late
    // one.
    center.removeObserver(second);
    center.post(kName);
    EXPECT_EQ(calls, QStringList({"late"}));
}

TEST(KTNotificationCenter, WorkerPostIsDeliveredOnWorkerBeforePostReturns) {
    KTNotificationCenter center;
    QThread *deliveredOn = nullptr;
    center.addObserver(kName, nullptr,
                       [&](const KTNotification &) { deliveredOn = QThread::currentThread(); });

    QThread *worker = nullptr;
    bool deliveredBeforeReturn = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        worker = QThread::currentThread();
        center.post(kName);
        // Runs after post() has returned, so it becomes true only if the observer has already run,
        // and on this very thread.
        deliveredBeforeReturn = deliveredOn == worker;
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(10000));
    // The worker has ended and wait() has returned, so its writes to these plain variables can be
    // read here without a lock.
    EXPECT_TRUE(deliveredBeforeReturn);
    EXPECT_NE(deliveredOn, QThread::currentThread());
}

TEST(KTNotificationCenter, ConcurrentPostsAndRemovalsAreSafe) {
    // Run under the sanitizers: posts on several threads while observers come and go.
    KTNotificationCenter center;
    std::atomic<int> calls{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([&] {
            for (int i = 0; i < 500; ++i) {
                // While registered, an observer may also hear posts from the other three threads,
                // so the total can exceed 4 * 500 = 2000 and is checked only as a minimum.
                const auto token = center.addObserver(
                    kName, nullptr, [&](const KTNotification &) { calls.fetch_add(1); });
                center.post(kName);
                center.removeObserver(token);
            }
        }));
        threads.back()->start();
    }
    for (auto &thread : threads) ASSERT_TRUE(thread->wait(30000));
    // Each post reaches at least its own observer.
    EXPECT_GE(calls.load(), 4 * 500);
}

TEST(KTObserverRegistration, RemovesObserverWhenDestroyed) {
    KTNotificationCenter center;
    int calls = 0;
    {
        KTObserverRegistration registration(
            center, center.addObserver(kName, nullptr, [&](const KTNotification &) { ++calls; }));
        // The observer must survive the move: the post below is counted, while the one after the
        // block, when both registration objects are gone, is not.
        KTObserverRegistration moved = std::move(registration);
        center.post(kName);
    }
    center.post(kName);
    EXPECT_EQ(calls, 1);
}
