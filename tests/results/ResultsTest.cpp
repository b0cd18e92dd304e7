// The result, revive, relay and pause panels as the battle shows them: the rewards and rows of a
// won mission, the chain of offers after a death, the pause countdown, the paid refill, and the
// ways back to the menus.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ResultsHarness.h"
#include "actors/PlayerPlane.h"
#include "app/ScreenQuery.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "data/PlaneData.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "platform/Scramble.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "results/GameFail.h"
#include "results/GameOver.h"
#include "results/GameOverDeadContinue.h"
#include "results/GamePause.h"
#include "results/GameVictory.h"
#include "results/ResultCommon.h"
#include "ui/GameUILayer.h"
#include "ui/LoadingLayer.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace resultstest {
namespace {

// A missing node gives a text that no expectation uses, so the comparison fails instead of
// dereferencing null.
std::string textAt(Node* n) { return n ? screenquery::textOf(n) : std::string("<missing>"); }

bool promptShown(const std::string& text) {
    return !screenquery::findOnScreen([&](const Node* n) { return screenquery::textOf(n) == text; }).empty();
}

// The save file as plain text, once the writer has put the last save on disk.
std::string saveFile() {
    // Without the flush a save still waiting to be written would be missed, and a check that
    // nothing was saved could pass wrongly.
    BaseGameData::getInstance()->flushSave();
    std::ifstream in(eng::files().getWritablePath() + BaseGameData::kSaveFile, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // Running the scramble over the stored bytes gives back the JSON text, in which the tests
    // search for single fields.
    platform::scramble(text, platform::assetKey());
    return text;
}

// The current heroine's passive skill set to (type, num) for the rest of the test.
void setPassive(int type, int num) {
    // Changes the profile's plane in place, so it has to run before the battle whose rewards it
    // should affect, and it stays in force until the next call.
    PLANE_DATA* plane = BaseGameData::getInstance()->getCurPlane();
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(plane->skill, nullptr);
    plane->skill->type = type;
    plane->skill->num = num;
}

TEST(ResultRules, GoldStarAndDistanceFiguresKeepTheirPrecision) {
    // Gold is 0.15 a star, times the bonus percentage, times 100 plus the skill percentage, cut to
    // a whole number only at the end. Cutting earlier shows: 13 stars give 1.95, and with bonus
    // 120 that is 2.34, so 2; cutting 1.95 to 1 first would end at 1.
    struct Gold {
        int stars, bonus, skill, gold;
    } gold[] = {
        {40, 100, 0, 6},   // 6.0
        {40, 150, 20, 10}, // 9.0 x 120 / 100 = 10.8
        {7, 100, 0, 1},    // 1.05
        {0, 150, 20, 0},
        {13, 120, 0, 2},   // 2.34
        {100, 100, 10, 16}, // 15 x 110 / 100 = 16.5
    };
    for (const Gold& g : gold)
        EXPECT_EQ(results::rewardGold(g.stars, g.bonus, g.skill), g.gold) << g.stars << " stars, bonus " << g.bonus;
    // A star scores 2 points, raised by the skill percentage: 7 x 2 x 150 / 100 = 21.
    EXPECT_EQ(results::starScore(7, 50), 21);
    EXPECT_EQ(results::starScore(40, 0), 80);
    // The label shows kilometres cut to two decimals, while the score counts 0.3 a metre from the
    // full distance: 1234.5 x 0.3 = 370.35, so 370.
    EXPECT_EQ(results::distanceLabel(1234.5f), "飞行距离(1.23km)");
    EXPECT_EQ(results::distanceScore(1234.5f, 0), 370);
    EXPECT_EQ(results::distanceScore(1234.5f, 10), 407); // 370.35 x 110 / 100 = 407.385
    EXPECT_EQ(results::distanceLabel(0), "飞行距离(0.00km)");
}

class VictoryTest : public ResultsTest {
protected:
    // Wins mission 11001 with these stars and returns its panel once it is shown.
    GameVictory* win(int stars, float distance = 0) {
        if (!startBattle(GameLayer::STAGE)) return nullptr;
        // Fixed thresholds make the rating independent of the mission table: below 5 stars rates
        // 1, from 5 rates 2, from 10 rates 3. They are written into the shared mission entry, so
        // they must be set after startBattle has chosen it and before the victory reads it.
        GameLayer::curMissionData->star2 = 5;
        GameLayer::curMissionData->star3 = 10;
        battle->setStars(stars);
        battle->setDis(distance);
        battle->NormalVictory(nullptr);
        // The panel comes up some frames after the victory call. Stopping on the frame it appears
        // lets callers time its animation from there; after 200 frames without it the result is
        // null.
        for (int i = 0; i < 200 && !panel<GameVictory>(); ++i) step(1);
        return panel<GameVictory>();
    }
    // Pairs each row's label with its value. A row without exactly two texts is left out, and a
    // missing list gives no rows, so a broken layout shows up as a wrong row count.
    std::vector<std::pair<std::string, std::string>> rows(GameVictory* v) {
        std::vector<std::pair<std::string, std::string>> out;
        auto* list = dynamic_cast<ui::ListView*>(v->getUIbyName("lst_cengrong"));
        if (!list) return out;
        for (Node* row : list->getItems()) {
            std::vector<std::string> texts;
            for (Node* c : row->getChildren())
                if (dynamic_cast<ui::Text*>(c)) texts.push_back(screenquery::textOf(c));
            if (texts.size() == 2) out.emplace_back(texts[0], texts[1]);
        }
        return out;
    }
};

TEST_F(VictoryTest, GoldAndDetailRowsFollowTheSkillAndBonusRules) {
    // Each skill type touches one figure. Type 2 with 20 raises gold, 40 x 0.15 x 1.5 x 1.2 =
    // 10.8, so 10, and leaves the star score at 80. Type 8 with 50 raises the star score of 7
    // stars from 14 to 21 and leaves the gold at 1.
    struct Case {
        int stars, goldBuff, skillType, skillNum, gold;
        const char* starRow;
        const char* starScore;
    } cases[] = {
        {40, 100, 0, 0, 6, "星星得分(40)", "80"},
        {40, 150, 2, 20, 10, "星星得分(40)", "80"},
        {7, 100, 8, 50, 1, "星星得分(7)", "21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.starRow);
        setPassive(c.skillType, c.skillNum);
        BaseGameData* profile = BaseGameData::getInstance();
        profile->setGoldBuff(c.goldBuff);
        // Read before the win, because the reward has already been paid into the profile by the
        // time the panel is returned.
        const int goldBefore = profile->getGoldNum();
        GameVictory* v = win(c.stars, 1234.5f);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->getGold(), c.gold);
        EXPECT_EQ(profile->getGoldNum(), goldBefore + c.gold);
        // getUIbyName2 reaches two names deep; the gold figure sits one level further down, hence
        // the extra child lookup.
        Node* pill = v->getUIbyName2("img_ban", "Image_5_0_6");
        EXPECT_EQ(textAt(pill ? pill->getChildByName("atl_jinbi") : nullptr), std::to_string(c.gold));
        EXPECT_EQ(textAt(v->getUIbyName2("img_ban", "atl_defen")), std::to_string(int(battle->getScore())));
        auto r = rows(v);
        // Fatal on purpose: the lines below index four rows. The first two stay at zero because
        // nothing is shot down in this battle.
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[0], std::make_pair(std::string("击杀得分(0)"), std::string("0")));
        EXPECT_EQ(r[1], std::make_pair(std::string("连击得分(0)"), std::string("0")));
        EXPECT_EQ(r[2], std::make_pair(std::string(c.starRow), std::string(c.starScore)));
        EXPECT_EQ(r[3], std::make_pair(std::string("飞行距离(1.23km)"), std::string("370")));
        auto* share = v->getUIbyName("img_anniu2");
        ASSERT_NE(share, nullptr);
        // The share holder is expected both hidden and moved far off the screen.
        EXPECT_FALSE(share->isVisible());
        EXPECT_GT(share->getPositionX(), 5000);
    }
}

TEST_F(VictoryTest, StarsLandOneAfterTheOtherWithTheRatingsSound) {
    struct Case {
        int stars, rating, sound;
    } cases[] = {{0, 1, 18}, {5, 2, 19}, {12, 3, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rating);
        // Emptied for each case, or a sound from an earlier case could satisfy the check.
        services.audio->calls.clear();
        GameVictory* v = win(c.stars);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->getRating(), c.rating);
        EXPECT_TRUE(playedEffect(c.sound));
        auto lit = [&](int i) { return v->getUIbyName2("img_anxing" + std::to_string(i), "img_xing" + std::to_string(i)); };
        // 0.1 s in: only the first; 0.4 s: the second; 0.7 s: the third.
        const int at[3] = {6, 24, 42};
        for (int i = 1, frame = 0; i <= 3; ++i) {
            // Steps only the difference to the next checkpoint: 6 frames, then 18, then 18. At 60
            // frames a second these land on 0.1, 0.4 and 0.7 s after the panel appeared.
            step(at[i - 1] - frame);
            frame = at[i - 1];
            for (int j = 1; j <= 3; ++j)
                EXPECT_EQ(lit(j)->isVisible(), j <= i && j <= c.rating) << "star " << j << " at frame " << frame;
        }
        // One more second lets the landing animation finish, after which the earned stars must
        // rest at their normal size.
        step(60);
        for (int j = 1; j <= c.rating; ++j) EXPECT_FLOAT_EQ(lit(j)->getScale(), 1.0f);
    }
}

