#include "platform/Clock.h"

#include <ctime>
#include <sys/time.h>

namespace platform {

int32_t wrapMillis(int64_t seconds, int64_t microseconds) {
    // Unsigned arithmetic wraps without overflow; the conversion to int32 is modular (C++20).
    uint64_t ms = static_cast<uint64_t>(seconds) * 1000u + static_cast<uint64_t>(microseconds / 1000);
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

int32_t currentTimeMillis() {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    return wrapMillis(tv.tv_sec, tv.tv_usec);
}

int todayDayOfMonth() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local.tm_mday;
}

} // namespace platform
