/*
 * Builds and tears down a complete game around one plane. SetUp starts the services, the director
 * with a scene, the data tables and the profile, then installs the battle double behind both
 * battle interfaces. A test calls fly to put a heroine in the scene, moves time on with frame, and
 * reads the results from the plane, the double and the recorded sounds. TearDown unhooks the
 * double first and checks at the end that no plane survived.
 */
#include "PlayerHarness.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/AppDelegate.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PlaneData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/resources/SpriteFrameCache.h"

namespace playertest {

void FakeBattle::startOnceHudun() {
    ++calls["startOnceHudun"];
    // As the battle does: the heroine shows (and arms) her one-hit shield.
    if (PlayerPlane* p = PlayerPlane::peekInstance()) p->showEffect(PlayerPlane::kEffectOnceHudun);
}

void PlayerTest::SetUp() {
    // The plane is a single shared instance, so one left by an earlier test would be flown here in
    // place of a new one.
    ASSERT_EQ(PlayerPlane::peekInstance(), nullptr);
    ASSERT_TRUE(services.start("player", VK_ASSETS));
    audio = services.audio;

    eng::Director* d = eng::Director::getInstance();
    d->setDesignResolutionSize(eng::Size(640, 960));
    d->setAnimationInterval(1.0 / 60.0);
    scene = eng::Scene::create();
    d->runWithScene(scene);
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("game/zidan.plist", "game/zidan.png");

    ASSERT_TRUE(GameDataManger::getInstance()->RegisterAllDataMode());
    BaseGameData::getInstance()->LoadLocalData();
    BaseGameData::getInstance()->setIsPlayEffect(true);
    battle.layer = scene;
    PlayerBattle::set(&battle);
    BattleSweeps::set(&battle);
}

void PlayerTest::TearDown() {
    // Both hooks point at a member of this fixture. They are cleared before the reset lets go of
    // the scene and the plane in it.
    PlayerBattle::set(nullptr);
    BattleSweeps::set(nullptr);
    plane = nullptr;
    eng::Director::getInstance()->reset();
    eng::SpriteFrameCache::getInstance()->removeAll();
    services.stop();
    GameDataManger::destroyInstance();
    EXPECT_EQ(PlayerPlane::peekInstance(), nullptr) << "the plane outlived its battle";
}

PlayerPlane* PlayerTest::fly(int id, int level, const std::function<void(PLANE_DATA*)>& adjust) {
    BaseGameData* profile = BaseGameData::getInstance();
    PLANE_DATA* hero = nullptr;
    // A record the profile already has for this id and level is reused, so repeated calls add no
    // duplicate.
    for (PLANE_DATA* p : profile->getAllPlanes())
        if (p->base.id == id && p->level == level) hero = p;
    if (!hero) {
        hero = PLANE_DATA::creatPlaneDataByid(id, level);
        if (!hero) {
            ADD_FAILURE() << "no heroine " << id << " at level " << level;
            return nullptr;
        }
        profile->addPlane(hero);
    }
    // The change comes before getInstance, so the plane is built from the adjusted record.
    if (adjust) adjust(hero);
    profile->setCurPlane(hero);
    plane = PlayerPlane::getInstance();
    if (!plane) {
        ADD_FAILURE() << "no plane";
        return nullptr;
    }
    scene->addChild(plane);
    plane->setPosition(eng::Vec2(320, 200));
    plane->setIsCanControl(true);
    return plane;
}

void PlayerTest::frame(int n) {
    for (int i = 0; i < n; ++i) {
        // A test may drop its plane and still step the engine.
        if (plane) plane->update(1.0f / 60);
        eng::Director::getInstance()->stepFrame();
        eng::Director::getInstance()->visitFrame();
    }
}

int PlayerTest::sounds(int id) const {
    // The closing space ends the file name, so a longer name with the same beginning does not
    // match.
    const std::string call = std::string("playEffect ") + SoundManager::kEffectFiles[id] + " ";
    return int(std::count_if(audio->calls.begin(), audio->calls.end(),
                             [&](const std::string& c) { return c.compare(0, call.size(), call) == 0; }));
}

} // namespace playertest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 11); }