TEST_F(VictoryTest, TheMissionsStarsAreRecordedAndSavedOnlyWhenTheyImprove) {
    BaseGameData* profile = BaseGameData::getInstance();
    ASSERT_NE(win(12), nullptr);
    // 12 stars pass the threshold of 10, so the first mission is recorded with rating 3 and the
    // second one opens.
    EXPECT_EQ(profile->getCurMissionStars(), std::vector<int>{3});
    EXPECT_EQ(profile->getNextMission(), 2);
    const std::string saved = saveFile();
    EXPECT_NE(saved, "");
    // Fewer stars the second time: gold is paid, the stars stay, the file is not written.
    const int gold = profile->getGoldNum();
    // No stars still rate 1, which is below the recorded 3 and so must not replace it.
    GameVictory* again = win(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(profile->getCurMissionStars(), std::vector<int>{3});
    EXPECT_EQ(profile->getGoldNum(), gold + again->getGold());
    EXPECT_EQ(saveFile(), saved);
}

TEST_F(VictoryTest, BackGoesToTheMissionMapOrTheMainMenuDuringTheUpgradeTutorial) {
    for (bool tutorial : {false, true}) {
        SCOPED_TRACE(tutorial);
        BaseGameData::getInstance()->setGuideStrong(tutorial);
        GameVictory* v = win(5);
        ASSERT_NE(v, nullptr);
        press(v, "img_anniu1", "btn_fanhui");
        // The mission is dropped by the press itself, before another frame runs. The menus come
        // later, so the loop below gives them up to 600 frames.
        EXPECT_EQ(GameLayer::curMissionData, nullptr);
        for (int i = 0; i < 600 && !GameUILayer::getFromRunningScene(); ++i) step(1);
        GameUILayer* menus = GameUILayer::getFromRunningScene();
        ASSERT_NE(menus, nullptr);
        // The tutorial flag alone decides the page: the main menu when it is set, the mission map
        // otherwise.
        EXPECT_NE(menus->getChildByTag(tutorial ? screen::kMain : screen::kMissionMap), nullptr);
        EXPECT_FALSE(GameLayer::isExist());
    }
}

TEST_F(ResultsTest, FreeReviveThenFiveCountedRevivesThenDefeat) {
    BaseGameData* profile = BaseGameData::getInstance();
    // The whole sequence depends on a fresh profile that still has its free revive; without it the
    // first offer would already be a counted one.
    ASSERT_TRUE(profile->getFreeRelife());
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    // Death 1: the free revive, which counts for nothing and is saved as used.
    killHeroine();
    GameOver* offer = panel<GameOver>();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->getName(), "gameover");
    // The free offer shows the price label with the word for free and hides Text_2; the counted
    // offers further down show the reverse.
    Node* price = offer->getUIbyName2("img_anniu1", "btn_anniu1")->getChildByName("tab_shuliang");
    EXPECT_TRUE(price->isVisible());
    EXPECT_EQ(textAt(price), "免费");
    EXPECT_FALSE(offer->getUIbyName("Text_2")->isVisible());
    EXPECT_EQ(textAt(offer->getUIbyName("tab_fuhuowenzi")), "还可复活 5次");
    press(offer, "img_anniu1", "btn_anniu1");
    step(1);
    EXPECT_FALSE(profile->getFreeRelife());
    EXPECT_NE(saveFile().find("\"m_freeRelife\":false"), std::string::npos) << "the used free revive is saved";
    // The free revive leaves the battle's count at zero, which is why five counted ones still
    // follow.
    EXPECT_EQ(battle->getRelifeTime(), 0);
    EXPECT_FALSE(battle->getIsPause());
    EXPECT_EQ(panel<GameOver>(), nullptr);
    // Deaths 2 to 6: the five counted revives.
    for (int revive = 1; revive <= 5; ++revive) {
        SCOPED_TRACE(revive);
        step(10);
        killHeroine();
        offer = panel<GameOver>();
        ASSERT_NE(offer, nullptr);
        EXPECT_FALSE(offer->getUIbyName2("img_anniu1", "btn_anniu1")->getChildByName("tab_shuliang")->isVisible());
        EXPECT_TRUE(offer->getUIbyName("Text_2")->isVisible());
        // The label tells what is left before this offer is taken: 6 - 1 = 5 at the first counted
        // revive and 6 - 5 = 1 at the last. The battle's count goes up only after the press.
        EXPECT_EQ(textAt(offer->getUIbyName("tab_fuhuowenzi")), "还可复活 " + std::to_string(6 - revive) + "次");
        press(offer, "img_anniu1", "btn_anniu1");
        step(1);
        EXPECT_EQ(battle->getRelifeTime(), revive);
        EXPECT_FALSE(battle->getIsPause());
    }
    // Death 7: no offer left; the game-over sound and the defeat panel.
    services.audio->calls.clear();
    step(10);
    // All five counted revives are used, so this death skips the offer and ends the battle at
    // once.
    killHeroine();
    EXPECT_EQ(panel<GameOver>(), nullptr);
    EXPECT_NE(panel<GameFail>(), nullptr);
    EXPECT_TRUE(playedEffect(40));
    EXPECT_TRUE(battle->isEnded());
}

