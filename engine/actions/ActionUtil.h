// Helpers shared by the action implementations (not part of the public action interface).
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/base/Log.h"

namespace eng::actiondetail {

// A duration must be a finite number >= 0.
inline bool checkDuration(float d, const char* who) {
    if (std::isfinite(d) && d >= 0) return true;
    log("%s: invalid duration %g", who, double(d));
    return false;
}

inline uint8_t clampByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(std::lround(v));
}

} // namespace eng::actiondetail
