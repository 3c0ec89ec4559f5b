#include "imaging/ktexiv2_p.h"

#include <mutex>

#include <exiv2/exiv2.hpp>

namespace ktimaging {

namespace {

std::mutex s_xmpMutex;

void lockXmp(void *, bool lock) {
    if (lock)
        s_xmpMutex.lock();
    else
        s_xmpMutex.unlock();
}

}  // namespace

void initializeExiv2() {
    // exiv2's own initialisation is not thread-safe, and its decoders would otherwise initialise
    // the toolkit lazily without the lock.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmp, nullptr);
        // HEIF/HEIC, AVIF and CR3 files are ISO media files, which exiv2 reads only when asked.
        Exiv2::enableBMFF(true);
    });
}

}  // namespace ktimaging