TEST_F(ResultsTest, TheReviveCountdownRunsOutIntoTheDefeatPanel) {
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    services.audio->calls.clear();
    killHeroine();
    GameOver* offer = panel<GameOver>();
    ASSERT_NE(offer, nullptr);
    Node* digits = offer->getUIbyName("atl_daojishi");
    EXPECT_EQ(textAt(digits), "3");
    // A count every 0.85 s (51 frames): 2, 1, 0, then the end.
    const char* shown[] = {"2", "1", "0"};
    for (const char* s : shown) {
        step(51);
        // Checked before the digits are read: they belong to the offer, and the pointer is no
        // longer good once the offer is removed.
        ASSERT_NE(panel<GameOver>(), nullptr);
        EXPECT_EQ(textAt(digits), s);
    }
    // One tick for each figure shown, 3, 2, 1 and 0. The game-over sound must still be silent,
    // since the offer stands for one more interval after the zero.
    EXPECT_EQ(countEffect(12), 4);
    EXPECT_FALSE(playedEffect(40));
    step(51);
    EXPECT_EQ(panel<GameOver>(), nullptr);
    EXPECT_TRUE(playedEffect(40));
    // The defeat panel must be the only child left on the battle, so nothing else remains under or
    // over it.
    ASSERT_EQ(battle->getChildrenCount(), 1u);
    GameFail* fail = panel<GameFail>();
    ASSERT_NE(fail, nullptr);
    for (auto [holder, name] : {std::pair{"img_renwu", "tab_qian1"}, std::pair{"img_huoban", "btn_goumai2_4"}})
        EXPECT_FALSE(fail->getUIbyName2(holder, name)->isVisible()) << name;
    EXPECT_EQ(services.analytics->events.back(), "levelFailed|" + battle->levelName() + "|闯关失败");
}

