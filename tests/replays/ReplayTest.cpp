// Replays in the real game: a battle recorded with the automatic pilot flies again without it, the
// same whether frames are drawn or not; a changed input is a desync found in the second it
// happened; replays of another version or other content are refused; damaged files are refused
// with the reason; a replay never touches the saved profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "battle/Autopilot.h"
#include "battle/BattleLaunch.h"
#include "battle/GameLayer.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/resources/SpriteFrameCache.h"
#include "replay/ReplayFile.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"
#include "tests/support/GameHost.h"

using namespace replay;

namespace {

// Every test gets a freshly started game and works through record() and play(), which in turn put
// a recorder or a player into GameLayer's one observer slot. What passes between the two is the
// Replay, a plain value, so a test may call restart() in between and play back what an earlier
// game recorded.
class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override { freshGame(); }
    void TearDown() override { endGame(); }

    void freshGame() {
        // A failed ASSERT leaves only freshGame itself. From SetUp that is enough, since
        // googletest then skips the test body.
        ASSERT_TRUE(services.start("replay", VK_ASSETS));
        eng::Director::getInstance()->reset();
        eng::Director::getInstance()->runWithScene(eng::Scene::create());
    }
    void endGame() {
        // The observer is taken out before the scenes are torn down, so that nothing the reset
        // sets off is reported to it.
        GameLayer::setObserver(nullptr);
        eng::Director::getInstance()->reset();
        GameLayer::curMissionData = nullptr;
        eng::SpriteFrameCache::getInstance()->removeAll();
        services.stop();
        // With the manager destroyed no loaded table outlives the game, which is why record()
        // registers the tables and loads the profile itself each time.
        GameDataManger::destroyInstance();
    }
    // A new process, as far as the battle can tell: a new scene, profile and tables.
    void restart() {
        endGame();
        freshGame();
    }

    void step(int n, bool draw = false) {
        for (int i = 0; i < n; ++i) gamehost::app()->stepAndDraw(draw);
    }

    // Goes into a battle from a new profile and records it for `frames` steps (the pilot flies
    // it when asked); `during` runs before each step.
    Replay record(int stageType, int mission, int frames, bool pilot = true,
                  const std::function<void(int)>& during = {}) {
        // The profile comes from the saved file, not from what is in memory, so a test that wants
        // its own values in the recording has to save them first.
        GameDataManger::getInstance()->RegisterAllDataMode();
        BaseGameData::getInstance()->LoadLocalData();
        // The mission is static and would carry over from a battle before this one. It is set
        // again only for STAGE; for an endless run the `mission` argument has no effect.
        GameLayer::curMissionData = nullptr;
        if (stageType == GameLayer::STAGE)
            GameLayer::curMissionData =
                GameDataManger::getInstance()->getData<MissionData>("MissionData")->getMissionDataById(mission);
        ReplayRecorder recorder;
        recorder.setLastFile("");
        // Both the recorder and the pilot are in place before the battle is entered, so that its
        // start is recorded and flown like the rest.
        GameLayer::setObserver(&recorder);
        Autopilot bot;
        if (pilot) bot.attach();
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and
        // this method has to return a Replay.
        EXPECT_TRUE(goIntoBattle(stageType));
        for (int i = 0; i < frames; ++i) {
            if (during) during(i);
            step(1);
        }
        // The recording is closed while the recorder is still the observer. The pilot and the
        // recorder are locals, so both are unhooked before the return destroys them.
        recorder.runEnding();
        bot.detach();
        GameLayer::setObserver(nullptr);
        return recorder.finished();
    }

