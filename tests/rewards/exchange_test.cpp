// The currency exchange page through the real pages: the offers of both modes, trading diamonds
// for gold with too few and exactly enough, the diamond grants, one page at a time, and the way
// back to each page that opens it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "MenuHarness.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "data/PetData.h"
#include "data/PropsData.h"
#include "engine/core/Director.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "screens/UIBuyPropsLayer.h"
#include "screens/UICharacterLayer.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIExtractPartnerLayer.h"
#include "screens/UIPartnerBagLayer.h"
#include "screens/UIPartnerChooseLayer.h"
#include "screens/UIPartnerPropertyLayer.h"
#include "screens/UIRechargeLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/UIBoardLayer.h"
#include "ui/Util.h"

using namespace eng;
using menutest::MenuTest;

namespace {

std::string textOf(Node* n) {
    auto* t = dynamic_cast<ui::Text*>(n);
    return t ? t->getString() : "<none>";
}

// The vector holds pointers to the table's own rows. An index into it is also the row of that
// offer in the page's list, which is how the tests pair a button with its data.
std::vector<recharge_Data*> offers() {
    return GameDataManger::getInstance()->getData<RechargeData>("RechargeData")->getAllRechargeData();
}

class ExchangeTest : public MenuTest {
protected:
    // The exchange page opened from `opener` (already switched in), its entrance played out.
    UIRechargeLayer* openFrom(BaseUI* opener, int mode, bool fromBag = false) {
        // The return value of open is only checked for null. The page handed to the test is looked
        // up by its tag once it is clickable. The checks are EXPECT rather than ASSERT because
        // gtest's ASSERT macros return without a value, which a function returning a pointer does
        // not allow.
        UIRechargeLayer* page = UIRechargeLayer::open(mode, opener, fromBag);
        EXPECT_NE(page, nullptr);
        EXPECT_TRUE(waitClickable(screen::kRecharge));
        return dynamic_cast<UIRechargeLayer*>(this->page(screen::kRecharge));
    }
    // Starts from the main menu as the opener. A test that calls this in a loop takes the old menu
    // root off its parent before the next call.
    UIRechargeLayer* openExchange(int mode) {
        openMenus(screen::kMain);
        return openFrom(dynamic_cast<BaseUI*>(page(screen::kMain)), mode);
    }
    // Finds the buy button inside row i, so the index is a list row and, as rows follow the table,
    // an offer index too.
    Node* button(UIRechargeLayer* p, size_t i) { return find(p->getList()->getItem(long(i)), "btn_zuanshi"); }
    // Reads the label as displayed on the currency bar, not the profile, so the tests can tell
    // whether the display followed a change in the data.
    std::string bar(UIRechargeLayer* p, const char* label) { return textOf(find(p->getCurrency(), label)); }
    // Boards hang on the scene, not on the exchange page, and are found by tag; the result is null
    // when none is open.
    UIBoardLayer* board() { return dynamic_cast<UIBoardLayer*>(scene()->getChildByTag(Util::kBoardTag)); }
};

} // namespace

