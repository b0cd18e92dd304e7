// Drives the real battle headless for the stage-script layer: the offscreen back end, the built
// assets with the tests' own stage scripts in front of them, a scratch writable folder, recording
// audio and analytics, the real root scene.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/GameHost.h"

#include <string>
#include <utility>
#include <vector>

#include "actors/EnemyLayer.h"
#include "battle/GameLayer.h"
#include "platform/Analytics.h"
#include "platform/Audio.h"

class EnemyPlane;
struct enemy_data;

namespace stagetest {

// One object of a stage script: its spawn distance (measured upward from the map bottom, as the
// game reads it) and its custom properties. Properties named time, delaytime, inity, endx and endy
// are written as floats, the others as ints.
struct StageObject {
    float x = 0;
    float distance = 0;
    std::vector<std::pair<std::string, double>> props;
};

// An enemy record changed for one test and put back afterwards.
class EnemyRecordPatch {
public:
    explicit EnemyRecordPatch(int id);
    ~EnemyRecordPatch();
    enemy_data* operator->() const { return record_; }
    explicit operator bool() const { return record_ != nullptr; }

private:
    enemy_data* record_ = nullptr;
    enemy_data* saved_ = nullptr;
};

class StageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a scrambled stage script under tmx/ in front of the assets. `layerCsv` (rows from the
    // top, `rows` of 10 tiles of 64) adds the tile layer "obstacle" with a blocking tileset.
    void writeScript(const std::string& name, int kind, const std::vector<StageObject>& objects, int rows = 200,
                     const std::string& layerCsv = "");
    // The script of mission 11001 (the stage missions' first), or the endless run's first segment.
    std::string stageScriptName() const;
    std::string endlessScriptName() const;
    // Creates the battle on the running root scene: endless (0) or mission 11001.
    GameLayer* startBattle(int stageType);
    // Steps until the heroine's entrance is over (distance runs); false after `limit` frames.
    bool runEntrance(int limit = 600);
    // Steps frames; the heroine is healed before each so the battle goes on.
    void step(int frames = 1);
    // The distance stands still and is set to `d` (the layer was made at distance 0).
    void holdDistance(float d);
    EnemyLayer* layer() const { return battle ? battle->getEnemy_Layer() : nullptr; }
    std::vector<EnemyPlane*> enemies() const;
    std::vector<EnemyPlane*> enemiesWithId(int id) const;
    int itemCount(int id = 0) const;
    bool playedEffect(int id) const;

    GameLayer* battle = nullptr;
    platform::RecordingAudio* audio = nullptr;
    platform::RecordingAnalytics* analytics = nullptr;
    gamehost::Services services;
    std::string dataDir, stageDir;
    std::vector<std::string> logLines;
    int sink = 0;
};

// A spawn record with every field given (line 1: the plane stays where it spawned).
StageObject script(float x, float distance, int enemyid, std::vector<std::pair<std::string, double>> more = {});

} // namespace stagetest