    // What a playback came to. If the player refuses to start, `outcome` stays Running and `why`
    // has the reason, so a test that expects Verified or Desync fails and can print it.
    struct Played {
        ReplayPlayer::Outcome outcome = ReplayPlayer::Outcome::Running;
        uint32_t second = 0;
        std::string summary, why;
    };
    Played play(const Replay& r, bool draw = false) {
        ReplayPlayer player;
        GameLayer::setObserver(&player);
        Played out;
        if (!player.start(r, out.why)) return out;
        // The bound keeps a playback that never reaches a verdict from hanging the test: a replay
        // of 1200 frames gets at most 3200 steps, after which the outcome is still Running and the
        // test's check fails.
        for (uint32_t i = 0; i < r.frames + 2000 && player.outcome() == ReplayPlayer::Outcome::Running; ++i) step(1, draw);
        player.stop();
        GameLayer::setObserver(nullptr);
        out.outcome = player.outcome();
        out.second = player.desyncSecond();
        out.summary = player.finalSummary();
        return out;
    }

    gamehost::Services services;
};

TEST_F(ReplayTest, AnAutopilotRunFliesAgainWithoutThePilotDrawnOrNot) {
    const Replay r = record(GameLayer::STAGE, 11001, 1200);
    // The recorder's own frame count may fall somewhat short of the 1200 steps walked, so the
    // check leaves room.
    ASSERT_GT(r.frames, 1100u);
    EXPECT_EQ(r.end, EndKind::Stopped);
    // Whole intervals only: a remainder at the end gets no hash. Were the interval 60, 1199 frames
    // would have 19 hashes.
    EXPECT_EQ(r.hashes.size(), r.frames / kHashInterval);
    // Without steering in the recording, a playback that agrees would say nothing about the
    // pilot's moves being reproduced.
    EXPECT_TRUE(std::any_of(r.events.begin(), r.events.end(), [](const Event& e) { return e.kind == EventKind::Steer; }))
        << "the pilot's moves are recorded like a finger's";
    for (bool draw : {false, true}) {
        restart();
        const Played p = play(r, draw);
        EXPECT_EQ(p.outcome, ReplayPlayer::Outcome::Verified) << (draw ? "drawn: " : "walked: ") << p.why;
        EXPECT_EQ(p.summary, r.summary);
    }
}

TEST_F(ReplayTest, AChangedInputIsADesyncInTheSecondItChanged) {
    Replay r = record(GameLayer::STAGE, 11001, 1200);
    // Looks for a move well into the flight that is not zero, so that there is a real input to
    // alter. The hashes in `r` stay those of the unaltered flight, and it is against them that the
    // playback must fail.
    auto it = std::find_if(r.events.begin(), r.events.end(),
                           [](const Event& e) { return e.kind == EventKind::Steer && e.frame > 400 && (e.x != 0 || e.y != 0); });
    ASSERT_NE(it, r.events.end());
    const uint32_t frame = it->frame;
    float& moved = it->x != 0 ? it->x : it->y; // the pilot may keep to one column for a while
    // Shifts the move by 6 towards zero or past it, so it always differs from the recorded one: 10
    // becomes 4, and -4 becomes 2. `moved` is a reference, so this edits the replay itself.
    moved = moved > 0 ? moved - 6 : moved + 6;
    restart();
    const Played p = play(r);
    EXPECT_EQ(p.outcome, ReplayPlayer::Outcome::Desync);
    // Rounds up to the first hash at or after the changed frame, counting from 1. Were the
    // interval 60, frames 361 to 420 would all give 7, and frame 421 would give 8.
    EXPECT_EQ(p.second, (frame + kHashInterval - 1) / kHashInterval) << "changed at frame " << frame;
}

