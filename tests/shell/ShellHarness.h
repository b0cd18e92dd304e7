// Drives the real game headless: the offscreen back end, the built assets, a scratch writable
// folder, a recording audio service, the real root scene. Tests step frames and touch at design
// coordinates.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "engine/core/Node.h"
#include "platform/Audio.h"
#include "tests/support/GameHost.h"

namespace shelltest {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the game as at launch (root scene with the logo page).
    void launch();
    void step(int frames = 1);
    void tap(const eng::Vec2& p);
    // Taps the centre of a node (converted to design coordinates).
    void tapNode(eng::Node* n);
    void pressBack();
    // Loads a sprite sheet by name ("UI/ui_tusu") as the loading screen would.
    void loadSheet(const std::string& name);
    eng::Node* board();
    // Depth-first search by name below a node.
    static eng::Node* find(eng::Node* root, const std::string& name);
    gamehost::Services services;
    platform::RecordingAudio* audio = nullptr;
    std::vector<std::string> logLines;
    int sink = 0;
};

} // namespace shelltest
