/*
 * Turns the command line into a running battle. The options are first parsed into a plain request
 * with no side effects; only a valid request goes on to build the tables and the profile, swap in
 * a heroine of the asked level, choose the mission and attach the pilot. Loading comes last,
 * because the loading screen relies on all of that being in place. The pilot and the levelled
 * heroine sit in function-local statics, so they outlive the call that made them.
 */
#include "battle/BattleLaunch.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "battle/Autopilot.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "data/PlaneData.h"
#include "engine/base/Log.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "ui/LoadingLayer.h"

using namespace eng;

namespace {
// Holds null until a battle with "--autopilot" gets as far as attaching one, which is how
// launchedAutopilot() tells the two cases apart.
std::unique_ptr<Autopilot>& pilot() {
    static std::unique_ptr<Autopilot> p;
    return p;
}

// The heroine of "--level": lives as long as the process, since the battle and the pages after it
// read the current plane.
std::unique_ptr<PLANE_DATA>& leveledHeroine() {
    static std::unique_ptr<PLANE_DATA> p;
    return p;
}
} // namespace

// The pointer is only lent: the static in pilot() keeps ownership, so callers must not delete it.
Autopilot* launchedAutopilot() { return pilot().get(); }

// The loop only collects; verdicts come after it, so the order of the options does not matter.
// When an option is repeated, the later value replaces the earlier one.
BattleRequest parseBattleOption(const AppOptions& opts) {
    BattleRequest r;
    std::string value, levelError;
    bool levelGiven = false;
    for (size_t i = 0; i < opts.extra.size(); ++i) {
        const std::string& a = opts.extra[i];
        if (a == "--battle") {
            r.present = true;
            // The next word is taken as the value but not skipped, so it is still examined as an
            // option. "--battle --autopilot" therefore sets the autopilot flag and then fails with
            // "--autopilot" as a bad mission id.
            if (i + 1 < opts.extra.size()) value = opts.extra[i + 1];
        } else if (a.rfind("--battle=", 0) == 0) {
            r.present = true;
            value = a.substr(9);
        } else if (a == "--autopilot") {
            r.autopilot = true;
        } else if (a == "--level" || a.rfind("--level=", 0) == 0) {
            const std::string n = a == "--level" ? (i + 1 < opts.extra.size() ? opts.extra[i + 1] : "") : a.substr(8);
            char* end = nullptr;
            const long v = n.empty() ? 0 : std::strtol(n.c_str(), &end, 10);
            // The end pointer must reach the terminator, so "12x" is refused as well as "0" and
            // "1001". Refusing 0 leaves level 0 free to mean that no level was asked for.
            if (n.empty() || !end || *end != '\0' || v < 1 || v > 1000) levelError = "--level needs a level from 1, not \"" + n + "\"";
            else r.level = int(v);
            levelGiven = true;
        }
    }
    // Marked present though no battle was named, so that startBattleFromOptions() reports the
    // error instead of ignoring the option.
    if (levelGiven && !r.present && !r.autopilot) {
        r.present = true;
        r.error = "--level needs --battle (or --autopilot)";
        return r;
    }
    if (!levelError.empty()) {
        r.present = true;
        r.error = levelError;
        return r;
    }
    if (!r.present && r.autopilot) {
        r.present = true;
        r.valid = true;
        r.stageType = GameLayer::STAGE;
        r.missionId = kAutopilotDefaultMission;
        return r;
    }
    if (!r.present) return r;
    if (value == "endless") {
        r.valid = true;
        r.stageType = GameLayer::ENDLESS;
        return r;
    }
    char* end = nullptr;
    long id = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
    // The upper bound keeps the cast to int below within range, and it also catches the huge value
    // strtol returns on overflow.
    if (value.empty() || !end || *end != '\0' || id <= 0 || id > 1000000000L) {
        r.error = "--battle needs \"endless\" or a mission id, not \"" + value + "\"";
        return r;
    }
    r.valid = true;
    r.stageType = GameLayer::STAGE;
    r.missionId = int(id);
    return r;
}

// Starts from a fresh level 1 copy and upgrades it step by step: level 3 takes two levelUP()
// calls, and level 50 with a highest level of 30 takes 29.
PLANE_DATA* heroineAtLevel(int level) {
    const PLANE_DATA* own = BaseGameData::getInstance()->getCurPlane();
    if (!own) return nullptr;
    PLANE_DATA* h = PLANE_DATA::creatPlaneDataByid(own->base.id, 1);
    if (!h) return nullptr;
    const int top = std::max(1, own->base.maxLevel);
    for (int lv = 1; lv < std::min(level, top) && h->level < top; ++lv) {
        const int before = h->level;
        h->levelUP();
        if (h->level == before) break; // no row for the next level
    }
    return h;
}

bool startBattleFromOptions(const AppOptions& opts) {
    BattleRequest req = parseBattleOption(opts);
    if (!req.present) return false;
    if (!req.valid) {
        log("BattleLaunch: %s", req.error.c_str());
        std::fprintf(stderr, "%s\n", req.error.c_str());
        return false;
    }
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
    if (req.level > 0) {
        // A null result leaves the profile's own heroine flying.
        leveledHeroine().reset(heroineAtLevel(req.level));
        if (PLANE_DATA* h = leveledHeroine().get()) {
            // Only the current plane changes: the profile's list, which is what is saved, keeps hers.
            BaseGameData::getInstance()->setCurPlane(h);
            log("BattleLaunch: heroine %d flies at level %d", h->base.id, h->level);
        }
    }
    // Cleared first so that an endless run does not inherit the mission of an earlier stage.
    GameLayer::curMissionData = nullptr;
    if (req.stageType == GameLayer::STAGE) {
        auto* table = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        mission_Data* m = table ? table->getMissionDataById(req.missionId) : nullptr;
        if (!m) {
            log("BattleLaunch: there is no stage mission %d", req.missionId);
            std::fprintf(stderr, "there is no stage mission %d\n", req.missionId);
            return false;
        }
        GameLayer::curMissionData = m;
    }
    // Checked before the pilot is attached, so a launch refused here leaves no pilot in the frame
    // loop.
    if (!Director::getInstance()->getRunningScene()) {
        log("BattleLaunch: no running scene");
        return false;
    }
    GameLayer::setPrintSummary(opts.headless);
    if (req.autopilot) {
        if (!pilot()) pilot() = std::make_unique<Autopilot>();
        pilot()->attach();
        log("BattleLaunch: the automatic pilot flies this battle");
    }
    return goIntoBattle(req.stageType);
}

bool goIntoBattle(int stageType) {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return false;
    scene->removeAllChildren();
    // The tables and the profile are built already: the loading screen must not rebuild them.
    LoadingLayer::ChangeLayerWithLoading(nullptr, LoadingLayer::BATTLE, stageType, false);
    return true;
}
