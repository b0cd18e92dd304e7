// Wall-clock helpers.
#pragma once
#include <cstdint>

namespace platform {

// seconds * 1000 + microseconds / 1000, wrapped to a signed 32-bit value (the time stamps the
// game compares only ever differ by little, so the wrap is harmless).
int32_t wrapMillis(int64_t seconds, int64_t microseconds);
// The current wall-clock time in that form.
int32_t currentTimeMillis();
// Today's day of the month (1..31) in local time.
int todayDayOfMonth();

} // namespace platform
