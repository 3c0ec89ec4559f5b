/*
 * Drives the compare manager from the GUI thread and checks what its delegate hears, in which
 * order, and when the sleep lock is held. A typical test installs a scripted comparator in the
 * factory, gives a request a recording delegate, calls performRequest and then runs events until
 * finish or fail arrives. The stages run on a worker, so the scripts talk to the test through
 * semaphores and atomics, while the recorder is touched on the GUI thread alone. Objects on the
 * stack must outlive the run, which is why the tests wait for its end before they return.
 */
#include "engine/ktcomparemanager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>

#include "engine/engineitems.h"
#include "engine/ktcomparator.h"
#include "engine/ktcomparemanagerdelegate.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "engine/ktrequestgroup.h"
#include "items/ktimage.h"
#include "platform/kterror.h"
#include "platform/ktsleepinhibitor.h"
#include "platform/ktuserdefaults.h"
#include "support/fixtureimages.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

using CompareKind = KTCompareSettings::CompareKind;
using CompareMethod = KTCompareSettings::CompareMethod;
using Stage = KTComparator::Stage;

using engineitems::ItemPtr;

// User defaults in a temporary file with the compare settings' and the result order's defaults
// registered as at launch.
struct Defaults {
    // The folder is declared before the defaults because the file path is built from it; the
    // reverse order of destruction also closes the defaults before the folder is removed.
    QTemporaryDir dir;
    KTUserDefaults defaults{QDir(dir.path()).filePath(QStringLiteral("defaults.conf"))};

    Defaults() {
        QVariantMap registered = KTCompareSettings::userDefaultsDictionary();
        // Sort kind 1 and direction 100 are what the results later report as Date and Ascending;
        // the stage order test reads them back.
        registered.insert(QLatin1String(kKTResultsSortKindKey), 1);
        registered.insert(QLatin1String(kKTResultsSortDirectionKey), 100);
        registered.insert(QLatin1String(kKTCombineGroupsWithSimilarPhotosKey), true);
        defaults.registerDefaults(registered);
    }

    // Gives each call its own settings object, so a test can spoil one without touching the next.
    std::shared_ptr<KTCompareSettings> settings(CompareKind kind = CompareKind::Duplicates) {
        auto made = std::make_shared<KTCompareSettings>(defaults);
        made->setCompareToFindKind(kind);
        return made;
    }
    std::shared_ptr<KTCompareRequest> request(std::shared_ptr<KTCompareSettings> settings,
                                              KTRequestGroup::ItemList items) {
        // The request gets a plain pointer to the defaults, without ownership, so the Defaults
        // object has to be declared before the request and outlive it.
        return std::make_shared<KTCompareRequest>(
            std::move(settings), KTRequestGroup::groupWithItems(std::move(items)), &defaults);
    }
};

// Counts the sleep locks a run takes and gives back.
class FakeInhibitor : public KTSleepInhibitor {
public:
    bool isAvailable() override { return true; }
    // The running count serves as the lock's number, so each grant returns a different one.
    std::optional<int> inhibit(const QString &, const QString &why) override {
        reason = why;
        ++taken;
        ++held;
        return taken.load();
    }
    bool release(int) override {
        --held;
        return true;
    }
    // taken only grows, while held goes back to 0 once each lock is released. Together they tell
    // "not yet asked" (0, 0) from "given back" (1, 0). They are atomic because a stage script
    // reads held on the worker.
    std::atomic<int> taken{0};
    std::atomic<int> held{0};
    QString reason;  // written on the GUI thread
};

// Writes down every message as a word: the notices by name ("WillPrepare" …), "preload" and
// "compare" for the progress messages, "finish" and "fail". `onMessage` runs after each one.
class Recorder : public KTCompareManagerDelegate {
public:
    void compareManagerDidPreloadImage(KTCompareManager *, const ItemPtr &image,
                                       const QImage &thumbnail, double progress) override {
        // The data is stored before note runs, so that onMessage already finds the entry that
        // belongs to the message.
        preloaded.push_back({image, nullptr, thumbnail, progress});
        note(QStringLiteral("preload"));
    }
    void compareManagerDidCompareImage(KTCompareManager *, const ItemPtr &image,
                                       const ItemPtr &otherImage, double progress) override {
        compared.push_back({image, otherImage, {}, progress});
        note(QStringLiteral("compare"));
    }
    void compareManagerWillPrepareImages(KTCompareManager *) override {
        note(QStringLiteral("WillPrepare"));
    }
    void compareManagerDidPrepareImages(KTCompareManager *) override {
        note(QStringLiteral("DidPrepare"));
    }
    void compareManagerWillPreloadImages(KTCompareManager *) override {
        note(QStringLiteral("WillPreload"));
    }
    void compareManagerDidPreloadImages(KTCompareManager *) override {
        note(QStringLiteral("DidPreload"));
    }
    void compareManagerWillCompareImages(KTCompareManager *) override {
        note(QStringLiteral("WillCompare"));
    }
    void compareManagerDidCompareImages(KTCompareManager *) override {
        note(QStringLiteral("DidCompare"));
    }
    void compareManagerWillRegroupImages(KTCompareManager *) override {
        note(QStringLiteral("WillRegroup"));
    }
    void compareManagerDidRegroupImages(KTCompareManager *) override {
        note(QStringLiteral("DidRegroup"));
    }
    void compareManagerDidFinishWithResult(KTCompareManager *manager,
                                           const std::shared_ptr<KTCompareResults> &r) override {
        // The sender and the results are set first for the same reason: ended() becomes true with
        // the "finish" word, and by then the results must be there.
        sender = manager;
        results = r;
        note(QStringLiteral("finish"));
    }
    void compareManagerDidFailWithError(KTCompareManager *, const KTError &e) override {
        error = e;
        note(QStringLiteral("fail"));
    }

