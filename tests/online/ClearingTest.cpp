// The tally that closes an endless run, as the battle shows it when the heroine is lost for good:
// the new bests with their chime and title and their uploads to the real server (distance first),
// the gold and the rows, the bonus text, the nickname page for a player without an id, the ways
// on, and the upload answers.
#include <chrono>
#include <thread>

#include "ResultsHarness.h"
#include "app/ScreenQuery.h"
#include "data/BaseGameData.h"
#include "engine/base/MainQueue.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "net/NetUtil.h"
#include "results/GameClearing.h"
#include "results/ResultCommon.h"
#include "tests/support/TestServer.h"
#include "ui/GameUILayer.h"
#include "ui/LoadingLayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

namespace resultstest {
namespace {

// Each best that is beaten adds one play of this effect, so a run that beats both distance and
// score adds two.
constexpr int kNewBestChime = 28;

// A lookup that finds nothing yields a readable text, so the comparison fails with a message and
// no null node is followed.
std::string textOf(Node* n) { return n ? screenquery::textOf(n) : std::string("<missing>"); }

class ClearingTest : public ResultsTest {
protected:
    // The server works in a folder under services.dataDir, so it stops before the base fixture
    // takes its services down. The host path outlives a single test; clearing it keeps later tests
    // from calling a server that is gone.
    void TearDown() override {
        server.stop();
        NetUtil::setHostPath("");
        ResultsTest::TearDown();
    }

    void startServer() {
#ifndef VK_SERVER_BIN
        GTEST_SKIP() << "valkenrise-server is not part of this build";
#else
        // Receives the reason when the server cannot start, which the assertion prints.
        std::string why;
        ASSERT_TRUE(server.start(VK_SERVER_BIN, services.dataDir + "/server", &why)) << why;
        ASSERT_TRUE(NetUtil::setHostPath(server.url()));
#endif
    }

    // A registered profile (id and key) on the test server.
    int registerPlayer(const std::string& name) {
        // The key is derived from the id the server just gave out, so uploads from this profile
        // carry a signature that the server accepts. The profile is a singleton: whatever is set
        // here stays until another case overwrites it.
        const int id = server.registerName(name);
        EXPECT_GT(id, 0);
        BaseGameData::getInstance()->setPlayerID(id);
        BaseGameData::getInstance()->setPlayerKey(testserver::Server::keyFor(id));
        return id;
    }

    // An endless run at segment `stage` with these figures when it is lost for good: the tally.
    GameClearing* finishRun(float distance, float score, int stage, int stars = 0) {
        // Null tells the caller that the battle or its entrance did not come about; callers assert
        // on the returned tally before using it.
        if (!startBattle(GameLayer::ENDLESS) || !runEntrance()) return nullptr;
        // The revive offer holds the battle still; its countdown running out ends the run.
        killHeroine();
        // Without the pause the revive offer is not up, and the figures set below could still
        // change as the battle runs on.
        if (!battle->getIsPause()) return nullptr;
        // The figures go in after the pause and before showFinalResult, because the tally is built
        // from what the battle holds at that moment.
        battle->setDis(distance);
        battle->setScore(score);
        battle->setStars(stars);
        battle->setCurMission(stage);
        // Ends the run directly instead of waiting out the countdown; the first test below covers
        // the countdown itself.
        battle->showFinalResult();
        return panel<GameClearing>();
    }

    // Steps frames until every upload sent so far has its answer: a marker upload on the same
    // lane is answered after them.
    void waitForUploads() {
        // A node, because the upload callback needs a node as its target. Any answer sets the
        // flag, even a failed one, since the marker only shows that the lane has got this far.
        struct Marker : Node {
            bool done = false;
            void onDone(Node*, const platform::HttpResponse&) { done = true; }
        };
        // The RefPtr holds the marker through the frames below, once autorelease has given up the
        // reference from its creation.
        RefPtr<Marker> marker(new Marker());
        marker->autorelease();
        NetUtil::uploadSorceOrDistance(2, marker.get(), &Marker::onDone);
        // The limit is in real time, not in frames: a server that stays silent fails the test
        // instead of hanging it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!marker->done && std::chrono::steady_clock::now() < end) {
            step(1);
            // Frames are stepped faster than real time, so the short sleep leaves the server
            // process time to answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(marker->done) << "the uploads were not answered";
    }

    // A field of the player's own entry on the server (the top-50 lists are cached for a second;
    // the own entry is always current), -1 when there is none.
    double ownEntry(int id, const char* field) {
        // Reads the first element of "info", where the server puts the entry of the id that asked.
        // GetDouble accepts whole numbers too, so one helper serves both score and distance.
        rapidjson::Document d;
        if (!server.boards(id, d) || !d["info"].IsArray() || d["info"].Empty()) {
            ADD_FAILURE() << "no own entry for " << id;
            return -1;
        }
        return d["info"][0][field].GetDouble();
    }

