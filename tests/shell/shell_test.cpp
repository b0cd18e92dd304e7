// The application shell driven through the real root scene, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ShellHarness.h"
#include "app/GameScene.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "engine/core/Director.h"
#include "engine/resources/TextureCache.h"
#include "engine/core/Scene.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "screens/UILogoLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/LoadingLayer.h"
#include "ui/Util.h"

using namespace eng;
using shelltest::ShellTest;

namespace {

Scene* scene() { return Director::getInstance()->getRunningScene(); }

// Matches from the first character only, so whatever a recorded call holds after the prefix is
// ignored.
int countPrefix(const std::vector<std::string>& calls, const std::string& prefix) {
    return int(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// Looks at direct children only; a tag deeper in the tree is not counted.
int countTag(Node* parent, int tag) {
    int n = 0;
    for (Node* c : parent->getChildren()) n += c->getTag() == tag;
    return n;
}

// Records which handler ran on which object.
class Target : public Ref {
public:
    // Only the ENDED phase is recorded, so one full tap adds one entry even if the handler also
    // hears the touch begin.
    std::vector<std::string> calls;
    void ok(Ref*, TouchEventType t) {
        if (t == TouchEventType::ENDED) calls.push_back("ok");
    }
    void no(Ref*, TouchEventType t) {
        if (t == TouchEventType::ENDED) calls.push_back("no");
    }
};

} // namespace

TEST_F(ShellTest, FactoryGivesPagesForIdsAndNothingOutsideTheTable) {
    launch();
    struct Case {
        int id;
        bool page;
    };
    // The false cases lie just outside the range (9999, 10000, 10030) and in a gap inside it
    // (10018), so a plain range check in the factory would not pass.
    for (Case c : {Case{10008, true}, Case{10012, true}, Case{10016, true}, Case{10027, true}, Case{10028, true},
                   Case{10001, true}, Case{10029, true}, Case{10018, false}, Case{10000, false}, Case{10030, false},
                   Case{9999, false}}) {
        BaseUI* p = BaseUIFactory::createUIByType(c.id, -1);
        EXPECT_EQ(p != nullptr, c.page) << c.id;
        // The tag must equal the id, because the other tests find pages in the scene by that
        // number.
        if (p) {
            EXPECT_EQ(p->getTag(), c.id);
        }
    }
    EXPECT_NE(dynamic_cast<UILogoLayer*>(BaseUIFactory::createUIByType(10001, -1)), nullptr);
}

TEST_F(ShellTest, PathsResolveByTheFirstMatchingFileType) {
    launch();
    struct Case {
        const char* name;
        const char* folder;
    };
    // x.png.tmx lands in game/ because .png is matched before .tmx, and it matches anywhere in the
    // name, not just at the end. STAGE.TMX gets no folder because the match is case-sensitive, and
    // readme gets none because it has no known type.
    for (Case c : {Case{"bg3.png", "game/bg3.png"}, Case{"ui_tusu.plist", "game/ui_tusu.plist"},
                   Case{"x.png.tmx", "game/x.png.tmx"}, Case{"reward0.tmx", "tmx/reward0.tmx"},
                   Case{"kill.csb", "csb/kill.csb"}, Case{"111.xml", "xml/111.xml"}, Case{"tips.json", "json/tips.json"},
                   Case{"STAGE.TMX", "STAGE.TMX"}, Case{"readme", "readme"}}) {
        std::string full = Util::getFullPathByPath(c.name);
        std::string want = c.folder;
        // Compares only the end of the path, as the root in front of it depends on the machine.
        // The size test comes first: without it a path shorter than the wanted one would wrap the
        // unsigned subtraction, and compare would throw.
        EXPECT_TRUE(full.size() >= want.size() && full.compare(full.size() - want.size(), want.size(), want) == 0)
            << c.name << " -> " << full;
    }
    EXPECT_EQ(Util::getStringWithInt("bg", 3, ".png"), "bg3.png");
    EXPECT_EQ(Util::getOffset(), Vec2(0, 0));
    struct B64 {
        const char* in;
        const char* out;
    };
    // One, two and three input bytes cover both padding lengths and none: f gives Zg==, fo gives
    // Zm8= and foo gives Zm9v. The last case has bytes above 0x7f, which would encode wrongly if
    // they were sign-extended as plain chars.
    for (B64 b : {B64{"", ""}, B64{"f", "Zg=="}, B64{"fo", "Zm8="}, B64{"foo", "Zm9v"}, B64{"{\"id\":1}", "eyJpZCI6MX0="},
                  B64{"\xe5\xa4\xa9", "5aSp"}}) {
        char* e = Util::base64_encode(b.in);
        EXPECT_STREQ(e, b.out);
        // The encoder returns an array that the caller owns, for the empty string too.
        delete[] e;
    }
}

TEST_F(ShellTest, BackKeyIsDeadUntilTheFirstLoadThenShowsOneQuitBoard) {
    launch();
    loadSheet("UI/ui_tusu");
    // SetUp left isCanBack false, so this press must open nothing.
    pressBack();
    EXPECT_EQ(board(), nullptr);
    GameScene::isCanBack = true;
    pressBack();
    pressBack();
    ASSERT_NE(board(), nullptr);
    // Back was pressed twice with the flag set; the second press must neither stack another board
    // nor, as the sound count below shows, play the opening sound again.
    EXPECT_EQ(countTag(scene(), Util::kBoardTag), 1);
    auto* b = dynamic_cast<UIBoardLayer*>(board());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getText(), "确定不再多玩一会么？");
    auto* text = dynamic_cast<ui::Text*>(ShellTest::find(b, "tab_neirong"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "确定不再多玩一会么？");
    // Two-button board with the play-on and quit pictures.
    EXPECT_TRUE(ShellTest::find(b, "img_ban1")->isVisible());
    EXPECT_FALSE(ShellTest::find(b, "img_ban3")->isVisible());
    EXPECT_EQ(countPrefix(audio->calls, "playEffect audio/effcet_tanchuang.mp3 loop=0"), 1);
}

TEST_F(ShellTest, QuitBoardContinueClosesItAndQuitEndsTheLoop) {
    launch();
    loadSheet("UI/ui_tusu");
    GameScene::isCanBack = true;
    pressBack();
    step(30); // the board's entrance (0.4 s) ends, then its buttons answer
    // On the quit board btn_queding plays on and btn_quxiao quits, so swapping the two handlers
    // would end the game on the wrong button.
    tapNode(ShellTest::find(board(), "btn_queding"));
    EXPECT_EQ(board(), nullptr);
    EXPECT_FALSE(Director::getInstance()->isEnding());
    pressBack();
    step(30);
    tapNode(ShellTest::find(board(), "btn_quxiao"));
    EXPECT_EQ(board(), nullptr);
    // Quitting only marks the director as ending, so the test can still inspect the scene
    // afterwards.
    EXPECT_TRUE(Director::getInstance()->isEnding());
}

TEST_F(ShellTest, BoardButtonsWithoutHandlersCloseTheBoardWithTheButtonSound) {
    launch();
    loadSheet("UI/ui_tusu");
    for (const char* button : {"btn_queding", "btn_quxiao"}) {
        Util::showBoard(UIBoardLayer::TWO_BUTTONS, nullptr, nullptr, nullptr, 0, 0, "两个按钮");
        step(30);
        // Clears the calls of the previous round; otherwise the second button would find two
        // button sounds instead of one.
        audio->calls.clear();
        tapNode(ShellTest::find(board(), button));
        EXPECT_EQ(board(), nullptr) << button;
        EXPECT_EQ(countPrefix(audio->calls, "playEffect audio/effcet_anjian.mp3 loop=0"), 1)
            << button;
    }
}

TEST_F(ShellTest, OneButtonBoardShowsItsLabelAndCallsTheHandlerOnItsTarget) {
    launch();
    loadSheet("UI/ui_tusu");
    RefPtr<Target> t(new Target());
    // The new object starts with one reference and the RefPtr adds its own; dropping the first
    // leaves the RefPtr as the test's only owner, so the target lives until the test ends.
    t->release();
    Util::showBoard(UIBoardLayer::ONE_BUTTON, t.get(), boardHandler(&Target::ok), nullptr, UIBoardLayer::WENZI_LINGQU, 0,
                    "领取奖励");
    // A second board while one is open is ignored.
    Util::showBoard(UIBoardLayer::TWO_BUTTONS, nullptr, nullptr, nullptr, 0, 0, "second");
    EXPECT_EQ(countTag(scene(), Util::kBoardTag), 1);
    auto* b = dynamic_cast<UIBoardLayer*>(board());
    EXPECT_EQ(b->getText(), "领取奖励");
    EXPECT_TRUE(ShellTest::find(b, "img_ban3")->isVisible());
    EXPECT_FALSE(ShellTest::find(b, "img_ban2")->isVisible());
    auto* label = dynamic_cast<ui::ImageView*>(ShellTest::find(b, "img_singleOk"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getTextureName(), "wenzi_lingqu1.png");
    // Before the entrance ends the button does nothing.
    tapNode(ShellTest::find(b, "btn_queding_5"));
    EXPECT_TRUE(t->calls.empty());
    step(30);
    tapNode(ShellTest::find(b, "btn_queding_5"));
    // Exactly one entry proves both that the early tap was dropped rather than queued and that the
    // later one ran the handler once.
    EXPECT_EQ(t->calls, std::vector<std::string>{"ok"});
    // The caller's handler closes the board itself.
    EXPECT_NE(board(), nullptr);
}

TEST_F(ShellTest, HandlerWithoutTargetRunsOnTheBoardItself) {
    launch();
    loadSheet("UI/ui_tusu");
    // The board's own backCallback as the confirm handler: with no target it must run on the board.
    Util::showBoard(UIBoardLayer::ONE_BUTTON, nullptr, boardHandler(&UIBoardLayer::backCallback), nullptr, 0, 0, "x");
    step(30);
    tapNode(ShellTest::find(board(), "btn_queding_5"));
    EXPECT_EQ(board(), nullptr);
}

TEST_F(ShellTest, PromptsStackAndRemoveThemselves) {
    launch();
    loadSheet("UI/ui_tusu");
    // Prompts are counted against this number because the scene already holds its own children.
    size_t before = scene()->getChildrenCount();
    Node* a = Util::showPrompt("第一条");
    Node* b = Util::showPrompt("第二条");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(scene()->getChildrenCount(), before + 2);
    EXPECT_EQ(a->getContentSize(), Size(250, 80));
    // This call also adds a third prompt to the scene, which is why the next count is before + 3.
    EXPECT_EQ(Util::showPromptForReward("奖励")->getContentSize(), Size(300, 120));
    step(100); // a prompt lives 1.7 s (102 steps)
    EXPECT_EQ(scene()->getChildrenCount(), before + 3);
    // 104 steps in all, just past the 102 a prompt lives, so all three must have removed
    // themselves.
    step(4);
    EXPECT_EQ(scene()->getChildrenCount(), before);
}

TEST_F(ShellTest, BusyOverlaySwallowsEveryTouch) {
    launch();
    loadSheet("UI/ui_tusu");
    Util::removeLoading(); // nothing to remove: harmless
    Util::showBoard(UIBoardLayer::ONE_BUTTON, nullptr, nullptr, nullptr, 0, 0, "board");
    // The board's entrance has to be over first; otherwise the tap under the overlay would fail
    // for the wrong reason.
    step(30);
    Util::showLoading();
    step(1);
    ASSERT_NE(scene()->getChildByName("layer"), nullptr);
    tapNode(ShellTest::find(board(), "btn_queding_5"));
    EXPECT_NE(board(), nullptr) << "the overlay lets no touch through";
    Util::removeLoading();
    step(1);
    EXPECT_EQ(scene()->getChildByName("layer"), nullptr);
    // The same tap now closes the board, which shows that the overlay alone had stopped the
    // earlier one.
    tapNode(ShellTest::find(board(), "btn_queding_5"));
    EXPECT_EQ(board(), nullptr);
}

TEST_F(ShellTest, LogoLeadsToTheSplashOnTheFirstGameAfterTwoSeconds) {
    launch();
    ASSERT_NE(scene()->getChildByTag(10001), nullptr);
    EXPECT_TRUE(BaseGameData::getInstance()->getIsFirstGame());
    // At 60 steps a second the logo's two seconds are 120 steps. launch has already run one, so
    // this reaches 119 and the logo must still be there; three more make 122 and it must be gone.
    step(118);
    EXPECT_NE(scene()->getChildByTag(10001), nullptr);
    step(3);
    EXPECT_EQ(scene()->getChildByTag(10001), nullptr);
    EXPECT_NE(scene()->getChildByTag(10029), nullptr);
}

TEST_F(ShellTest, LogoLeadsToTheCoverWhenAProfileExists) {
    launch();
    // Set after launch but before the logo ends, since the flag is read when the logo hands over:
    // false leads to the cover (10026), true to the splash (10029).
    BaseGameData::getInstance()->setIsFirstGame(false);
    step(125);
    EXPECT_NE(scene()->getChildByTag(10026), nullptr);
    EXPECT_EQ(scene()->getChildByTag(10029), nullptr);
}

TEST_F(ShellTest, MenuRootShowsTheSignInPageOnANewDayAndTheMenuOtherwise) {
    launch();
    BaseGameData* data = BaseGameData::getInstance();
    // With the last sign-in set to today there is nothing to claim, so the root opens on the menu
    // page (10002) with the backdrop in view at x 0.
    data->setlastTime(data->getDayData());
    GameUILayer* root = GameUILayer::create(10000, -1);
    ASSERT_NE(root, nullptr);
    scene()->addChild(root);
    EXPECT_NE(root->getChildByTag(10002), nullptr);
    Node* bg = root->getChildByName("spr_bg_main");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->getPositionX(), 0);
    // The backdrop is stretched to the 640-wide design: a picture 320 wide would get a scale of 2.
    EXPECT_EQ(bg->getScaleX(), 640 / bg->getContentSize().width);
    root->removeFromParent();

    // Picks a day that is sure to differ from today: 2 when today is 1, otherwise 1.
    data->setlastTime(data->getDayData() == 1 ? 2 : 1);
    root = GameUILayer::create(10000, -1);
    scene()->addChild(root);
    EXPECT_NE(root->getChildByTag(10017), nullptr);
    // Behind the sign-in page the backdrop is parked off screen, beyond the 640-wide view.
    EXPECT_EQ(root->getChildByName("spr_bg_main")->getPositionX(), 1000);
    // The calls were not cleared between the two roots, so this total covers both.
    EXPECT_EQ(countPrefix(audio->calls, "playMusic audio/bgm_ui.mp3 loop=1"), 2);
}

TEST_F(ShellTest, ChangeLayerSlidesThePageInAndBlocksItUntilTheEntranceEnds) {
    launch();
    BaseGameData::getInstance()->setlastTime(-10);
    GameUILayer* root = GameUILayer::create(10000, -1);
    scene()->addChild(root);
    Node* bg = root->getChildByName("spr_bg_main");
    bg->setPositionX(1000); // a page leaving the menu moves the backdrop out itself
    BaseUIFactory::ChangeLayer(10002, 10013);
    // The old page goes at once, while the new one is still sliding; only the new page needs
    // frames to finish.
    EXPECT_EQ(root->getChildByTag(10002), nullptr);
    auto* page = dynamic_cast<BaseUI*>(root->getChildByTag(10013));
    ASSERT_NE(page, nullptr);
    // Clicks stay blocked while the page moves from x -320 to 0, so a tap cannot hit a button in
    // passing.
    EXPECT_FALSE(page->getCanClick());
    EXPECT_EQ(page->getPositionX(), -320);
    step(7);
    EXPECT_TRUE(page->getCanClick());
    EXPECT_EQ(page->getPositionX(), 0);
    BaseUIFactory::ChangeLayer(10013, 10002);
    // No step has run since the change, so returning to the menu must put the backdrop back
    // immediately, not by an animation.
    EXPECT_EQ(bg->getPositionX(), 0);
    // 10006 pops in by scale.
    BaseUIFactory::ChangeLayer(10002, 10006);
    auto* pop = dynamic_cast<BaseUI*>(root->getChildByTag(10006));
    EXPECT_FLOAT_EQ(pop->getScale(), 0.3f);
    step(19);
    EXPECT_TRUE(pop->getCanClick());
    EXPECT_FLOAT_EQ(pop->getScale(), 1.0f);
    // No menu root: nothing happens.
    root->removeFromParent();
    // The call must return quietly when the running scene has no menu root to change.
    BaseUIFactory::ChangeLayer(10006, 10013);
}

TEST_F(ShellTest, SoundManagerHonoursTheSwitchesAndAddressesTheLastPlay) {
    launch();
    SoundManager* sm = SoundManager::getInstance();
    BaseGameData* data = BaseGameData::getInstance();
    // Both plays loop, so neither can end by itself before the checks below.
    sm->playEffect(23, true);
    platform::AudioHandle first = sm->handleFor(23);
    sm->playEffect(23, true);
    platform::AudioHandle second = sm->handleFor(23);
    EXPECT_NE(first, second);
    // An id remembers only its latest play: stopping 23 ends the second handle and leaves the
    // first one looping.
    sm->stopEffect(23);
    EXPECT_TRUE(audio->isEffectPlaying(first));
    EXPECT_FALSE(audio->isEffectPlaying(second));
    data->setIsPlayEffect(false);
    sm->playEffect(3, false);
    // A handle of 0 means nothing was started, which is what the effect switch must bring about.
    EXPECT_EQ(sm->handleFor(3), 0u);
    data->setIsPlayBGM(false);
    audio->calls.clear();
    sm->playBGM(2, true);
    sm->resumeBGM();
    sm->pauseBGM();
    sm->stopBGM();
    // With music switched off, play and resume never reach the audio service, but pause and stop
    // still do, so music already running can be silenced.
    EXPECT_EQ(audio->calls, (std::vector<std::string>{"pauseMusic", "stopMusic"}));
    // Both switches go back on so that the two plays below are refused for their ids and not for
    // the switches.
    data->setIsPlayBGM(true);
    data->setIsPlayEffect(true);
    // Drops earlier lines, so the messages found below can only come from these two calls.
    logLines.clear();
    sm->playBGM(5, true);
    sm->playEffect(43, false);
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "BGM id is outline  id = 5"), logLines.end());
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "EFFECT id is outline  id = 43"), logLines.end());
    EXPECT_EQ(sm->getBGMVolume(), 65);
    EXPECT_EQ(sm->getEffectVolume(), 100);
}