    // The messages without the progress messages.
    QStringList notices() const {
        QStringList kept;
        for (const QString &m : messages)
            if (m != QLatin1String("preload") && m != QLatin1String("compare")) kept.append(m);
        return kept;
    }
    // True when every progress message came between the notices of its own stage.
    bool progressOnlyInsideItsStage() const {
        // Holds the last "Will…" notice until a "Did…" notice closes it. For WillPreload, preload,
        // DidPreload, preload the second progress message finds it empty and the answer is false.
        // A stage cut short by a cancel or an error simply stays open.
        QString open;
        for (const QString &m : messages) {
            if (m.startsWith(QLatin1String("Will"))) open = m;
            if (m.startsWith(QLatin1String("Did"))) open.clear();
            if (m == QLatin1String("preload") && open != QLatin1String("WillPreload")) return false;
            if (m == QLatin1String("compare") && open != QLatin1String("WillCompare")) return false;
        }
        return true;
    }
    bool ended() const {
        return messages.contains(QStringLiteral("finish")) ||
               messages.contains(QStringLiteral("fail"));
    }

    // One type for both kinds of progress: a preload entry has no second item, and a compare entry
    // has no thumbnail.
    struct Progress {
        ItemPtr item1;
        ItemPtr item2;
        QImage thumbnail;
        double progress = 0;
    };
    QStringList messages;
    std::vector<Progress> preloaded;
    std::vector<Progress> compared;
    std::shared_ptr<KTCompareResults> results;
    KTCompareManager *sender = nullptr;
    KTError error;
    // Runs inside the delegate call, so a test can cancel the request or clear its delegate at an
    // exact point between two messages.
    std::function<void(const QString &)> onMessage;

private:
    // There is no lock here: messages arrive on the GUI thread, which is also the thread that
    // reads them.
    void note(const QString &message) {
        messages.append(message);
        if (onMessage) onMessage(message);
    }
};

