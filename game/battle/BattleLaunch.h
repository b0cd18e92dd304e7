// Starting straight into a battle from the command line ("--battle endless" or
// "--battle <missionId>"), for people and tests while the menus are not there. "--autopilot"
// lets the automatic pilot fly that battle; alone it flies mission 11001 (the first stage
// mission, normal difficulty).
#pragma once
#include <string>

class Autopilot;
class PLANE_DATA;
namespace eng {
struct AppOptions;
}

// The mission "--autopilot" flies without "--battle".
constexpr int kAutopilotDefaultMission = 11001;

// What "--battle X" (or "--battle=X") and "--autopilot" ask for. `present` is false without
// either option.
struct BattleRequest {
    bool present = false;
    bool valid = false;
    int stageType = 0;      // 0 endless run, 1 stage mission
    int missionId = 0;      // stage missions only
    bool autopilot = false; // the automatic pilot flies the heroine
    int level = 0;          // "--level N": the heroine flies at level N (0: at her own level)
    std::string error;      // why the request is not valid
};
BattleRequest parseBattleOption(const eng::AppOptions& opts);

// With "--battle X": builds the tables and the profile as the first load does, picks the mission,
// removes the start-up page from the running root scene and goes into the battle through the
// loading screen. Headless runs print a one-line summary when the battle ends. With
// "--autopilot" the pilot is attached to the frame loop before the battle starts; it steers only
// once the heroine is controllable. False when the option is absent or names no playable battle
// (logged; the game starts as usual, without a pilot).
bool startBattleFromOptions(const eng::AppOptions& opts);

// Goes into a battle of `stageType` from whatever the running scene shows (the start-up page):
// removes it and starts the loading screen, which builds the battle. The tables, the profile and
// the mission (GameLayer::curMissionData) must be ready. False without a running scene.
bool goIntoBattle(int stageType);

// The profile's current heroine as she flies at `level` (clamped to 1 .. her highest level), built
// the way upgrades build her (the level row's hit points). A copy the caller owns: the profile's own
// heroine, and so the saved profile, keep their level. Null without a current heroine.
PLANE_DATA* heroineAtLevel(int level);

// The pilot "--autopilot" attached (null when none was asked for).
Autopilot* launchedAutopilot();
