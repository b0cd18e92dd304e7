/*
 * Carries the state a battle starts from out of the game into a BattleSetup and back. captureSetup
 * reads the profile, the current mission and the dev mode; applySetup loads the saved profile
 * first and lays the single settings, the heroine and the mission over it. Both work on shared
 * state, the BaseGameData singleton and StageBattle::curMissionData. When applySetup fails it does
 * not undo what it has already set, so the battle must not be started then.
 */
#include "replay/BattleSnapshot.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>

#include "actors/StageBattle.h"
#include "battle/BattleLaunch.h"
#include "battle/DevMode.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "data/PlaneData.h"
#include "engine/base/Json.h"

namespace replay {

namespace {
// The heroine of a replay that flew at another level than the profile's (see heroineAtLevel): the
// battle and the pages after it read the current plane, so it lives as long as the process.
std::unique_ptr<PLANE_DATA>& leveledHeroine() {
    // Resetting this pointer destroys the heroine of the previous replay, so no pointer to her may
    // be kept across applySetup.
    static std::unique_ptr<PLANE_DATA> p;
    return p;
}
} // namespace

std::string withoutIdentity(const std::string& saveText) {
    rapidjson::Document doc;
    if (!eng::json::parse(doc, saveText) || !doc.IsObject()) return saveText;
    doc.RemoveMember("m_PlayerKey");
    // Set to 0 where it exists; a save text without the member does not gain one.
    if (auto it = doc.FindMember("m_PlayerID"); it != doc.MemberEnd()) it->value.SetInt(0);
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    doc.Accept(w);
    return std::string(buf.GetString(), buf.GetSize());
}

BattleSetup captureSetup(int stageType) {
    BaseGameData* p = BaseGameData::getInstance();
    BattleSetup s;
    s.stageType = stageType;
    const mission_Data* m = StageBattle::curMissionData;
    // An endless run records 0 even if a mission is still set from an earlier battle.
    s.missionId = stageType == 1 && m ? m->missionId : 0;
    s.difficulty = p->getCurDifficult();
    if (const PLANE_DATA* h = p->getCurPlane()) {
        s.heroineId = h->base.id;
        s.heroineLevel = h->level;
    }
    s.scoreBonus = p->getScoreBuff();
    s.goldBonus = p->getGoldBuff();
    s.shield = p->getisUseDun();
    s.reviveDash = p->getisUsechong();
    s.doubleHp = p->getisUseDoubleHp();
    s.sprint = p->getIsSprint();
    s.dev = devMode();
    s.profile = withoutIdentity(p->buildSaveText());
    return s;
}

bool applySetup(const BattleSetup& s, std::string& why) {
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData* p = BaseGameData::getInstance();
    // Comes before the setters and the heroine search, which must work on the loaded profile and
    // not on the one it replaces.
    if (!p->loadSnapshot(s.profile, why)) {
        why = "its profile does not load: " + why;
        return false;
    }
    p->setCurDifficult(s.difficulty);
    p->setScoreBuff(s.scoreBonus);
    p->setGoldBuff(s.goldBonus);
    p->setisUseDun(s.shield);
    p->setisUsechong(s.reviveDash);
    p->setisUseDoubleHp(s.doubleHp);
    p->setIsSprint(s.sprint);
    forceDevMode(s.dev ? 1 : 0);
    PLANE_DATA* heroine = nullptr;
    for (PLANE_DATA* h : p->getAllPlanes())
        if (h->base.id == s.heroineId) {
            heroine = h;
            break;
        }
    if (!heroine) {
        why = "its heroine " + std::to_string(s.heroineId) + " is not in its profile";
        return false;
    }
    // heroineAtLevel is given a level but no heroine, so she has to be the current plane before it
    // is called.
    p->setCurPlane(heroine);
    if (heroine->level != s.heroineLevel) {
        leveledHeroine().reset(heroineAtLevel(s.heroineLevel));
        // Refuses a heroine that came out at another level, as the replayed battle would then run
        // differently from the recorded one.
        if (!leveledHeroine() || leveledHeroine()->level != s.heroineLevel) {
            why = "its heroine cannot fly at level " + std::to_string(s.heroineLevel);
            return false;
        }
        p->setCurPlane(leveledHeroine().get());
    }
    // Cleared for both kinds of battle, so an endless run does not inherit the mission of an
    // earlier one.
    StageBattle::curMissionData = nullptr;
    if (s.stageType == 1) {
        auto* table = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        mission_Data* m = table ? table->getMissionDataById(s.missionId) : nullptr;
        if (!m) {
            why = "there is no stage mission " + std::to_string(s.missionId);
            return false;
        }
        StageBattle::curMissionData = m;
    }
    return true;
}

} // namespace replay