// Runs the GUI thread's events until `condition` holds; false after 20 s.
bool waitFor(const std::function<bool()> &condition) {
    QDeadlineTimer deadline(20000);
    // The condition is looked at before the deadline, so one that already holds returns true
    // without handling any event. Events have to be run here because the manager's messages are
    // delivered through them; a plain sleep would wait in vain.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        // This returns at once when nothing is queued, so the loop polls and does not depend on an
        // event to wake it when a condition changes on the worker.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A comparator that runs the stages it is told to need and, inside each, whatever the test
// scripts; it writes down the stages it performed.
class ScriptedManagerComparator : public KTComparator {
public:
    // All stages by default. A test that narrows the set must do so before performRequest, because
    // the run asks for it from then on.
    std::set<Stage> needed{Stage::Prepare, Stage::Preload, Stage::Compare, Stage::Regroup,
                           Stage::Unload};
    // Runs inside every performed stage, on the run's worker.
    std::function<void(ScriptedManagerComparator &, Stage stage, KTCompareRequest &)> script;

    bool needsToPerformStage(Stage stage) const override { return needed.count(stage) != 0; }
    // None of the stage overrides calls the base class, so no file is read, no hash is made and
    // the results stay without groups.
    void prepareResults(KTCompareResults &, KTCompareRequest &request) override {
        perform(Stage::Prepare, request);
    }
    void preloadResults(KTCompareResults &, KTCompareRequest &request) override {
        perform(Stage::Preload, request);
    }
    void compareResults(KTCompareResults &, KTCompareRequest &request) override {
        perform(Stage::Compare, request);
    }
    void regroupResults(KTCompareResults &, KTCompareRequest &request) override {
        perform(Stage::Regroup, request);
    }
    void unloadResults(KTCompareResults &, KTCompareRequest &request) override {
        perform(Stage::Unload, request);
    }

    // Returns a copy under the lock, as the worker may still be adding to the list.
    QList<Stage> performed() const {
        std::scoped_lock locker(m_mutex);
        return m_performed;
    }

private:
    // The stage is written down before the script runs, so a stage whose script throws still
    // counts as performed.
    void perform(Stage stage, KTCompareRequest &request) {
        {
            // The lock covers the list alone and is released before the script. Scripts can wait
            // for many seconds or call performed(), which takes the same mutex and would deadlock.
            std::scoped_lock locker(m_mutex);
            m_performed.append(stage);
        }
        if (script) script(*this, stage, request);
    }

    // Mutable so that the const performed() can lock it.
    mutable std::mutex m_mutex;
    QList<Stage> m_performed;
};

// Installs a maker of `comparator` for the duplicates type while it lives.
class ScriptedMaker {
public:
    // The registry belongs to the whole process, so the maker it replaces is kept and put back by
    // the destructor. The maker hands out the same comparator each time, and with a null pointer
    // it acts like a kind that cannot be made. It has to be in place before performRequest.
    explicit ScriptedMaker(std::shared_ptr<KTComparator> comparator)
        : m_previous(KTComparatorFactory::registerMakerForTesting(
              KTComparatorType::Duplicates,
              [comparator](const KTComparatorSetup &) { return comparator; })) {}
    ~ScriptedMaker() {
        KTComparatorFactory::registerMakerForTesting(KTComparatorType::Duplicates, m_previous);
    }

private:
    KTComparatorFactory::Maker m_previous;
};

// Two is the least a run accepts; a single item is refused as not enough photos.
KTRequestGroup::ItemList twoImages() { return {engineitems::image(1), engineitems::image(2)}; }

// The second pair of regroup notices belongs to the Unload stage, which has no notices of its own.
// A delegate therefore cannot take the first DidRegroup for the end of the run.
const QStringList kSimilarOrder = {
    QStringLiteral("WillPrepare"), QStringLiteral("DidPrepare"),  QStringLiteral("WillPreload"),
    QStringLiteral("DidPreload"),  QStringLiteral("WillCompare"), QStringLiteral("DidCompare"),
    QStringLiteral("WillRegroup"), QStringLiteral("DidRegroup"),  QStringLiteral("WillRegroup"),
    QStringLiteral("DidRegroup"),  QStringLiteral("finish")};
// This kind has no compare stage and no unload stage, so the regroup notices come once.
const QStringList kDuplicatesOrder = {QStringLiteral("WillPrepare"), QStringLiteral("DidPrepare"),
                                      QStringLiteral("WillPreload"), QStringLiteral("DidPreload"),
                                      QStringLiteral("WillRegroup"), QStringLiteral("DidRegroup"),
                                      QStringLiteral("finish")};
// Capture dates need neither hashes nor scores, so grouping follows directly on the prepare stage.
const QStringList kCaptureDateOrder = {QStringLiteral("WillPrepare"), QStringLiteral("DidPrepare"),
                                       QStringLiteral("WillRegroup"), QStringLiteral("DidRegroup"),
                                       QStringLiteral("finish")};

}  // namespace

