/*
 * Starts the game host around each test and drives a live battle frame by frame. SetUp writes the
 * stage files and loads the data before it launches the app; a test then calls startBattle, often
 * runEntrance, then killHeroine or press, and reads the outcome from the panels, the profile and
 * the recorded audio calls. These steps share the battle pointer, which owns nothing: the running
 * scene holds the battle, so the pointer has to be cleared whenever the scene drops its children.
 */
#include "ResultsHarness.h"

#include "actors/PlayerPlane.h"
#include "audio/SoundManager.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/Widget.h"
#include "ui/BaseUI.h"

namespace resultstest {

namespace {
std::string quietStage(int kind) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" width=\"20\" "
           "height=\"30\" tilewidth=\"32\" tileheight=\"32\">\n <objectgroup name=\"enemy\">\n  <properties><property "
           "name=\"type\" type=\"int\" value=\"" +
           std::to_string(kind) +
           "\"/></properties>\n  <object x=\"320\" y=\"-1000000\"><properties><property name=\"isBoss\" type=\"int\" "
           "value=\"1\"/><property name=\"enemyid\" type=\"int\" value=\"42001\"/></properties><point/></object>\n "
           "</objectgroup>\n</map>\n";
}
} // namespace

void ResultsTest::SetUp() {
    ASSERT_TRUE(services.start("results", VK_ASSETS, true));
    eng::Random::seedAll(5);
    for (int i = 1; i <= 15; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "tmx/endless%02d.tmx", i);
        services.writeAsset(name, quietStage(0));
    }
    services.writeAsset("tmx/stage01.tmx", quietStage(0));
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
    // The panels and the battle's pictures come from these sheets in a running game.
    for (const char* sheet : {"UI/UI_tongguan", "UI/ui_tusu", "UI/UI_daoju", "game/daojuzt", "UI/UI_zhandou"})
        eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(std::string(sheet) + ".plist",
                                                                      std::string(sheet) + ".png");
    ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
    step(1);
}

void ResultsTest::TearDown() {
    // The director is reset before the sprite frames are emptied and the services stopped.
    // curMissionData is static, so left set it would carry a pointer into the next test, past the
    // destruction of the data manager it was looked up in.
    eng::Director::getInstance()->reset();
    battle = nullptr;
    GameLayer::curMissionData = nullptr;
    eng::SpriteFrameCache::getInstance()->removeAll();
    services.stop();
    GameDataManger::destroyInstance();
}

// Replaces whatever the scene shows, so a test can call it once per case. missionId matters for
// STAGE alone; other types start with no mission data. Returns null without a running scene or
// when no battle could be created.
GameLayer* ResultsTest::startBattle(int stageType, int missionId) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    scene->removeAllChildren();
    battle = nullptr;
    step(1);
    GameLayer::curMissionData = nullptr;
    if (stageType == GameLayer::STAGE) {
        auto* t = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        GameLayer::curMissionData = t ? t->getMissionDataById(missionId) : nullptr;
    }
    battle = GameLayer::createInstance(stageType);
    if (battle) scene->addChild(battle);
    step(1);
    return battle;
}

bool ResultsTest::runEntrance(int limit) {
    for (int i = 0; i < limit && battle && !battle->getIsAddDis(); ++i) step(1);
    return battle && battle->getIsAddDis();
}

void ResultsTest::step(int frames) {
    for (int i = 0; i < frames; ++i) gamehost::app()->stepAndDraw(false);
}

PlayerPlane* ResultsTest::heroine() const { return PlayerPlane::peekInstance(); }

// Waits for one of four outcomes: the battle ends, its pause state flips, the plane is gone or
// alive again, or 600 frames pass. Running out of frames is no failure here, so callers check for
// the panel they expect.
void ResultsTest::killHeroine() {
    const bool pausedBefore = battle->getIsPause();
    ASSERT_NE(heroine(), nullptr);
    heroine()->BlowUp();
    for (int i = 0; i < 600 && !battle->isEnded() && battle->getIsPause() == pausedBefore; ++i) {
        PlayerPlane* p = heroine();
        if (!p || !p->getIsDead()) break;
        step(1);
    }
}

// An empty holder looks for the button directly under the page's root. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void ResultsTest::press(BaseUI* page, const std::string& holder, const std::string& name) {
    ASSERT_NE(page, nullptr) << name;
    eng::Node* h = holder.empty() ? page->getUI() : page->getUIbyName(holder);
    auto* b = dynamic_cast<eng::ui::Widget*>(h ? h->getChildByName(name) : nullptr);
    ASSERT_NE(b, nullptr) << holder << "/" << name;
    // A touch on the button's centre through the dispatcher, as a finger does.
    eng::Size s = b->getContentSize();
    eng::Vec2 at = b->convertToWorldSpace(eng::Vec2(s.width / 2, s.height / 2));
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    eng::Director::getInstance()->visitFrame(); // the touch order of what is on screen now
    ed->dispatchTouchBegan(7, at);
    ed->dispatchTouchEnded(7, at);
}

int ResultsTest::countEffect(int id) const {
    // The trailing space ends the file name, so a longer name with the same start does not match.
    // The log grows until a test clears it.
    std::string want = std::string("playEffect ") + SoundManager::kEffectFiles[id] + " ";
    int n = 0;
    for (const auto& c : services.audio->calls) n += c.rfind(want, 0) == 0;
    return n;
}

bool ResultsTest::playedEffect(int id) const { return countEffect(id) > 0; }

} // namespace resultstest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 13); }
