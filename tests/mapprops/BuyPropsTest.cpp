// The pre-battle props page through the real page: which props it lists, the bonus title rules,
// buying with too little and with exactly enough, the use check boxes and the start.
#include <gtest/gtest.h>


#include "MenuHarness.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/MissionData.h"
#include "data/PropsData.h"
#include "engine/core/Director.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/UIBuyPropsLayer.h"
#include "screens/UIRechargeLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/LoadingLayer.h"
#include "ui/ScreenIds.h"
#include "ui/UIBoardLayer.h"
#include "ui/Util.h"
#include "tutorials/Guides.h"

using namespace eng;
using menutest::MenuTest;

namespace {

// Drives the props page inside the running menus. Each test calls openMenus first, because
// showPage returns null without a menu root. The helpers reach a prop's widgets through its id and
// their node names, and read the results from BaseGameData.
class BuyPropsTest : public MenuTest {
protected:
    UIBuyPropsLayer* openProps(int fightingType, int returnPage = screen::kMain) {
        UIBuyPropsLayer* p = UIBuyPropsLayer::creat(fightingType, returnPage);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        // The tag has to be set before showPage, which reads it to look the page up again once the
        // change is done; with another tag the lookup would not find this page.
        p->setTag(screen::kBuyProps);
        return dynamic_cast<UIBuyPropsLayer*>(showPage(p));
    }
    // The list item of a prop, or null.
    Node* item(UIBuyPropsLayer* p, int propId) {
        // List items carry the prop id as their tag, so the lookup doesn't depend on their order
        // in the list.
        for (Node* n : p->getList()->getItems())
            if (n->getTag() == propId) return n;
        return nullptr;
    }
    // The widgets of an item sit under its "btn_ban1" child. The result is null if the prop is not
    // listed or either name is absent, so callers that dereference it rely on the prop being in
    // the current list.
    Node* part(UIBuyPropsLayer* p, int propId, const char* name) {
        Node* i = item(p, propId);
        Node* area = i ? i->getChildByName("btn_ban1") : nullptr;
        return area ? area->getChildByName(name) : nullptr;
    }
    // Buying is a tap on the prop's picture. If the prop is not listed, tapNode gets null and
    // reports a failure instead of crashing.
    void buy(UIBuyPropsLayer* p, int propId) { tapNode(part(p, propId, "img_tupian")); }
    // Gives "?" when the label is missing, which matches none of the expected texts, so the
    // comparison fails with a readable value.
    std::string bonusText(UIBuyPropsLayer* p) {
        auto* t = dynamic_cast<ui::Text*>(find(p->getUIbyName2("img_anniu3", "img_xiaobiaoti"), "tab_jiacheng"));
        return t ? t->getString() : "?";
    }
    // Reads a label of the currency bar, which is looked up as a child of the page by its own tag.
    std::string barText(BaseUI* page, const char* label) {
        auto* t = dynamic_cast<ui::Text*>(find(page->getChildByTag(screen::kCurrency), label));
        return t ? t->getString() : "?";
    }
    bool bonusShown(UIBuyPropsLayer* p) { return p->getUIbyName2("img_anniu3", "img_xiaobiaoti")->isVisible(); }
};

// Keeps the order of the props, so comparing the result checks the order of the list as well as
// its content.
std::vector<int> ids(const std::vector<props_Data*>& props) {
    std::vector<int> out;
    for (props_Data* p : props) out.push_back(p->id);
    return out;
}

} // namespace

TEST_F(BuyPropsTest, EachFightingTypeListsItsPropsAndScrollsOnlyWithFiveOrMore) {
    openMenus();
    UIBuyPropsLayer* stage = openProps(UIBuyPropsLayer::STAGE, screen::kMissionMap);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(ids(stage->getListedProps()), (std::vector<int>{30003, 30020}));
    EXPECT_EQ(stage->getList()->getItemCount(), 2u);
    // Two items are below the limit of five, so the list must not take touches.
    EXPECT_FALSE(stage->getList()->isTouchEnabled());
    EXPECT_TRUE(stage->getUIbyName("img_anniu2")->isVisible()) << "the main-menu button when coming from the map";
    shot("props_stage");

    UIBuyPropsLayer* endless = openProps(UIBuyPropsLayer::ENDLESS);
    ASSERT_NE(endless, nullptr);
    std::vector<int> gain;
    // The expected endless list is worked out from the table: the props whose gain is 1, in table
    // order.
    for (props_Data* p : GameDataManger::getInstance()->getData<PropsData>("PropsData")->getAllPropsData())
        if (p->gain == 1) gain.push_back(p->id);
    EXPECT_EQ(ids(endless->getListedProps()), gain);
    // Guards the scrolling check that follows, which only means something with five or more items.
    EXPECT_GE(gain.size(), 5u);
    EXPECT_TRUE(endless->getList()->isTouchEnabled());
    EXPECT_FALSE(endless->getUIbyName("img_anniu2")->isVisible()) << "no main-menu button when coming from it";
    auto* price = dynamic_cast<ui::Text*>(part(endless, 30004, "tab_shuliang"));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->getString(), "10");
    // The currency is shown by which icon is visible: "img_tu" for diamonds, as on 30004, and
    // "img_jinbi" for gold, as on 30001.
    EXPECT_TRUE(part(endless, 30004, "img_tu")->isVisible()) << "30004 costs diamonds";
    EXPECT_FALSE(part(endless, 30004, "img_jinbi")->isVisible());
    EXPECT_TRUE(part(endless, 30001, "img_jinbi")->isVisible());
    shot("props_endless");
}

