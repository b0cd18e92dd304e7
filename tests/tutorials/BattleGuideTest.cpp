// The battle tutorials in the real battle: each comes at its moment, holds the battle paused until
// it is dismissed, clears its flag and saves it, and does not come back after a restart. The
// element chart they show holds to the battle's element rule.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "GuideFixture.h"
#include "battle/Collision.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "tutorials/GuideBall.h"
#include "tutorials/GuideLayer.h"
#include "tutorials/Guides.h"

using namespace eng;

namespace guidetest {
namespace {

using Flag = bool (BaseGameData::*)();
using SetFlag = void (BaseGameData::*)(bool);

struct Case {
    const char* guide;   // the overlay's name
    Flag flag;
    SetFlag setFlag;
    const char* key;     // its key in the save file
    // What brings it, on a battle past its entrance (the bomb's comes with the entrance itself).
    std::function<void(GameLayer*)> trigger;
    bool resumes;        // dismissing it resumes the battle (the supply one lies on the pause panel)
    bool click;          // only its highlight takes the tap
};

const Case kCases[] = {
    {"GuideIntroduce", &BaseGameData::getGuideBoom, &BaseGameData::setGuideBoom, "m_guideBoom", nullptr, true, false},
    {"GuideIntroduce", &BaseGameData::getGuideItem, &BaseGameData::setGuideItem, "m_guideItem",
     [](GameLayer* b) { b->createPause(); }, false, false},
    {"GuideBall", &BaseGameData::getGuideDropItem, &BaseGameData::setGuideDropItem, "m_guideDropItem",
     [](GameLayer* b) { b->showBallGuide(Vec2::ZERO, "", GuideBall::DROP_ITEM); }, true, false},
    {"GuideBall", &BaseGameData::getGuideBall, &BaseGameData::setGuideBall, "m_guideBall",
     [](GameLayer* b) { b->showBallGuide(Vec2(420, 700), "item_shuiqiu.csb", GuideBall::BALL); }, true, false},
    {"GuideBallBoss", &BaseGameData::getGuideBallBoss, &BaseGameData::setGuideBallBoss, "m_guideBallBoss",
     [](GameLayer* b) { b->beginShitBoss(); }, true, false},
    {"GuideBallFull", &BaseGameData::getGuideBallFull, &BaseGameData::setGuideBallFull, "m_guideBallFull",
     [](GameLayer* b) {
         for (int i = 0; i < 3; ++i) b->addBall(0);
     },
     true, true},
};

class BattleGuideTest : public GuideTest {
protected:
    // A profile with only this tutorial's flag set.
    void onlyFlag(const Case& c) {
        for (const Case& other : kCases) (data->*other.setFlag)(false);
        (data->*c.setFlag)(true);
    }
    GuideLayer* battleGuide(GameLayer* b) const { return b ? dynamic_cast<GuideLayer*>(b->getChildByTag(guides::kGuideTag)) : nullptr; }
    GameLayer* run(const Case& c) {
        GameLayer* b = startBattle(GameLayer::STAGE, 11001);
        EXPECT_NE(b, nullptr);
        if (!b) return nullptr;
        if (!c.trigger) {
            for (int i = 0; i < 900 && !battleGuide(b); ++i) step(1); // the starting sprint
            return b;
        }
        EXPECT_TRUE(runEntrance(b));
        step(30);
        c.trigger(b);
        step(1);
        return b;
    }
};

TEST_F(BattleGuideTest, EachHoldsTheBattleUntilDismissedAndStaysGoneAfterARestart) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        newPlayer();
        onlyFlag(c);
        GameLayer* b = run(c);
        ASSERT_NE(b, nullptr);
        GuideLayer* g = battleGuide(b);
        ASSERT_NE(g, nullptr) << "shown at its moment";
        EXPECT_EQ(g->getName(), c.guide);
        EXPECT_TRUE(b->getIsPause());
        const float distance = b->getDistance();
        step(180);
        EXPECT_TRUE(b->getIsPause()) << "held until dismissed";
        EXPECT_EQ(b->getDistance(), distance);
        EXPECT_EQ(battleGuide(b), g);
        EXPECT_TRUE((data->*c.flag)());
        shot(std::string("battle-") + c.key);
        if (c.click) {
            tapAt(Vec2(320, 900)); // beside the highlight: nothing at all
            EXPECT_EQ(battleGuide(b), g);
            EXPECT_TRUE(b->getIsPause());
        }
        Node* tap = GuideLayer::findNamed(g, GuideLayer::kTapName);
        ASSERT_NE(tap, nullptr);
        tapAt(centreOf(tap));
        step(60); // the ball flies back first
        EXPECT_EQ(battleGuide(b), nullptr);
        EXPECT_EQ(b->getIsPause(), !c.resumes);
        if (c.resumes) {
            step(30);
            EXPECT_GT(b->getDistance(), distance) << "the battle goes on";
        }
        if (c.click) {
            EXPECT_EQ(b->getBallNum(0), 0) << "the tap on the button threw the balls";
        }
        EXPECT_FALSE((data->*c.flag)());
        int saved = -1;
        ASSERT_TRUE(data->readSavedValue(c.key, saved));
        EXPECT_EQ(saved, 0) << "saved at once";

