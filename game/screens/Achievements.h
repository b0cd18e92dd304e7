// Achievement goals against the profile: the current value of a goal's counter by its trigger
// type, whether it is reached, and its bar. The main menu's badge and the achievement page both
// read goals through here, so they always agree on what is reached.
#pragma once
#include <vector>

struct achievement_Data;

namespace achievements {

// Trigger types of the achievement table.
enum Trigger { kDistanceKm = 1, kMission = 2, kUpgrades = 3, kPartners = 4, kShares = 5, kDeaths = 6, kNewPlanes = 7 };

// True for the seven trigger types above.
bool knownTrigger(int triggerType);
// The counter the goal measures: kilometres flown (whole), missions cleared (the next mission
// less one), upgrades, partners won, shares, deaths (never below 0), heroines bought.
int current(const achievement_Data& goal);
bool reached(const achievement_Data& goal);
// 0..100: current / target, or 100 once reached.
int percent(const achievement_Data& goal);

// Every goal of the table, in table order.
std::vector<achievement_Data*> all();
bool claimed(int id);

} // namespace achievements
