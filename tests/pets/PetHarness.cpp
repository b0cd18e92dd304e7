/*
 * Builds a small real battle for each partner test: services, a 640 by 960 scene at 60 frames a
 * second, the data tables and the heroine. Tests take a record, turn it into a plane that joins
 * the scene and the pets list, and then advance everything through frame(). Planes point into the
 * records, so teardown drops the scene before the records.
 */
#include "PetHarness.h"

#include <unistd.h>

#include <filesystem>

#include "app/AppDelegate.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/resources/SpriteFrameCache.h"
#include "platform/Audio.h"

namespace pettest {

void PetTest::SetUp() {
    // The heroine is a single shared instance; one left from an earlier test would carry its state
    // into this one.
    ASSERT_EQ(PlayerPlane::peekInstance(), nullptr);
    ASSERT_TRUE(services.start("pets", VK_ASSETS));
    sink_ = eng::addLogSink([this](const std::string& l) { logLines.push_back(l); });

    eng::Director* d = eng::Director::getInstance();
    d->setDesignResolutionSize(eng::Size(640, 960));
    d->setAnimationInterval(1.0 / 60.0);
    scene = eng::Scene::create();
    d->runWithScene(scene);
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("game/zidan.plist", "game/zidan.png");

    ASSERT_TRUE(GameDataManger::getInstance()->RegisterAllDataMode());
    table = GameDataManger::getInstance()->getData<PetData>("PetData");
    ASSERT_NE(table, nullptr);
    BaseGameData::getInstance()->LoadLocalData();

    heroine = PlayerPlane::getInstance();
    ASSERT_NE(heroine, nullptr);
    scene->addChild(heroine, 100);
    heroine->setPosition(eng::Vec2(320, 200));
}

void PetTest::TearDown() {
    // The list holds plain pointers and is emptied before the reset that takes the planes away.
    pets.clear();
    heroine = nullptr;
    eng::Director::getInstance()->reset();
    eng::SpriteFrameCache::getInstance()->removeAll();
    // The sink captures this fixture, so it must be gone before the fixture is.
    eng::removeLogSink(sink_);
    services.stop();
    GameDataManger::destroyInstance();
    // Released only after the director's reset, since planes keep pointers to these records.
    records_.clear();
    EXPECT_EQ(PlayerPlane::peekInstance(), nullptr) << "the heroine outlived her battle";
}

PET_DATA* PetTest::record(int id, int level) {
    // A fixed instance number keeps the profile's counter out of it.
    PET_DATA* p = table ? table->createPetData(level, id, 900000 + int(records_.size())) : nullptr;
    if (!p) {
        ADD_FAILURE() << "no partner " << id << " at level " << level;
        return nullptr;
    }
    records_.emplace_back(p);
    return p;
}

PetPlane* PetTest::adopt(PetPlane* pet) {
    // Null passes through, so a failed creation reaches the caller's own assertion.
    if (!pet) return nullptr;
    scene->addChild(pet, 100);
    pets.push_back(pet);
    return pet;
}

void PetTest::frame(int n) {
    for (int i = 0; i < n; ++i) {
        // She moves first, so partners follow the position she has in this same frame.
        if (heroine) heroine->update(1.0f / 60);
        for (PetPlane* p : pets)
            if (p->isVisible()) p->update(1.0f / 60);
        eng::Director::getInstance()->stepFrame();
    }
}

} // namespace pettest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 13); }