// Every stage a comparator needs is framed by its notices, the timed stages' progress comes
// between them, and the sleep lock is held from the start to the finish.
TEST(KTCompareManager, StagesArriveInOrderWithProgressInsideTheTimedStages) {
    struct Case {
        const char *name;
        std::set<Stage> stages;
        QStringList order;
    };
    // The comparator type stays Duplicates in each case and only the set of needed stages changes,
    // so the notices must follow needsToPerformStage and not the type.
    const Case cases[] = {
        {"all stages (similar photos)",
         {Stage::Prepare, Stage::Preload, Stage::Compare, Stage::Regroup, Stage::Unload},
         kSimilarOrder},
        {"duplicates", {Stage::Prepare, Stage::Preload, Stage::Regroup}, kDuplicatesOrder},
        {"capture date", {Stage::Prepare, Stage::Regroup}, kCaptureDateOrder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Defaults d;
        FakeInhibitor inhibitor;
        KTCompareManager manager(&inhibitor);
        Recorder recorder;
        const ItemPtr first = engineitems::image(1);
        const ItemPtr second = engineitems::image(2);
        const QImage thumbnail(16, 12, QImage::Format_RGB32);

        // In every stage the comparator reports progress. In a timed stage it goes on reporting
        // until the delegate has heard of it, so that a progress message of the stage is certain.
        QSemaphore preloadHeard;
        QSemaphore compareHeard;
        // Starts at -1 so that a script that never ran is not mistaken for a run without a lock.
        // The worker writes it and the GUI thread reads it, hence the atomic.
        std::atomic<int> heldDuringRun{-1};
        recorder.onMessage = [&](const QString &m) {
            if (m == QLatin1String("preload")) preloadHeard.release();
            if (m == QLatin1String("compare")) compareHeard.release();
        };
        auto comparator = std::make_shared<ScriptedManagerComparator>();
        comparator->needed = c.stages;
        comparator->script = [&](ScriptedManagerComparator &self, Stage stage, KTCompareRequest &) {
            heldDuringRun = inhibitor.held.load();
            // The steps add up to one half: a total of 4, one item counted by didPreloadItem and
            // one by the increment, 2 / 4 = 0.5. The same calls are made in the stages without
            // progress messages, where the delegate must hear nothing of them.
            self.progress().setTotalIterationsCount(4, 0);
            self.progress().didPreloadItem(first, thumbnail, true);
            self.progress().incrementCompletedIterationsCountByItem2(1, second);
            if (stage != Stage::Preload && stage != Stage::Compare) return;
            // Each timed stage waits on its own semaphore, so a leftover preload message cannot
            // end the wait of the compare stage.
            QSemaphore &heard = stage == Stage::Preload ? preloadHeard : compareHeard;
            QDeadlineTimer deadline(20000);
            // Adding 0 reports a change again without moving the count, so the progress is still
            // 0.5 whenever the message is sent. The deadline keeps a manager that sends nothing
            // from hanging the test.
            while (!heard.tryAcquire(1, 10) && !deadline.hasExpired())
                self.progress().incrementCompletedIterationsCountByItem2(0, second);
        };
        ScriptedMaker maker(comparator);

        auto request = d.request(d.settings(CompareKind::Duplicates), {first, second});
        request->setDelegate(&recorder);
        manager.performRequest(request);
        // The notices are queued for the GUI thread, and no events have been run since the call,
        // so even WillPrepare cannot have arrived yet.
        EXPECT_TRUE(recorder.messages.isEmpty()) << "nothing is sent before the run reports";
        ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));

        EXPECT_EQ(recorder.notices(), c.order);
        EXPECT_TRUE(recorder.progressOnlyInsideItsStage())
            << recorder.messages.join(u' ').toStdString();
        // A std::set is ordered by enum value, so this comparison relies on the Stage values
        // rising in the order in which the stages run.
        QList<Stage> expectedStages(c.stages.begin(), c.stages.end());
        EXPECT_EQ(comparator->performed(), expectedStages);

        const bool timedPreload = c.stages.count(Stage::Preload) != 0;
        const bool timedCompare = c.stages.count(Stage::Compare) != 0;
        EXPECT_EQ(!recorder.preloaded.empty(), timedPreload);
        EXPECT_EQ(!recorder.compared.empty(), timedCompare);
        if (timedPreload) {
            // The first entry is looked at because it is the one message that is certain; how many
            // follow depends on timing.
            const Recorder::Progress &p = recorder.preloaded.front();
            EXPECT_EQ(p.item1, first);
            EXPECT_EQ(p.thumbnail.size(), thumbnail.size());
            EXPECT_DOUBLE_EQ(p.progress, 0.5);
        }
        if (timedCompare) {
            const Recorder::Progress &p = recorder.compared.front();
            EXPECT_EQ(p.item1, first);
            EXPECT_EQ(p.item2, second);
            EXPECT_DOUBLE_EQ(p.progress, 0.5);
        }

        // The results start with the request's parameters, and the sleep lock lasts the run.
        ASSERT_NE(recorder.results, nullptr);
        EXPECT_EQ(recorder.sender, &manager);
        EXPECT_EQ(recorder.results->comparatorType(), KTComparatorType::Duplicates);
        EXPECT_DOUBLE_EQ(recorder.results->matchingLevel(), 1.0);
        EXPECT_EQ(recorder.results->sortKind(), KTSortKind::Date);
        EXPECT_EQ(recorder.results->sortDirection(), KTSortDirection::Ascending);
        // Each stage overwrites this value, so it tells whether the lock was held in the last
        // stage performed.
        EXPECT_EQ(heldDuringRun.load(), 1);
        EXPECT_EQ(inhibitor.taken.load(), 1);
        // The lock must be back by the time the finish has been heard, since nothing more is
        // waited for.
        EXPECT_EQ(inhibitor.held.load(), 0);
        EXPECT_EQ(inhibitor.reason, QStringLiteral("Dupehound is comparing photos"));
    }
}

// A sleep inhibitor that, like a slow logind, answers only when the test lets it.
class SlowInhibitor : public FakeInhibitor {
public:
    void inhibitAsync(const QString &what, const QString &why, InhibitReply reply) override {
        // Keeps the request for the lock instead of answering it. The inhibit call sits inside the
        // closure, so taken stays 0 until the test runs it.
        pending = [this, what, why, reply = std::move(reply)] { reply(inhibit(what, why)); };
    }
    std::function<void()> pending;
};