// Both bonuses are percentages in which 100 means none, so 150 is shown as 50%. Opening the page
// applies the rules: in the endless type a single bonus is kept and shown, two at once are both
// put back to 100, and the stage type puts back whatever was set.
TEST_F(BuyPropsTest, TheBonusTitleShowsOneBonusAndTwoCancelEachOther) {
    openMenus();
    struct Case {
        int type, gold, score;
        bool shown;
        std::string text;
        int goldAfter, scoreAfter;
    };
    const Case cases[] = {
        {UIBuyPropsLayer::ENDLESS, 100, 100, false, "", 100, 100},
        {UIBuyPropsLayer::ENDLESS, 150, 100, true, "本局金币加成50%", 150, 100},
        {UIBuyPropsLayer::ENDLESS, 100, 130, true, "本局积分加成30%", 100, 130},
        {UIBuyPropsLayer::ENDLESS, 150, 130, false, "", 100, 100},
        {UIBuyPropsLayer::STAGE, 100, 130, false, "", 100, 100},
        {UIBuyPropsLayer::STAGE, 200, 100, false, "", 100, 100},
    };
    BaseGameData* d = BaseGameData::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " gold " + std::to_string(c.gold) + " score " + std::to_string(c.score));
        // Both values are set before the page opens, since they are judged on opening. Writing
        // both each time also clears what the previous case left.
        d->setGoldBuff(c.gold);
        d->setScoreBuff(c.score);
        UIBuyPropsLayer* p = openProps(c.type);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(bonusShown(p), c.shown);
        // The text is compared only when the title is visible; the hidden cases leave it open.
        if (c.shown) {
            EXPECT_EQ(bonusText(p), c.text);
        }
        EXPECT_EQ(d->getGoldBuff(), c.goldAfter);
        EXPECT_EQ(d->getScoreBuff(), c.scoreAfter);
    }
}