TEST_F(ShellTest, ScreenshotOfTheQuitBoardOverAPage) {
    launch();
    loadSheet("UI/ui_tusu");
    step(125); // past the logo: the page behind is the cover (bare for now) or the splash
    BaseGameData::getInstance()->setlastTime(-10);
    GameUILayer* root = GameUILayer::create(10000, -1);
    scene()->addChild(root);
    // The centre of the screen before and after the board: the board's cream field covers it.
    auto centre = [] {
        Director::getInstance()->drawFrame(false);
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // lambda returns a double.
        EXPECT_TRUE(Director::getInstance()->getRenderer()->readPixels(px, w, h));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 960);
        double sum = 0; // mean brightness of a 200 x 80 patch around the centre, rows top down
        for (int y = 400; y < 480; ++y)
            for (int x = 220; x < 420; ++x)
                for (int c = 0; c < 3; ++c) sum += px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
        // Each pixel has four bytes, of which the first three are summed, so the sum is divided by
        // 200 x 80 x 3 = 48000 samples and the result lies between 0 and 255.
        return sum / (200.0 * 80.0 * 3.0);
    };
    // Must be taken before the back key is pressed, as the last check compares against it.
    const double before = centre();
    GameScene::isCanBack = true;
    pressBack();
    step(40);
    std::filesystem::create_directories(VK_ARTIFACTS);
    std::string path = std::string(VK_ARTIFACTS) + "/quit_board.png";
    Director::getInstance()->drawFrame(false);
    ASSERT_TRUE(Director::getInstance()->getRenderer()->saveScreenshot(path));
    const double after = centre();
    EXPECT_GT(after, 200.0) << "the cream board field";
    // Both checks are needed: a backdrop at 195 under a board at 205 passes the first but rises by
    // only 10 and fails here, since a bright backdrop alone must not count as a board.
    EXPECT_GT(after - before, 15.0) << "the board covers the dimmed backdrop";
}

