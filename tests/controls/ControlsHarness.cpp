/*
 * Brings up the whole game without a player for the control tests and gives them hands to work it
 * with. SetUp starts the host services, replaces the stages with quiet ones, loads the data and
 * launches the app; TearDown undoes this so that the next test starts clean. startBattle and
 * openMainMenu swap the contents of the one running scene, so each call ends what the last one
 * opened. Key and mouse helpers build SDL events and hand them to the app's own handler, while
 * step runs the frames in which the game acts on them.
 */
#include "ControlsHarness.h"

#include <SDL.h>

#include "app/GameScene.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/resources/SpriteFrameCache.h"
#include "ui/GameUILayer.h"
#include "ui/LoadingLayer.h"

namespace controlstest {

using namespace eng;

namespace {

// A stage that never ends on its own: one boss record far beyond any test's flight.
std::string openStage(int kind) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<map version=\"1.0\" orientation=\"orthogonal\" width=\"20\" height=\"30\" tilewidth=\"32\" "
           "tileheight=\"32\">\n <objectgroup name=\"enemy\">\n"
           "  <properties><property name=\"type\" type=\"int\" value=\"" +
           std::to_string(kind) +
           "\"/></properties>\n"
           "  <object x=\"320\" y=\"-1000000\"><properties><property name=\"isBoss\" type=\"int\" value=\"1\"/>"
           "<property name=\"enemyid\" type=\"int\" value=\"42001\"/></properties><point/></object>\n"
           " </objectgroup>\n</map>\n";
}

// Searches depth first, a parent before its children, and returns the first match or null. A
// hidden node hides everything below it, so a button on a page that is not showing is not found.
Node* findBelow(Node* r, const std::string& name) {
    if (!r || !r->isVisible()) return nullptr;
    if (r->getName() == name) return r;
    for (Node* c : r->getChildren())
        if (Node* f = c ? findBelow(c, name) : nullptr) return f;
    return nullptr;
}

} // namespace

void ControlsTest::SetUp() {
    // Must come first, because the stage files below are written through these services. If it
    // fails, the test body is skipped but TearDown still runs.
    ASSERT_TRUE(services.start("controls", VK_ASSETS, true));
    // A fixed seed, set before anything loads, makes random choices repeat from run to run.
    Random::seedAll(7);
    for (int i = 1; i <= 15; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "tmx/endless%02d.tmx", i);
        services.writeAsset(name, openStage(0));
    }
    services.writeAsset("tmx/stage01.tmx", openStage(0));
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
    ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
    step(1);
}

void ControlsTest::TearDown() {
    // The scene goes first, as its nodes may still use what is released below. The battle pointer
    // is cleared because it points into that scene, and the mission record is dropped before the
    // tables it came from are destroyed last.
    Director::getInstance()->reset();
    battle = nullptr;
    GameLayer::curMissionData = nullptr;
    SpriteFrameCache::getInstance()->removeAll();
    services.stop();
    GameDataManger::destroyInstance();
}

void ControlsTest::step(int frames) {
    for (int i = 0; i < frames; ++i) gamehost::app()->stepAndDraw(false);
}

// Returns null if the battle cannot be created. An entrance that never ends fails the test but
// still returns the battle, after at most 600 frames of waiting.
GameLayer* ControlsTest::startBattle(int stageType) {
    Scene* scene = Director::getInstance()->getRunningScene();
    // Tests call this repeatedly, so the earlier battle is removed and a frame run before a new
    // one is made.
    scene->removeAllChildren();
    step(1);
    for (const std::string& sheet : LoadingLayer::battleSheets())
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet + ".plist", sheet + ".png");
    // Cleared first so that an endless battle does not inherit the mission of an earlier stage
    // battle.
    GameLayer::curMissionData = nullptr;
    if (stageType == GameLayer::STAGE) {
        auto* t = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        GameLayer::curMissionData = t ? t->getMissionDataById(11001) : nullptr;
    }
    battle = GameLayer::createInstance(stageType);
    if (!battle) return nullptr;
    scene->addChild(battle);
    GameScene::isCanBack = true; // as the loading screen leaves it once a battle is loaded
    for (int i = 0; i < 600 && !battle->getIsAddDis(); ++i) step(1);
    EXPECT_TRUE(battle->getIsAddDis()) << "the entrance did not end";
    step(60); // the start sprint is over too
    return battle;
}

GameUILayer* ControlsTest::openMainMenu() {
    Scene* scene = Director::getInstance()->getRunningScene();
    scene->removeAllChildrenWithCleanup(true);
    for (const std::string& sheet : LoadingLayer::menuSheets())
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet + ".plist", sheet + ".png");
    GameScene::isCanBack = true;
    BaseGameData* data = BaseGameData::getInstance();
    data->setlastTime(data->getDayData()); // signed in today: the main menu, not the sign-in page
    auto* root = GameUILayer::create(10000, -1);
    EXPECT_NE(root, nullptr);
    // The check above does not stop the function, so a null menu has to be kept out of the scene;
    // callers test the result.
    if (root) scene->addChild(root);
    step(200);
    return root;
}

// Only the key symbol is filled in, not the scancode. No frame runs here, so a key stays held
// until the matching call with down false.
void ControlsTest::key(int sdlKey, bool down, int mod) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sdlKey;
    e.key.keysym.mod = Uint16(mod);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    gamehost::app()->handleEvent(e);
}

// The frame between press and release lets code that reads held keys once per frame see the tap. A
// tap therefore costs two frames.
void ControlsTest::keyTap(int sdlKey, int mod) {
    key(sdlKey, true, mod);
    step(1);
    key(sdlKey, false, mod);
    step(1);
}

// Mouse id 0 keeps the event apart from those SDL makes out of touches. Coordinates are cut to
// whole pixels, so 99.9 becomes 99.
void ControlsTest::mouse(float x, float y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = int(x);
    e.button.y = int(y);
    gamehost::app()->handleEvent(e);
}

// The middle is taken in the node's own space and then converted, so its parents' position and
// scale count: a 200 by 80 button converts (100, 40).
Vec2 ControlsTest::centreOf(const Node* n) {
    const Size& s = n->getContentSize();
    return n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
}

Node* ControlsTest::find(const std::string& name) { return findBelow(Director::getInstance()->getRunningScene(), name); }

} // namespace controlstest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 7); }