TEST_F(ResultsTest, TheRelayIsOfferedOnceToAPlayerWithTwoHeroinesAndARelay) {
    BaseGameData* profile = BaseGameData::getInstance();
    // The profile's free revive is switched off first, so the offers here depend on the heroines
    // and relays alone.
    profile->setFreeRelife(false);
    struct Case {
        int planes, relays;
        bool relay;
    } cases[] = {{1, 3, false}, {2, 0, false}, {2, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.planes) + " planes, " + std::to_string(c.relays) + " relays");
        // The profile lives through all cases, so heroines are only topped up: the second case
        // adds one and the third finds two already there.
        while (int(profile->getAllPlanes().size()) < c.planes)
            profile->addPlane(PLANE_DATA::creatPlaneDataByid(10002, 1));
        profile->setjieliNum(c.relays);
        ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
        ASSERT_TRUE(runEntrance());
        killHeroine();
        // The two checks together require exactly one of the panels, the relay offer or the revive
        // offer.
        EXPECT_EQ(panel<GameOverDeadContinue>() != nullptr, c.relay);
        EXPECT_EQ(panel<GameOver>() != nullptr, !c.relay);
        if (!c.relay) continue;
        // Taking it: the other heroine flies on, one relay is spent.
        const int before = heroine()->getData()->base.id;
        GameOverDeadContinue* relay = panel<GameOverDeadContinue>();
        Node* button = relay->getChildByName(GameOverDeadContinue::kButtonName);
        ASSERT_NE(button, nullptr);
        auto* ed = Director::getInstance()->getEventDispatcher();
        // Refreshes the touch order so that the offer that has just appeared can receive the tap.
        // The tap goes to a fixed screen point; the button is looked up only to show that it
        // exists.
        Director::getInstance()->visitFrame();
        ed->dispatchTouchBegan(3, Vec2(320, 700));
        ed->dispatchTouchEnded(3, Vec2(320, 700));
        step(1);
        EXPECT_EQ(panel<GameOverDeadContinue>(), nullptr);
        EXPECT_EQ(profile->getjieliNum(), c.relays - 1);
        EXPECT_NE(heroine()->getData()->base.id, before);
        EXPECT_FALSE(battle->getIsPause());
        // A later death of the same battle gets the revive offer, relays or not.
        step(10);
        // One of the two relays is still in stock here, so getting the revive offer shows that the
        // limit is once a battle and not the number owned.
        killHeroine();
        EXPECT_EQ(panel<GameOverDeadContinue>(), nullptr);
        EXPECT_NE(panel<GameOver>(), nullptr);
    }
}

