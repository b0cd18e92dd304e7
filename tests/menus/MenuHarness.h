// The menus driven headless as a player meets them: the real root scene, the built assets with
// the menu sheets, the tables, a new profile in a scratch folder, and the menu root opened as the
// end of a load opens it. Tests change the profile first, then open the menus, step frames and
// tap widgets where they are on screen.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "data/GameData.h"
#include "engine/core/Node.h"
#include "platform/Audio.h"
#include "tests/support/GameHost.h"

class BaseGameData;
class GameUILayer;

namespace menutest {

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The menu root for `page` (10000: the main menu, or the sign-in page on a new day), with its
    // page's entrance played out.
    GameUILayer* openMenus(int page = 10000);
    // Frames without drawing.
    void step(int frames = 1);
    // Steps until the page with that tag takes taps (at most `frames`).
    bool waitClickable(int tag, int frames = 300);
    // A finger down and up at the node's centre, then one frame.
    void tap(eng::Node* n);
    // A visible node named `name` below `root` (depth first), or null.
    static eng::Node* find(eng::Node* root, const std::string& name);
    // The current page of the menu root with that tag, or null.
    eng::Node* page(int tag) const;
    eng::Node* scene() const;
    // A floating prompt with that text is on screen.
    bool hasPrompt(const std::string& text) const;
    // Writes the profile, drops it and reads it back from the save file.
    BaseGameData* reloadProfile();
    // Replaces a table by one read from `json` written as the asset `file` (e.g. "json/gift.json");
    // the real tables come back for the next test.
    template <class Table>
    void replaceTable(const char* tableName, const std::string& file, const std::string& json) {
        services.writeAsset(file, json);
        forgetResolvedNames();
        auto* t = new Table();
        ASSERT_TRUE(t->readLocalData()) << "the fixture " << file;
        replaced = true;
        GameDataManger::getInstance()->clearDataByName(tableName);
        GameDataManger::getInstance()->RegisterData(t, tableName);
    }

    // The file service looks names up afresh (a written fixture replaces a name read before).
    static void forgetResolvedNames();

    BaseGameData* data = nullptr;
    gamehost::Services services;
    platform::RecordingAudio* audio = nullptr;
    GameUILayer* root = nullptr;
    bool replaced = false;
};

} // namespace menutest