TEST_F(BuyPropsTest, BuyingWithTooLittleChangesNothingAndExactlyEnoughLeavesZero) {
    openMenus();
    BaseGameData* d = BaseGameData::getInstance();
    auto* props = GameDataManger::getInstance()->getData<PropsData>("PropsData");
    // Prices come from the table, so the test holds if they change. 30003 is paid in gold and
    // 30004 in diamonds, which covers both currencies.
    const int bombPrice = props->getDataById(30003)->priceNum;
    const int relayPrice = props->getDataById(30004)->priceNum;
    // One short in each currency, the closest a purchase can come to succeeding.
    d->setGoldNum(bombPrice - 1);
    d->setDiamondNum(relayPrice - 1);
    d->setBoomNum(0);
    d->setjieliNum(0);
    UIBuyPropsLayer* p = nullptr;
    for (int id : {30003, 30004}) {
        p = openProps(UIBuyPropsLayer::ENDLESS);
        ASSERT_NE(p, nullptr);
        // The failed purchase replaces this page with the exchange page, but p is still read after
        // the tap, so a reference keeps it alive.
        RefPtr<UIBuyPropsLayer> keep(p);
        buy(p, id);
        EXPECT_FALSE(p->getLastBuySucceeded()) << id;
        EXPECT_FALSE(part(p, id, "img_hongdian")->isVisible()) << id;
        // The exchange page in the currency that was short; leaving it changes nothing.
        step(2);
        auto* exchange = dynamic_cast<UIRechargeLayer*>(page(screen::kRecharge));
        ASSERT_NE(exchange, nullptr) << id;
        // Only the bomb, 30003, is paid in gold, so only it should open the exchange in gold mode.
        EXPECT_EQ(exchange->isGoldMode(), id == 30003);
        EXPECT_EQ(page(screen::kBuyProps), nullptr);
        step(30);
        tapNode(find(exchange, "btn_close"));
        ASSERT_NE(page(screen::kBuyProps), nullptr) << "back on a props page";
    }
    // Opened afresh, because the page from the loop was replaced and its reference ended with the
    // loop.
    p = openProps(UIBuyPropsLayer::ENDLESS);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(d->getGoldNum(), bombPrice - 1);
    EXPECT_EQ(d->getDiamondNum(), relayPrice - 1);
    EXPECT_EQ(d->getBoomNum(), 0);
    EXPECT_EQ(d->getjieliNum(), 0);

    d->setGoldNum(bombPrice);
    d->setDiamondNum(relayPrice);
    // Both purchases are made on the same page, so the first must leave it open and working for
    // the second.
    for (int id : {30003, 30004}) {
        buy(p, id);
        EXPECT_TRUE(p->getLastBuySucceeded()) << id;
        Node* badge = part(p, id, "img_hongdian");
        EXPECT_TRUE(badge->isVisible()) << id;
        // Both counts started at 0 and the failed tries added nothing, so one purchase each gives
        // "1".
        EXPECT_EQ(dynamic_cast<ui::Text*>(badge->getChildByName("tab_shuliang1"))->getString(), "1") << id;
    }
    EXPECT_EQ(d->getGoldNum(), 0);
    EXPECT_EQ(d->getDiamondNum(), 0);
    EXPECT_EQ(barText(p, "lab_jinbi"), "0") << "the bar follows the payment";
    EXPECT_EQ(barText(p, "lab_zuanshi"), "0");
    EXPECT_EQ(d->getBoomNum(), 1);
    EXPECT_EQ(d->getjieliNum(), 1);
    // The count covers the whole test, so a sound played by either failed try would push it above
    // two.
    EXPECT_EQ(played("audio/effcet_goumai.mp3"), 2);
}

TEST_F(BuyPropsTest, TheBonusPropDrawsOneBonusThatFliesToTheStartButton) {
    openMenus();
    BaseGameData* d = BaseGameData::getInstance();
    const int price = GameDataManger::getInstance()->getData<PropsData>("PropsData")->getDataById(30001)->priceNum;
    // The bonus is drawn anew on each purchase, so several rounds give both kinds and different
    // sizes a chance to appear.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Without this the bonus of the last round would still be set, and the title would already
        // show when the page opens.
        d->resetBuf();
        d->setGoldNum(price);
        UIBuyPropsLayer* p = openProps(UIBuyPropsLayer::ENDLESS);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(bonusShown(p));
        buy(p, 30001);
        EXPECT_EQ(d->getGoldNum(), 0);
        int gold = d->getGoldBuff(), score = d->getScoreBuff();
        // Exactly one of the two values may have left 100; both or neither fails.
        EXPECT_TRUE((gold == 100) != (score == 100)) << gold << " " << score;
        int bonus = gold != 100 ? gold : score;
        // The drawn value is a multiple of ten from 110 to 200, which is a bonus of 10% to 100%.
        EXPECT_EQ(bonus % 10, 0);
        EXPECT_GE(bonus, 110);
        EXPECT_LE(bonus, 200);
        EXPECT_FALSE(part(p, 30001, "img_hongdian")->isVisible()) << "the bonus prop has no badge";
        // The data changes at the tap, while the title appears only later. The check therefore
        // comes before the thirty ticks, and its counterpart after them.
        EXPECT_FALSE(bonusShown(p)) << "the title waits for the flight";
        step(30);
        EXPECT_TRUE(bonusShown(p));
        // The title shows the part above 100: a gold value of 130 reads as 30%.
        EXPECT_EQ(bonusText(p), gold != 100 ? "本局金币加成" + std::to_string(gold - 100) + "%"
                                            : "本局积分加成" + std::to_string(score - 100) + "%");
        if (round == 0) {
            EXPECT_NE(Director::getInstance()->getRunningScene()->getChildByName("btn_lizi"), nullptr);
            shot("props_bonus");
        }
    }
}