TEST_F(ShellTest, CoverTapRunsTheFirstLoadOnceThenOpensTheMenus) {
    launch();
    BaseGameData::getInstance()->setIsFirstGame(false);
    step(125);
    ASSERT_NE(scene()->getChildByTag(10026), nullptr);
    tap(Vec2(320, 300));
    // A second tap at the same spot must not start another load; the count below has to stay at
    // one.
    tap(Vec2(320, 300));
    int loaders = 0;
    for (Node* c : scene()->getChildren()) loaders += dynamic_cast<LoadingLayer*>(c) != nullptr;
    EXPECT_EQ(loaders, 1);
    // The cover is removed as the load begins, not when it ends.
    EXPECT_EQ(scene()->getChildByTag(10026), nullptr);
    // The lambda is called on the spot and yields the loader, or null, which the assertion below
    // catches.
    auto* loading = [&]() -> LoadingLayer* {
        for (Node* c : scene()->getChildren())
            if (auto* l = dynamic_cast<LoadingLayer*>(c)) return l;
        return nullptr;
    }();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->getTipText(), "小提示：第一次加载需要较长时间哦~");
    pressBack();
    EXPECT_EQ(board(), nullptr) << "the back key is dead during the first load";
    // Stops as soon as the menu root appears. The limit of 200 steps turns a load that never ends
    // into a failed assertion below instead of a hang.
    for (int i = 0; i < 200 && !GameUILayer::getFromRunningScene(); ++i) step(1);
    GameUILayer* root = GameUILayer::getFromRunningScene();
    ASSERT_NE(root, nullptr);
    // The flag was false while loading, so the load itself must have switched the back key on.
    EXPECT_TRUE(GameScene::isCanBack);
    // A first run has never signed in: the daily sign-in page opens before the menu.
    EXPECT_NE(root->getChildByTag(10017), nullptr);
    EXPECT_TRUE(BaseGameData::getInstance()->haveLocalData());
    // This test never calls loadSheet, so the frame can only be in the cache if the loading screen
    // put it there.
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("wenzi_queding.png"), nullptr);
    // The same key that did nothing during the load must now open the board, using the sheets that
    // were just loaded.
    pressBack();
    EXPECT_NE(board(), nullptr);
}
