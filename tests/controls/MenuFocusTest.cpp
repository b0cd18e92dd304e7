// The menus walked with keys and a pad: the focus goes only to what a tap would press, reaches a
// button by Tab, the arrows, the d-pad or the stick, shows its mark, presses with Enter or A, B is
// back; F11 and Alt+Enter stay the window's; touches through the window's bars.
#include <SDL.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ControlsHarness.h"
#include "controls/GameControls.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/DrawNode.h"
#include "engine/render/Renderer.h"
#include "engine/ui/FocusWalk.h"
#include "ui/Util.h"

namespace controlstest {
namespace {

using eng::Vec2;
using eng::ui::FocusWalk;

eng::Node* focused() { return GameControls::get()->focus().focused(); }

TEST_F(ControlsTest, TheFocusWalkReachesAMainMenuButtonAndEnterPressesIt) {
    ASSERT_NE(openMainMenu(), nullptr);
    eng::Node* stage = find("btn_chuangguan");
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(focused(), nullptr) << "no focus before a key is used";
    // Tab goes through every button in reading order: stage mode is among them.
    int tabs = 0;
    keyTap(SDLK_TAB);
    while (focused() != stage && tabs < 40) {
        keyTap(SDLK_TAB);
        ++tabs;
    }
    ASSERT_EQ(focused(), stage) << "Tab never reached stage mode";
    // The mark is drawn around it.
    eng::DrawNode* mark = GameControls::get()->focus().mark();
    ASSERT_NE(mark, nullptr);
    EXPECT_GT(mark->getTriangleCount(), 0u);
    EXPECT_EQ(eng::Director::getInstance()->getOverlay(), mark);
    const eng::Rect box = GameControls::get()->focus().focusedBox();
    EXPECT_TRUE(box.containsPoint(centreOf(stage)));
    // Up goes to the button above it (quick battle), down comes back; nothing lies to its right.
    keyTap(SDLK_UP);
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused(), find("btn_kuaisu"));
    keyTap(SDLK_DOWN);
    EXPECT_EQ(focused(), stage);
    keyTap(SDLK_RIGHT);
    EXPECT_EQ(focused(), stage);
    // Enter presses it: the mission map opens.
    keyTap(SDLK_RETURN);
    step(120);
    EXPECT_NE(find("scr_gundong"), nullptr) << "stage mode did not open the mission map";
}

TEST_F(ControlsTest, APopUpKeepsTheFocusOnItsOwnButtonsAndATouchHidesTheMark) {
    ASSERT_NE(openMainMenu(), nullptr);
    keyTap(SDLK_DOWN);
    ASSERT_NE(focused(), nullptr);
    // The back key's quit board covers the page: only its own buttons take the focus now.
    keyTap(SDLK_ESCAPE);
    step(30);
    eng::Node* board = eng::Director::getInstance()->getRunningScene()->getChildByTag(Util::kBoardTag);
    ASSERT_NE(board, nullptr);
    const auto targets = FocusWalk::targets();
    ASSERT_FALSE(targets.empty());
    for (const auto& t : targets) {
        bool onBoard = false;
        for (eng::Node* p = t.node; p; p = p->getParent()) onBoard = onBoard || p == board;
        EXPECT_TRUE(onBoard) << t.node->getName() << " lies under the board";
    }
    step(1);
    EXPECT_EQ(focused(), nullptr) << "the covered button lost the focus";
    keyTap(SDLK_RIGHT);
    ASSERT_NE(focused(), nullptr);
    // A person's touch takes over: the mark goes.
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    ed->dispatchTouchBegan(0, Vec2(5, 5));
    ed->dispatchTouchEnded(0, Vec2(5, 5));
    step(1);
    EXPECT_EQ(focused(), nullptr);
    EXPECT_EQ(GameControls::get()->focus().mark()->getTriangleCount(), 0u);
}

// The same walk with a pad: the d-pad and the stick move the focus, A presses, B is the back key.
TEST_F(ControlsTest, APadWalksTheMainMenuPressesWithAAndGoesBackWithB) {
    ASSERT_NE(openMainMenu(), nullptr);
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    ed->dispatchPadConnection(4, true);
    auto padTap = [&](eng::PadButton b) {
        ed->dispatchPadButton(4, b, true);
        step(1);
        ed->dispatchPadButton(4, b, false);
        step(1);
    };
    auto stick = [&](float x, float y) {
        ed->dispatchPadAxis(4, eng::PadAxis::LEFT_X, x);
        ed->dispatchPadAxis(4, eng::PadAxis::LEFT_Y, y);
        step(1);
    };
    eng::Node* stage = find("btn_chuangguan");
    eng::Node* quick = find("btn_kuaisu");
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(quick, nullptr);
    // B first: the quit board, which A on its focused "play on" closes again.
    padTap(eng::PadButton::B);
    step(30);
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    ASSERT_NE(scene->getChildByTag(Util::kBoardTag), nullptr) << "B is not the back key";
    // The first press shows the focus; the d-pad then goes across the board to "play on".
    padTap(eng::PadButton::DPAD_LEFT);
    ASSERT_NE(focused(), nullptr);
    for (int moves = 0; focused()->getName() != "btn_queding" && moves < 3; ++moves) padTap(eng::PadButton::DPAD_RIGHT);
    ASSERT_EQ(focused()->getName(), "btn_queding");
    padTap(eng::PadButton::A);
    step(30);
    EXPECT_EQ(scene->getChildByTag(Util::kBoardTag), nullptr) << "A did not press play on";
    // To stage mode with the d-pad, up to quick battle with the stick and back down with it.
    padTap(eng::PadButton::DPAD_DOWN);
    for (int moves = 0; focused() != stage && moves < 40; ++moves) padTap(eng::PadButton::DPAD_DOWN);
    ASSERT_EQ(focused(), stage) << "the d-pad never reached stage mode";
    stick(0, -1);
    EXPECT_EQ(focused(), quick) << "the stick pushed up";
    stick(0, -1);
    EXPECT_EQ(focused(), quick) << "a stick held moves once, then repeats like a held key";
    stick(0, 0);
    stick(0, 1);
    EXPECT_EQ(focused(), stage) << "the stick pushed down";
    stick(0, 0);
    padTap(eng::PadButton::A);
    step(120);
    EXPECT_NE(find("scr_gundong"), nullptr) << "A did not open the mission map";
}

TEST_F(ControlsTest, TouchesAreMappedThroughTheBarsOfAWindowThatIsNot2To3) {
    eng::Renderer* r = eng::Director::getInstance()->getRenderer();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->window(), nullptr);
    struct Case {
        int w, h;
        Vec2 window; // a window point, origin top left
        Vec2 design;
    };
    const Case cases[] = {
        {640, 960, {100, 760}, {100, 200}},     // 2:3, no bars
        {1280, 960, {420, 760}, {100, 200}},    // pillarbox: bars of 320 left and right
        {640, 1280, {100, 920}, {100, 200}},    // letterbox: bars of 160 above and below
        {1600, 1200, {525, 950}, {100, 200}},   // scaled by 1.25, bars of 400
        {1280, 960, {100, 480}, {-220, 480}},   // on the left bar: outside the canvas
    };
    std::vector<Vec2> seen;
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    ed->setObservers([&](int phase, int, const Vec2& p) { if (phase == 0) seen.push_back(p); }, nullptr);
    for (const Case& c : cases) {
        SDL_SetWindowSize(r->window(), c.w, c.h);
        seen.clear();
        mouse(c.window.x, c.window.y, true);
        mouse(c.window.x, c.window.y, false);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NEAR(seen[0].x, c.design.x, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(seen[0].y, c.design.y, 0.01f) << c.w << "x" << c.h;
        const Vec2 back = r->designToWindow(c.design);
        EXPECT_NEAR(back.x, c.window.x, 0.01f);
        EXPECT_NEAR(back.y, c.window.y, 0.01f);
    }
    ed->setObservers(nullptr, nullptr);

    // A click through the bars presses the button under it.
    ASSERT_NE(openMainMenu(), nullptr);
    SDL_SetWindowSize(r->window(), 1500, 1000);
    eng::Node* stage = find("btn_chuangguan");
    ASSERT_NE(stage, nullptr);
    const Vec2 at = r->designToWindow(centreOf(stage));
    mouse(at.x, at.y, true);
    step(1);
    mouse(at.x, at.y, false);
    step(120);
    EXPECT_NE(find("scr_gundong"), nullptr) << "the click did not reach stage mode";
    SDL_SetWindowSize(r->window(), 640, 960);
}

// F11 and Alt+Enter are the window's: they never reach the game (no steering, no press of the
// focused button), and a window's renderer switches full screen and back. Headless runs keep
// their hidden window as it is, so the switch is checked on a window of its own.
TEST_F(ControlsTest, F11AndAltEnterSwitchFullScreenAndNeverReachTheGame) {
    ASSERT_NE(openMainMenu(), nullptr);
    std::vector<int> seen;
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    ed->setObservers(nullptr, [&](eng::KeyCode key, bool pressed) { if (pressed) seen.push_back(int(key)); });
    keyTap(SDLK_TAB);
    eng::Node* before = focused();
    ASSERT_NE(before, nullptr);
    seen.clear();
    keyTap(SDLK_F11);
    keyTap(SDLK_RETURN, KMOD_LALT);
    step(120);
    EXPECT_TRUE(seen.empty()) << "the window's keys reached the game";
    EXPECT_EQ(focused(), before) << "Alt+Enter pressed the focused button";
    keyTap(SDLK_RETURN);
    EXPECT_FALSE(seen.empty()) << "Enter alone is the game's";
    ed->setObservers(nullptr, nullptr);

    std::unique_ptr<eng::Renderer> window(eng::createSDLRenderer());
    eng::RendererConfig cfg;
    cfg.kind = eng::BackendKind::Window;
    cfg.windowWidth = 600;
    cfg.windowHeight = 600;
    cfg.vsync = false;
    ASSERT_TRUE(window->init(cfg));
    EXPECT_FALSE(window->isFullscreen());
    EXPECT_TRUE(window->toggleFullscreen());
    EXPECT_TRUE(window->isFullscreen());
    EXPECT_TRUE(window->toggleFullscreen());
    EXPECT_FALSE(window->isFullscreen());
}

} // namespace
} // namespace controlstest
