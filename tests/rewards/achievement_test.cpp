// The achievement page through the real page: which goal of each chain shows, reached goals
// first, what an item shows, claiming once with its reward, and the guard against claiming while
// the list moves under the finger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuHarness.h"
#include "data/BaseGameData.h"
#include "data/ListData.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/UIAchievementLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"

using namespace eng;
using menutest::MenuTest;

namespace {

// Two distance goals, a mission goal, two falls goals, an upgrade goal; rewards of every kind.
const char* kChains = R"([
{"id": 1, "triggerType": 1, "triggerData1": 10, "rewardType1": 1, "rewardId1": 0, "rewardNum1": 100, "description": "A", "image": "cj_juli.png"},
{"id": 2, "triggerType": 1, "triggerData1": 50, "rewardType1": 2, "rewardId1": 0, "rewardNum1": 7, "description": "B", "image": "cj_juli.png"},
{"id": 3, "triggerType": 2, "triggerData1": 5, "rewardType1": 3, "rewardId1": 30003, "rewardNum1": 2, "description": "C", "image": "cj_guanka.png"},
{"id": 4, "triggerType": 6, "triggerData1": 1, "rewardType1": 1, "rewardId1": 0, "rewardNum1": 40, "description": "D", "image": "cj_siwang.png"},
{"id": 5, "triggerType": 6, "triggerData1": 10, "rewardType1": 2, "rewardId1": 0, "rewardNum1": 9, "description": "E", "image": "cj_siwang.png"},
{"id": 6, "triggerType": 3, "triggerData1": 5, "rewardType1": 1, "rewardId1": 0, "rewardNum1": 5, "description": "F", "image": "cj_shengji.png"}
])";

std::string textAt(Node* area, const char* name) {
    Node* n = area ? area->getChildByName(name) : nullptr;
    if (auto* t = dynamic_cast<ui::Text*>(n)) return t->getString();
    if (auto* a = dynamic_cast<ui::TextAtlas*>(n)) return a->getString();
    return "<none>";
}

class AchievementTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        replaceTable<AchievementData>("AchievementData", "json/achieve.json", kChains);
    }
    UIAchievementLayer* openPage() {
        openMenus(screen::kMain);
        BaseUIFactory::ChangeLayer(screen::kMain, screen::kAchievement);
        EXPECT_TRUE(waitClickable(screen::kAchievement));
        return dynamic_cast<UIAchievementLayer*>(page(screen::kAchievement));
    }
    static std::vector<int> ids(const std::vector<achievement_Data*>& goals) {
        std::vector<int> v;
        for (auto* g : goals) v.push_back(g->id);
        return v;
    }
    Node* area(UIAchievementLayer* p, size_t i) { return p->getList()->getItem(long(i))->getChildByName("btn_ban"); }
    // Finger down on an item, the list moved by `move` under it, finger up where it went down.
    void tapWhileScrolling(UIAchievementLayer* p, size_t i, float move) {
        Node* a = area(p, i);
        Size s = a->getContentSize();
        Vec2 at = a->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
        auto* ed = Director::getInstance()->getEventDispatcher();
        ed->dispatchTouchBegan(1, at);
        ui::ListView* list = p->getList();
        list->setInnerContainerPosition(list->getInnerContainerPosition() + Vec2(0, move));
        ed->dispatchTouchEnded(1, at);
        step(1);
    }
};

} // namespace

// Each chain shows its first unclaimed goal only; reached goals lead the list, the last reached
// first; a claimed goal never shows.
TEST_F(AchievementTest, ChainsShowTheirNextGoalAndReachedGoalsLead) {
    struct Case {
        int metres, nextMission, deaths;
        std::vector<int> finished;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {0, 1, 0, {}, {1, 3, 4, 6}},
        {9999, 5, 0, {}, {1, 3, 4, 6}},          // 9 km, mission 5 still to clear
        {10000, 1, 0, {}, {1, 3, 4, 6}},         // A reached: it leads already
        {10000, 6, 1, {}, {4, 3, 1, 6}},         // A, C, D reached: the last reached first
        {60000, 1, 0, {1}, {2, 3, 4, 6}},        // A claimed: B shows, reached
        {0, 1, 0, {1}, {2, 3, 4, 6}},            // ... and not reached
        {60000, 1, 0, {1, 2}, {3, 4, 6}},        // the distance chain is done
        {60000, 1, 0, {2}, {1, 3, 4, 6}},        // B claimed before A: A still shows, B never
        {0, 1, -3, {4}, {1, 3, 5, 6}},           // a negative fall count counts as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("metres " + std::to_string(c.metres) + " mission " + std::to_string(c.nextMission) + " deaths " +
                     std::to_string(c.deaths) + " finished " + std::to_string(c.finished.size()));
        data->setallFlyDistance(c.metres);
        data->setNextMission(c.nextMission);
        data->setDeadNum(c.deaths);
        data->setfinishi(c.finished);
        EXPECT_EQ(ids(UIAchievementLayer::shownGoals()), c.shown);
    }
    data->setallFlyDistance(10000);
    data->setDeadNum(1);
    data->setfinishi({});
    UIAchievementLayer* p = openPage();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ids(p->getGoals()), (std::vector<int>{4, 1, 3, 6}));
    EXPECT_EQ(p->getList()->getItemCount(), 4u);
    EXPECT_EQ(textAt(area(p, 0), "tab_neirong"), "D");
}