// Every offer of the table in order; the first never shows its second line; the gold mode names
// the gold and its price, the diamond mode the diamonds.
TEST_F(ExchangeTest, BothModesListEveryOffer) {
    const auto table = offers();
    // The check on the second line separates the first row from the later ones, so it needs at
    // least one of each.
    ASSERT_GE(table.size(), 2u);
    struct Case {
        int mode;
        const char *amount, *second, *picture, *title, *otherTitle;
    };
    const Case cases[] = {{UIRechargeLayer::GOLD_MODE, "tab_jinbi1", "tab_jinbi2", "img_jinbi", "img_jin", "img_zuan"},
                          {UIRechargeLayer::DIAMOND_MODE, "tab_zuanshi1", "tab_zuanshi2", "img_zuanshi", "img_zuan", "img_jin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UIRechargeLayer* p = openExchange(c.mode);
        ASSERT_NE(p, nullptr);
        const bool gold = c.mode == UIRechargeLayer::GOLD_MODE;
        // The title holds three alternative pictures, and exactly one of them may show: the one of
        // the current mode.
        EXPECT_TRUE(p->getUIbyName2("img_title", c.title)->isVisible());
        EXPECT_FALSE(p->getUIbyName2("img_title", c.otherTitle)->isVisible());
        EXPECT_FALSE(p->getUIbyName2("img_title", "img_shangcheng")->isVisible());
        EXPECT_FALSE(p->getUIbyName("img_anniu2")->isVisible());
        ASSERT_EQ(p->getList()->getItemCount(), table.size());
        EXPECT_TRUE(p->getList()->isTouchEnabled());
        EXPECT_FALSE(p->getList()->isBounceEnabled());
        for (size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(i);
            ui::Widget* b = dynamic_cast<ui::Widget*>(button(p, i));
            ASSERT_NE(b, nullptr);
            // The button passes its touches on and does not swallow them, so a drag that begins on
            // an offer can still reach the list around it.
            EXPECT_TRUE(b->isPropagateTouchEvents());
            EXPECT_FALSE(b->isSwallowTouches());
            // The caption is the number with the currency's name joined on, without a space: a row
            // worth 500 gold would read "500金币".
            EXPECT_EQ(textOf(b->getChildByName(c.amount)),
                      std::to_string(gold ? table[i]->gold : table[i]->diamond) + (gold ? "金币" : "钻石"));
            EXPECT_EQ(b->getChildByName(c.second)->isVisible(), i != 0);
            EXPECT_EQ(dynamic_cast<ui::ImageView*>(b->getChildByName(c.picture))->getTextureName(),
                      gold ? table[i]->imageGold : table[i]->imageDiamond);
            // Only the gold mode has a price in diamonds to show. In the diamond mode the price
            // part is hidden.
            if (gold) EXPECT_EQ(textOf(b->getChildByName("tab_zuanshushu")), std::to_string(table[i]->exchangeDiamond));
            else EXPECT_FALSE(b->getChildByName("tab_neirong")->isVisible());
        }
        root->removeFromParent();
    }
}

// Too few diamonds take nothing and offer the bar's free diamonds; exactly enough leave none and
// both labels follow.
TEST_F(ExchangeTest, GoldForDiamondsWithTooFewAndExactlyEnough) {
    const recharge_Data& offer = *offers()[1];
    data->setGoldNum(100);
    // One diamond below the price tests the boundary from beneath. With a price of 60, 59 must be
    // refused and 60 must be accepted and leave 0.
    data->setDiamondNum(offer.exchangeDiamond - 1);
    UIRechargeLayer* p = openExchange(UIRechargeLayer::GOLD_MODE);
    ASSERT_NE(p, nullptr);
    tap(button(p, 1));
    EXPECT_EQ(data->getGoldNum(), 100);
    EXPECT_EQ(data->getDiamondNum(), offer.exchangeDiamond - 1);
    ASSERT_NE(board(), nullptr) << "the bar's diamond offer";
    EXPECT_EQ(board()->getText(), "是否领取120钻石？");
    // The board is taken off without pressing either of its buttons, so its offer is neither
    // accepted nor declined. A board left on the scene would also fail the later check that the
    // successful trade opens none.
    board()->removeFromParent();

    // The balance changes while the page stays open, so the second tap passes only if the trade
    // reads the profile at that moment and not a value kept from when the page was built.
    data->setDiamondNum(offer.exchangeDiamond);
    tap(button(p, 1));
    EXPECT_EQ(data->getDiamondNum(), 0);
    // The starting 100 proves that the gold is added, not set: an offer of 500 must give 600.
    EXPECT_EQ(data->getGoldNum(), 100 + offer.gold);
    EXPECT_EQ(bar(p, "lab_jinbi"), std::to_string(100 + offer.gold));
    EXPECT_EQ(bar(p, "lab_zuanshi"), "0");
    EXPECT_EQ(board(), nullptr);
    EXPECT_TRUE(hasPrompt("英雄您的" + std::to_string(offer.gold) + "金币请拿好"));
    EXPECT_EQ(reloadProfile()->getGoldNum(), 100 + offer.gold) << "the trade is saved";
}

TEST_F(ExchangeTest, TheDiamondModeGrantsTheOffersDiamonds) {
    // The third offer is used, so the table must hold at least three rows.
    const recharge_Data& offer = *offers()[2];
    // A balance other than zero tells adding from overwriting: for an offer of 60 the result must
    // be 65, not 60.
    data->setDiamondNum(5);
    UIRechargeLayer* p = openExchange(UIRechargeLayer::DIAMOND_MODE);
    ASSERT_NE(p, nullptr);
    const int gold = data->getGoldNum();
    tap(button(p, 2));
    EXPECT_EQ(data->getDiamondNum(), 5 + offer.diamond);
    EXPECT_EQ(data->getGoldNum(), gold);
    EXPECT_EQ(bar(p, "lab_zuanshi"), std::to_string(5 + offer.diamond));
    EXPECT_TRUE(hasPrompt("英雄您的" + std::to_string(offer.diamond) + "钻石请拿好~"));
}

TEST_F(ExchangeTest, OnlyOneExchangePageAtATime) {
    UIRechargeLayer* p = openExchange(UIRechargeLayer::GOLD_MODE);
    ASSERT_NE(p, nullptr);
    // The first page acts as the opener of the second. The other mode is chosen so that the
    // surviving page can be recognised as the new one.
    UIRechargeLayer::open(UIRechargeLayer::DIAMOND_MODE, p);
    // Both pages carry the same tag, so without these frames the wait below could be met by the
    // old page, which is still in place.
    step(2); // the switch comes on the next frame
    ASSERT_TRUE(waitClickable(screen::kRecharge));
    int count = 0;
    // Counts the children directly, since a lookup by tag returns a single page and would not
    // reveal a second one. Each comparison adds 0 or 1.
    for (Node* c : root->getChildren()) count += c->getTag() == screen::kRecharge;
    EXPECT_EQ(count, 1);
    auto* now = dynamic_cast<UIRechargeLayer*>(page(screen::kRecharge));
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(now->isGoldMode());
}

// Closing goes back to the page that opened it, rebuilt with what it needs.
TEST_F(ExchangeTest, ClosingReturnsToEachOpeningPage) {
    openMenus(screen::kMain);
    // The partner property page needs an existing partner's id, so a profile without partners is
    // given one first.
    PET_DATA* pet = data->getAllPets().empty() ? nullptr : data->getAllPets().front();
    if (!pet) {
        auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
        pet = pets->createPetData(1, 20101, 0);
        data->addPet(pet);
    }
    ASSERT_NE(pet, nullptr);
    struct Case {
        const char* name;
        std::function<BaseUI*()> opener; // created and tagged, not yet shown
        // Hands the exchange page the details it needs to rebuild its opener. It is null where the
        // opener's tag, or the flag passed on opening, is enough.
        std::function<void(UIRechargeLayer*)> keep;
        std::function<void(Node*)> check; // the page back on the menu root
        int tag;
    };
    // The id is copied out so that the lambdas capture a plain number by value.
    const int instance = pet->onlyid;
    const Case cases[] = {
        {"partner selection", [] { return BaseUIFactory::createUIByType(screen::kPartnerChoose, -1); }, nullptr,
         [](Node* n) { EXPECT_NE(dynamic_cast<UIPartnerChooseLayer*>(n), nullptr); }, screen::kPartnerChoose},
        {"partner property",
         [instance] {
             // Pages made by their own creat function get their tag by hand here, because the
             // waits and lookups below find pages by tag.
             BaseUI* p = UIPartnerPropertyLayer::creat(instance, UIPartnerPropertyLayer::FROM_BAG);
             p->setTag(screen::kPartnerProperty);
             return p;
         },
         [instance](UIRechargeLayer* r) { r->setPartner(instance, UIPartnerPropertyLayer::FROM_BAG); },
         [instance](Node* n) {
             auto* p = dynamic_cast<UIPartnerPropertyLayer*>(n);
             // An ASSERT inside a lambda leaves only the lambda. The test records the failure and
             // goes on with the next lines of the loop.
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->getId(), instance);
             EXPECT_EQ(p->getCaller(), UIPartnerPropertyLayer::FROM_BAG);
         },
         screen::kPartnerProperty},
        {"partner bag", [] { return BaseUIFactory::createUIByType(screen::kPartnerBag, -1); }, nullptr,
         [](Node* n) { EXPECT_EQ(n, UIPartnerBagLayer::getInstance()); }, screen::kPartnerBag},
        {"stage props page",
         [] {
             BaseUI* p = UIBuyPropsLayer::creat(UIBuyPropsLayer::STAGE, screen::kMissionMap);
             p->setTag(screen::kBuyProps);
             return p;
         },
         [](UIRechargeLayer* r) { r->setPropsPage(UIBuyPropsLayer::STAGE, screen::kMissionMap); },
         [](Node* n) {
             auto* p = dynamic_cast<UIBuyPropsLayer*>(n);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->getFightingType(), UIBuyPropsLayer::STAGE);
             EXPECT_EQ(p->getReturnPage(), screen::kMissionMap);
         },
         screen::kBuyProps},
        {"capsule machine from the bag",
         [] {
             // The true marks the machine as opened from the bag. No keep step is needed, because
             // the loop passes the same fact to the exchange page as its from-bag flag.
             BaseUI* p = UIExtractPartnerLayer::creat(true);
             p->setTag(screen::kExtractPartner);
             return p;
         },
         nullptr,
         [](Node* n) {
             auto* p = dynamic_cast<UIExtractPartnerLayer*>(n);
             ASSERT_NE(p, nullptr);
             EXPECT_TRUE(p->isFromBag());
         },
         screen::kExtractPartner},
        {"character screen", [] { return BaseUIFactory::createUIByType(screen::kCharacter, -1); }, nullptr,
         [](Node* n) { EXPECT_NE(dynamic_cast<UICharacterLayer*>(n), nullptr); }, screen::kCharacter},
    };
    // Tag of the page now on the menu root. Each pass leaves its own opener there, so the next
    // switch must start from that page and not from the main menu.
    int from = screen::kMain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseUI* opener = c.opener();
        ASSERT_NE(opener, nullptr);
        BaseUIFactory::ChangeLayer(from, opener);
        ASSERT_TRUE(waitClickable(c.tag));
        // Only the capsule machine sets the from-bag flag, and its check reads it back through
        // isFromBag after the return.
        UIRechargeLayer* r = openFrom(opener, UIRechargeLayer::GOLD_MODE, c.tag == screen::kExtractPartner);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getOpeningPage(), c.tag);
        EXPECT_EQ(page(c.tag), nullptr) << "the opener made way";
        // Must come before the close button is tapped, since closing rebuilds the opener from
        // these values.
        if (c.keep) c.keep(r);
        tap(find(r, "btn_close"));
        EXPECT_EQ(page(screen::kRecharge), nullptr);
        // The page is looked up by tag again instead of through the opener pointer, because the
        // opener left the root and the returning page may be another object.
        Node* back = page(c.tag);
        ASSERT_NE(back, nullptr);
        c.check(back);
        ASSERT_TRUE(waitClickable(c.tag));
        from = c.tag;
    }
}