TEST_F(ReplayTest, KeysPadsAndTheirTouchesReachTheBattleAgainAsTheyDidTheFirstTime) {
    // What the keyboard and pad controls make (the steering the heroine's layer takes each frame,
    // derived touches on the HUD, the back key) is what the replay keeps; flown again, the keys
    // held on this machine do not count.
    int frame = 0;
    // Reads `frame` by reference, which the callback below sets before each step. Both bounds are
    // exclusive, so the steering is on for frames 301 to 419, 119 in all, and the count of more
    // than 100 asked for later leaves some slack.
    PlayerLayer::setSteeringInput([&frame] { return frame > 300 && frame < 420 ? eng::Vec2(6, -2) : eng::Vec2::ZERO; });
    const Replay r = record(GameLayer::STAGE, 11001, 900, false, [&](int i) {
        frame = i;
        eng::EventDispatcher* ed = eng::Director::getInstance()->getEventDispatcher();
        // The touch and the back key each begin in one step and end in the next, so the battle
        // runs a step in between. One touch then gives a single TouchBegan, while the key gives
        // two Key events, its press and its release.
        if (i == 500) ed->dispatchDerivedTouch(0, 0x7f01, eng::Vec2(600, 900));
        if (i == 501) ed->dispatchDerivedTouch(2, 0x7f01, eng::Vec2(600, 900));
        if (i == 600) ed->dispatchKeyPressed(eng::KeyCode::KEY_BACK);
        if (i == 601) ed->dispatchKeyReleased(eng::KeyCode::KEY_BACK);
        if (i == 700) ed->dispatchKeyPressed(eng::KeyCode::KEY_SPACE); // the controls' business
    });
    PlayerLayer::setSteeringInput(nullptr);
    auto count = [&](EventKind k) { return std::count_if(r.events.begin(), r.events.end(), [k](const Event& e) { return e.kind == k; }); };
    EXPECT_GT(count(EventKind::Steering), 100);
    EXPECT_EQ(count(EventKind::TouchBegan), 1) << "the derived touch";
    EXPECT_EQ(count(EventKind::Key), 2) << "the back key, not the space bar";
    restart();
    // A steady push unlike anything recorded: if it reached the battle, the flight would leave its
    // recorded path and the hashes would disagree.
    PlayerLayer::setSteeringInput([] { return eng::Vec2(-12, 12); }); // held here, now
    const Played p = play(r);
    PlayerLayer::setSteeringInput(nullptr);
    EXPECT_EQ(p.outcome, ReplayPlayer::Outcome::Verified) << p.why;
}

TEST_F(ReplayTest, ABattleAfterAnotherInTheSameRunFliesTheSameInANewOne) {
    // Whatever the first battle leaves behind (statics, caches, the streams) must not reach the
    // second: its replay, flown in a new game, agrees.
    record(GameLayer::ENDLESS, 0, 900);
    // No restart before this recording, on purpose: it has to start in the game the endless run
    // has just used. Only the playback gets a new one.
    const Replay second = record(GameLayer::STAGE, 11002, 1200);
    restart();
    const Played p = play(second);
    EXPECT_EQ(p.outcome, ReplayPlayer::Outcome::Verified) << p.why;
}

TEST_F(ReplayTest, TheRecordedProfileHasNoKeyAndFliesWithoutTouchingTheSavedOne) {
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
    BaseGameData::getInstance()->setPlayerID(7);
    BaseGameData::getInstance()->setPlayerKey("k3y-of-player-7");
    BaseGameData::getInstance()->setGoldNum(4321);
    // record() loads the profile from disk again, so the save must be finished before it is
    // called.
    BaseGameData::getInstance()->SaveDataAndWait();
    const Replay r = record(GameLayer::STAGE, 11001, 700); // from the profile saved above
    // The player's id is kept beside the profile, while the profile inside the replay has its id
    // set to 0 and its key left out. The gold shows that the rest of the saved profile did go in.
    EXPECT_EQ(r.player, 7);
    EXPECT_EQ(r.setup.profile.find("k3y-of-player-7"), std::string::npos);
    EXPECT_NE(r.setup.profile.find("\"m_PlayerID\":0"), std::string::npos);
    EXPECT_NE(r.setup.profile.find("4321"), std::string::npos);

    // Another player's saved profile stays as it is while the replay flies.
    restart();
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
    // An amount unlike the recorded 4321, so that the later checks can tell the two profiles
    // apart.
    BaseGameData::getInstance()->setGoldNum(55);
    BaseGameData::getInstance()->SaveDataAndWait();
    const std::string save = services.dataDir + "/" + BaseGameData::kSaveFile;
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes(save);
    const Played p = play(r);
    EXPECT_EQ(p.outcome, ReplayPlayer::Outcome::Verified) << p.why;
    EXPECT_EQ(BaseGameData::getInstance()->getGoldNum(), 4321) << "the replay flies with its own profile";
    // Saves while the replay's profile, with its 4321 gold, is still the one in memory. This is
    // when the player's file could be overwritten, so it is compared byte for byte.
    BaseGameData::getInstance()->SaveDataAndWait();
    EXPECT_EQ(bytes(save), before);
}

