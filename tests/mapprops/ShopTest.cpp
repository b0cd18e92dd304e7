// The shop through the real page: what each of the five offers grants, one-time packs, and the
// grant rules of buyGift for heroine and partner lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "MenuHarness.h"
#include "data/BaseGameData.h"
#include "data/ListData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "screens/UIShopLayer.h"
#include "ui/ScreenIds.h"

using namespace eng;
using menutest::MenuTest;

namespace {

// The profile values a pack can change.
struct Holdings {
    // The order of these fields matters: now(), minus() and the expected gains in the tests fill
    // them by position. A new field has to take the same place in all of them and be added to the
    // comparison and the printing.
    int gold, diamonds, bombs, shields, sprints, relays, doubleHp, planes, pets;
    // Takes a snapshot by value, so later grants do not alter it. Planes and pets are counted, not
    // identified.
    static Holdings now() {
        BaseGameData* d = BaseGameData::getInstance();
        return {d->getGoldNum(), d->getDiamondNum(), d->getBoomNum(), d->gethudunNum(), d->getchongciNum(),
                d->getjieliNum(), d->getdoubleHPNum(), int(d->getAllPlanes().size()), int(d->getAllPets().size())};
    }
    // Called on the later snapshot with the earlier one as argument, so a grant comes out positive
    // and a loss negative.
    Holdings minus(const Holdings& o) const {
        return {gold - o.gold, diamonds - o.diamonds, bombs - o.bombs, shields - o.shields, sprints - o.sprints,
                relays - o.relays, doubleHp - o.doubleHp, planes - o.planes, pets - o.pets};
    }
    bool operator==(const Holdings& o) const {
        return gold == o.gold && diamonds == o.diamonds && bombs == o.bombs && shields == o.shields &&
               sprints == o.sprints && relays == o.relays && doubleHp == o.doubleHp && planes == o.planes && pets == o.pets;
    }
};

// gtest prints both sides of a failed comparison through this operator. It finds it by
// argument-dependent lookup, so it has to stay in the same namespace as Holdings.
std::ostream& operator<<(std::ostream& os, const Holdings& h) {
    return os << "gold " << h.gold << " diamonds " << h.diamonds << " bombs " << h.bombs << " shields " << h.shields
              << " sprints " << h.sprints << " relays " << h.relays << " doubleHp " << h.doubleHp << " planes " << h.planes
              << " pets " << h.pets;
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

class ShopTest : public MenuTest {
protected:
    UIShopLayer* openShop() {
        showPage(screen::kShop);
        return dynamic_cast<UIShopLayer*>(page(screen::kShop));
    }
    // Taps an offer and confirms its board (the value packs) or its details pop-up (the gift
    // packs); returns what the grant changed.
    Holdings buy(UIShopLayer* shop, const std::string& path) {
        // The snapshot comes before the tap, so everything the purchase changes falls into the
        // difference. When the tap opens neither a board nor a details pop-up, nothing is
        // confirmed and the result shows only what the tap itself changed, all zeros for a refused
        // pack.
        Holdings before = Holdings::now();
        tapNode(ui::findChildByPath(shop->getUI(), path));
        if (board()) confirmBoard();
        else if (Node* details = shop->getChildByTag(screen::kGiftsDetails)) tapNode(find(details, "btn_buy"));
        return Holdings::now().minus(before);
    }
};

} // namespace

// Buys the five offers one after the other on one profile, so holdings pile up and each case is
// judged by its difference alone.
TEST_F(ShopTest, EveryOfferGrantsItsPackOnceConfirmed) {
    openMenus();
    UIShopLayer* shop = openShop();
    ASSERT_NE(shop, nullptr);
    shot("shop");
    struct Case {
        const char* path;
        int pack;
        Holdings gain;
    };
    // Gains follow the field order of Holdings. Pack 91005, for example, reads as 20000 gold, 0
    // diamonds, 3 bombs and, in the last place, one pet.
    const Case cases[] = {
        {"img_renwu/img_goumai1/btn_goumai1", 91004, {30000, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"img_huoban/img_goumai2/btn_goumai2", 91005, {20000, 0, 3, 0, 0, 0, 0, 0, 1}},
        {"img_libao1/img_goumai3/btn_goumai3", 91001, {50000, 300, 0, 0, 5, 5, 5, 0, 0}},
        {"img_libao2/img_goumai4/btn_goumai4", 91002, {10000, 60, 5, 5, 0, 0, 0, 0, 0}},
        {"img_libao3/img_goumai5/btn_goumai5", 90001, {5000, 60, 5, 3, 0, 0, 0, 0, 1}},
    };
    BaseGameData* d = BaseGameData::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        step(120); // the previous prompt goes
        EXPECT_EQ(buy(shop, c.path), c.gain);
        EXPECT_EQ(board(), nullptr);
        // The pack id has to be entered in both lists of the profile, for repeatable packs as well
        // as one-time ones.
        EXPECT_TRUE(contains(d->getfinishi(), c.pack));
        EXPECT_TRUE(contains(d->getHaveBuy(), c.pack));
        EXPECT_EQ(prompts().back(), "您的礼包已到货，请查收！");
    }
    auto* gold = dynamic_cast<ui::Text*>(find(shop->getChildByTag(screen::kCurrency), "lab_jinbi"));
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->getString(), std::to_string(d->getGoldNum())) << "the bar follows every grant";
    EXPECT_TRUE(contains(d->getNewPlane(), 10004)) << "the value pack's heroine counts as a new plane";
    EXPECT_TRUE(contains(d->getHavePetID(), 20401));
    // One effect per confirmed offer, five in all; a grant that ran twice would show here too.
    EXPECT_EQ(played("audio/effcet_kailibao.mp3"), 5);
}