TEST_F(ResultsTest, AnUnansweredRelayOfferGivesWayToTheReviveOffer) {
    BaseGameData* profile = BaseGameData::getInstance();
    profile->addPlane(PLANE_DATA::creatPlaneDataByid(10002, 1));
    profile->setjieliNum(1);
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    ASSERT_TRUE(runEntrance());
    services.audio->calls.clear();
    killHeroine();
    GameOverDeadContinue* relay = panel<GameOverDeadContinue>();
    ASSERT_NE(relay, nullptr);
    // Held by reference because the offer disappears during the loop while this pointer is still
    // in scope.
    RefPtr<Node> digits(relay->getChildByTag(GameOverDeadContinue::kDigitsTag));
    EXPECT_EQ(textAt(digits.get()), "3");
    // One count a second: the frames at which 2, 1 and 0 show, and the offer goes.
    std::vector<int> changes;
    std::string shown = "3";
    // Records the frame of each change and stops at the fourth; the limit of 300 frames, five
    // seconds, keeps a stuck countdown from hanging the test.
    for (int f = 1; f <= 300 && changes.size() < 4; ++f) {
        step(1);
        // The panel is tested before the text, so its disappearance counts as the fourth change,
        // after 2, 1 and 0.
        if (!panel<GameOverDeadContinue>()) {
            changes.push_back(f);
        } else if (textAt(digits.get()) != shown) {
            shown = textAt(digits.get());
            changes.push_back(f);
        }
    }
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(shown, "0");
    // Only the gaps are compared, not the first frame itself, because killHeroine may already have
    // run part of the first second.
    for (size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], 60);
    // A tick for 2, 1 and 0, and the first of the revive offer that takes its place.
    EXPECT_EQ(countEffect(12), 4);
    EXPECT_EQ(panel<GameOverDeadContinue>(), nullptr);
    EXPECT_NE(panel<GameOver>(), nullptr);
    // The game-over sound plays when the relay offer lapses, although the battle is only paused
    // and a revive can still be taken. The unused relay stays in the profile.
    EXPECT_TRUE(playedEffect(40));
    EXPECT_EQ(profile->getjieliNum(), 1);
    EXPECT_TRUE(battle->getIsPause());
}