TEST_F(ReplayTest, ReplaysOfAnotherVersionOrOtherContentAreRefused) {
    const Replay good = record(GameLayer::STAGE, 11001, 120);
    ASSERT_FALSE(good.content.empty());
    std::string why;
    // The unchanged replay has to pass first; only then does a refusal below come from the one
    // thing its row changed.
    EXPECT_TRUE(ReplayPlayer::compatible(good, why)) << why;
    const auto tmx = std::find_if(good.content.begin(), good.content.end(),
                                  [](const ContentFile& f) { return f.name.find("stage01.tmx") != std::string::npos; });
    ASSERT_NE(tmx, good.content.end()) << "the stage script is part of the content";
    const struct {
        const char* what;
        std::function<void(Replay&)> change;
        std::string message;
    } rows[] = {
        {"version", [](Replay& r) { r.gameVersion = "v0.0.9"; }, "recorded by Valkenrise v0.0.9"},
        {"content",
         [&](Replay& r) {
             // One flipped bit is the smallest difference a fingerprint can have, for example 42
             // to 43. The name is read from `good`, which the rows never alter.
             for (auto& f : r.content)
                 if (f.name == tmx->name) f.fingerprint ^= 1;
         },
         "other content: " + tmx->name + " differs"},
        {"missing file", [](Replay& r) { r.content.push_back({"tmx/nowhere.tmx", 42}); }, "tmx/nowhere.tmx differs"},
    };
    for (const auto& row : rows) {
        // Each row changes a copy of its own, so the changes do not add up.
        Replay r = good;
        row.change(r);
        std::string reason;
        EXPECT_FALSE(ReplayPlayer::compatible(r, reason)) << row.what;
        EXPECT_NE(reason.find(row.message), std::string::npos) << row.what << ": " << reason;
    }
}

TEST_F(ReplayTest, TheFileRoundTripsAndDamagedFilesAreRefusedWithTheReason) {
    const Replay r = record(GameLayer::STAGE, 11001, 300);
    const std::string bytes = encode(r);
    Replay back;
    std::string why;
    ASSERT_TRUE(decode(bytes, back, why)) << why;
    EXPECT_EQ(back, r);

    // Gives a copy of the encoded replay with the first `from` exchanged. If the text is not there
    // the EXPECT reports it, since the row would otherwise hand decode() an undamaged file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string b = bytes;
        const size_t at = b.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? b : b.replace(at, from.size(), to);
    };
    // Each row damages one place and names a piece of the reason expected for it. The cuts are
    // found by searching the encoded text: one ends just before the frames entry, the other drops
    // the last byte of the input. In the row with missing hashes the frame count grows by 120
    // while the hashes stay as they were.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } rows[] = {
        {"not a replay", "hello\n", "not a replay"},
        {"a newer format", replaced("VKREPLAY 1\n", "VKREPLAY 2\n"), "replay format 2"},
        {"cut in the header", bytes.substr(0, bytes.find("frames ")), "\"frames\""},
        {"cut in the input", bytes.substr(0, bytes.find("\nhashes ") - 1), "input section"},
        {"bytes after the end", bytes + "x", "after the hashes"},
        {"hashes missing", replaced("frames " + std::to_string(r.frames), "frames " + std::to_string(r.frames + 120)),
         "hashes do not cover"},
        {"content list changed", replaced("content " + r.contentHash, "content 0000000000000000"), "content list"},
        {"bad end", replaced("end stopped", "end maybe"), "bad end"},
    };
    for (const auto& row : rows) {
        // A new target and reason for each row, so that nothing left by the decode before can
        // satisfy the check.
        Replay out;
        std::string reason;
        EXPECT_FALSE(decode(row.bytes, out, reason)) << row.what;
        EXPECT_NE(reason.find(row.reason), std::string::npos) << row.what << ": " << reason;
    }
}

} // namespace

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 3); }
