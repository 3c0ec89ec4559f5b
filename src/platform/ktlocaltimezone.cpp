#include "platform/ktlocaltimezone.h"

#include <ctime>

#include <QByteArray>
#include <QtGlobal>

namespace ktplatform {

void useLocalTimeZoneReadOnce() {
    if (qEnvironmentVariableIsSet("TZ")) return;
    // The leading colon names a zone file; Qt reads this value as "the system's zone" too.
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}

}  // namespace ktplatform
