// The battle HUD in the real battle: counters and their formats, hit points with the double-hit-
// point split, the countdown, the boss bar, the record head and line of an endless run, the
// buttons and their settings, the segment evaluation board and the developer buttons.
#include "BattleHarness.h"

#include <cmath>

#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/Buffs.h"
#include "battle/DevMode.h"
#include "battle/FightHud.h"
#include "battle/MapLayer.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Text.h"
#include "platform/UserDefault.h"

namespace battletest {
namespace {

// Searches depth first, the node itself before its children, and returns the first match, so of
// two widgets with the same name the earlier one in the tree wins. A null root gives null, which
// lets callers pass on a failed lookup.
eng::Node* findByName(eng::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (eng::Node* c : root->getChildren())
        if (eng::Node* n = findByName(c, name)) return n;
    return nullptr;
}

// Adds to the battle fixture what HUD tests share: the sprite sheets, lookups of widgets by name
// and a battle with a chosen boss. The lookups keep nothing between calls, so they also hold good
// after a test has started another battle.
class HudTest : public BattleTest {
protected:
    // The base set-up has to come first, since the sheets go into the sprite frame cache of the
    // engine it brings up. The tests start battles without the loading screen, so nobody else
    // would load them.
    void SetUp() override {
        BattleTest::SetUp();
        // The sheets the loading screen gives the battle's HUD.
        auto* frames = eng::SpriteFrameCache::getInstance();
        for (const char* sheet : {"UI/UI_zhandou", "UI/UI_paiming", "UI/UI_tongguan"})
            ASSERT_TRUE(frames->addSpriteFramesWithFile(std::string(sheet) + ".plist")) << sheet;
    }
    void TearDown() override {
        // The developer switch lives outside the fixture and would otherwise stay on for the tests
        // that follow.
        setDevMode(false);
        BattleTest::TearDown();
    }

