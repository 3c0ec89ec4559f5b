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
// manager one per file operation. A token is used by one thread at a time; the class keeps no
// state of its own.
class KTActivityAssertion {
public:
    // Begins an activity that keeps the system awake.
    static std::unique_ptr<KTActivityAssertion> beginActivityWithReason(const QString &reason);
    // Begins an activity with the given option bits. Returns no token when the platform refuses
    // (or offers no inhibitor at all); the work then goes on without keeping the computer awake.
    // With options 0 and a working platform, the token keeps nothing awake.
    static std::unique_ptr<KTActivityAssertion> beginActivityWithReason(
        const QString &reason, int options, KTSleepInhibitor *inhibitor = nullptr);
    // Ends the token's activity; a null token does nothing.
    static void endActivity(KTActivityAssertion *token);

    KTActivityAssertion(const KTActivityAssertion &) = delete;
    KTActivityAssertion &operator=(const KTActivityAssertion &) = delete;
    // Ends the activity if it still runs.
    ~KTActivityAssertion();

    // Ends this token's activity; a second call does nothing. A release that reports an error
    // counts as done and is not tried again.
    void endActivity();
    // True until the activity has been ended.
    bool isActive() const { return m_active; }

private:
    KTActivityAssertion(KTSleepInhibitor &inhibitor, std::optional<int> handle);

    KTSleepInhibitor &m_inhibitor;
    std::optional<int> m_handle;  // the inhibitor's lock; none for a token that holds nothing
    bool m_active = true;
};
