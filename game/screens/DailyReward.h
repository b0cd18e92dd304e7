// The daily sign-in rewards of the seven-day cycle: what each kind grants and how its details
// pop-up names it.
#pragma once
#include <string>

struct reward_Data;

namespace dailyreward {

enum Kind { GOLD = 1, DIAMOND = 2, PROP = 3, PARTNER = 4, PLANE = 5 };

// What the details pop-up shows of a reward.
struct Shown {
    std::string picture; // sprite frame
    std::string name;
    std::string amountLabel;
    int amount = 0;
};

// How a reward reads before it is claimed (a partner is only known once drawn).
Shown describe(const reward_Data& r);
// Grants the reward to the profile and tells what was granted.
Shown grant(const reward_Data& r);

} // namespace dailyreward
