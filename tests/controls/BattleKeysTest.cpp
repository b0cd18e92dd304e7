// Keys and pads in battle: steering at finger speed with a drag's clamp, every default key and pad
// button of the battle's actions and the back key, rebinding, and bindings kept across a restart.
#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "ControlsHarness.h"
#include "actors/PlayerPlane.h"
#include "controls/ControlBindings.h"
#include "controls/GameControls.h"
#include "data/BaseGameData.h"
#include "data/PlaneData.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "platform/UserDefault.h"
#include "ui/Util.h"
#include "battle/BallSkill.h"

namespace controlstest {
namespace {

using eng::Vec2;

TEST_F(ControlsTest, KeysAndTheStickSteerAtFingerSpeed) {
    ASSERT_NE(startBattle(), nullptr);
    PlayerPlane* heroine = PlayerPlane::peekInstance();
    ASSERT_NE(heroine, nullptr);
    const float d = GameControls::kSteerSpeed / std::sqrt(2.0f);
    struct Case {
        const char* what;
        std::vector<int> keys;
        Vec2 stick; // the pad's left stick, y down
        Vec2 perFrame;
    };
    const Case cases[] = {
        {"right arrow", {SDLK_RIGHT}, {}, {12, 0}},
        {"A (left)", {SDLK_a}, {}, {-12, 0}},
        {"W (up)", {SDLK_w}, {}, {0, 12}},
        {"down arrow", {SDLK_DOWN}, {}, {0, -12}},
        {"up and right: no faster on a diagonal", {SDLK_UP, SDLK_d}, {}, {d, d}},
        {"left and right cancel", {SDLK_LEFT, SDLK_RIGHT}, {}, {0, 0}},
        {"stick fully right", {}, {1, 0}, {12, 0}},
        {"stick half up", {}, {0, -0.6f}, {0, 12 * (0.6f - 0.2f) / 0.8f}},
        {"stick at rest inside the dead zone", {}, {0.1f, 0.1f}, {0, 0}},
        {"stick and key together: still finger speed", {SDLK_RIGHT}, {1, 0}, {12, 0}},
    };
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    ed->dispatchPadConnection(3, true);
    for (const Case& c : cases) {
        heroine->setPosition(Vec2(320, 400));
        for (int k : c.keys) key(k, true);
        ed->dispatchPadAxis(3, eng::PadAxis::LEFT_X, c.stick.x);
        ed->dispatchPadAxis(3, eng::PadAxis::LEFT_Y, c.stick.y);
        const Vec2 before = heroine->getPosition();
        step(10);
        const Vec2 moved = heroine->getPosition() - before;
        EXPECT_NEAR(moved.x, 10 * c.perFrame.x, 0.01f) << c.what;
        EXPECT_NEAR(moved.y, 10 * c.perFrame.y, 0.01f) << c.what;
        for (int k : c.keys) key(k, false);
        ed->dispatchPadAxis(3, eng::PadAxis::LEFT_X, 0);
        ed->dispatchPadAxis(3, eng::PadAxis::LEFT_Y, 0);
        step(1);
    }
    // Let go, she stays.
    const Vec2 still = heroine->getPosition();
    step(5);
    EXPECT_EQ(heroine->getPosition(), still);
}

TEST_F(ControlsTest, KeySteeringIsClampedLikeADragAndStopsWhilePaused) {
    ASSERT_NE(startBattle(), nullptr);
    PlayerPlane* heroine = PlayerPlane::peekInstance();
    ASSERT_NE(heroine, nullptr);
    // Where a long drag to the lower left corner leaves her.
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    heroine->setPosition(Vec2(320, 400));
    ed->dispatchTouchBegan(0, Vec2(320, 480));
    ed->dispatchTouchMoved(0, Vec2(-2000, -2000));
    ed->dispatchTouchEnded(0, Vec2(-2000, -2000));
    const Vec2 corner = heroine->getPosition();
    ASSERT_LT(corner.x, 100) << "the drag reached her";
    ASSERT_LT(corner.y, 100);
    heroine->setPosition(Vec2(320, 400));
    key(SDLK_LEFT, true);
    key(SDLK_DOWN, true);
    step(120);
    EXPECT_EQ(heroine->getPosition(), corner) << "keys stop where a finger stops";
    key(SDLK_LEFT, false);
    key(SDLK_DOWN, false);

    battle->pauseGame();
    const Vec2 paused = heroine->getPosition();
    key(SDLK_RIGHT, true);
    step(10);
    EXPECT_EQ(heroine->getPosition(), paused);
    key(SDLK_RIGHT, false);
}

TEST_F(ControlsTest, BoundKeysAndPadButtonsPressTheBattleButtons) {
    BaseGameData::getInstance()->setBoomNum(5);
    ASSERT_NE(startBattle(), nullptr);
    const int bombs = battle->getBombNum();
    ASSERT_GE(bombs, 3);
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    ed->dispatchPadConnection(1, true);
    struct Case {
        const char* what;
        std::function<void()> press;
        int bombsUsed;
    };
    const Case cases[] = {
        {"Space", [&] { keyTap(SDLK_SPACE); }, 1},
        {"X", [&] { keyTap(SDLK_x); }, 1},
        {"the pad's A", [&] {
             ed->dispatchPadButton(1, eng::PadButton::A, true);
             step(1);
             ed->dispatchPadButton(1, eng::PadButton::A, false);
             step(1);
         }, 1},
        {"an unbound key", [&] { keyTap(SDLK_m); }, 0},
    };
    int left = bombs;
    for (const Case& c : cases) {
        c.press();
        step(5);
        left -= c.bombsUsed;
        EXPECT_EQ(battle->getBombNum(), left) << c.what;
    }
    // The pause key pauses the battle (its button's own handler).
    keyTap(SDLK_p);
    EXPECT_TRUE(battle->getIsPause());
    // Paused, the bomb key does nothing: the battle's buttons take no taps then.
    keyTap(SDLK_SPACE);
    EXPECT_EQ(battle->getBombNum(), left);
}

// Every default key and pad button of the skill, the three spirit balls and the pause does what a
// tap on its button does, and the back key (Escape or the pad's Select) pauses under the quit board.
TEST_F(ControlsTest, SkillBallsPauseAndBackHaveTheirDefaultKeysAndPadButtons) {
    BaseGameData::getInstance()->setGuideBallFull(false);
    ASSERT_NE(startBattle(), nullptr);
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    ed->dispatchPadConnection(2, true);
    auto padTap = [&](eng::PadButton b) {
        ed->dispatchPadButton(2, b, true);
        step(1);
        ed->dispatchPadButton(2, b, false);
        step(1);
    };
    // Until a skill's cut-in (which pauses the battle) has played.
    auto untilInPlay = [&] {
        for (int i = 0; i < 900 && battle->getIsPause(); ++i) step(1);
        ASSERT_FALSE(battle->getIsPause());
    };
    struct Input {
        const char* what;
        std::function<void()> press;
    };
    const Input skill[] = {
        {"C", [&] { keyTap(SDLK_c); }},
        {"Shift", [&] { keyTap(SDLK_LSHIFT); }},
        {"the pad's X", [&] { padTap(eng::PadButton::X); }},
    };
    for (const Input& in : skill) {
        battle->resetSkill(false);
        ASSERT_EQ(battle->getSkillCDLeft(), 0);
        in.press();
        EXPECT_GT(battle->getSkillCDLeft(), 0) << in.what << " did not use the skill";
        untilInPlay();
    }
    struct Ball {
        int kind;
        Input in;
    };
    const Ball balls[] = {
        {0, {"1", [&] { keyTap(SDLK_1); }}},   {0, {"Q", [&] { keyTap(SDLK_q); }}},
        {0, {"the pad's LB", [&] { padTap(eng::PadButton::LEFT_SHOULDER); }}},
        {1, {"2", [&] { keyTap(SDLK_2); }}},   {1, {"E", [&] { keyTap(SDLK_e); }}},
        {1, {"the pad's Y", [&] { padTap(eng::PadButton::Y); }}},
        {2, {"3", [&] { keyTap(SDLK_3); }}},   {2, {"R", [&] { keyTap(SDLK_r); }}},
        {2, {"the pad's RB", [&] { padTap(eng::PadButton::RIGHT_SHOULDER); }}},
    };
    for (const Ball& b : balls) {
        while (battle->getBallNum(b.kind) < combat::kBallFull) battle->addBall(b.kind);
        b.in.press();
        step(2);
        EXPECT_EQ(battle->getBallNum(b.kind), 0) << b.in.what << " did not throw ball " << b.kind;
    }
    struct Pause {
        Input in;
        const char* playOn; // what a person presses to play on: the pause panel's continue or the
                            // back key's quit board's "play on"
    };
    const Pause pauses[] = {
        {{"P", [&] { keyTap(SDLK_p); }}, "btn_jixu"},
        {{"the pad's Start", [&] { padTap(eng::PadButton::START); }}, "btn_jixu"},
        {{"Escape", [&] { keyTap(SDLK_ESCAPE); }}, "btn_queding"},
        {{"the pad's Select", [&] { padTap(eng::PadButton::BACK); }}, "btn_queding"},
    };
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    for (const Pause& p : pauses) {
        untilInPlay();
        p.in.press();
        step(40);
        EXPECT_TRUE(battle->getIsPause()) << p.in.what << " did not pause";
        const bool board = std::string(p.playOn) == "btn_queding";
        EXPECT_EQ(scene->getChildByTag(Util::kBoardTag) != nullptr, board) << p.in.what;
        eng::Node* playOn = find(p.playOn);
        ASSERT_NE(playOn, nullptr) << p.in.what;
        const Vec2 at = centreOf(playOn);
        ed->dispatchTouchBegan(0, at);
        step(1);
        ed->dispatchTouchEnded(0, at);
        step(1);
    }
    untilInPlay();
}

TEST_F(ControlsTest, ARebindingMovesTheKeyAndIsKeptAcrossARestart) {
    ControlBindings& b = ControlBindings::instance();
    ASSERT_TRUE(b.setKey(ControlAction::BOMB, 0, eng::keyLetter('b')));
    // "1" was the water ball's: binding it to the skill takes it from the ball.
    ASSERT_TRUE(b.setKey(ControlAction::SKILL, 1, eng::keyDigit(1)));
    EXPECT_EQ(b.key(ControlAction::BALL_WATER, 0), eng::KeyCode::KEY_NONE);
    EXPECT_FALSE(b.setKey(ControlAction::BOMB, 1, eng::KeyCode::KEY_BACK)) << "Escape stays the back key";
    EXPECT_FALSE(b.setKey(ControlAction::BOMB, 1, eng::keyFunction(11))) << "F11 is the window's";

    // A restart: the process forgets everything (here: the bindings read from an empty store),
    // then the game comes up on the same writable folder and reads its store afresh.
    eng::Director::getInstance()->reset();
    const std::string empty = services.dataDir + "/elsewhere";
    std::filesystem::create_directories(empty);
    platform::installUserDefault(std::make_unique<platform::UserDefault>(empty));
    b.load();
    ASSERT_EQ(b.key(ControlAction::BOMB, 0), eng::KeyCode::KEY_SPACE);
    platform::installUserDefault(nullptr);
    ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
    step(1);
    EXPECT_EQ(b.key(ControlAction::BOMB, 0), eng::keyLetter('b'));
    EXPECT_EQ(b.key(ControlAction::SKILL, 1), eng::keyDigit(1));
    EXPECT_EQ(b.key(ControlAction::BALL_WATER, 0), eng::KeyCode::KEY_NONE);

    BaseGameData::getInstance()->setBoomNum(3);
    ASSERT_NE(startBattle(), nullptr);
    const int bombs = battle->getBombNum();
    keyTap(SDLK_SPACE); // no longer the bomb's
    step(5);
    EXPECT_EQ(battle->getBombNum(), bombs);
    keyTap(SDLK_b);
    step(5);
    EXPECT_EQ(battle->getBombNum(), bombs - 1);
}

} // namespace
} // namespace controlstest
