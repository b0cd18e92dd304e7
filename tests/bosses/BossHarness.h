// Drives boss behaviours headless through the real battle: the offscreen back end, the built
// assets behind quiet stage scripts of our own, a scratch profile, recording audio. Tests bring in
// a boss of a record of their own (a real boss picture, bullet lines each with a bullet record of
// its own so that an emitter tells its line) the way the stage script does, and watch what it
// fires, where it flies and what its beam hurts. No frame is drawn.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/GameHost.h"

#include <memory>
#include <string>
#include <vector>

#include "actors/EnemyLayer.h"
#include "battle/GameLayer.h"
#include "data/BulletData.h"
#include "data/EnemyData.h"
#include "engine/base/Types.h"

class Bullet;
class EnemyPlane;
class PlayerPlane;
class BossLogic;

namespace bosstest {

// One emitter fired by a boss: its line, where it started relative to the boss, its damage.
struct Emitter {
    int line = -1;
    eng::Vec2 offset;
    int damage = 0;
    bool spin = false;
};

class BossTest : public ::testing::Test {
protected:
    static constexpr int kHeroineHp = 10000000; // a beam takes 100000 a frame
    void SetUp() override;
    void TearDown() override;

    // An endless battle past the heroine's entrance on a quiet script: she stands at (320, 200),
    // does not fire and has hit points enough for any test.
    void startBattle();
    void step(int frames = 1);
    void seconds(float s) { step(int(s * 60.0f + 0.5f)); }
    EnemyLayer* layer() const;

    // A boss with the given picture and bullet lines (pattern documents under xml/, all with the
    // fire period `period`), brought in as the stage script shows a boss: at the top, on the
    // entrance path. Null (with a failure) when it cannot be made.
    EnemyPlane* bringInBoss(const std::string& texture, const std::vector<std::string>& patterns, int period = 64);
    // Steps until the boss's behaviour runs (its entrance is over); false after `limit` frames.
    bool untilRunning(EnemyPlane* boss, int limit = 300);
    // Steps until the behaviour is in `state`; the number of frames taken, or -1 after `limit`.
    int untilState(EnemyPlane* boss, int state, int limit);
    // One step; the emitters `boss` fired in it, in the order they were fired.
    std::vector<Emitter> stepCollecting(EnemyPlane* boss);
    // A laser turret spawned by an obstacle script with these fields, at `at`, bound as the stage
    // script binds it.
    EnemyPlane* spawnTurret(const eng::Vec2& at, int type, int length, float time, float delaytime);
    // Takes a boss out of the battle without the stage script's boss-kill flow.
    void dismiss(EnemyPlane* boss);
    // Writes a scrambled asset in front of the built ones (e.g. a layout without a timeline).
    void writeAsset(const std::string& name, const std::string& text) const { services.writeAsset(name, text); }

    GameLayer* battle = nullptr;
    PlayerPlane* plane = nullptr;
    gamehost::Services services;

private:
    void writeQuietScript(const std::string& name, int kind);
    enemy_data* makeRecord(const std::string& texture, const std::vector<std::string>& patterns, int period);
    void join(EnemyPlane* e);

    std::vector<std::unique_ptr<enemy_data>> records_;
    std::vector<std::unique_ptr<bullet_data>> bullets_;
    std::vector<std::unique_ptr<bulletline_data>> lines_;
};

} // namespace bosstest
