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

namespace {
AppDelegate* g_app = nullptr;
}

void HostEnvironment::SetUp() {
    eng::setLogQuiet(true);
    g_app = new AppDelegate();
    eng::AppOptions o;
    o.headless = true;
    o.hasSeed = true;
    o.seed = 11;
    ASSERT_TRUE(g_app->initHost(o));
}

void HostEnvironment::TearDown() {
    g_app->shutdownHost();
    delete g_app;
    g_app = nullptr;
}

void FakeBattle::startOnceHudun() {
    ++calls["startOnceHudun"];
    // As the battle does: the heroine shows (and arms) her one-hit shield.
    if (PlayerPlane* p = PlayerPlane::peekInstance()) p->showEffect(PlayerPlane::kEffectOnceHudun);
}

void PlayerTest::SetUp() {
    namespace fs = std::filesystem;
    ASSERT_EQ(PlayerPlane::peekInstance(), nullptr);
    dataDir = (fs::temp_directory_path() / ("vk-player-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    eng::AppOptions o;
    o.headless = true;
    o.assetsDir = VK_ASSETS;
    o.dataDir = dataDir;
    ASSERT_TRUE(AppDelegate::setUpServices(o));
    auto rec = std::make_unique<platform::RecordingAudio>();
    audio = rec.get();
    platform::installAudio(std::move(rec));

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
    PlayerBattle::set(nullptr);
    BattleSweeps::set(nullptr);
    plane = nullptr;
    eng::Director::getInstance()->reset();
    eng::SpriteFrameCache::getInstance()->removeAll();
    AppDelegate::tearDownServices();
    GameDataManger::destroyInstance();
    std::filesystem::remove_all(dataDir);
    EXPECT_EQ(PlayerPlane::peekInstance(), nullptr) << "the plane outlived its battle";
}

PlayerPlane* PlayerTest::fly(int id, int level, const std::function<void(PLANE_DATA*)>& adjust) {
    BaseGameData* profile = BaseGameData::getInstance();
    PLANE_DATA* hero = nullptr;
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
        if (plane) plane->update(1.0f / 60);
        eng::Director::getInstance()->stepFrame();
        eng::Director::getInstance()->drawFrame(false);
    }
}

int PlayerTest::sounds(int id) const {
    const std::string call = std::string("playEffect ") + SoundManager::kEffectFiles[id] + " ";
    return int(std::count_if(audio->calls.begin(), audio->calls.end(),
                             [&](const std::string& c) { return c.compare(0, call.size(), call) == 0; }));
}

} // namespace playertest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new playertest::HostEnvironment());
    return RUN_ALL_TESTS();
}
