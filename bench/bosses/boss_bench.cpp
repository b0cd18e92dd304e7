// A boss fight frame at the highest rank of the tables (2.7, the last endless segment) with the big
// attack in the air: in the real battle on the built assets (headless), each boss picture's
// densest record is brought in as the stage script shows a boss; the heroine stands still at the
// bottom, does not fire and cannot die. Untimed, the boss idles and charges; timed, every frame
// of its big attack from the first bullet to the fire-over: the wall time per frame of the engine's
// step without drawing (the battle's update and everything else a headless frame does), and of a
// full frame with drawing. The label gives the bullets at the attack's peak.
// Set the figures beside bench/combat's crowded frame (60 enemies, 5,000 bullets): a boss frame
// stays inside that budget when it costs no more.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "actors/Bullet.h"
#include "bench/support/BenchBattle.h"
#include "actors/EnemyLayer.h"
#include "actors/EnemyPlane.h"
#include "actors/PlayerPlane.h"
#include "app/AppDelegate.h"
#include "battle/GameLayer.h"
#include "battle/PlayerLayer.h"
#include "bosses/BossLogic.h"
#include "data/BaseGameData.h"
#include "data/EnemyData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

namespace {

constexpr float kTopRank = 2.7f;

class BossFight {
public:
    // A boss-only segment without a boss: nothing of the script's own ever comes.
    BossFight()
        : host_("boss", {4, 1000000, "<property name=\"enemyid\" type=\"int\" value=\"41101\"/>"}),
          battle_(host_.battle()) {
        if (!battle_) return;
        plane_ = battle_->getPlayer_layer()->getPlayerPlane();
        if (!plane_) return;
        plane_->StopFire();
        plane_->clearBullet();
        plane_->getPlaneTexture()->stopAllActions();
        plane_->setPosition(eng::Vec2(320, 120));
        for (PlaneParent* pet : {battle_->getLeftPet(), battle_->getRightPet()})
            if (pet) {
                pet->StopFire();
                pet->clearBullet();
            }
        ready_ = true;
    }

    bool ready() const { return ready_; }
    void frame(bool draw) {
        keepHeroine();
        host_.frame(draw);
    }
    EnemyLayer* layer() const { return battle_->getEnemy_Layer(); }

    // The boss of this record as the stage script shows one, at the top rank; its entrance over.
    EnemyPlane* bringIn(int recordId) {
        auto* table = GameDataManger::getInstance()->getData<EnemyData>("EnemyData");
        enemy_data* base = table ? table->getDataById(recordId) : nullptr;
        if (!base) return nullptr;
        record_ = std::make_unique<enemy_data>(*base);
        record_->hp = 1000000000; // it must outlive the measurement
        enemy_script s;
        s.enemyid = record_->id;
        s.x = 320;
        s.y = 970;
        s.isBoss = 1;
        s.line = EnemyPlane::LINE_BOSS_ENTRANCE;
        EnemyPlane* boss = EnemyPlane::createWithData(record_.get(), s);
        if (!boss) return nullptr;
        boss->setPosition(eng::Vec2(320, 970));
        boss->bindFlyLine(s);
        boss->setMissionRank(kTopRank);
        layer()->addChild(boss, EnemyLayer::kActorZ);
        eng::RefVector<EnemyPlane> all = layer()->getAllEnemyPlane();
        all.pushBack(boss);
        layer()->setAllEnemyPlane(all);
        for (int i = 0; i < 300 && !(boss->getBossLogic() && boss->getBossLogic()->getisRun()); ++i) frame(false);
        return boss;
    }

    void dismiss(EnemyPlane* boss) {
        eng::RefPtr<EnemyPlane> keep(boss);
        boss->clearBullet();
        layer()->stopBossTime();
        eng::RefVector<EnemyPlane> all = layer()->getAllEnemyPlane();
        const long i = all.getIndex(boss);
        if (i >= 0) all.swapRemove(size_t(i));
        layer()->setAllEnemyPlane(all);
        boss->removeFromParent();
        // Whatever it fired flies off the screen before the next boss comes.
        for (int i = 0; i < 600 && !layer()->getAllEnemyBullets().empty(); ++i) frame(false);
    }

private:
    void keepHeroine() {
        plane_->setHp(plane_->getMaxHp()); // she cannot die, so every frame is a fighting frame
        layer()->resetBossCountDown();
    }

    bench::BenchBattle host_;
    GameLayer* battle_ = nullptr;
    PlayerPlane* plane_ = nullptr;
    std::unique_ptr<enemy_data> record_;
    bool ready_ = false;
};

BossFight& fight() {
    static BossFight f;
    return f;
}

// Frames of one big attack, timed; the boss's idling and charge untimed.
void bigAttack(benchmark::State& state, int recordId, bool draw) {
    BossFight& f = fight();
    if (!f.ready()) {
        state.SkipWithError("the battle could not be built");
        return;
    }
    long frames = 0;
    size_t peak = 0;
    for (auto _ : state) {
        EnemyPlane* boss = f.bringIn(recordId);
        if (!boss) {
            state.SkipWithError("no boss record");
            return;
        }
        BossLogic* logic = boss->getBossLogic();
        for (int i = 0; i < 60 * 40 && logic->getState() != BossLogic::FIRING; ++i) f.frame(false);
        // Wall time of the attack's frames (what a frame budget is about), per frame.
        long n = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 60 * 20 && logic->getState() == BossLogic::FIRING; ++i) {
            f.frame(draw);
            ++n;
            peak = std::max(peak, f.layer()->getAllEnemyBullets().size());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(n > 0 ? seconds / double(n) : 0);
        frames += n;
        f.dismiss(boss);
    }
    state.counters["frames"] = double(frames);
    state.SetLabel("per frame; peak bullets " + std::to_string(peak));
}

// The densest record of each boss picture at the top rank.
const struct {
    const char* name;
    int record;
} kBosses[] = {{"angel", 43013}, {"bone_dragon", 42035}, {"succubus", 42013}, {"knight", 43012}, {"dragon", 43009},
               {"lich", 43011}, {"death", 43014}, {"vampire", 43015}};

} // namespace

int main(int argc, char** argv) {
    for (const auto& b : kBosses) {
        const int id = b.record;
        benchmark::RegisterBenchmark((std::string("BM_BigAttackUpdate/") + b.name).c_str(),
                                     [id](benchmark::State& s) { bigAttack(s, id, false); })
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("BM_BigAttackFrameWithDraw/") + b.name).c_str(),
                                     [id](benchmark::State& s) { bigAttack(s, id, true); })
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
