// What the player is told about the save file, in the real game headless: a save file that
// cannot be read is shown on a board over the menus and never written; a failed save is shown
// in one prompt per run.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ShellHarness.h"
#include "data/BaseGameData.h"
#include "engine/base/MainQueue.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Renderer.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/UIBoardLayer.h"
#include "ui/Util.h"

using namespace eng;
using shelltest::ShellTest;
namespace fs = std::filesystem;

namespace {

Scene* scene() { return Director::getInstance()->getRunningScene(); }

int labelsWithText(Node* n, const std::string& text) {
    if (!n) return 0;
    auto* l = dynamic_cast<Label*>(n);
    int count = l && l->getString() == text;
    for (Node* c : n->getChildren()) count += labelsWithText(c, text);
    return count;
}

} // namespace

TEST_F(ShellTest, AnUnreadableSaveIsToldOnABoardOverTheMenusAndNeverWritten) {
    const fs::path save = fs::path(services.dataDir) / BaseGameData::kSaveFile;
    fs::create_directory(save); // something in the file's place that cannot be read as one
    std::ofstream(save / "keep.txt") << "the player's";
    launch();
    step(125);
    ASSERT_NE(scene()->getChildByTag(screen::kCover), nullptr) << "a save is there: no first game";
    tap(Vec2(320, 300));
    for (int i = 0; i < 400 && !GameUILayer::getFromRunningScene(); ++i) step(1);
    ASSERT_NE(GameUILayer::getFromRunningScene(), nullptr);
    step(40); // the board's entrance

    auto* b = dynamic_cast<UIBoardLayer*>(board());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getText(), BaseGameData::loadNoticeText(BaseGameData::LoadNotice::Unreadable));
    EXPECT_EQ(b->getButtonType(), UIBoardLayer::ONE_BUTTON);
    fs::create_directories(VK_ARTIFACTS);
    Director::getInstance()->drawFrame(false);
    ASSERT_TRUE(Director::getInstance()->getRenderer()->saveScreenshot(std::string(VK_ARTIFACTS) + "/unreadable_save.png"));

    BaseGameData* profile = BaseGameData::getInstance();
    EXPECT_TRUE(profile->savesHeldBack());
    ASSERT_NE(profile->getCurPlane(), nullptr) << "the run plays on";
    tapNode(find(b, "btn_queding_5"));
    EXPECT_EQ(board(), nullptr);
    profile->showLoadNotice();
    EXPECT_EQ(board(), nullptr) << "told once";

    // Every save point of the run, going to the background included, leaves it alone.
    profile->addGold(100);
    profile->SaveData();
    gamehost::app()->applicationDidEnterBackground();
    gamehost::app()->applicationWillEnterForeground();
    EXPECT_TRUE(fs::is_directory(save));
    std::ifstream in(save / "keep.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the player's");
    EXPECT_EQ(std::distance(fs::directory_iterator(save), fs::directory_iterator()), 1);
}

TEST_F(ShellTest, AFailedSaveIsShownInOnePromptPerRun) {
    launch();
    loadSheet("UI/ui_tusu"); // the prompt's frame
    BaseGameData* profile = BaseGameData::getInstance();
    profile->LoadLocalData();
    ASSERT_TRUE(profile->flushSave());
    step(1); // the first save's report
    ASSERT_EQ(MainQueue::instance().pending(), 0u);
    profile->setSaveWriter([](int, const uint8_t*, size_t) -> ssize_t {
        errno = ENOSPC; // the disk is full
        return -1;
    });
    const std::string text = BaseGameData::kSaveFailedText;

    // The writer thread's report reaches the main thread through the main queue.
    ASSERT_TRUE(profile->SaveData());
    for (int i = 0; i < 5000 && MainQueue::instance().pending() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(MainQueue::instance().pending(), 0u);
    step(20); // fully faded in
    EXPECT_EQ(labelsWithText(scene(), text), 1);
    fs::create_directories(VK_ARTIFACTS);
    Director::getInstance()->drawFrame(false);
    ASSERT_TRUE(Director::getInstance()->getRenderer()->saveScreenshot(std::string(VK_ARTIFACTS) + "/save_failed.png"));

    // Further failures, while it shows and after it is gone, add none.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(profile->SaveData());
        EXPECT_FALSE(profile->flushSave());
        step(round == 0 ? 1 : 150);
        EXPECT_EQ(labelsWithText(scene(), text), round == 0 ? 1 : 0);
    }
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& l) { return l.find("Game SaveData failed") != std::string::npos; }),
              4);

    // Once the disk has room again the next save lands.
    profile->setSaveWriter({});
    profile->setGoldNum(321);
    ASSERT_TRUE(profile->SaveData());
    EXPECT_TRUE(profile->flushSave());
}
