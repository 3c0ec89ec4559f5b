#include "foundation/ktactivityassertion.h"

#include "platform/ktsleepinhibitor.h"

std::unique_ptr<KTActivityAssertion> KTActivityAssertion::beginActivityWithReason(
    const QString &reason) {
    return beginActivityWithReason(reason, KTActivityOptionKeepSystemAwake);
}

std::unique_ptr<KTActivityAssertion> KTActivityAssertion::beginActivityWithReason(
    const QString &reason, int options, KTSleepInhibitor *inhibitor) {
    KTSleepInhibitor &service = inhibitor ? *inhibitor : KTSleepInhibitor::system();
    if (!service.isAvailable()) return nullptr;

    // "sleep" keeps the system from suspending; "idle" keeps the session from going idle, which is
    // what blanks the display.
    QString what;
    if (options & KTActivityOptionKeepSystemAwake)
        what = QStringLiteral("sleep:idle");
    else if (options & KTActivityOptionKeepDisplayAwake)
        what = QStringLiteral("idle");
    if (what.isEmpty())
        return std::unique_ptr<KTActivityAssertion>(new KTActivityAssertion(service, std::nullopt));

    const std::optional<int> handle = service.inhibit(what, reason);
    if (!handle) return nullptr;
    return std::unique_ptr<KTActivityAssertion>(new KTActivityAssertion(service, handle));
}

void KTActivityAssertion::endActivity(KTActivityAssertion *token) {
    if (token) token->endActivity();
}

KTActivityAssertion::KTActivityAssertion(KTSleepInhibitor &inhibitor, std::optional<int> handle)
    : m_inhibitor(inhibitor), m_handle(handle) {}

KTActivityAssertion::~KTActivityAssertion() { endActivity(); }

void KTActivityAssertion::endActivity() {
    if (!m_active) return;
    // A release that reports an error still counts: trying again would close a descriptor number
    // that by then may belong to another file.
    if (m_handle) (void)m_inhibitor.release(*m_handle);
    m_handle.reset();
    m_active = false;
}