// See #12: the sleep lock was asked for with a call that blocked the GUI thread for as long as
// logind took (up to 5 s) before the comparison started. The run now goes ahead at once, and a
// lock granted after the run ended is given back when it comes.
TEST(KTCompareManager, ComparisonDoesNotWaitForTheSleepLock) {
    Defaults d;
    SlowInhibitor inhibitor;
    KTCompareManager manager(&inhibitor);
    Recorder recorder;
    auto request = d.request(d.settings(), twoImages());
    auto comparator = std::make_shared<ScriptedManagerComparator>();
    ScriptedMaker maker(comparator);

    request->setDelegate(&recorder);
    manager.performRequest(request);
    // The lock is asked for before performRequest returns, and no answer has been given when the
    // run below goes to its end.
    ASSERT_TRUE(inhibitor.pending);
    ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.messages.last(), QStringLiteral("finish"));

    // The answer comes after the finish. The reply hands over a lock that no run needs, so it is
    // taken once and released in the same call, without any events being run.
    inhibitor.pending();
    EXPECT_EQ(inhibitor.taken.load(), 1);
    EXPECT_EQ(inhibitor.held.load(), 0);
}

// A cancel during preload skips the compare and regroup stages and every later notice, but the
// per-item data is still freed and the finish arrives, with results that have no groups.
TEST(KTCompareManager, CancelDuringPreloadStillUnloadsAndFinishesWithNoGroups) {
    Defaults d;
    FakeInhibitor inhibitor;
    KTCompareManager manager(&inhibitor);
    Recorder recorder;
    auto request = d.request(d.settings(), twoImages());
    recorder.onMessage = [&](const QString &m) {
        // The cancel comes from the GUI thread once the preload stage has been announced, so
        // prepare is over by then.
        if (m == QLatin1String("WillPreload")) request->setCancelled(true);
    };
    auto comparator = std::make_shared<ScriptedManagerComparator>();
    // Holds the worker in the preload stage until the cancel is seen. Without it the stage could
    // end before the GUI thread has handled WillPreload, and the run would go on to compare.
    comparator->script = [](ScriptedManagerComparator &, Stage stage, KTCompareRequest &r) {
        if (stage != Stage::Preload) return;
        QDeadlineTimer deadline(20000);
        while (!r.isCancelled() && !deadline.hasExpired()) QThread::msleep(1);
    };
    ScriptedMaker maker(comparator);

    request->setDelegate(&recorder);
    manager.performRequest(request);
    ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));

    // Unload is performed after the cancel, because it is the stage that frees what preload
    // loaded.
    EXPECT_EQ(comparator->performed(),
              (QList<Stage>{Stage::Prepare, Stage::Preload, Stage::Unload}));
    // DidPreload is missing although its stage was started, and Unload brings no regroup notices
    // here. A delegate must not count on each "Will…" being followed by its "Did…".
    EXPECT_EQ(recorder.messages,
              (QStringList{QStringLiteral("WillPrepare"), QStringLiteral("DidPrepare"),
                           QStringLiteral("WillPreload"), QStringLiteral("finish")}));
    ASSERT_NE(recorder.results, nullptr);
    EXPECT_EQ(recorder.results->numberOfGroups(), 0);
    EXPECT_EQ(inhibitor.held.load(), 0);
}

// See #12: a stage that threw left the run without a finish, its items loaded and its timer
// alive.
TEST(KTCompareManager, ThrowingStageFailsTheRunAndStillUnloads) {
    // One throw while items are being loaded and one after they all are; both have to lead to the
    // unload stage.
    for (const Stage thrower : {Stage::Preload, Stage::Compare}) {
        SCOPED_TRACE(static_cast<int>(thrower));
        // Set up before the manager, so that warnings logged at any point of the run are caught.
        LogCapture qtWarnings("default");
        Defaults d;
        FakeInhibitor inhibitor;
        KTCompareManager manager(&inhibitor);
        Recorder recorder;
        auto comparator = std::make_shared<ScriptedManagerComparator>();
        comparator->script = [thrower](ScriptedManagerComparator &, Stage stage,
                                       KTCompareRequest &) {
            // The exception leaves the stage on the worker thread. The manager has to catch it
            // there and turn it into an error for the delegate, since an exception that escapes a
            // thread ends the program.
            if (stage == thrower) throw std::runtime_error("unreadable hash");
        };
        ScriptedMaker maker(comparator);

        auto request = d.request(d.settings(), twoImages());
        request->setDelegate(&recorder);
        manager.performRequest(request);
        ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));

        EXPECT_EQ(recorder.notices().last(), QStringLiteral("fail"));
        EXPECT_FALSE(recorder.notices().contains(QStringLiteral("finish")));
        EXPECT_EQ(recorder.error.domain(), kKTErrorDomain);
        EXPECT_EQ(recorder.error.code(), kKTCompareErrorStageFailed);
        // Unload comes last and Regroup is skipped, so half-finished links are never made into
        // groups.
        EXPECT_EQ(comparator->performed().last(), Stage::Unload);
        EXPECT_FALSE(comparator->performed().contains(Stage::Regroup));
        EXPECT_EQ(inhibitor.held.load(), 0);
        // Dropping the test's hold on the request before the log is read lets warnings from its
        // destruction count as well.
        request.reset();
        EXPECT_TRUE(qtWarnings.warnings().isEmpty())
            << qtWarnings.warnings().join(u'\n').toStdString();
    }
}

