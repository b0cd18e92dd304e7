// Starting straight into a battle from the command line ("--battle endless" or
// "--battle <missionId>"), for people and tests while the menus are not there.
#pragma once
#include <string>

namespace eng {
struct AppOptions;
}

// What "--battle X" (or "--battle=X") asks for. `present` is false without the option.
struct BattleRequest {
    bool present = false;
    bool valid = false;
    int stageType = 0;  // 0 endless run, 1 stage mission
    int missionId = 0;  // stage missions only
    std::string error;  // why the request is not valid
};
BattleRequest parseBattleOption(const eng::AppOptions& opts);

// With "--battle X": builds the tables and the profile as the first load does, picks the mission,
// removes the start-up page from the running root scene and goes into the battle through the
// loading screen. Headless runs print a one-line summary when the battle ends. False when the
// option is absent or names no playable battle (logged; the game starts as usual).
bool startBattleFromOptions(const eng::AppOptions& opts);