// The props page short of gold opens the gold mode, short of diamonds the diamond mode; both come
// back to the props page as it was opened.
TEST_F(ExchangeTest, ThePropsPageShortOfACurrencyOpensTheExchange) {
    struct Case {
        int prop;
        bool gold;
    };
    for (Case c : {Case{30003, true}, Case{30004, false}}) {
        SCOPED_TRACE(c.prop);
        // With both balances at zero no price can be met, so the prop's own currency alone decides
        // which mode opens.
        data->setGoldNum(0);
        data->setDiamondNum(0);
        openMenus(screen::kMain);
        BaseUI* props = UIBuyPropsLayer::creat(UIBuyPropsLayer::STAGE, screen::kMissionMap);
        props->setTag(screen::kBuyProps);
        BaseUIFactory::ChangeLayer(screen::kMain, props);
        ASSERT_TRUE(waitClickable(screen::kBuyProps));
        auto* p = dynamic_cast<UIBuyPropsLayer*>(props);
        // Row of the wanted prop in the page's list; -1 means this page does not sell it and leads
        // to the second attempt below.
        int index = -1;
        for (size_t i = 0; i < p->getListedProps().size(); ++i)
            if (p->getListedProps()[i]->id == c.prop) index = int(i);
        if (index < 0) {
            // The stage page lists no diamond prop: the endless one does.
            root->removeFromParent();
            openMenus(screen::kMain);
            props = UIBuyPropsLayer::creat(UIBuyPropsLayer::ENDLESS, screen::kMain);
            props->setTag(screen::kBuyProps);
            BaseUIFactory::ChangeLayer(screen::kMain, props);
            ASSERT_TRUE(waitClickable(screen::kBuyProps));
            p = dynamic_cast<UIBuyPropsLayer*>(props);
            for (size_t i = 0; i < p->getListedProps().size(); ++i)
                if (p->getListedProps()[i]->id == c.prop) index = int(i);
        }
        ASSERT_GE(index, 0);
        // Read from whichever page was finally used. The stage page returns to the mission map and
        // the endless one to the main menu, so fixed values would fit only one of them.
        const int fighting = p->getFightingType(), back = p->getReturnPage();
        eng::RefPtr<UIBuyPropsLayer> keepProps(p); // read after the exchange page replaces it
        tap(find(p->getList()->getItem(index), "btn_ban1"));
        // The refused purchase is recorded on the page that was just replaced, which is why the
        // reference above must keep it alive.
        EXPECT_FALSE(p->getLastBuySucceeded());
        ASSERT_TRUE(waitClickable(screen::kRecharge));
        auto* r = dynamic_cast<UIRechargeLayer*>(page(screen::kRecharge));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->isGoldMode(), c.gold);
        EXPECT_EQ(data->getGoldNum() + data->getDiamondNum(), 0) << "nothing was taken or granted";
        tap(find(r, "btn_close"));
        auto* again = dynamic_cast<UIBuyPropsLayer*>(page(screen::kBuyProps));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getFightingType(), fighting);
        EXPECT_EQ(again->getReturnPage(), back);
        // The next pass opens the menus anew, so this pass's root has to go first.
        root->removeFromParent();
    }
}

