// Drives the real battle headless for the combat tests: the offscreen back end, the built assets
// behind quiet stage scripts of our own (one far record keeps each segment open), a scratch
// profile, recording audio. Tests place enemies, bullets and items where they want them and run
// the battle's own frames or its collision pass.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/GameHost.h"

#include <memory>
#include <string>
#include <vector>

#include "battle/GameLayer.h"
#include "data/BulletData.h"
#include "data/EnemyData.h"
#include "engine/base/Types.h"
#include "platform/Audio.h"

class Bullet;
class EnemyLayer;
class EnemyPlane;
class Item;
class PlayerPlane;
class PlaneParent;

namespace combattest {

class CombatTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a stage script under tmx/ in front of the assets. With `obstacleCsv` (rows from the
    // top, 10 tiles of 64 a row) it holds the tile layer "obstacle" whose tile 1 blocks.
    void writeScript(const std::string& name, int kind, int rows = 30, const std::string& obstacleCsv = "");
    // A battle (endless, or mission 11001) past the heroine's entrance: she stands at (320, 200),
    // does not fire and is not invincible.
    void startBattle(int stageType = GameLayer::ENDLESS);
    // Gives the profile two partners (table partner 20101) on both sides, for the next battle.
    void equipPartners();
    void step(int frames = 1);
    void seconds(float s) { step(int(s * 60.0f + 0.5f)); }
    EnemyLayer* layer() const;

    // An enemy of a record of our own (a copy of a real kind with the given changes), standing
    // still at `at`, in the stage script's list.
    EnemyPlane* spawnEnemy(const eng::Vec2& at, int hp = 1000, int damage = 10, int attribute = 0, bool boss = false,
                           int id = 0);
    // A still bullet (box size x size at world point `at`) in a plane's own list.
    Bullet* ownBullet(PlaneParent* owner, const eng::Vec2& at, float damage, int attribute = 0, float size = 10);
    Bullet* heroineBullet(const eng::Vec2& at, float damage, int attribute = 0, float size = 10);
    // A still enemy bullet (box size x size) in the stage script's list.
    Bullet* enemyBullet(const eng::Vec2& at, float damage, float size = 10);
    Item* placeItem(int id, const eng::Vec2& at);
    int sounds(int id) const;
    bool logged(const std::string& part) const;

    GameLayer* battle = nullptr;
    PlayerPlane* plane = nullptr;
    platform::RecordingAudio* audio = nullptr;
    gamehost::Services services;
    std::string dataDir, stageDir;
    std::vector<std::string> logLines;
    int sink = 0;

private:
    std::vector<std::unique_ptr<enemy_data>> records_;
    std::unique_ptr<bullet_data> shot_;
};

} // namespace combattest
