/*
 * Starts the game afresh for each test and drives its menus by frames and touches. SetUp launches
 * the app, empties the scene and loads tables, profile and sheets; a test may then change the
 * profile before openMenus adds the menu root to the running scene. Time passes only through step,
 * so whatever needs frames to happen has to be stepped for.
 */
#include "MenuHarness.h"

#include "app/GameScene.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "engine/base/Files.h"
#include "engine/core/Director.h"
#include "platform/FileService.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/resources/SpriteFrameCache.h"
#include "ui/BaseUI.h"
#include "ui/GameUILayer.h"
#include "ui/LoadingLayer.h"

namespace menutest {

using namespace eng;

void MenuTest::SetUp() {
    ASSERT_TRUE(services.start("menus", VK_ASSETS, true));
    audio = services.audio;
    ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
    Director::getInstance()->getRunningScene()->removeAllChildrenWithCleanup(true); // no logo page
    GameDataManger* tables = GameDataManger::getInstance();
    // The tables outlive a single test, so they are registered only when absent: on the first run
    // or after a test that replaced one.
    if (!tables->getDataByName("RewardData")) {
        ASSERT_TRUE(tables->RegisterAllDataMode());
    }
    data = BaseGameData::getInstance();
    data->LoadLocalData();
    for (const std::string& sheet : LoadingLayer::menuSheets())
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet + ".plist", sheet + ".png");
}

void MenuTest::TearDown() {
    Director::getInstance()->reset();
    SpriteFrameCache::getInstance()->removeAll();
    if (replaced) GameDataManger::destroyInstance(); // read afresh by the next test
    services.stop();
}

GameUILayer* MenuTest::openMenus(int pageId) {
    root = GameUILayer::create(pageId, -1);
    EXPECT_NE(root, nullptr);
    if (!root) return nullptr;
    Director::getInstance()->getRunningScene()->addChild(root);
    step(200); // the longest entrance (the main menu's) is over
    return root;
}

void MenuTest::step(int frames) {
    for (int i = 0; i < frames; ++i) gamehost::app()->stepAndDraw(false);
}

bool MenuTest::waitClickable(int tag, int frames) {
    // The page is looked up again on every pass, since it may appear or be exchanged while frames
    // run. With 0 frames the answer is false without a look.
    for (int i = 0; i < frames; ++i) {
        auto* p = dynamic_cast<BaseUI*>(page(tag));
        if (p && p->getCanClick()) return true;
        step(1);
    }
    return false;
}

void MenuTest::tap(Node* n) {
    // Leaves only this function; the calling test records the failure and runs on.
    ASSERT_NE(n, nullptr);
    Size s = n->getContentSize();
    Vec2 p = n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
    auto* ed = Director::getInstance()->getEventDispatcher();
    ed->dispatchTouchBegan(1, p);
    ed->dispatchTouchEnded(1, p);
    step(1);
}

Node* MenuTest::find(Node* r, const std::string& name) {
    // An invisible node hides its whole subtree from the search.
    if (!r || !r->isVisible()) return nullptr;
    if (r->getName() == name) return r;
    for (Node* c : r->getChildren())
        if (Node* f = find(c, name)) return f;
    return nullptr;
}

Node* MenuTest::page(int tag) const {
    GameUILayer* r = GameUILayer::getFromRunningScene();
    return r ? r->getChildByTag(tag) : nullptr;
}

void MenuTest::forgetResolvedNames() {
    if (auto* fs = dynamic_cast<platform::FileService*>(&eng::files())) fs->setAssetRoots(fs->assetRoots());
}

Node* MenuTest::scene() const { return Director::getInstance()->getRunningScene(); }

bool MenuTest::hasPrompt(const std::string& text) const {
    // Looks exactly two levels below the scene, and the text must match in full.
    for (Node* frame : scene()->getChildren())
        for (Node* c : frame->getChildren())
            if (auto* l = dynamic_cast<Label*>(c); l && l->getString() == text) return true;
    return false;
}

BaseGameData* MenuTest::reloadProfile() {
    // Save, drop, then load: pointers to the old profile are invalid afterwards, so callers go on
    // with the returned one.
    data->SaveData();
    BaseGameData::destroyInstance(); // waits for the write
    data = BaseGameData::getInstance();
    data->LoadLocalData();
    return data;
}

} // namespace menutest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 11); }