// A request that cannot be carried out fails at once, on the caller's thread, with nothing else:
// no stage, no finish, no sleep lock.
TEST(KTCompareManager, RefusedRequestsFailAtOnceAndHearNothingElse) {
    struct Case {
        const char *name;
        int itemCount;
        std::function<void(KTCompareSettings &)> settings;
        bool registered;
        int code;
        QString text;
    };
    // The delegate gets one of two texts: code 1 goes with too few items and code 2 with settings
    // that cannot be used.
    const QString notEnough = QStringLiteral("Not enough photos were added to be compared");
    const QString invalid = QStringLiteral("The comparison settings are not valid");
    // Wraps a change so that the kind and the method are chosen before it. Otherwise the bad value
    // would sit in settings that a duplicates run does not look at, and nothing would be refused.
    const auto similar = [](CompareMethod method, std::function<void(KTCompareSettings &)> change) {
        return [method, change](KTCompareSettings &s) {
            s.setCompareToFindKind(CompareKind::SimilarPhotos);
            s.setSimilarCompareMethod(method);
            change(s);
        };
    };
    const Case cases[] = {
        {"one item", 1, [](KTCompareSettings &) {}, true, 1, notEnough},
        {"no item", 0, [](KTCompareSettings &) {}, true, 1, notEnough},
        {"unknown kind", 2, [](KTCompareSettings &s) { s.setCompareToFindKind(CompareKind(7)); },
         true, 2, invalid},
        {"unknown method", 2,
         [](KTCompareSettings &s) {
             s.setCompareToFindKind(CompareKind::SimilarPhotos);
             s.setSimilarCompareMethod(CompareMethod(5));
         },
         true, 2, invalid},
        {"unknown size condition", 2,
         [](KTCompareSettings &s) {
             s.setCompareToFindKind(CompareKind::SeriesOfShots);
             s.setCaptureDateImageSizeCondition(KTImageSizeCondition(3));
         },
         true, 2, invalid},
        {"no comparator of the kind", 2, [](KTCompareSettings &) {}, false, 2, invalid},
        // See #12: out-of-range similar-photo settings finished as an empty success.
        {"truncate bits 8", 2,
         similar(CompareMethod::Histogram,
                 [](KTCompareSettings &s) { s.setSimilarHistogramTruncateBits(8); }),
         true, 2, invalid},
        {"truncate bits 9", 2,
         similar(CompareMethod::Histogram,
                 [](KTCompareSettings &s) { s.setSimilarHistogramTruncateBits(9); }),
         true, 2, invalid},
        {"grey histogram, truncate bits 7", 2,
         similar(CompareMethod::Histogram,
                 [](KTCompareSettings &s) {
                     s.setSimilarHistogramIsGrayscaleMode(true);
                     s.setSimilarHistogramTruncateBits(7);
                 }),
         true, 2, invalid},
        {"bitmap size 0", 2,
         similar(CompareMethod::Bitmap,
                 [](KTCompareSettings &s) { s.setSimilarBitmapBitmapSize(0); }),
         true, 2, invalid},
        {"bitmap size 2", 2,
         similar(CompareMethod::Bitmap,
                 [](KTCompareSettings &s) { s.setSimilarBitmapBitmapSize(2); }),
         true, 2, invalid},
        {"histogram bitmap size 0", 2,
         similar(CompareMethod::Histogram,
                 [](KTCompareSettings &s) { s.setSimilarHistogramBitmapSize(0); }),
         true, 2, invalid},
        {"NaN matching level", 2,
         similar(CompareMethod::Bitmap,
                 [](KTCompareSettings &s) {
                     // NaN compares false with every limit, so a test for "below the lowest or
                     // above the highest" lets it pass; it has to be refused explicitly.
                     s.setSimilarMatchingLevel(std::numeric_limits<double>::quiet_NaN());
                 }),
         true, 2, invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Defaults d;
        FakeInhibitor inhibitor;
        KTCompareManager manager(&inhibitor);
        Recorder recorder;
        auto comparator = std::make_shared<ScriptedManagerComparator>();
        // For the case without a comparator the maker returns null. The settings are valid there,
        // and the refusal comes from the factory giving nothing back.
        ScriptedMaker maker(c.registered ? comparator : nullptr);
        // Every comparator type answers the scripted comparator, so only the settings refuse.
        auto makeScripted = [comparator](const KTComparatorSetup &) { return comparator; };
        // ScriptedMaker covers the duplicates type only, so the other three are replaced by hand
        // and restored at the end of the loop body. The checks in between are EXPECT and not
        // ASSERT, because an early return would leave the scripted makers in the registry for
        // later tests.
        const auto previousSimilar = KTComparatorFactory::registerMakerForTesting(
            KTComparatorType::SimilarBitmap, makeScripted);
        const auto previousSeries = KTComparatorFactory::registerMakerForTesting(
            KTComparatorType::SeriesByCaptureDate, makeScripted);
        const auto previousHistogram = KTComparatorFactory::registerMakerForTesting(
            KTComparatorType::SimilarHistogram, makeScripted);

        auto settings = d.settings();
        // Applied before the request is built, though the request shares the settings object and
        // does not need a copy of its own.
        c.settings(*settings);
        KTRequestGroup::ItemList items;
        for (int i = 0; i < c.itemCount; ++i) items.append(engineitems::image(i + 1));
        auto request = d.request(settings, items);
        request->setDelegate(&recorder);
        manager.performRequest(request);

        // There is no waitFor before this check: the failure has to be delivered inside
        // performRequest.
        EXPECT_EQ(recorder.messages, QStringList{QStringLiteral("fail")});
        EXPECT_EQ(recorder.error.domain(), QStringLiteral("DHErrorDomain"));
        EXPECT_EQ(recorder.error.code(), c.code);
        EXPECT_EQ(recorder.error.localizedDescription(), c.text);
        // Gives late messages a chance to arrive, so that the second look at the list means
        // something.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(recorder.messages, QStringList{QStringLiteral("fail")});
        EXPECT_TRUE(comparator->performed().isEmpty());
        // The lock must not even have been asked for; a count of held locks would also be 0 after
        // a lock that was taken and returned.
        EXPECT_EQ(inhibitor.taken.load(), 0);

        KTComparatorFactory::registerMakerForTesting(KTComparatorType::SimilarBitmap,
                                                     previousSimilar);
        KTComparatorFactory::registerMakerForTesting(KTComparatorType::SeriesByCaptureDate,
                                                     previousSeries);
        KTComparatorFactory::registerMakerForTesting(KTComparatorType::SimilarHistogram,
                                                     previousHistogram);
    }
}

// The delegate the request has when a message is sent is the one that hears it: once its owner
// clears it, nothing more arrives, while the run still ends and gives back the sleep lock.
TEST(KTCompareManager, ClearedDelegateHearsNothingMore) {
    Defaults d;
    FakeInhibitor inhibitor;
    KTCompareManager manager(&inhibitor);
    Recorder recorder;
    auto request = d.request(d.settings(), twoImages());
    recorder.onMessage = [&](const QString &m) {
        // Cleared from inside a notice, so the next one, WillPreload, is the first that must not
        // be heard.
        if (m == QLatin1String("DidPrepare")) request->setDelegate(nullptr);
    };
    auto comparator = std::make_shared<ScriptedManagerComparator>();
    ScriptedMaker maker(comparator);

    request->setDelegate(&recorder);
    manager.performRequest(request);
    // No finish will reach the recorder, so the end of the run is read from the sleep lock. The
    // check on taken is needed because held is also 0 before the lock is granted.
    ASSERT_TRUE(waitFor([&] { return inhibitor.taken.load() == 1 && inhibitor.held.load() == 0; }));

    EXPECT_EQ(recorder.messages,
              (QStringList{QStringLiteral("WillPrepare"), QStringLiteral("DidPrepare")}));
    // Losing the delegate is not a cancel: all five stages are still performed.
    EXPECT_EQ(comparator->performed(), (QList<Stage>{Stage::Prepare, Stage::Preload, Stage::Compare,
                                                     Stage::Regroup, Stage::Unload}));
}

// The worker never waits for the GUI thread: a GUI thread that blocks until the comparison is
// over (as one that quits might) does not hang it, and the messages then arrive in order.
TEST(KTCompareManager, GuiThreadMayWaitForARunningComparison) {
    Defaults d;
    FakeInhibitor inhibitor;
    KTCompareManager manager(&inhibitor);
    Recorder recorder;
    QSemaphore unloaded;
    auto comparator = std::make_shared<ScriptedManagerComparator>();
    comparator->script = [&](ScriptedManagerComparator &self, Stage stage, KTCompareRequest &) {
        // Leaves a progress report waiting while the GUI thread is blocked, so the worker is also
        // shown not to wait for its delivery.
        if (stage == Stage::Preload)
            self.progress().incrementCompletedIterationsCountByItem1(1, engineitems::image(9));
        // Unload is the last stage, so this release means that the worker has come through all the
        // others.
        if (stage == Stage::Unload) unloaded.release();
    };
    ScriptedMaker maker(comparator);

    auto request = d.request(d.settings(), twoImages());
    request->setDelegate(&recorder);
    manager.performRequest(request);
    // Blocks the GUI thread without running events. A worker that waited for a notice to be
    // handled would never reach Unload, and the wait would run out after 20 s.
    EXPECT_TRUE(unloaded.tryAcquire(1, 20000)) << "the run waited for the GUI thread";

    ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));
    // The notices queued in the meantime are delivered now. Only they are compared, because
    // whether a progress message was sent depends on timing.
    EXPECT_EQ(recorder.notices(), kSimilarOrder);
    EXPECT_EQ(inhibitor.held.load(), 0);
}

