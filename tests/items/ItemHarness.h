// Runs the real battle headless for the item and buff tests: the offscreen back end, the built
// assets behind a folder of our own (a quiet first endless segment), a scratch profile, recording
// audio. The battle's own per-frame loop is switched off once it is on screen, so nothing moves
// but what a test moves: items are updated by the test as the stage script would, and the sprint
// is stepped with the map speed as the battle would.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/GameHost.h"

#include <memory>
#include <string>
#include <vector>

#include "battle/Buffs.h"
#include "battle/GameLayer.h"
#include "engine/base/Types.h"
#include "platform/Audio.h"

class PlayerPlane;
class Item;

namespace itemtest {

class ItemTest : public ::testing::Test {
protected:
    // Every icon picture the buffs use.
    static const std::vector<std::string>& iconPictures();

    void SetUp() override;
    void TearDown() override;

    // An endless run (or a stage mission) past the heroine's entrance, its loop switched off, the
    // heroine at (320, 200). The buffs under test are the battle's own manager.
    void startBattle(int stageType = GameLayer::ENDLESS);
    void step(int frames = 1);
    void seconds(float s) { step(int(s * 60.0f + 0.5f)); }
    // Effects played with sound id `id` since the last clear.
    int sounds(int id) const;
    // Fails the test when the built sprite sheets loaded so far lack the frame.
    static void requireFrame(const std::string& name);
    // An item of `id` in the stage-script layer at `at` (no arc, not falling).
    Item* placeItem(int id, const eng::Vec2& at);

    GameLayer* battle = nullptr;
    PlayerPlane* plane = nullptr;
    BuffManager* buffs = nullptr; // the battle's own
    platform::RecordingAudio* audio = nullptr;
    gamehost::Services services;
    std::string dataDir, stageDir;
};

} // namespace itemtest