TEST_F(ResultsTest, PauseResumesOnTheFourthCountWithoutASoundAtZero) {
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    battle->createPause();
    GamePause* pause = panel<GamePause>();
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(battle->getIsPause());
    Node* digits = pause->getUIbyName("atl_daojishi");
    EXPECT_FALSE(digits->isVisible());
    services.audio->calls.clear();
    // Kept to show that the battle stands still during the countdown and moves again after it.
    const float distance = battle->getDistance();
    press(pause, "img_anniu1", "btn_jixu");
    EXPECT_TRUE(digits->isVisible());
    EXPECT_FALSE(pause->getUIbyName("img_anniu1")->isVisible());
    EXPECT_FALSE(pause->getUIbyName("img_daoju_0")->isVisible());
    EXPECT_EQ(textAt(digits), "3");
    // 0.7 s a count (42 frames): 2 and 1 with the battle still paused, then 0 resumes it.
    step(42);
    EXPECT_EQ(textAt(digits), "2");
    step(42);
    EXPECT_EQ(textAt(digits), "1");
    // Stops one frame short: 42 + 42 + 41 = 125 frames leave the battle paused, and the single
    // step after it, the 126th, must resume it.
    step(41);
    EXPECT_TRUE(battle->getIsPause());
    EXPECT_FLOAT_EQ(battle->getDistance(), distance);
    step(1);
    EXPECT_EQ(panel<GamePause>(), nullptr);
    EXPECT_FALSE(battle->getIsPause());
    // Ticks for 3, 2 and 1 only; the zero closes the panel silently.
    EXPECT_EQ(countEffect(12), 3);
    step(5);
    EXPECT_GT(battle->getDistance(), distance);
}

TEST_F(ResultsTest, RefillTakesExactlyTenDiamondsAndFillsTheHitPointsWhateverShieldsUp) {
    BaseGameData* profile = BaseGameData::getInstance();
    // Ten diamonds is both the price and the least that buys: 10 leaves 0, 25 leaves 15, and 9 is
    // refused untouched. A dead plane is neither charged nor healed, and its null prompt means
    // that no text is checked.
    struct Case {
        int diamonds;
        bool shield, dead;
        int diamondsAfter;
        bool healed;
        const char* prompt;
    } cases[] = {
        {10, false, false, 0, true, "亲，血已回满，继续游戏后生效。"},
        {25, true, false, 15, true, "亲，血已回满，继续游戏后生效。"},
        {9, false, false, 9, false, "没钱了，去充点儿吧！"},
        {10, false, true, 10, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diamonds);
        ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
        ASSERT_TRUE(runEntrance());
        profile->setDiamondNum(c.diamonds);
        PlayerPlane* plane = heroine();
        if (c.shield) battle->startHudun();
        // One hit point is far from full, so a refill cannot be mistaken for no change. The shield
        // goes up before this and must not block the healing.
        plane->setHp(1);
        if (c.dead) plane->setIsDeadState(true);
        battle->createPause();
        press(panel<GamePause>(), "img_daoju_0", "btn_buji2");
        EXPECT_EQ(profile->getDiamondNum(), c.diamondsAfter);
        EXPECT_EQ(plane->getHp(), c.healed ? plane->getMaxHp() : 1);
        if (c.prompt) EXPECT_TRUE(promptShown(c.prompt));
        EXPECT_NE(panel<GamePause>(), nullptr);
    }
}