        // The game started again: the loaded profile keeps it dismissed.
        Director::getInstance()->getRunningScene()->removeAllChildren();
        step(1);
        reloadProfile();
        EXPECT_FALSE((data->*c.flag)());
        GameLayer* again = run(c);
        ASSERT_NE(again, nullptr);
        step(60);
        EXPECT_EQ(battleGuide(again), nullptr);
        EXPECT_EQ(again->getIsPause(), !c.resumes && c.trigger != nullptr) << "only the pause panel holds it";
        Director::getInstance()->getRunningScene()->removeAllChildren();
        step(1);
    }
}

// Two tutorials due at one moment: the first shows, the second waits with its flag still set.
TEST_F(BattleGuideTest, OnlyOneShowsAtATime) {
    data->setGuideBoom(false);
    GameLayer* b = startBattle(GameLayer::STAGE, 11001);
    ASSERT_TRUE(runEntrance(b));
    b->showBallGuide(Vec2::ZERO, "", GuideBall::DROP_ITEM);
    b->showBallGuide(Vec2(300, 600), "item_huoqiu.csb", GuideBall::BALL);
    int overlays = 0;
    for (Node* n : b->getChildren()) overlays += dynamic_cast<GuideLayer*>(n) != nullptr;
    EXPECT_EQ(overlays, 1);
    EXPECT_TRUE(data->getGuideBall()) << "for a later ball";
    tapAt(Vec2(320, 480));
    EXPECT_FALSE(b->getIsPause());
}

// The element chart's arrows run from each element to the one it beats, as the battle rules.
TEST(ElementChart, HoldsToTheBattlesElementRule) {
    std::ifstream in(std::string(VK_SOURCE_DIR) + "/content/art/sheets/UI/UI_zhiyin/zy_shuxingban.svg");
    ASSERT_TRUE(in.good());
    std::stringstream svg;
    svg << in.rdbuf();
    std::smatch m;
    const std::string text = svg.str();
    ASSERT_TRUE(std::regex_search(text, m, std::regex("data-beats=\"([^\"]*)\"")));
    const std::map<std::string, int> element = {
        {"water", combat::ELEMENT_WATER}, {"fire", combat::ELEMENT_FIRE}, {"wood", combat::ELEMENT_WOOD}};
    std::stringstream arrows(m[1].str());
    std::string arrow;
    int count = 0;
    while (arrows >> arrow) {
        SCOPED_TRACE(arrow);
        const size_t cut = arrow.find('>');
        ASSERT_NE(cut, std::string::npos);
        const int a = element.at(arrow.substr(0, cut)), d = element.at(arrow.substr(cut + 1));
        EXPECT_EQ(combat::elementOutcome(a, d), combat::ElementOutcome::Critical);
        EXPECT_EQ(combat::elementOutcome(d, a), combat::ElementOutcome::Resisted);
        ++count;
    }
    EXPECT_EQ(count, 3) << "every element beats one";
}

} // namespace
} // namespace guidetest