TEST_F(ShopTest, OneTimePacksPromptTheSecondTimeAndRepeatablePacksGrantAgain) {
    openMenus();
    UIShopLayer* shop = openShop();
    ASSERT_NE(shop, nullptr);
    struct Case {
        const char* path;
        bool again;
    };
    // The two one-time packs come first, then two repeatable ones. Some paths name the offer's
    // picture and others its button, so both ways of tapping are covered.
    for (Case c : {Case{"img_libao3/img_libaotu3", false}, Case{"img_huoban/img_goumai2/btn_goumai2", false},
                   Case{"img_libao1/img_libaotu1", true}, Case{"img_libao2/img_goumai4/btn_goumai4", true}}) {
        SCOPED_TRACE(c.path);
        step(120);
        Holdings first = buy(shop, c.path);
        // Makes sure that the first purchase went through. Otherwise two purchases that granted
        // nothing would count as equal for a repeatable pack.
        EXPECT_GT(first.gold, 0);
        step(120);
        Holdings second = buy(shop, c.path);
        if (c.again) {
            EXPECT_EQ(second, first);
        } else {
            EXPECT_EQ(second, (Holdings{0, 0, 0, 0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(prompts().back(), "买过啦，亲！");
        }
    }
}

// Covers both ways to buy: a value pack asks on the board, a gift pack in its details pop-up.
// Cancelling either must close it and leave holdings and pack list as they were.
TEST_F(ShopTest, CancellingTheBoardGrantsNothing) {
    openMenus();
    UIShopLayer* shop = openShop();
    ASSERT_NE(shop, nullptr);
    Holdings before = Holdings::now();
    tapNode(ui::findChildByPath(shop->getUI(), "img_huoban/img_goumai2/btn_goumai2"));
    ASSERT_NE(board(), nullptr);
    // Lets the board's pop-in play out before its cancel button is tapped.
    step(30);
    tapNode(find(board(), "btn_quxiao"));
    EXPECT_EQ(board(), nullptr);
    tapNode(ui::findChildByPath(shop->getUI(), "img_libao1/img_goumai3/btn_goumai3"));
    Node* details = shop->getChildByTag(screen::kGiftsDetails);
    ASSERT_NE(details, nullptr) << "a gift pack shows its contents";
    EXPECT_EQ(board(), nullptr);
    tapNode(find(details, "btn_quxiao"));
    EXPECT_EQ(shop->getChildByTag(screen::kGiftsDetails), nullptr);
    EXPECT_EQ(Holdings::now(), before);
    EXPECT_FALSE(contains(BaseGameData::getInstance()->getfinishi(), 91005));
    EXPECT_FALSE(contains(BaseGameData::getInstance()->getfinishi(), 91001));
}

TEST_F(ShopTest, AHeroineAlreadyOwnedIsNotGrantedTwiceButThePackStillCounts) {
    openMenus();
    BaseGameData* d = BaseGameData::getInstance();
    // Added before the snapshot, so this plane does not count as a gain. The grant is then called
    // directly, without the shop page or a confirmation.
    d->addPlane(PLANE_DATA::creatPlaneDataByid(10004, 1));
    Holdings before = Holdings::now();
    UIShopLayer::buyGift(UIShopLayer::findPack(UIShopLayer::kPlanePack));
    Holdings gain = Holdings::now().minus(before);
    EXPECT_EQ(gain.planes, 0);
    EXPECT_EQ(gain.gold, 30000);
    EXPECT_TRUE(contains(d->getHaveBuy(), UIShopLayer::kPlanePack));
}

TEST_F(ShopTest, APartnerOfAKindOwnedBeforeClearsTheNewPartnerFlag) {
    openMenus();
    BaseGameData* d = BaseGameData::getInstance();
    struct Case {
        bool ownedBefore;
        bool flagAfter;
    };
    for (Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.ownedBefore);
        // This list records the kinds of partner ever owned and is separate from the partners
        // themselves. Setting it alone is enough to make the partner count as known.
        d->setHavePetID(c.ownedBefore ? std::vector<int>{20401} : std::vector<int>{});
        // Raised beforehand so that clearing it can be seen: it stays up for a new kind and drops
        // for a known one.
        d->setIsHaveNewPet(true);
        size_t pets = d->getAllPets().size();
        UIShopLayer::buyGift(UIShopLayer::findPack(UIShopLayer::kPetPack));
        // The partner is added in both cases, unlike a heroine, who is skipped when already owned.
        // Only the list of kinds stays free of duplicates.
        EXPECT_EQ(d->getAllPets().size(), pets + 1);
        EXPECT_EQ(d->getIsHaveNewPet(), c.flagAfter);
        std::vector<int> kinds = d->getHavePetID();
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 20401), 1) << "listed once";
        EXPECT_EQ(d->getAllPets().back()->id, 20401);
        EXPECT_EQ(d->getAllPets().back()->level, 1);
    }
}

TEST_F(ShopTest, TheValuePacksNameTheirHeroineAndPartnerAndTheirGold) {
    openMenus();
    UIShopLayer* shop = openShop();
    ASSERT_NE(shop, nullptr);
    // Returns "?" for a missing or differently typed node, so a wrong path shows up as a failed
    // comparison.
    auto text = [&](const char* path) {
        auto* t = dynamic_cast<ui::Text*>(ui::findChildByPath(shop->getUI(), path));
        return t ? t->getString() : std::string("?");
    };
    EXPECT_EQ(text("img_renwu/Text_name1"), "井上薰");
    EXPECT_EQ(text("img_huoban/Text_name2"), "金翼天马");
    // These amounts must agree with the gold that packs 91004 and 91005 grant, 30000 and 20000.
    EXPECT_EQ(text("img_renwu/lab_plane_gold"), "金币 x30000");
    EXPECT_EQ(text("img_huoban/lab_pet_gold"), "金币 x20000");
    EXPECT_EQ(text("img_libao1/tab_libaoming1"), "豪华礼包");
}