    // Needs a started battle; the HUD is searched for again on each call.
    eng::Node* hud() const { return battle->getUILayer()->getChildByTag(GameLayer::kHudTag); }
    eng::Node* widget(const std::string& name) const { return findByName(hud(), name); }
    // Looks a widget up and casts it to the wanted type. A missing widget or one of another type
    // is recorded as a failure, but the test goes on and null comes back, so callers must be ready
    // for it.
    template <class T>
    T* as(const std::string& name) const {
        auto* w = dynamic_cast<T*>(widget(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string atlas(const std::string& name) const {
        auto* a = as<eng::ui::TextAtlas>(name);
        return a ? a->getString() : "";
    }
    // The fallback of -1 lies outside the 0 to 100 of a real bar, so a missing bar cannot pass for
    // an empty one.
    float bar(const std::string& name) const {
        auto* b = as<eng::ui::LoadingBar>(name);
        return b ? b->getPercent() : -1;
    }
    std::string picture(const std::string& name) const {
        auto* i = as<eng::ui::ImageView>(name);
        return i ? i->getTextureName() : "";
    }
    // Looks through the recorded calls for one that starts with the effect's file name. The space
    // at the end of the pattern keeps a name from matching a longer one that begins the same way.
    // Calls pile up until a test clears them.
    bool played(int effect) const {
        const std::string want = std::string("playEffect ") + SoundManager::kEffectFiles[effect] + " ";
        for (const auto& c : audio->calls)
            if (c.rfind(want, 0) == 0) return true;
        return false;
    }
    // A stage mission whose script has only the given boss, for the boss bar.
    GameLayer* startBossMission(int bossId) {
        // The boss stands a million points off the field, so it does not arrive while a test
        // drives the bar by hand. Only the enemy id changes from call to call.
        services.writeAsset("tmx/hudboss.tmx",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" "
                            "width=\"20\" height=\"30\" tilewidth=\"32\" tileheight=\"32\">\n <objectgroup name=\"enemy\">\n"
                            "  <properties><property name=\"type\" type=\"int\" value=\"0\"/></properties>\n"
                            "  <object x=\"320\" y=\"-1000000\"><properties><property name=\"isBoss\" type=\"int\" value=\"1\"/>"
                            "<property name=\"enemyid\" type=\"int\" value=\"" +
                                std::to_string(bossId) + "\"/></properties><point/></object>\n </objectgroup>\n</map>\n");
        // createInstance hands back an existing battle, so the old one has to be taken off the
        // scene first, with a frame in between, before a new one can be made.
        eng::Director::getInstance()->getRunningScene()->removeAllChildren();
        step(1);
        auto* table = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        // Works on a copy, so that changing the script name below does not alter the mission table
        // for other tests.
        mission_ = *table->getMissionDataById(11001);
        mission_.tmx = "hudboss.tmx";
        // The battle reads its mission through this static pointer, which is why the copy is a
        // member of the fixture and not a local variable.
        GameLayer::curMissionData = &mission_;
        battle = GameLayer::createInstance(GameLayer::STAGE);
        if (battle) eng::Director::getInstance()->getRunningScene()->addChild(battle);
        step(1);
        return battle;
    }

    // Backs GameLayer::curMissionData after startBossMission; it has to stay in place as long as
    // that battle runs.
    mission_Data mission_;
};

// Sets the values straight on the battle and reads the HUD without stepping a frame, so the
// setters themselves must refresh the counters.
TEST_F(HudTest, CountersShowTheWholeScoreTheKmAndTheStars) {
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    EXPECT_EQ(atlas("atl_juli"), "0.00");
    EXPECT_EQ(atlas("atl_fenshu"), "0");
    const struct {
        float distance, score;
        int stars;
        // Distance is shown in thousands with two decimals and rounded, 56789 as 56.79, while the
        // score is cut to a whole number, 999.7 as 999.
        const char *km, *shown;
    } rows[] = {{1234, 999.7f, 7, "1.23", "999"}, {0, 0, 0, "0.00", "0"}, {56789, 123456.2f, 321, "56.79", "123456"}};
    for (const auto& r : rows) {
        battle->setDis(r.distance);
        battle->setScore(r.score);
        battle->setStars(r.stars);
        EXPECT_EQ(atlas("atl_juli"), r.km) << r.distance;
        EXPECT_EQ(atlas("atl_fenshu"), r.shown) << r.score;
        EXPECT_EQ(atlas("atl_shuliang"), std::to_string(r.stars));
    }
    EXPECT_EQ(FightHud::countdownText(65), "01:05");
    // Rounding carries over: 0.9997 km reads 1.00 and not 0.99.
    EXPECT_EQ(FightHud::kmText(999.7f), "1.00");
}

TEST_F(HudTest, DoubleHitPointsShareTheRangeBetweenTheTwoBars) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    PlayerPlane* plane = battle->getPlayer_layer()->getPlayerPlane();
    ASSERT_NE(plane, nullptr);
    // With the buff, the upper half of the range fills the second bar and the lower half the main
    // one. 75 % gives a full main bar and (75 - 50) x 2 = 50 on the second; 30 % gives 30 x 2 = 60
    // and an empty second. At exactly 50 % the second bar is empty and the mark is gone.
    const struct {
        bool twice;
        int percent;
        float main, second;
        bool mark;
    } rows[] = {
        {false, 75, 75, 0, false}, {true, 75, 100, 50, true}, {true, 30, 60, 0, false},
        {true, 50, 100, 0, false}, {true, 100, 100, 100, true}, {false, 30, 30, 0, false},
    };
    for (const auto& r : rows) {
        plane->setDoubleHpBuff(r.twice);
        battle->changeHpPercnet(r.percent, false);
        EXPECT_FLOAT_EQ(bar("log_xuetiao"), r.main) << r.twice << " " << r.percent;
        // Without the buff only the main bar is checked.
        if (!r.twice) continue;
        EXPECT_FLOAT_EQ(bar("log_xuetiao1"), r.second) << r.percent;
        EXPECT_EQ(widget("atl_shuzi")->isVisible(), r.mark) << r.percent;
    }
    EXPECT_EQ(atlas("atl_shuzi"), ".1");

    // An animated change runs in about 30 frames, a step a frame; running down to exactly 0
    // hides the mark at once.
    plane->setDoubleHpBuff(true);
    battle->changeHpPercnet(100, false);
    // From 100 to 50 percent only the second bar moves, from full to empty, while the main one
    // stays full.
    battle->changeHpPercnet(50, true);
    EXPECT_FALSE(widget("atl_shuzi")->isVisible());
    step(1);
    const float first = bar("log_xuetiao1");
    EXPECT_LT(first, 100);
    // One step of about thirty takes roughly 3.3 off the 100, so the bar must have begun to move
    // but not have jumped.
    EXPECT_GT(first, 90);
    step(29);
    EXPECT_FLOAT_EQ(bar("log_xuetiao1"), 0);
    EXPECT_FLOAT_EQ(bar("log_xuetiao"), 100);
    // A hit reaches the bar through the heroine.
    plane->setDoubleHpBuff(false);
    battle->changeHpPercnet(100, false);
    // Losing a quarter of her full hit points leaves 75 percent; here the heroine tells the
    // battle, which passes the change on to the bar.
    plane->addPlayerHP(-float(plane->getMaxHp()) / 4);
    step(31);
    EXPECT_NEAR(bar("log_xuetiao"), 75, 1);
}

// changeBossTime carries both the seconds left and the present star rating, so the test drives the
// clock and the stars through the same call.
TEST_F(HudTest, TheCountdownShowsMinutesAndSecondsBlinksAtTheEndAndRatingStarsLeave) {
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    auto* time = as<eng::ui::Text>("tab_daojishi");
    ASSERT_NE(time, nullptr);
    // Blinking begins below ten seconds: 10 is still steady, 9 blinks.
    const struct {
        int seconds;
        const char* shown;
        bool blinking;
    } rows[] = {{180, "03:00", false}, {65, "01:05", false}, {60, "01:00", false}, {10, "00:10", false}, {9, "00:09", true}, {3, "00:03", true}};
    for (const auto& r : rows) {
        battle->changeBossTime(r.seconds, 3);
        EXPECT_EQ(time->getString(), r.shown);
        EXPECT_EQ(time->getActionByTag(FightHud::kBlinkTag) != nullptr, r.blinking) << r.seconds;
    }
    step(15); // a quarter of a second: red
    // No green and a strong red tell the warning colour from the white of the resting text.
    EXPECT_EQ(time->getColor().g, 0);
    EXPECT_GT(time->getColor().r, 200);
    battle->changeBossTime(-1, 3);
    EXPECT_EQ(time->getString(), "00:03") << "a time below 0 shows nothing new";
    // Going back up to 180 must stop the blinking and also reset the colour, because an action
    // stopped halfway would leave the text tinted.
    battle->changeBossTime(180, 3);
    EXPECT_EQ(time->getActionByTag(FightHud::kBlinkTag), nullptr);
    EXPECT_EQ(time->getColor(), eng::Color3B::WHITE);

    // Rating stars: the third leaves below 3 stars, the second below 2; 3 brings both back.
    eng::Node* star2 = widget("img_xing2");
    eng::Node* star3 = widget("img_xing3");
    battle->changeBossTime(160, 2);
    // Three quarters of a second give the leaving star time to finish before its visibility is
    // read.
    step(45);
    EXPECT_FALSE(star3->isVisible());
    EXPECT_TRUE(star2->isVisible());
    battle->changeBossTime(150, 1);
    step(45);
    EXPECT_FALSE(star2->isVisible());
    // No frame is stepped after this call, so both stars must be back at once and at their resting
    // scale of 0.7, whatever their leaving did to it.
    battle->changeBossTime(180, 3);
    for (eng::Node* s : {star2, star3}) {
        EXPECT_TRUE(s->isVisible());
        EXPECT_FLOAT_EQ(s->getScale(), 0.7f);
    }
}

// Starts a battle for each boss and compares the pictures chosen from its id, then changes the
// boss within one battle, and last follows the bar that trails behind the real one.
TEST_F(HudTest, TheBossBarShowsElementNameAndATrailingBar) {
    const struct {
        int boss;
        const char *element, *name;
    } rows[] = {
        {42001, "jg_20.png", "jg_11.png"}, // no element: the layout's icon
        {42009, "jg_19.png", "jg_13.png"}, // water
        {42022, "jg_17.png", "jg_16.png"}, // fire
        {42032, "jg_18.png", "jg_25.png"}, // wood
        {42024, "jg_19.png", "jg_24.png"},
        {42002, "jg_20.png", "jg_12.png"},
    };
    for (const auto& r : rows) {
        ASSERT_NE(startBossMission(r.boss), nullptr) << r.boss;
        eng::Node* group = widget("img_bossxuetiao");
        ASSERT_NE(group, nullptr);
        // The boss group and its time panel stay hidden until the battle announces the boss.
        EXPECT_FALSE(group->isVisible());
        EXPECT_FALSE(widget("pnl_cengrong")->isVisible());
        battle->showBossHP(true);
        EXPECT_TRUE(group->isVisible());
        EXPECT_TRUE(widget("pnl_cengrong")->isVisible());
        EXPECT_EQ(as<eng::ui::Text>("tab_daojishi")->getString(), "03:00");
        EXPECT_EQ(picture("img_yuansu"), r.element) << r.boss;
        EXPECT_EQ(picture("img_bossname"), r.name) << r.boss;
        // 31 frames are just over half a second, enough for the bounce to end at full scale.
        step(31);
        EXPECT_FLOAT_EQ(group->getScale(), 1.0f) << "it bounces in within half a second";
    }
    // The next boss of the same run: no element shows the layout's icon again, not the last one's;
    // a picture without a name picture shows no name.
    ASSERT_NE(startBossMission(42009), nullptr);
    battle->showBossHP(true);
    EXPECT_EQ(picture("img_yuansu"), "jg_19.png");
    // Changes the id in the running battle's script, so the same HUD has to show another boss; a
    // new battle would begin with a fresh layout and could not show a leftover icon.
    battle->getEnemy_Layer()->getBossScript()->enemyid = 42001;
    battle->showBossHP(true);
    EXPECT_EQ(picture("img_yuansu"), "jg_20.png");
    EXPECT_TRUE(widget("img_bossname")->isVisible());
    battle->getEnemy_Layer()->getBossScript()->enemyid = 40095; // the turret of obstacle stages
    battle->showBossHP(true);
    EXPECT_FALSE(widget("img_bossname")->isVisible());
    battle->getEnemy_Layer()->getBossScript()->enemyid = 42001;
    battle->showBossHP(true);
    // Lets the entrance of the bar finish before the trail is measured.
    step(31);

    // The trail is found by its tag as a child of the bar itself.
    auto* trail = dynamic_cast<eng::ProgressTimer*>(widget("log_bossxuetiao")->getChildByTag(FightHud::kTrailTag));
    ASSERT_NE(trail, nullptr);
    EXPECT_FLOAT_EQ(trail->getPercentage(), 100);
    // The real bar drops to 40 at once. The trail follows over about thirty frames: after 15 it is
    // still on its way between 100 and 40, after 31 it has arrived.
    battle->changeBossHP(40);
    EXPECT_FLOAT_EQ(bar("log_bossxuetiao"), 40);
    step(15);
    EXPECT_GT(trail->getPercentage(), 40);
    EXPECT_LT(trail->getPercentage(), 100);
    step(16);
    EXPECT_FLOAT_EQ(trail->getPercentage(), 40);
    battle->showBossHP(false);
    EXPECT_FALSE(widget("img_bossxuetiao")->isVisible());
    EXPECT_FALSE(widget("pnl_cengrong")->isVisible());
}

// The head and the line need both an endless run and a stored best distance. The first two rows
// each lack one of these, the third has both.
TEST_F(HudTest, TheRecordHeadAndLineNeedABestDistanceInAnEndlessRun) {
    const struct {
        int stageType, best;
        bool head;
    } rows[] = {{GameLayer::ENDLESS, 0, false}, {GameLayer::STAGE, 3000, false}, {GameLayer::ENDLESS, 3000, true}};
    for (const auto& r : rows) {
        // Stored before the battle starts, since the head is already checked at the end of the
        // entrance.
        BaseGameData::getInstance()->setallFlyDistance(r.best);
        ASSERT_NE(startBattle(r.stageType), nullptr);
        ASSERT_TRUE(runEntrance());
        EXPECT_EQ(widget("img_touxiang")->isVisible(), r.head) << r.stageType << " " << r.best;
        // With a best of 3000 this puts her at 2400, so 600 are left, just outside the 550 at
        // which the line is made. At 3 points a frame the missing 50 take about 17 frames.
        battle->setDis(r.best > 0 ? float(r.best) - 600 : 2400);
        eng::Node* line = nullptr;
        // 120 frames cover 360 points at normal speed, far more than the 50 needed, so a line
        // still missing afterwards is one that is not coming.
        for (int i = 0; i < 120 && !line; ++i) {
            step(1);
            line = battle->getUILayer()->getChildByTag(FightHud::kRecordLineTag);
        }
        if (!r.head) {
            EXPECT_EQ(line, nullptr) << r.stageType << " " << r.best;
            continue;
        }
        EXPECT_EQ(picture("img_touxiang"), "pm_touxiang1.png");
        EXPECT_EQ(as<eng::ui::Text>("tab_name")->getString(), "当前最远距离");
        ASSERT_NE(line, nullptr);
        // Without this reference the node could be freed when the HUD takes it off, and the reads
        // of its parent at the end would touch dead memory.
        eng::RefPtr<eng::Node> keepLine(line); // read after the HUD removes it
        // Made once 550 points are left, then it rides down with the distance: its centre row
        // crosses the middle of the screen when the record is reached.
        float left = float(r.best) - battle->getDistance();
        EXPECT_LE(left, FightHud::kRecordLineAhead);
        // The line stands as far above the middle row, 480, as there is distance left: 549 left
        // puts it at 1029. The tolerance is a little more than the 3 points of one frame.
        EXPECT_NEAR(line->getPositionY(), left + 480, 3.5f);
        EXPECT_FLOAT_EQ(line->getScale(), 0.8f);
        EXPECT_EQ(atlas("atl_juli1"), FightHud::kmText(left));
        while (battle->getDistance() < float(r.best)) step(1);
        EXPECT_NEAR(line->getPositionY(), float(r.best) - battle->getDistance() + 480, 0.01f);
        EXPECT_NEAR(line->getPositionY(), 480, 3.5f);
        EXPECT_FALSE(widget("img_touxiang")->isVisible()) << "the record is passed";
        // From the middle of the screen the line has some 480 points to fall, about 160 frames at
        // normal speed, so 400 leave ample room.
        for (int i = 0; i < 400 && line->getParent(); ++i) step(1);
        EXPECT_EQ(line->getParent(), nullptr) << "gone below the screen";
    }
}

// The record line reads as a line across the screen: its dashes span the width, it passes under the
// HUD's buttons, and its portrait and number stand clear of the spirit-ball column, on either hand.
TEST_F(HudTest, TheRecordLineCrossesTheScreenUnderTheButtonsAndClearOfTheBalls) {
    // Takes two opposite corners to screen coordinates and orders them by minimum and absolute
    // difference, so a mirrored node still gives a rectangle of positive size.
    auto box = [](eng::Node* n) {
        const eng::Vec2 a = n->convertToWorldSpace(eng::Vec2::ZERO);
        const eng::Vec2 b = n->convertToWorldSpace(eng::Vec2(n->getContentSize().width, n->getContentSize().height));
        return eng::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    };
    for (bool left : {false, true}) {
        SCOPED_TRACE(left ? "left-handed" : "right-handed");
        BaseGameData::getInstance()->setIsPlayWithLeft(left);
        BaseGameData::getInstance()->setallFlyDistance(3000);
        ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
        ASSERT_TRUE(runEntrance());
        // 500 are left, already inside the 550, so the line comes within the first frames.
        battle->setDis(2500);
        eng::Node* line = nullptr;
        for (int i = 0; i < 120 && !line; ++i) {
            step(1);
            line = battle->getUILayer()->getChildByTag(FightHud::kRecordLineTag);
        }
        ASSERT_NE(line, nullptr);
        EXPECT_LT(line->getLocalZOrder(), hud()->getLocalZOrder()) << "under the HUD";
        ASSERT_NE(battle->getBallMenu(), nullptr);
        EXPECT_LT(line->getLocalZOrder(), battle->getBallMenu()->getLocalZOrder()) << "under the balls";

        // The limits start the wrong way round, so the first dash sets both. If no dash is found
        // they keep these values and the checks below fail.
        float dashesFrom = 1e9f, dashesTo = -1e9f;
        eng::Rect marker;
        for (eng::Node* c : line->getChildren()) {
            auto* s = dynamic_cast<eng::Sprite*>(c);
            if (!s || !s->getSpriteFrame()) continue;
            const eng::Rect r = box(s);
            // Parts are told apart by comparing frame pointers with the ones in the cache, since
            // the children are not looked up by name here.
            if (s->getSpriteFrame() == eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("zd_xuxian.png")) {
                dashesFrom = std::min(dashesFrom, r.getMinX());
                dashesTo = std::max(dashesTo, r.getMaxX());
            } else if (s->getSpriteFrame() == eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("pm_kuang.png")) {
                marker = r;
            }
        }
        EXPECT_LE(dashesFrom, 0);
        EXPECT_GE(dashesTo, 640) << "the dashes cross the screen";
        // A portrait frame that was not found leaves the rectangle empty, which would pass the
        // overlap check below for no reason.
        ASSERT_GT(marker.size.width, 0) << "the portrait frame";
        for (eng::Node* ball : battle->getBallMenu()->getChildren()) {
            const eng::Rect b = box(ball);
            // Only the horizontal ranges count, because the line travels down past each ball.
            // Being wholly on one side is enough, so the same check serves both hands.
            EXPECT_TRUE(marker.getMaxX() < b.getMinX() || marker.getMinX() > b.getMaxX())
                << "the portrait lies in the ball column at x " << b.getMinX() << ".." << b.getMaxX();
        }
    }
}

// Two kills leave the panel parked and hidden, the third shows it with the count, and the end of
// the combo parks it again.
TEST_F(HudTest, TheComboPanelSlidesInFromTheThirdKillAndOutWhenTheComboEnds) {
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    eng::Node* panel = widget("img_liansha");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FLOAT_EQ(panel->getPositionX(), FightHud::kComboOut);
    battle->addKill();
    battle->addKill();
    EXPECT_FALSE(panel->isVisible());
    battle->addKill();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(atlas("atl_lianshashu"), "3");
    // Seven frames are just over a tenth of a second, enough for the slide to end exactly on its
    // inner position.
    step(7);
    EXPECT_FLOAT_EQ(panel->getPositionX(), FightHud::kComboIn);
    battle->addKill();
    EXPECT_EQ(atlas("atl_lianshashu"), "4");
    step(70); // the combo window of 1 s runs out: out in 0.1 s, then parked
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FLOAT_EQ(panel->getPositionX(), FightHud::kComboOut);
    EXPECT_EQ(battle->getKill(), 0);
}

// The best score is stored before the start; 400 stays below it and 501 is the first whole score
// above it.
TEST_F(HudTest, TheNewBestBadgeComesOnceAboveTheBestScore) {
    BaseGameData::getInstance()->setallScore(500);
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    eng::Node* badge = widget("img_new");
    battle->setScore(400);
    EXPECT_FALSE(badge->isVisible());
    battle->setScore(501);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_NE(badge->getNumberOfRunningActions(), 0u) << "it pulses";
}

// Checks the order of events after a segment: the board waits, pops up, shows its stars with the
// voice for the rating and leaves, and only then does the map begin to change.
TEST_F(HudTest, TheEvaluationBoardShowsItsStarsThenTheMapChanges) {
    const struct {
        int stars, voice;
    } rows[] = {{1, sfx::kGood}, {2, sfx::kGreat}, {3, sfx::kExcellent}};
    for (const auto& r : rows) {
        ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
        ASSERT_TRUE(runEntrance());
        // Drops the sounds of the start and of the row before, so the voice found below belongs to
        // this board.
        audio->calls.clear();
        battle->showEvaluation(r.stars, 1500);
        eng::Node* board = battle->getUILayer()->getChildByName("tongguan");
        ASSERT_NE(board, nullptr);
        eng::RefPtr<eng::Node> keepBoard(board); // read after the battle removes it
        EXPECT_EQ(board->getLocalZOrder(), 5);
        EXPECT_EQ(board->getPosition(), eng::Vec2(320, 550));
        // The board is there from the start but scaled to nothing, so it stays unseen during its
        // wait.
        EXPECT_FLOAT_EQ(board->getScale(), 0);
        EXPECT_EQ(dynamic_cast<eng::ui::TextAtlas*>(findByName(board, "atl_tongguanshu"))->getString(), "1");
        EXPECT_EQ(dynamic_cast<eng::ui::TextAtlas*>(findByName(board, "atl_jifen"))->getString(), "1500");
        // 150 frames are 2.5 seconds, just past the 2.4 that the wait and the pop-up take.
        step(150); // waits 2 s, pops up in 0.4 s: the stars begin
        EXPECT_TRUE(findByName(board, "img_xing1")->isVisible());
        EXPECT_TRUE(played(r.voice)) << r.stars;
        step(60);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(findByName(board, "img_xing" + std::to_string(i))->isVisible(), i <= r.stars) << r.stars << " " << i;
        // An empty pending picture shows that no map change has been asked for while the board is
        // still up.
        EXPECT_TRUE(battle->getMap_Layer()->getPendingPicture().empty()) << "the map waits for the board";
        for (int i = 0; i < 120 && board->getParent(); ++i) step(1);
        EXPECT_EQ(board->getParent(), nullptr);
        const std::string next = battle->getMap_Layer()->getPendingPicture();
        EXPECT_NE(next.find("bgreward.png"), std::string::npos) << next;
    }
}

// The left-hand setting mirrors the buttons across the 640 wide screen: 640 - 48 = 592 for the
// bomb and 640 - 585 = 55 for the skill.
TEST_F(HudTest, ButtonsFollowTheLeftHandSettingAndTheSegment) {
    const struct {
        bool left;
        int mission;
        float bombX, skillX;
        bool shown;
    } rows[] = {{false, 11001, 48, 585, true}, {true, 11001, 592, 55, true}, {false, 11007, 48, 585, false}};
    for (const auto& r : rows) {
        BaseGameData::getInstance()->setIsPlayWithLeft(r.left);
        BaseGameData::getInstance()->setBoomNum(2);
        ASSERT_NE(startBattle(GameLayer::STAGE, r.mission), nullptr);
        // Makes sure the mission really is of the kind the row means; otherwise the checks for
        // hidden buttons would say nothing.
        ASSERT_EQ(battle->getEnemy_Layer()->getStageType() == EnemyLayer::OBSTACLE, !r.shown);
        EXPECT_FLOAT_EQ(widget("img_bishaban")->getPositionX(), r.bombX);
        EXPECT_FLOAT_EQ(widget("img_jineng")->getPositionX(), r.skillX);
        EXPECT_EQ(widget("img_bishaban")->isVisible(), r.shown);
        EXPECT_EQ(widget("img_jineng")->isVisible(), r.shown);
        // In an obstacle stage the ball menu is not merely hidden but absent, so code that uses it
        // has to test for null.
        EXPECT_EQ(battle->getBallMenu() != nullptr, r.shown);
        EXPECT_EQ(atlas("atl_shizi"), "2");
        // The buffs put their icons into the HUD's own list, so both lookups must give the same
        // node. The cast brings the two pointers to one type for the comparison.
        EXPECT_EQ(static_cast<eng::Node*>(battle->getBuffs().getIconList()), widget("ListView_1"));
    }
}

TEST_F(HudTest, ThePauseButtonPausesTheBattle) {
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    eng::Node* pause = widget("img_zanting");
    ASSERT_NE(pause, nullptr);
    // The button's position is relative to its parent, while touches arrive in screen coordinates.
    const eng::Vec2 at = pause->getParent()->convertToWorldSpace(pause->getPosition());
    step(1); // drawn once: touches go by the last draw
    gamehost::app()->stepAndDraw(true);
    auto* touches = eng::Director::getInstance()->getEventDispatcher();
    touches->dispatchTouchBegan(1, at);
    // The press only shrinks the button; the pause comes with the release, so at this point the
    // battle must still be running.
    EXPECT_FLOAT_EQ(pause->getScale(), 0.8f);
    EXPECT_FALSE(battle->getIsPause());
    touches->dispatchTouchEnded(1, at);
    EXPECT_TRUE(battle->getIsPause());
}

// Either the run's switch or the stored setting is enough to show the buttons; with neither the
// menu is not created at all.
TEST_F(HudTest, DiagnosticButtonsOnlyInDeveloperMode) {
    const struct {
        const char* how;
        bool run, setting, shown;
    } rows[] = {{"a player", false, false, false}, {"--dev", true, false, true}, {"the setting", false, true, true}};
    for (const auto& r : rows) {
        // Both switches are set for each row before its battle starts, so nothing carries over
        // from the row before.
        setDevMode(r.run);
        platform::userDefault().setBoolForKey("devMode", r.setting);
        ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
        auto* buttons = dynamic_cast<eng::Menu*>(battle->getUILayer()->getChildByName("diagnostics"));
        EXPECT_EQ(buttons != nullptr, r.shown) << r.how;
    }
    // The fixture's tear-down resets only the run's switch, so the stored setting has to be
    // removed here.
    platform::userDefault().removeKey("devMode");
}

} // namespace
} // namespace battletest
