// What progress actions drive: anything with a fill percentage (the radial and bar progress
// timers implement it). Kept apart from the timer so the actions need no renderer code.
#pragma once

namespace eng {

class PercentageTarget {
public:
    virtual ~PercentageTarget() = default;
    // 0 .. 100.
    virtual void setPercentage(float percent) = 0;
    virtual float getPercentage() const = 0;
};

} // namespace eng
