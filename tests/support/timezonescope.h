#pragma once

#include <ctime>

#include <QByteArray>
#include <QtGlobal>

namespace testutils {

// Sets the process's local time zone (TZ) for the life of the scope and then restores the one
// before; a null zone unsets TZ, which leaves the system's zone. Local times are read in the zone
// set while they are looked at, so a test keeps the scope until its checks are done.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char *zone)
        : m_wasSet(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ")) {
        if (zone)
            qputenv("TZ", QByteArray(zone));
        else
            qunsetenv("TZ");
        tzset();
    }
    ~TimeZoneScope() {
        if (m_wasSet)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    bool m_wasSet;
    QByteArray m_previous;
};

}  // namespace testutils
