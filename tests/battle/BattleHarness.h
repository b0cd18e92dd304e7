// Drives the real battle headless: the offscreen back end, the built assets with a few stage
// scripts of our own in front of them, a scratch writable folder, recording audio and analytics,
// the real root scene. Tests start a battle, step frames and drag fingers at design coordinates.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/GameHost.h"

#include <string>
#include <vector>

#include "battle/GameLayer.h"
#include "engine/base/Types.h"
#include "platform/Analytics.h"
#include "platform/Audio.h"

class MapLayer;
class PlayerPlane;
struct mission_Data;

namespace battletest {

class BattleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the tables and the profile as the first load does (done by SetUp).
    void loadTablesAndProfile();
    // Creates the battle on the running root scene: endless (stageType 0) or the given mission.
    GameLayer* startBattle(int stageType, int missionId = 11001);
    // Steps until the heroine's entrance is over (distance runs); false after `limit` frames.
    bool runEntrance(int limit = 600);
    void step(int frames = 1);
    // Writes a scrambled stage script of the given segment kind under tmx/ in front of the assets.
    void writeStage(const std::string& name, int kind);
    std::vector<mission_Data*> endlessTable() const;

    GameLayer* battle = nullptr;
    platform::RecordingAudio* audio = nullptr;
    platform::RecordingAnalytics* analytics = nullptr;
    gamehost::Services services;
    std::string dataDir, stageDir;
    std::vector<std::string> logLines;
    int sink = 0;
};

} // namespace battletest
