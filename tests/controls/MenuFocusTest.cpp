// The menus walked with keys: the focus goes only to what a tap would press, reaches a button by
// Tab and the arrows, shows its mark, presses with Enter; and touches through the window's bars.
#include <SDL.h>

#include <algorithm>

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

} // namespace
} // namespace controlstest
