/*
 * Measures achievement goals against the counters in the profile. The goal's trigger type picks
 * the counter in current; reached and percent both build on that, and claimed looks up the ids
 * already finished.
 */
#include "screens/Achievements.h"

#include <algorithm>

#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"

namespace achievements {

// Relies on the trigger ids running without gaps from kDistanceKm to kNewPlanes.
bool knownTrigger(int t) { return t >= kDistanceKm && t <= kNewPlanes; }

int current(const achievement_Data& goal) {
    BaseGameData* d = BaseGameData::getInstance();
    switch (goal.triggerType) {
    // Whole kilometres only: 2999 counts as 2.
    case kDistanceKm: return int(d->getallFlyDistance() / 1000);
    // The next mission is one past the count: 6 gives 5.
    case kMission: return d->getNextMission() - 1;
    case kUpgrades: return d->getupdataPlaneNum();
    case kPartners: return d->getpetNum();
    case kShares: return d->getshareNum();
    case kDeaths: return std::max(0, d->getDeadNum());
    case kNewPlanes: return int(d->getNewPlane().size());
    default: return 0;
    }
}

// The trigger test matters for a target of 0, which an unknown type, counted as 0, would otherwise
// meet.
bool reached(const achievement_Data& goal) { return knownTrigger(goal.triggerType) && current(goal) >= goal.triggerData1; }

int percent(const achievement_Data& goal) {
    if (reached(goal)) return 100;
    // Not reached means the target is above a counter that is never negative.
    return std::clamp(current(goal) * 100 / std::max(1, goal.triggerData1), 0, 99);
}

std::vector<achievement_Data*> all() {
    auto* t = GameDataManger::getInstance()->getData<AchievementData>("AchievementData");
    return t ? t->getAllAchievementData() : std::vector<achievement_Data*>{};
}

bool claimed(int id) {
    const std::vector<int> finished = BaseGameData::getInstance()->getfinishi();
    return std::find(finished.begin(), finished.end(), id) != finished.end();
}

} // namespace achievements