    // The test framework builds a new fixture for each test, so no player or score carries over
    // from one test to the next.
    testserver::Server server;
};

TEST_F(ClearingTest, AnEndlessRunLostForGoodEndsOnTheTally) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    ASSERT_TRUE(runEntrance());
    // With the revives used up there is no offer, and the death leads straight to the tally
    // without any frames being stepped.
    battle->setRelifeTime(battle->getMaxRelifeTime());
    killHeroine();
    GameClearing* tally = panel<GameClearing>();
    ASSERT_NE(tally, nullptr);
    EXPECT_TRUE(battle->isEnded());
    EXPECT_EQ(tally->getLocalZOrder(), 10000);
    EXPECT_NE(tally->getUI(), nullptr);
    EXPECT_EQ(tally->getUI()->getTag(), BaseUI::kLayoutTag);
    bool reported = false;
    // One matching event among all those recorded is enough. A find result of 0 means that the
    // event starts with the text, while the second text may stand anywhere after it.
    for (const auto& e : services.analytics->events) reported |= e.find("levelFailed|") == 0 && e.find("|无尽失败") != std::string::npos;
    EXPECT_TRUE(reported);
    auto* share = tally->getUIbyName("img_fenxiang");
    // The share picture has to exist and be hidden, so the lookup is asserted first and its
    // visibility read afterwards.
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->isVisible());
    // The revive offer's countdown running out ends on the tally too.
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    ASSERT_TRUE(runEntrance());
    // The revives are not used up this time, so the offer comes first and the tally has to wait
    // for its countdown.
    killHeroine();
    // 300 frames, enough for the countdown to run out.
    step(60 * 5);
    EXPECT_NE(panel<GameClearing>(), nullptr);
}

TEST_F(ClearingTest, NewBestsAreStoredAnnouncedAndUploadedDistanceFirst) {
    startServer();
    // The stored figures are the bests before the run, put both into the profile and, for a
    // registered player, onto the server, so that the two agree at the start.
    struct Case {
        const char* what;
        bool registered;
        int storedDistance, storedScore, storedStage;
        float distance, score;
        int stage;
        // A best must be strictly beaten: 5000.0 against 5000 gives no chime. The comparison comes
        // before the fraction is cut, so 5000.5 against 5000 counts as new and chimes once
        // although the stored distance remains 5000.
        int chimes;
        // On the server afterwards.
        double boardDistance, boardScore;
    } cases[] = {
        {"distance equal to the best, lower score", true, 5000, 9000, 2, 5000.0f, 100.0f, 1, 0, 5000, 9000},
        // Beyond what a run without distance may score: the server takes it only after the distance.
        {"first distance and score", true, 0, 0, 1, 12000.7f, 5000000.0f, 1, 2, 12000, 5000000},
        {"new distance and new score", true, 5000, 9000, 2, 9000.0f, 12000.0f, 3, 2, 9000, 12000},
        {"new distance only", true, 5000, 9000, 2, 5000.5f, 8999.0f, 1, 1, 5000, 9000},
        {"not registered", false, 5000, 9000, 2, 6000.0f, 9500.0f, 4, 2, -1, -1},
    };
    // Registered cases share one server, which refuses a name already taken, so each gets its own
    // number.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaseGameData* profile = BaseGameData::getInstance();
        int id = 0;
        if (c.registered) {
            id = registerPlayer("Tally" + std::to_string(++n));
            // Stored bests of 0 are skipped, which leaves the player without an entry before the
            // run. Distance goes up before score here too, because the server limits the score of
            // a player without distance.
            if (c.storedDistance > 0) {
                EXPECT_EQ(server.uploadDistance(id, c.storedDistance), 1);
            }
            if (c.storedScore > 0) {
                EXPECT_EQ(server.uploadScore(id, c.storedScore, c.storedStage), 1);
            }
        } else {
            // The case before may have left its id and key in the shared profile.
            profile->setPlayerID(0);
            profile->setPlayerKey("");
        }
        profile->setallFlyDistance(c.storedDistance);
        profile->setallScore(c.storedScore);
        profile->setStage(c.storedStage);
        // The effect count keeps growing through the cases, so only the difference belongs to this
        // run.
        const int before = countEffect(kNewBestChime);
        GameClearing* tally = finishRun(c.distance, c.score, c.stage);
        ASSERT_NE(tally, nullptr);
        // Read back from the battle after the tally, so the expectations follow the score the
        // battle really ended with.
        const float score = battle->getScore();
        EXPECT_EQ(countEffect(kNewBestChime) - before, c.chimes);
        auto* title = tally->getUIbyName2<ui::ImageView>("img_ban", "img_wenzi");
        ASSERT_NE(title, nullptr);
        // Both sides are truth values: the special title has to appear exactly when at least one
        // chime was played.
        EXPECT_EQ(title->getTextureName() == GameClearing::kNewBestTitle, c.chimes > 0);
        // Compared as fractions but stored as whole numbers with the rest cut off: 12000.7 beats 0
        // and is kept as 12000.
        EXPECT_EQ(profile->getallFlyDistance(), c.distance > float(c.storedDistance) ? int(c.distance) : c.storedDistance);
        EXPECT_EQ(profile->getallScore(), score > float(c.storedScore) ? int(score) : c.storedScore);
        // The best stage does not depend on the other bests: stage 1 after a stored 2 leaves 2,
        // and stage 3 raises it to 3.
        EXPECT_EQ(profile->getStage(), std::max(c.storedStage, c.stage));
        EXPECT_EQ(tally->getChildByTag(screen::kNickName) != nullptr, !c.registered);
        // Without an id there is no entry on the server to compare with, so the -1 figures of that
        // case are not read.
        if (!c.registered) continue;
        // Reading the entry before the answers are in could still show the old figures.
        waitForUploads();
        EXPECT_EQ(ownEntry(id, "distance"), c.boardDistance);
        EXPECT_EQ(ownEntry(id, "score"), c.boardScore);
        // An upload answered with 3 would have cleared the id, so its survival shows that the
        // server knew the player.
        EXPECT_EQ(profile->getPlayerID(), id);
    }
}

