#pragma once

#include <memory>
#include <optional>

#include <QString>

class KTSleepInhibitor;

// The options of an activity, as bits.
enum KTActivityOption : int {
    KTActivityOptionKeepDisplayAwake = 1 << 2,
    KTActivityOptionKeepSystemAwake = 1 << 4,
};

// A token that keeps the computer (and, on request, the display) from idle sleep from its
// creation until it is ended. The compare manager holds one while a comparison runs, the file
// manager one per file operation.
//
// Beginning does not wait for the platform, which may take seconds to answer on the GUI thread:
// the lock is asked for asynchronously and held from its answer on. A token ended before the
// answer releases the lock as soon as it arrives, so no lock outlives its token and none is
// released twice.
//
// A token is used by one thread at a time; the answer may arrive on another.
class KTActivityAssertion {
public:
    // Begins an activity that keeps the system awake.
    static std::unique_ptr<KTActivityAssertion> beginActivityWithReason(const QString &reason);
    // Begins an activity with the given option bits. Returns no token when the platform offers no
    // inhibitor or refuses at once; the work then goes on without keeping the computer awake. A
    // refusal that comes later leaves a token that holds nothing. With options 0 and a working
    // platform, the token keeps nothing awake.
    static std::unique_ptr<KTActivityAssertion> beginActivityWithReason(
        const QString &reason, int options, KTSleepInhibitor *inhibitor = nullptr);
    // Ends the token's activity; a null token does nothing.
    static void endActivity(KTActivityAssertion *token);

    KTActivityAssertion(const KTActivityAssertion &) = delete;
    KTActivityAssertion &operator=(const KTActivityAssertion &) = delete;
    // Ends the activity if it still runs.
    ~KTActivityAssertion();

    // Ends this token's activity; a second call does nothing. A release that reports an error
    // counts as done and is not tried again. A lock still asked for is released when it comes.
    void endActivity();
    // True until the activity has been ended.
    bool isActive() const { return m_active; }

private:
    struct Lock;
    explicit KTActivityAssertion(std::shared_ptr<Lock> lock);

    // Shared with the pending answer, which may outlive the token.
    std::shared_ptr<Lock> m_lock;
    bool m_active = true;
};