namespace {

// An image item for a file, as the catalog gives it to a comparison.
ItemPtr managerFileItem(qint64 id, const QString &path) {
    ItemPtr item = engineitems::image(id);
    item->setFilePath(path);
    item->setFileName(QFileInfo(path).fileName());
    item->setFileType(QStringLiteral("public.jpeg"));
    // The size is read from the file itself, so the file has to be written before this is called.
    // Equal files then have equal sizes as well.
    item->setFileSize(quint64(QFileInfo(path).size()));
    item->setMediaSource(KTMediaSource::FileSystem);
    (void)item->reloadFileInfo();
    return item;
}

}  // namespace

// The real comparator kinds on a few small photos: each sends its own message order, the capture
// date kind no progress at all, and each finds the group it should.
TEST(KTCompareManager, EachComparatorKindSendsItsMessageOrder) {
    QTemporaryDir dir;
    // Files a and b get the same bytes and c has the same 64 × 48 picture size with other colours.
    // Picture size cannot set c apart, so the kinds that read files must do it by content and
    // return a group of two.
    const QByteArray photo = fixtureimages::jpegData(fixtureimages::quadrantImage(64, 48));
    const QByteArray other = fixtureimages::jpegData(
        fixtureimages::quadrantImage(64, 48, fixtureimages::thumbnailPalette()));
    const QString a = dir.filePath(QStringLiteral("a.jpg"));
    const QString b = dir.filePath(QStringLiteral("b.jpg"));
    const QString c = dir.filePath(QStringLiteral("c.jpg"));
    ASSERT_TRUE(testutils::writeFile(a, photo) && testutils::writeFile(b, photo) &&
                testutils::writeFile(c, other));

    struct Case {
        const char *name;
        CompareKind kind;
        CompareMethod method;
        QStringList order;
        int groupSize;
    };
    // No scripted maker is installed here, so the factory's own comparators run and their needed
    // stages are checked against the same three orders as above.
    const Case cases[] = {
        {"bitmap", CompareKind::SimilarPhotos, CompareMethod::Bitmap, kSimilarOrder, 2},
        {"histogram", CompareKind::SimilarPhotos, CompareMethod::Histogram, kSimilarOrder, 2},
        {"duplicates", CompareKind::Duplicates, CompareMethod::Bitmap, kDuplicatesOrder, 2},
        {"capture date", CompareKind::SeriesOfShots, CompareMethod::Bitmap, kCaptureDateOrder, 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Defaults d;
        FakeInhibitor inhibitor;
        KTCompareManager manager(&inhibitor);
        Recorder recorder;
        auto settings = d.settings(k.kind);
        settings->setSimilarCompareMethod(k.method);
        // Any size is allowed, so a third photo left out of the group was left out by its score.
        settings->setSimilarImageSizeCondition(KTImageSizeCondition::AnySize);
        KTRequestGroup::ItemList items;
        if (k.kind == CompareKind::SeriesOfShots) {
            // The dates are 0, 10 and 20, close enough for the registered time interval to make
            // one series of three. These items have no file behind them, as this kind goes by the
            // dates alone.
            for (int i = 0; i < 3; ++i)
                items.append(engineitems::dated(engineitems::image(i + 1), 10.0 * i));
        } else {
            items = {managerFileItem(1, a), managerFileItem(2, b), managerFileItem(3, c)};
        }
        auto request = d.request(settings, items);
        // Asking for the comparator here gives a clear failure for a kind the factory cannot make,
        // ahead of a refused run.
        ASSERT_NE(request->comparator(), nullptr);
        request->setDelegate(&recorder);
        manager.performRequest(request);
        ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));

        EXPECT_EQ(recorder.notices(), k.order);
        EXPECT_TRUE(recorder.progressOnlyInsideItsStage())
            << recorder.messages.join(u' ').toStdString();
        // Only the absence of progress can be asserted. The other kinds may finish these few small
        // photos before a progress message is due.
        if (k.kind == CompareKind::SeriesOfShots) {
            EXPECT_TRUE(recorder.preloaded.empty() && recorder.compared.empty());
        }
        ASSERT_NE(recorder.results, nullptr);
        // An ASSERT, because the next line reads group 0 and needs it to exist.
        ASSERT_EQ(recorder.results->numberOfGroups(), 1);
        EXPECT_EQ(recorder.results->numberOfItemsInGroup(0), k.groupSize);
        EXPECT_EQ(inhibitor.held.load(), 0);
    }
}
