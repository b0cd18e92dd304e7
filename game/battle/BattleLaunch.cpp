#include "battle/BattleLaunch.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "battle/Autopilot.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Log.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "ui/LoadingLayer.h"

using namespace eng;

namespace {
std::unique_ptr<Autopilot>& pilot() {
    static std::unique_ptr<Autopilot> p;
    return p;
}
} // namespace

Autopilot* launchedAutopilot() { return pilot().get(); }

BattleRequest parseBattleOption(const AppOptions& opts) {
    BattleRequest r;
    std::string value;
    for (size_t i = 0; i < opts.extra.size(); ++i) {
        const std::string& a = opts.extra[i];
        if (a == "--battle") {
            r.present = true;
            if (i + 1 < opts.extra.size()) value = opts.extra[i + 1];
        } else if (a.rfind("--battle=", 0) == 0) {
            r.present = true;
            value = a.substr(9);
        } else if (a == "--autopilot") {
            r.autopilot = true;
        }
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
    if (value.empty() || !end || *end != '\0' || id <= 0 || id > 1000000000L) {
        r.error = "--battle needs \"endless\" or a mission id, not \"" + value + "\"";
        return r;
    }
    r.valid = true;
    r.stageType = GameLayer::STAGE;
    r.missionId = int(id);
    return r;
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
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) {
        log("BattleLaunch: no running scene");
        return false;
    }
    GameLayer::setPrintSummary(opts.headless);
    if (req.autopilot) {
        if (!pilot()) pilot() = std::make_unique<Autopilot>();
        pilot()->attach();
        log("BattleLaunch: the automatic pilot flies this battle");
    }
    scene->removeAllChildren();
    // The tables and the profile are built already: the loading screen must not rebuild them.
    LoadingLayer::ChangeLayerWithLoading(nullptr, LoadingLayer::BATTLE, req.stageType, false);
    return true;
}