TEST_F(ClearingTest, GoldRowsStageAndBonusText) {
    BaseGameData* profile = BaseGameData::getInstance();
    // Bonuses are percentages in which 100 means none. The first row shows the best with the score
    // bonus applied and the fraction cut: 1000 at 150 gives 1500, 3 at 120 gives 3.6 and shows 3.
    // In the last case 90000000 times 130 exceeds 32 bits before the division by 100.
    struct Case {
        int scoreBonus, goldBonus, bestScore;
        const char* bonus;
        const char* bestRow;
    } cases[] = {
        {100, 100, 1000, "", "1000"},
        {150, 100, 1000, "积分加成 50%", "1500"},
        {120, 100, 3, "积分加成 20%", "3"},
        {100, 150, 10, "金币加成 50%", "10"},
        {130, 200, 90000000, "积分加成 30%\n金币加成 100%", "117000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bonus);
        EXPECT_EQ(GameClearing::bonusText(c.scoreBonus, c.goldBonus), c.bonus);
        profile->setPlayerID(0);
        profile->setallScore(c.bestScore);
        profile->setScoreBuff(c.scoreBonus);
        profile->setGoldBuff(c.goldBonus);
        // Taken before the run ends, because opening the tally already pays the reward into the
        // profile.
        const int gold = profile->getGoldNum();
        // A run score of 0 leaves the stored best in place for the first row.
        GameClearing* tally = finishRun(1234.5f, 0.0f, 7, 40);
        ASSERT_NE(tally, nullptr);
        EXPECT_EQ(textOf(tally->getUIbyName2("img_ban", "tab_juli2_0")), "第 7 关");
        EXPECT_EQ(textOf(tally->getUIbyName2("img_ban", "atl_defen")), std::to_string(int(battle->getScore())));
        // Uses the same rule as the game, so this checks that the tally feeds it the 40 stars, the
        // gold bonus and the skill bonus, and not the formula itself.
        const int expectGold = results::rewardGold(40, c.goldBonus, GameLayer::passiveBonus(results::kSkillGold));
        EXPECT_EQ(tally->getGold(), expectGold);
        EXPECT_EQ(profile->getGoldNum(), gold + expectGold);
        EXPECT_EQ(textOf(tally->getUIbyName2("img_ban", "Image_5_0")->getChildByName("atl_jinbi")), std::to_string(expectGold));
        EXPECT_EQ(textOf(tally->getUIbyName("text_jiacheng")), c.bonus);
        // Tests the first character of the text: the background shows only when there is some
        // bonus text to put on it.
        EXPECT_EQ(tally->getUIbyName("img_effectbg")->isVisible(), *c.bonus != 0);
        auto* list = tally->getUIbyName<ui::ListView>("lst_cengrong");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->getItemCount(), 5u);
        std::vector<std::string> left, right;
        for (Node* row : list->getItems()) {
            // A row may hold other nodes besides its texts; the cast picks out the two texts,
            // label first and value second.
            std::vector<ui::Text*> texts;
            for (Node* t : row->getChildren())
                if (auto* text = dynamic_cast<ui::Text*>(t)) texts.push_back(text);
            ASSERT_EQ(texts.size(), 2u);
            left.push_back(texts[0]->getString());
            right.push_back(texts[1]->getString());
        }
        EXPECT_EQ(left[0], "历史最高分");
        EXPECT_EQ(right[0], c.bestRow);
        EXPECT_EQ(left[3], "星星得分(40)");
        // 1234.5 divided by 1000 is 1.2345, shown with two decimals.
        EXPECT_EQ(left[4], "飞行距离(1.23km)");
        EXPECT_EQ(right[4], std::to_string(results::distanceScore(1234.5f, GameLayer::passiveBonus(results::kSkillDistance))));
        for (Node* t : list->getItem(0)->getChildren())
            if (auto* text = dynamic_cast<ui::Text*>(t)) {
                EXPECT_EQ(text->getFontSize(), 24);
                EXPECT_EQ(text->getTextColor(), Color4B(255, 223, 0, 255));
            }
    }
}