TEST_F(ResultsTest, RestockAddsTwoBombsToTheProfileAndTheBattle) {
    BaseGameData* profile = BaseGameData::getInstance();
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    // Two separate stocks, the profile's and the running battle's, both read beforehand because
    // each must grow by two.
    const int owned = profile->getBoomNum(), inBattle = battle->getBombNum();
    battle->createPause();
    press(panel<GamePause>(), "img_daoju", "btn_buji1");
    EXPECT_EQ(profile->getBoomNum(), owned + 2);
    EXPECT_EQ(battle->getBombNum(), inBattle + 2);
    EXPECT_NE(saveFile().find("\"m_boomNum\":" + std::to_string(owned + 2)), std::string::npos);
    EXPECT_TRUE(playedEffect(7));
    // After the battle is gone the restock grants nothing.
    RefPtr<GamePause> orphan(panel<GamePause>());
    // Removing the scene's children drops the battle, so the harness pointer is cleared with it.
    // The restock is then called directly, as there is no panel on screen to press.
    Director::getInstance()->getRunningScene()->removeAllChildren();
    battle = nullptr;
    step(1);
    ASSERT_FALSE(GameLayer::isExist());
    results::restockBombs();
    EXPECT_EQ(profile->getBoomNum(), owned + 2);
    EXPECT_TRUE(promptShown("游戏已经结束了！"));
}

TEST_F(ResultsTest, GoingToTheBackgroundDuringABattleOpensThePausePanel) {
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    // The pause must be in place as soon as the call returns, with no frame run in between, since
    // a game in the background may get none.
    gamehost::app()->applicationDidEnterBackground();
    EXPECT_TRUE(battle->getIsPause());
    ASSERT_NE(panel<GamePause>(), nullptr);
    gamehost::app()->applicationWillEnterForeground();
    // A second trip to the background does not stack panels.
    gamehost::app()->applicationDidEnterBackground();
    // Counted by hand over the children, because panel() returns the first match and would not
    // notice a second one.
    int panels = 0;
    for (Node* c : battle->getChildren()) panels += dynamic_cast<GamePause*>(c) != nullptr;
    EXPECT_EQ(panels, 1);
    press(panel<GamePause>(), "img_anniu1", "btn_jixu");
    // The countdown needs 3 x 42 = 126 frames, so 130 is just enough to see the battle running
    // again.
    step(130);
    EXPECT_FALSE(battle->getIsPause());
}

TEST_F(ResultsTest, TheDefeatPanelLeadsToItsFourPages) {
    struct Case {
        const char* holder;
        const char* button;
        int page;
    } cases[] = {
        {"img_anniu2", "btn_fenxiang_2", screen::kBuyProps},
        {"img_anniu1", "btn_fanhui", screen::kMain},
        {"img_anniu3", "btn_qianghuajiaose", screen::kCharacter},
        {"img_anniu4", "btn_qianghuahuoban", screen::kPartnerChoose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
        ASSERT_TRUE(runEntrance());
        // Marks every revive as used, so the first death leads straight to the defeat panel
        // without going through the offers.
        battle->setRelifeTime(battle->getMaxRelifeTime());
        killHeroine();
        ASSERT_NE(panel<GameFail>(), nullptr);
        press(panel<GameFail>(), c.holder, c.button);
        // The loading layer is expected on top, as the scene's last child. The empty check comes
        // first because back() on an empty list is undefined.
        auto* loading = dynamic_cast<LoadingLayer*>(
            Director::getInstance()->getRunningScene()->getChildren().empty()
                ? nullptr
                : Director::getInstance()->getRunningScene()->getChildren().back());
        ASSERT_NE(loading, nullptr);
        // The loading layer has to know which kind of battle it comes from, and this is checked
        // before it gives way to the menus.
        EXPECT_EQ(loading->getPreviousStageType(), GameLayer::STAGE);
        for (int i = 0; i < 600 && !GameUILayer::getFromRunningScene(); ++i) step(1);
        GameUILayer* menus = GameUILayer::getFromRunningScene();
        ASSERT_NE(menus, nullptr);
        EXPECT_NE(menus->getChildByTag(c.page), nullptr);
        // Trying again keeps the mission to try.
        if (c.page == screen::kBuyProps) EXPECT_NE(GameLayer::curMissionData, nullptr);
    }
}

} // namespace
} // namespace resultstest
