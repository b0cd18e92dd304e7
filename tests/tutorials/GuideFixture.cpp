/*
 * Gives the tutorial tests a new player with the tutorials armed, a real battle to play and the
 * means to tap, search and photograph the running scene. Each test begins with a fresh profile and
 * may ask for another midway. Battles replace whatever the running scene held, and the helpers
 * step frames themselves so that their effects show on return.
 */
#include "GuideFixture.h"

#include <filesystem>

#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Renderer.h"
#include "engine/resources/SpriteFrameCache.h"
#include "tutorials/GuideLayer.h"
#include "tutorials/Guides.h"
#include "ui/LoadingLayer.h"
#include "ui/PageText.h"

using namespace eng;
namespace fs = std::filesystem;

namespace guidetest {

void GuideTest::SetUp() {
    MenuTest::SetUp();
    newPlayer();
}

void GuideTest::TearDown() {
    // The scene goes first, while the mission record and the services are still there for its
    // nodes. The static mission pointer is then cleared so it does not leak into the next test.
    Director::getInstance()->reset();
    GameLayer::curMissionData = nullptr;
    MenuTest::TearDown();
}

void GuideTest::newPlayer() {
    // The loaded profile and its file both go before the new one is made, and the tutorials are
    // armed before loading. Pointers to the earlier profile are dead afterwards.
    BaseGameData::destroyInstance();
    fs::remove(fs::path(services.dataDir) / BaseGameData::kSaveFile);
    BaseGameData::setNewProfileTutorials(true);
    data = BaseGameData::getInstance();
    data->LoadLocalData();
}

GuideLayer* GuideTest::guideOn(Node* n) { return n ? dynamic_cast<GuideLayer*>(n->getChildByTag(guides::kGuideTag)) : nullptr; }

// Press and release at one point with the same touch id, then one frame for the effects.
void GuideTest::tapAt(const Vec2& p) {
    auto* ed = Director::getInstance()->getEventDispatcher();
    ed->dispatchTouchBegan(1, p);
    ed->dispatchTouchEnded(1, p);
    step(1);
}

Vec2 GuideTest::centreOf(Node* n) {
    const Rect r = GuideLayer::screenBox(n);
    return Vec2(r.getMidX(), r.getMidY());
}

namespace {
void collectTexts(Node* n, std::vector<std::string>& out) {
    if (auto* t = dynamic_cast<PageText*>(n)) {
        // Stops here so that nodes inside the page text are not collected as well.
        out.push_back(t->getText());
        return;
    }
    if (auto* l = dynamic_cast<Label*>(n)) out.push_back(l->getString());
    for (Node* c : n->getChildren()) collectTexts(c, out);
}

Node* findSkipping(Node* r, const std::string& name) {
    // A hidden node hides its whole subtree. Guide overlays are passed over, so a name used in
    // both finds the page's own widget.
    if (!r || !r->isVisible() || dynamic_cast<GuideLayer*>(r)) return nullptr;
    if (r->getName() == name) return r;
    for (Node* c : r->getChildren())
        if (Node* f = findSkipping(c, name)) return f;
    return nullptr;
}
} // namespace

std::vector<std::string> GuideTest::textsOf(GuideLayer* g) {
    std::vector<std::string> out;
    if (g) collectTexts(g, out);
    return out;
}

Node* GuideTest::widget(Node* root, const std::string& name) { return findSkipping(root, name); }

GameLayer* GuideTest::startBattle(int stageType, int missionId) {
    // No loading page runs here, so its battle sheets are loaded by hand before the battle is
    // created.
    for (const std::string& sheet : LoadingLayer::battleSheets())
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet + ".plist", sheet + ".png");
    Scene* s = Director::getInstance()->getRunningScene();
    s->removeAllChildren();
    step(1);
    // Set before createInstance, and left null for other stage types, which ignore missionId.
    GameLayer::curMissionData = nullptr;
    if (stageType == GameLayer::STAGE) {
        auto* t = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        GameLayer::curMissionData = t ? t->getMissionDataById(missionId) : nullptr;
    }
    GameLayer* battle = GameLayer::createInstance(stageType);
    if (battle) s->addChild(battle);
    step(1);
    return battle;
}

bool GuideTest::runEntrance(GameLayer* battle, int limit) {
    for (int i = 0; i < limit && battle && !battle->getIsAddDis(); ++i) step(1);
    // Asked again after the loop, so an entrance ending on the last allowed frame counts; a null
    // battle gives false.
    return battle && battle->getIsAddDis();
}

void GuideTest::shot(const std::string& name) {
    fs::create_directories(VK_ARTIFACTS);
    // Drawn anew so the picture shows the current state.
    Director::getInstance()->drawFrame(false);
    EXPECT_TRUE(Director::getInstance()->getRenderer()->saveScreenshot(std::string(VK_ARTIFACTS) + "/" + name + ".png"));
}

} // namespace guidetest
