#pragma once

#include <memory>
#include <mutex>

// A process-wide service that start-up or a test may install, and a fallback used while none
// is: the core cannot show windows or reach the desktop itself, so the widgets install the real
// service, tests install fakes, and a process without either still works through the fallback.
//
// `Fallback` is made on first need and kept for the life of the process; it must derive from
// `Service` and be default-constructible. Declare one instance per service at namespace scope: it
// needs no dynamic initialisation, so a call from another static's constructor finds it ready.
//
// Threads: any thread; locks internally. A service handed out stays alive as long as its caller
// holds it, even when another is installed meanwhile.
template <typename Service, typename Fallback>
class KTInstalledService {
public:
    // Installs `service`; null goes back to the fallback.
    void install(std::shared_ptr<Service> service) {
        std::scoped_lock lock(m_mutex);
        m_installed = std::move(service);
    }

    // The installed service, else the fallback. Never null.
    std::shared_ptr<Service> current() {
        {
            std::scoped_lock lock(m_mutex);
            if (m_installed) return m_installed;
        }
        static const std::shared_ptr<Service> fallback = std::make_shared<Fallback>();
        return fallback;
    }

private:
    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::shared_ptr<Service> m_installed;
};
