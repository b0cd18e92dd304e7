// Drives the menus headless from the start: the real root scene, the first load through the
// loading screen (tables and a new profile), then pages switched in the menu root as the
// player's buttons switch them. Tests touch at design coordinates and read pages and profile.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "platform/Audio.h"
#include "tests/support/GameHost.h"

class BaseUI;
class GameUILayer;

namespace menutest {

class MenuTest : public ::testing::Test {
public:
    // Depth-first search by name below a node (the node included).
    static eng::Node* find(eng::Node* root, const std::string& name);
    static void findAll(eng::Node* root, const std::string& name, std::vector<eng::Node*>& out);

protected:
    void SetUp() override;
    void TearDown() override;
    // Launches the game and runs the first load into the menu root.
    void openMenus();
    // Switches the current page of the menu root to page `id` and waits for its entrance.
    BaseUI* showPage(int id);
    // Switches to an already created page (tagged by the caller) and waits for its entrance.
    BaseUI* showPage(BaseUI* page);
    // The page of the menu root with that tag, or null.
    BaseUI* page(int id) const;
    GameUILayer* root() const;
    void step(int frames = 1, bool draw = false);
    void tap(const eng::Vec2& p);
    // Taps the centre of a node; fails the test when the node is missing.
    void tapNode(eng::Node* n);
    // Writes the current frame to <artifacts>/<name>.png.
    void shot(const std::string& name);
    // The texts of the prompts on screen.
    std::vector<std::string> prompts() const;
    eng::Node* board() const;
    // How often an effect file was played.
    int played(const std::string& file) const;
    // Taps the dialog board's confirm button once its pop-in is over.
    void confirmBoard();


    gamehost::Services services;
    platform::RecordingAudio* audio = nullptr;
};

} // namespace menutest