// The partner bag's plus buttons: gold opens the gold mode, diamonds the diamond mode, each with
// the came-from-bag flag, and closing comes back to the bag.
TEST_F(ExchangeTest, TheBagsPlusButtonsOpenTheExchangeAndComeBack) {
    openMenus(screen::kMain);
    BaseUIFactory::ChangeLayer(screen::kMain, screen::kPartnerBag);
    ASSERT_TRUE(waitClickable(screen::kPartnerBag));
    struct Case {
        const char* holder;
        bool gold;
    };
    for (Case c : {Case{"img_zuo", true}, Case{"img_you", false}}) {
        SCOPED_TRACE(c.holder);
        // Fetched again in each pass, since closing the exchange may have put a new bag page in
        // place of the earlier one.
        BaseUI* bag = UIPartnerBagLayer::getInstance();
        ASSERT_EQ(page(screen::kPartnerBag), bag);
        tap(bag->getUIbyName2(c.holder, c.gold ? "btn_jia1" : "btn_jia2"));
        ASSERT_TRUE(waitClickable(screen::kRecharge));
        auto* r = dynamic_cast<UIRechargeLayer*>(page(screen::kRecharge));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->isGoldMode(), c.gold);
        // The flag and the opening page are separate facts: one records the origin in the bag, the
        // other names the page to go back to.
        EXPECT_TRUE(r->getCameFromBag());
        EXPECT_EQ(r->getOpeningPage(), screen::kPartnerBag);
        tap(find(r, "btn_close"));
        // The next pass taps the bag without reopening the menus, so the bag must be ready for
        // input again before the loop goes on.
        ASSERT_TRUE(waitClickable(screen::kPartnerBag));
    }
}