// An item: the goal, current and target, the bar, the reward's icon and amount, the caption; an
// unreached goal is grey and has no sparkle.
TEST_F(AchievementTest, ItemsShowProgressRewardAndCaption) {
    data->setallFlyDistance(2500); // 2 km of 10
    data->setNextMission(6);       // 5 cleared: C reached
    data->setDeadNum(-3);
    data->setupdataPlaneNum(4);
    UIAchievementLayer* p = openPage();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(ids(p->getGoals()), (std::vector<int>{3, 1, 4, 6}));
    struct Case {
        size_t item;
        const char* current;
        const char* target;
        int percent;
        const char* rewardIcon;
        const char* amount;
        bool done;
    };
    const Case cases[] = {
        {0, "5", "5", 100, "dj_zhadan.png", "2", true},
        {1, "2", "10", 20, "mr_jibi.png", "100", false},
        {2, "0", "1", 0, "mr_jibi.png", "40", false},
        {3, "4", "5", 80, "mr_jibi.png", "5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Node* a = area(p, c.item);
        EXPECT_EQ(textAt(a, "tab_shuzi1"), c.current);
        EXPECT_EQ(textAt(a, "tab_shuzi2"), c.target);
        auto* bar = dynamic_cast<ui::LoadingBar*>(ui::findChildByPath(a, "img_jindu/lad_jindu"));
        ASSERT_NE(bar, nullptr);
        EXPECT_FLOAT_EQ(bar->getPercent(), float(c.percent));
        EXPECT_EQ(dynamic_cast<ui::ImageView*>(a->getChildByName("img_tubiao"))->getTextureName(), c.rewardIcon);
        EXPECT_EQ(textAt(a, "atl_shuzi"), c.amount);
        EXPECT_EQ(a->getChildByName("img_kelingqu")->isVisible(), c.done);
        EXPECT_EQ(a->getChildByName("img_jinxingzhong")->isVisible(), !c.done);
        EXPECT_EQ(a->getChildByName("ptl_tx")->isVisible(), c.done);
        EXPECT_EQ(a->getColor() == Color3B::WHITE, c.done) << "unreached goals are grey";
    }
}

// A reached goal is claimed by a tap that the list did not move under (less than 4 units): its
// reward comes once, the list is rebuilt with the chain's next goal; a moving list claims nothing.
TEST_F(AchievementTest, ATapClaimsOnceUnlessTheListMovedUnderIt) {
    data->setallFlyDistance(60000);
    struct Case {
        float move;
        bool claims;
    };
    for (Case c : {Case{4, false}, Case{-12, false}, Case{3, true}}) {
        SCOPED_TRACE(c.move);
        data->setfinishi({});
        UIAchievementLayer* p = openPage();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->getGoals().front()->id, 1);
        const int gold = data->getGoldNum();
        tapWhileScrolling(p, 0, c.move);
        EXPECT_EQ(data->getGoldNum(), gold + (c.claims ? 100 : 0));
        EXPECT_EQ(hasPrompt("小小奖励，不成敬意！"), c.claims);
        EXPECT_EQ(ids(p->getGoals()).front(), c.claims ? 2 : 1);
        root->removeFromParent();
        step(120);
    }
}

// Every reward kind, each goal once; an unreached goal only prompts.
TEST_F(AchievementTest, ClaimingGrantsEachRewardKindOnce) {
    data->setallFlyDistance(60000);
    data->setNextMission(6);
    data->setDeadNum(0);
    UIAchievementLayer* p = openPage();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(ids(p->getGoals()), (std::vector<int>{3, 1, 4, 6}));
    const int gold = data->getGoldNum(), diamonds = data->getDiamondNum(), bombs = data->getBoomNum();

    tap(area(p, 0)); // C: two bombs
    EXPECT_EQ(data->getBoomNum(), bombs + 2);
    EXPECT_EQ(ids(p->getGoals()), (std::vector<int>{1, 4, 6}));
    tap(area(p, 0)); // A: 100 gold, then B shows, reached
    EXPECT_EQ(ids(p->getGoals()), (std::vector<int>{2, 4, 6}));
    tap(area(p, 0)); // B: 7 diamonds
    EXPECT_EQ(data->getGoldNum(), gold + 100);
    EXPECT_EQ(data->getDiamondNum(), diamonds + 7);
    EXPECT_EQ(data->getfinishi(), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(textAt(find(p->getChildByTag(screen::kCurrency), "img_zuanshiban"), "lab_zuanshi"), std::to_string(data->getDiamondNum()));
    step(120);

    tap(area(p, 0)); // D: not reached
    EXPECT_TRUE(hasPrompt("客官您还没完成呢！"));
    EXPECT_EQ(data->getfinishi().size(), 3u);
    EXPECT_EQ(data->getGoldNum(), gold + 100);
    EXPECT_EQ(data->getBoomNum(), bombs + 2);

    tap(find(p, "btn_close"));
    EXPECT_NE(page(screen::kMain), nullptr);
}
