// What a battle reads from the profile, taken as it starts (for the recording) and put back
// before a replay flies it: the save text of the whole profile without the player's key and id
// (heroines, partners, props, currencies, tutorial flags) and what the save does not hold or the
// run chose (the flying heroine and her level, the mission or endless run, the difficulty, the
// bonuses, the use switches of the props).
#pragma once
#include <string>

#include "replay/ReplayFile.h"

namespace replay {

// The profile and the mission as they stand now, for a battle of `stageType`.
BattleSetup captureSetup(int stageType);

// Makes the profile (in memory only; the run saves nothing) and the mission what `setup` says,
// after building the tables. False with the reason when the content lacks what it names.
bool applySetup(const BattleSetup& setup, std::string& why);

// The save text as a replay keeps it: without "m_PlayerKey", with "m_PlayerID" 0.
std::string withoutIdentity(const std::string& saveText);

} // namespace replay