TEST_F(ClearingTest, BackAndPlayAgainResetTheBonusesAndLeaveThroughTheLoadingScreen) {
    // Each button leads to its own page of the menus, named here by the tag the page carries.
    const std::pair<const char*, int> ways[] = {{"btn_fanhui", screen::kMain}, {"btn_zailaiyiju", screen::kBuyProps}};
    for (const auto& [button, page] : ways) {
        SCOPED_TRACE(button);
        BaseGameData* profile = BaseGameData::getInstance();
        profile->setPlayerID(1); // no nickname page over the buttons
        profile->setPlayerKey("");
        // Both bonuses differ from 100, so the reset to 100 can be seen afterwards.
        profile->setScoreBuff(130);
        profile->setGoldBuff(150);
        GameClearing* tally = finishRun(100, 10, 1);
        ASSERT_NE(tally, nullptr);
        const int clicks = countEffect(3);
        // The two buttons sit under different parents. Comparing with a std::string compares the
        // characters and not the pointers.
        press(tally, button == std::string("btn_fanhui") ? "img_anniu1" : "img_anniu2", button);
        EXPECT_EQ(countEffect(3), clicks + 1);
        EXPECT_EQ(panel<GameClearing>(), nullptr);
        EXPECT_EQ(profile->getScoreBuff(), 100);
        EXPECT_EQ(profile->getGoldBuff(), 100);
        // Loading takes a number of frames that is not fixed, so this stops as soon as the menus
        // run and gives up after 600.
        for (int i = 0; i < 600 && !GameUILayer::getFromRunningScene(); ++i) step(1);
        GameUILayer* menus = GameUILayer::getFromRunningScene();
        ASSERT_NE(menus, nullptr);
        EXPECT_NE(menus->getChildByTag(page), nullptr);
        // The running scene now belongs to the menus, so the fixture lets go of the battle before
        // the next round starts another.
        battle = nullptr;
    }
}

TEST_F(ClearingTest, UploadAnswersClearTheIdOnThreeAndDropTheBusyOverlayOnFailure) {
    startServer();
    BaseGameData* profile = BaseGameData::getInstance();
    // Correctly signed for an id the server never handed out: answered 3.
    profile->setPlayerID(987654);
    // The key fits the id, so the refusal is about the unknown player and not about the signature.
    profile->setPlayerKey(testserver::Server::keyFor(987654));
    // The run's 500 beats this 10, which is what makes the tally send an upload at all.
    profile->setallFlyDistance(10);
    GameClearing* tally = finishRun(500, 0, 1);
    ASSERT_NE(tally, nullptr);
    // The tally is called directly further down, so it must outlive whatever the frames in between
    // do to it.
    RefPtr<GameClearing> keep(tally);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (profile->getPlayerID() != 0 && std::chrono::steady_clock::now() < end) {
        step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(profile->getPlayerID(), 0);
    // A failed request takes the busy overlay away; a body without "result" changes nothing.
    Util::showLoading();
    Scene* scene = Director::getInstance()->getRunningScene();
    ASSERT_NE(scene->getChildByName("layer"), nullptr);
    platform::HttpResponse answer;
    answer.tag = NetUtil::kTag;
    answer.succeeded = true;
    // An empty JSON object: it parses, but has no "result" in it.
    answer.body = {'{', '}'};
    // The id is 0 by now, so a new one is needed to show that this answer leaves it alone.
    profile->setPlayerID(5);
    tally->updataCallback(tally, answer);
    EXPECT_NE(scene->getChildByName("layer"), nullptr);
    EXPECT_EQ(profile->getPlayerID(), 5);
    // Only the success flag changes, so the overlay's removal comes from the failure and not from
    // the body.
    answer.succeeded = false;
    tally->updataCallback(tally, answer);
    EXPECT_EQ(scene->getChildByName("layer"), nullptr);
}

} // namespace
} // namespace resultstest
