/*
 * Drives the real menus for page tests: it launches the app, runs the first load, changes pages,
 * sends touches and reads back what is on screen or was played. Input and page changes are
 * followed by app ticks, so that their effects have happened before a test looks. Nodes are found
 * again by tag or name after each change, with null for absent ones. openMenus has to come first,
 * because page and showPage return null until there is a menu root.
 */
#include "MenuHarness.h"

#include <filesystem>

#include "app/GameScene.h"
#include "battle/GameLayer.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Renderer.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "ui/BaseUI.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/LoadingLayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

namespace menutest {

void MenuTest::SetUp() {
    ASSERT_TRUE(services.start("mapprops", VK_ASSETS));
    audio = services.audio;
    // Static members outlive a test, so both are put back before each one.
    GameScene::isCanBack = false;
    GameLayer::curMissionData = nullptr;
}

void MenuTest::TearDown() {
    Director::getInstance()->reset();
    GameLayer::curMissionData = nullptr; // it points into the tables, which go with the services
    SpriteFrameCache::getInstance()->removeAll();
    services.stop();
}

// A failed assert in here ends only this helper and not the calling test.
void MenuTest::openMenus() {
    ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
    step(1);
    Scene* scene = Director::getInstance()->getRunningScene();
    ASSERT_NE(scene, nullptr);
    // What the cover's tap does: the first load in menu mode.
    LoadingLayer::ChangeLayerWithLoading(scene->getChildByTag(screen::kLogo), LoadingLayer::MENUS, 0, true);
    for (int i = 0; i < 600 && !root(); ++i) step(1);
    ASSERT_NE(root(), nullptr) << "the first load reaches the menus";
}

GameUILayer* MenuTest::root() const { return GameUILayer::getFromRunningScene(); }

BaseUI* MenuTest::page(int id) const {
    return root() ? dynamic_cast<BaseUI*>(root()->getChildByTag(id)) : nullptr;
}

// The page on show is the first child of the menus that is a BaseUI with a tag in the screen
// range. With none, -1 is passed on as the page to leave.
static int currentPage(GameUILayer* root) {
    for (Node* c : root->getChildren())
        if (dynamic_cast<BaseUI*>(c) && c->getTag() >= screen::kFirst && c->getTag() <= screen::kLast) return c->getTag();
    return -1;
}

BaseUI* MenuTest::showPage(int id) {
    if (!root()) return nullptr;
    BaseUIFactory::ChangeLayer(currentPage(root()), id);
    step(8);
    return page(id);
}

BaseUI* MenuTest::showPage(BaseUI* p) {
    if (!root() || !p) return nullptr;
    // Read before the change, so p is not touched again after it has been handed over.
    int id = p->getTag();
    BaseUIFactory::ChangeLayer(currentPage(root()), p);
    step(8);
    return page(id);
}

void MenuTest::step(int frames, bool draw) {
    for (int i = 0; i < frames; ++i) gamehost::app()->stepAndDraw(draw);
}

void MenuTest::tap(const Vec2& p) {
    // Touches go front to back in the order of the last draw, as on a screen.
    Director::getInstance()->drawFrame(false);
    auto* ed = Director::getInstance()->getEventDispatcher();
    // Began and ended share one touch id and one point with no move between, which makes a tap and
    // not a drag.
    ed->dispatchTouchBegan(1, p);
    ed->dispatchTouchEnded(1, p);
    step(1);
}

void MenuTest::tapNode(Node* n) {
    ASSERT_NE(n, nullptr);
    Size s = n->getContentSize();
    // Aims at the middle of the node: a size of 100 by 40 gives the local point (50, 20), which is
    // then turned into world coordinates.
    tap(n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2)));
}

void MenuTest::shot(const std::string& name) {
    std::filesystem::create_directories(VK_ARTIFACTS);
    // Draws first, so the picture shows the present state even if the last steps ran without
    // drawing.
    Director::getInstance()->drawFrame(false);
    EXPECT_TRUE(Director::getInstance()->getRenderer()->saveScreenshot(std::string(VK_ARTIFACTS) + "/" + name + ".png"));
}

std::vector<std::string> MenuTest::prompts() const {
    std::vector<std::string> out;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return out;
    for (Node* c : scene->getChildren()) {
        // Only labels directly inside a Scale9Sprite that is itself a direct child of the scene
        // count as prompts.
        if (!dynamic_cast<Scale9Sprite*>(c)) continue;
        for (Node* l : c->getChildren())
            if (auto* label = dynamic_cast<Label*>(l)) out.push_back(label->getString());
    }
    return out;
}

int MenuTest::played(const std::string& file) const {
    int n = 0;
    // The match must start at the first character, and the space after the name keeps a longer
    // file name from counting. Each match adds 1.
    for (const std::string& c : audio->calls) n += c.rfind("playEffect " + file + " ", 0) == 0;
    return n;
}

Node* MenuTest::board() const {
    Scene* scene = Director::getInstance()->getRunningScene();
    return scene ? scene->getChildByTag(Util::kBoardTag) : nullptr;
}

void MenuTest::confirmBoard() {
    ASSERT_NE(board(), nullptr);
    step(30); // the board pops in before its buttons answer
    tapNode(find(board(), "btn_queding"));
}

// Depth first, starting with the root itself; the first match wins. A null root gives null, so
// lookups can be nested.
Node* MenuTest::find(Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (Node* c : root->getChildren())
        if (Node* f = find(c, name)) return f;
    return nullptr;
}

// Adds matches to out without clearing it, parents before their children, and goes on searching
// below a match.
void MenuTest::findAll(Node* root, const std::string& name, std::vector<Node*>& out) {
    if (!root) return;
    if (root->getName() == name) out.push_back(root);
    for (Node* c : root->getChildren()) findAll(c, name, out);
}

} // namespace menutest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 11); }
