// The real game headless for the controls: the root scene (with its keyboard and pad controls),
// the tables, a new profile in a scratch folder, stage scripts of our own that keep a battle open,
// and input as the desktop delivers it: SDL key and mouse events through the application.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "battle/GameLayer.h"
#include "engine/base/Types.h"
#include "tests/support/GameHost.h"

class GameUILayer;
namespace eng {
class Node;
}

namespace controlstest {

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Frames without drawing (as headless runs step).
    void step(int frames = 1);
    // A battle of the stage type on the root scene, its entrance played out (with the battle's
    // sprite sheets loaded as the loading screen loads them).
    GameLayer* startBattle(int stageType = GameLayer::ENDLESS);
    // The menu root with the main menu, its entrance played out.
    GameUILayer* openMainMenu();
    // An SDL key event (SDLK_* code, with modifiers) through the application, as a window gets it.
    void key(int sdlKey, bool down, int mod = 0);
    // Pressed, one frame, released, one frame.
    void keyTap(int sdlKey, int mod = 0);
    // SDL mouse button events at a window point (origin top left).
    void mouse(float x, float y, bool down);
    // The node's centre in design points.
    static eng::Vec2 centreOf(const eng::Node* n);
    // The first visible node named `name` under the running scene.
    static eng::Node* find(const std::string& name);

    gamehost::Services services;
    GameLayer* battle = nullptr;
};

} // namespace controlstest
