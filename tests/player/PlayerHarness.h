// Flies the real heroine plane headless: the offscreen back end, the built assets, the real
// tables and a fresh profile in a scratch folder, a recording audio service, and a battle double
// that records what the plane asks of the battle.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/GameHost.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "actors/PlaneParent.h"
#include "actors/PlayerPlane.h"
#include "actors/PlayerPlaneBattle.h"
#include "platform/Audio.h"

class PLANE_DATA;
namespace eng {
class Scene;
}

namespace playertest {

// Records every call; the flags answer the questions.
class FakeBattle : public PlayerBattle, public BattleSweeps {
public:
    bool pause = false, hudun = false, sprint = false, enemyLayer = true, canFire = true;
    PlaneParent* left = nullptr;
    PlaneParent* right = nullptr;
    eng::Node* layer = nullptr;
    std::map<std::string, int> calls;
    std::vector<int> hpPercents;
    std::vector<std::pair<float, float>> shakes;
    std::vector<int> icons; // seconds of bat and laser icons, in call order
    std::vector<eng::Rect> enemySweeps;
    std::vector<int> sweepKinds, sweepDamages;
    std::vector<size_t> sweepsAtLaserIcon; // enemy sweeps so far at each laser start
    int bulletSweeps = 0;
    int frozenSeconds = 0;

    int count(const std::string& name) const {
        auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    }

    bool getIsPause() override { return pause; }
    bool getIsHudun() override { return hudun; }
    bool getIsSprint() override { return sprint; }
    void startOnceHudun() override;
    void stopOnceHudun() override { ++calls["stopOnceHudun"]; }
    void playerDead() override { ++calls["playerDead"]; }
    void setSpeedNormal(bool) override { ++calls["setSpeedNormal"]; }
    void changeHpPercnet(int percent, bool) override { hpPercents.push_back(percent); }
    void showBatIcon(int s) override { ++calls["showBatIcon"]; icons.push_back(s); }
    void showLaserIcon(int s) override {
        ++calls["showLaserIcon"];
        icons.push_back(s);
        sweepsAtLaserIcon.push_back(enemySweeps.size());
    }
    void FrozenTime(int s) override { ++calls["FrozenTime"]; frozenSeconds = s; }
    void clearAllEnemy2() override { ++calls["clearAllEnemy2"]; }
    eng::Node* getBattleLayer() override { return layer; }
    void shakeMap(float d, float s) override { shakes.emplace_back(d, s); }
    void showPet(bool visible) override { ++calls[visible ? "showPet(true)" : "showPet(false)"]; }
    PlaneParent* getLeftPet() override { return left; }
    PlaneParent* getRightPet() override { return right; }
    bool hasEnemyLayer() override { return enemyLayer; }
    bool getIsCanFire() override { return canFire; }
    void showLollipop() override { ++calls["showLollipop"]; }

    void clearAllEnemyInRect(const eng::Rect& r, int damage, int kind, bool) override {
        enemySweeps.push_back(r);
        sweepKinds.push_back(kind);
        sweepDamages.push_back(damage);
    }
    void clearAllBulletInRect(const eng::Rect&) override { ++bulletSweeps; }
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes heroine `id` at `level` the profile's current one (`adjust` may change her record
    // first), then creates the battle's plane at (320, 200), controllable, in the scene.
    PlayerPlane* fly(int id = 10001, int level = 1, const std::function<void(PLANE_DATA*)>& adjust = {});
    // n frames: the plane's update (as its layer runs it), one engine step, one draw.
    void frame(int n = 1);
    // Effects played with sound id `id`.
    int sounds(int id) const;

    FakeBattle battle;
    PlayerPlane* plane = nullptr;
    eng::Scene* scene = nullptr;
    platform::RecordingAudio* audio = nullptr;
    gamehost::Services services;
};

} // namespace playertest
