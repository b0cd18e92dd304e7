// Flies real enemy planes headless: the offscreen back end, the built assets, the real tables and
// a fresh profile in a scratch folder, a recording audio service, and a battle double that plays
// the stage-script layer's part (bullet list at z 100, removal through the owner) and records what
// the planes ask of the battle.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/GameHost.h"

#include <map>
#include <string>
#include <vector>

#include "actors/Bullet.h"
#include "actors/EnemyPlane.h"
#include "data/EnemyData.h"
#include "engine/base/Ref.h"
#include "engine/core/Scene.h"
#include "platform/Audio.h"

namespace enemytest {

// What homing enemies fly to and patterns aim at.
class Target : public PlaneParent {
public:
    static Target* create();
};

class FakeBattle : public EnemyBattle {
public:
    eng::Layer* layer = nullptr;          // stands in for the stage-script layer
    eng::RefVector<Bullet> bullets;       // its bullet list
    eng::RefVector<EnemyPlane> enemies;   // swept by clearAllEnemyInRect
    PlaneParent* target = nullptr;
    int stageType = 0;
    int bonus4 = 0;
    std::map<std::string, int> calls;
    std::vector<int> killScores;
    std::vector<float> bossHp;
    std::vector<bool> bossHpShown;
    std::vector<std::pair<float, float>> shakes;
    struct Sweep {
        eng::Rect rect;
        int damage, element;
        bool effect;
    };
    std::vector<Sweep> sweeps;
    std::vector<int> sounds;
    int emittersAdded = 0, plainAdded = 0;

    int count(const std::string& name) const {
        auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    }
    int soundCount(int id) const;

    void addBullet(EnemyPlane* e, Bullet* b) override;
    void removeBullet(EnemyPlane* e, Bullet* b) override;
    void dropItem(EnemyPlane*) override { ++calls["dropItem"]; }
    void startBossTime(EnemyPlane*) override { ++calls["startBossTime"]; }
    void stopBossTime(EnemyPlane*) override { ++calls["stopBossTime"]; }
    int getStageType(EnemyPlane*) override { return stageType; }
    void addKill() override { ++calls["addKill"]; }
    void addKillScore(int s) override { killScores.push_back(s); }
    void changeBossHP(float p) override { bossHp.push_back(p); }
    void showBossHP(bool show) override { bossHpShown.push_back(show); }
    void setSpeedNormal(bool) override { ++calls["setSpeedNormal"]; }
    void beginShitBoss() override { ++calls["beginShitBoss"]; }
    void shakeMap(float d, float s) override { shakes.emplace_back(d, s); }
    // As the battle's area damage does: every enemy that is alive, hittable and overlaps.
    void clearAllEnemyInRect(const eng::Rect& r, int damage, int element, bool effect) override;
    int passiveBonus(int type) override { return type == 4 ? bonus4 : 0; }
    PlaneParent* getTarget() override { return target; }
    void playEffect(int id) override { sounds.push_back(id); }
};

class EnemyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A plane of the table's enemy `id` at `at`, in the layer (not yet on a path).
    EnemyPlane* spawn(int id, const eng::Vec2& at, enemy_script script = {});
    // A plane of a record made by the test (kept by the fixture for the plane's life).
    EnemyPlane* spawnRecord(const enemy_data& record, const eng::Vec2& at, enemy_script script = {});
    // A copy of the table's record, for changing.
    enemy_data record(int id) const;
    // One bullet line of a shipped pattern with a fire period.
    void addLine(enemy_data& record, int period, const std::string& pattern);

    // n frames as the battle runs them: every live plane updates, then the layer's bullets
    // (dead ones removed), then one engine step (actions, timelines, timers).
    void frame(int n = 1);
    void seconds(float s) { frame(int(s * 60 + 0.5f)); }

    FakeBattle battle;
    eng::Scene* scene = nullptr;
    eng::Layer* layer = nullptr;
    Target* target = nullptr;
    platform::RecordingAudio* audio = nullptr;
    gamehost::Services services;

private:
    std::vector<std::unique_ptr<enemy_data>> records_;
    std::vector<std::unique_ptr<bullet_data>> bulletRecords_;
    std::vector<std::unique_ptr<bulletline_data>> lineRecords_;
};

} // namespace enemytest