TEST_F(BuyPropsTest, SwitchablePropsShowTheirBoxOnlyWhenOwnedAndBuyingTicksIt) {
    openMenus();
    BaseGameData* d = BaseGameData::getInstance();
    // Two opposite starting points: the shield switch is on with none owned, and the sprint switch
    // is off with two owned. Opening the page must clear the first and leave the second alone.
    d->sethudunNum(0);
    d->setisUseDun(true);
    d->setchongciNum(2);
    d->setisUsechong(false);
    d->setGoldNum(100000);
    UIBuyPropsLayer* p = openProps(UIBuyPropsLayer::ENDLESS);
    ASSERT_NE(p, nullptr);
    auto* shield = dynamic_cast<ui::CheckBox*>(part(p, 30005, "chk_xuankuang"));
    auto* sprint = dynamic_cast<ui::CheckBox*>(part(p, 30006, "chk_xuankuang"));
    ASSERT_NE(shield, nullptr);
    ASSERT_NE(sprint, nullptr);
    EXPECT_FALSE(shield->isVisible());
    EXPECT_FALSE(d->getisUseDun()) << "none owned: the switch goes off";
    EXPECT_TRUE(sprint->isVisible());
    EXPECT_FALSE(sprint->isSelected());
    EXPECT_FALSE(part(p, 30002, "chk_xuankuang")->isVisible()) << "not switchable";

    buy(p, 30005);
    EXPECT_EQ(d->gethudunNum(), 1);
    EXPECT_TRUE(shield->isVisible());
    // Buying brings the box up already ticked, although opening the page had just turned the
    // switch off.
    EXPECT_TRUE(shield->isSelected());
    EXPECT_TRUE(d->getisUseDun());

    // The box is ticked at this point, so one tap turns the switch off.
    tapNode(shield);
    EXPECT_FALSE(d->getisUseDun());
    EXPECT_EQ(d->gethudunNum(), 1) << "the box does not buy";
    p->getList()->jumpToBottom(); // the last props lie below the fold
    // tapNode touches the node's current place on the screen, so the list has to be scrolled
    // first. The box began unticked, and the tap turns it on.
    tapNode(sprint);
    EXPECT_TRUE(d->getisUsechong());
}

TEST_F(BuyPropsTest, StartLoadsTheChosenMissionAndHandsTheTutorialOn) {
    openMenus();
    BaseGameData* d = BaseGameData::getInstance();
    // Start must swap these two flags: the first goes off and the second comes on.
    d->setGuidePlay(true);
    d->setGuideStrong(false);
    // Chosen before the page opens, and checked again once the battle exists, to show that the
    // same mission survives the load.
    GameLayer::curMissionData = GameDataManger::getInstance()->getData<MissionData>("MissionData")->getMissionDataById(11001);
    UIBuyPropsLayer* p = openProps(UIBuyPropsLayer::STAGE, screen::kMissionMap);
    ASSERT_NE(p, nullptr);
    // The flag shows the first battle's tutorial: its text first, any tap goes on to the start
    // button's step, and the start button's own tap passes the highlight.
    ASSERT_NE(p->getChildByTag(guides::kGuideTag), nullptr);
    tap(eng::Vec2(320, 480));
    tapNode(p->getUIbyName2("img_anniu3", "btn_kaishiyouxi"));
    EXPECT_FALSE(d->getGuidePlay());
    EXPECT_TRUE(d->getGuideStrong());
    EXPECT_EQ(GameUILayer::getFromRunningScene(), nullptr) << "the menus are gone";
    // The battle appears only when the load has run through, so the app is stepped until it
    // exists, for 600 ticks at most.
    for (int i = 0; i < 600 && !GameLayer::isExist(); ++i) step(1);
    ASSERT_TRUE(GameLayer::isExist());
    EXPECT_EQ(GameLayer::getInstance()->getStageType(), 1);
    ASSERT_NE(GameLayer::curMissionData, nullptr);
    EXPECT_EQ(GameLayer::curMissionData->missionId, 11001);
}

TEST_F(BuyPropsTest, TheFactoryOpensTheEndlessPageForNoArgumentAndTheGivenTypeOtherwise) {
    openMenus();
    struct Case {
        int arg, type;
    };
    // An argument of -1 stands for none given and yields type 0, the same as an explicit 0, while
    // 1 is passed through. The return page is the main page in all three.
    for (Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}}) {
        // The pages are only created and inspected here; they are not put into the menus.
        auto* p = dynamic_cast<UIBuyPropsLayer*>(BaseUIFactory::createUIByType(screen::kBuyProps, c.arg));
        ASSERT_NE(p, nullptr) << c.arg;
        EXPECT_EQ(p->getTag(), screen::kBuyProps);
        EXPECT_EQ(p->getFightingType(), c.type) << c.arg;
        EXPECT_EQ(p->getReturnPage(), screen::kMain) << c.arg;
    }
}
