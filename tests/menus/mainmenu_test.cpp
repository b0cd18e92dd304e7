// The hub: the main menu's items, badges and counters, its opening animation, the "more" pop-up,
// the contact card and the currency bar, driven through the real pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuHarness.h"
#include "data/BaseGameData.h"
#include "data/ListData.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/UIAnnouncementLayer.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIElseLayer.h"
#include "screens/UIMainLayer.h"
#include "screens/UIRewardLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/UIBoardLayer.h"
#include "ui/Util.h"

using namespace eng;
using menutest::MenuTest;

namespace {

// Gives null when the page is absent or is another type, so callers assert on the result before
// they use it.
UIMainLayer* mainMenu(Node* p) { return dynamic_cast<UIMainLayer*>(p); }

// Finds the badge through the item's picture name. Null can mean that there is no such item or
// that the item has no badge; the tests assert on it before looking at visibility.
Node* pointOf(UIMainLayer* m, const char* picture) {
    ui::Layout* item = m->itemFor(picture);
    return item ? item->getChildByName("redpoint") : nullptr;
}

// Compares the frame objects themselves and not their names, so the sprite must hold the very
// frame the cache returns for that name. A node that is no Sprite, or null, counts as not showing
// it.
bool showsFrame(Node* n, const char* frame) {
    auto* s = dynamic_cast<Sprite*>(n);
    return s && s->getSpriteFrame() == SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
}

// A missing badge, a missing label and an empty label all read as "", so this can't prove that a
// badge is hidden. The tests check visibility separately and compare counts only for visible
// badges.
std::string countOf(Node* point) {
    auto* l = point ? dynamic_cast<Label*>(point->getChildByName("count")) : nullptr;
    return l ? l->getString() : std::string();
}

// A gift table: the new-player pack, ten one-time packs (type 2) and an invite-code pack (type 4).
std::string fixtureGifts() {
    // The first record has no leading comma. The ones added below bring their own, which keeps the
    // array valid JSON whatever the number of loop rounds.
    std::string json = "[{\"type\":1,\"id\":90001,\"name\":\"new\",\"item\":[0],\"num\":[10],\"itemType\":[1],\"itemLevel\":[0]}";
    // Gives the ids 92001 to 92010. With the new-player pack and the code pack that makes 1 + 10 +
    // 1 = 12 records, the number the test asserts after loading the table.
    for (int i = 1; i <= 10; ++i)
        json += ",{\"type\":2,\"id\":" + std::to_string(92000 + i) +
                ",\"name\":\"p\",\"item\":[0],\"num\":[1],\"itemType\":[1],\"itemLevel\":[0]}";
    return json + ",{\"type\":4,\"id\":93001,\"name\":\"code\",\"item\":[0],\"num\":[1],\"itemType\":[2],\"itemLevel\":[0]}]";
}

// Consecutive ids starting at `from`: ids(92002, 9) is 92002 to 92010. A count of zero gives an
// empty list.
std::vector<int> ids(int from, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(from + i);
    return v;
}

} // namespace

// The counters on the shop and gift items: none hides the point, one to nine use the small point,
// ten or more the large one; invite-code packs never count in the shop, claimed packs never in
// the gift count.
TEST_F(MenuTest, CounterBadgesFollowWhatIsLeftToBuyAndToClaim) {
    // The expected counts below rest on this table and not on the shipped one. Of its 12 packs the
    // shop counts 11, without the code pack, and the gift item counts the 10 of type 2.
    replaceTable<ShopData>("ShopData", "json/gift.json", fixtureGifts());
    ASSERT_EQ(GameDataManger::getInstance()->getData<ShopData>("ShopData")->getAllShopData().size(), 12u);
    struct Case {
        std::vector<int> bought, finished;
        const char* shopCount; // "" hidden
        // May be null in the case with an empty shopCount, because the frame is compared only when
        // a count is expected.
        const char* shopFrame;
        bool giftPoint;
        const char* giftCount;
        bool taken; // the new-player gift
    };
    // The eleven packs the shop can count, without the code pack 93001. Used as the bought list it
    // empties the shop count; used as the finished list it empties the gift count and marks the
    // new-player gift as taken.
    const std::vector<int> all = [] {
        std::vector<int> v = ids(92001, 10);
        v.push_back(90001);
        return v;
    }();
    // The rows step across the 10 to 9 edge: buying 90001 leaves 10 on the large frame, buying two
    // packs leaves 9 on the small one. In the fourth row ten packs are bought, so the shop has
    // just 90001 left, and nine are finished, so the gift list has just 92001 left. Buying alone
    // doesn't lower the gift count, as the fifth row shows.
    const Case cases[] = {
        {{}, {}, "11", "tu_hongdian.png", true, "10", false},
        {{90001}, {}, "10", "tu_hongdian.png", true, "10", false},
        {ids(92001, 2), {}, "9", "tu_hongdian1.png", true, "10", false},
        {ids(92001, 10), ids(92002, 9), "1", "tu_hongdian1.png", true, "1", false},
        {all, {}, "", nullptr, true, "10", false},
        // The gift is taken: the item counts what the gift list still holds, and hides at none.
        {{}, {90001}, "11", "tu_hongdian.png", true, "10", true},
        {{}, all, "11", "tu_hongdian.png", false, "", true},
    };
    // The profile is set before the menus open, so the page is built from this case's lists. Both
    // lists are replaced in full, which keeps one case from leaking into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE("bought " + std::to_string(c.bought.size()) + ", finished " + std::to_string(c.finished.size()));
        data->setHaveBuy(c.bought);
        data->setfinishi(c.finished);
        // The value -10 marks the sign-in cycle as over. With it the menus open on the main menu;
        // otherwise the sign-in page could come first and page(screen::kMain) would be null.
        data->setlastTime(-10);
        openMenus();
        UIMainLayer* m = mainMenu(page(screen::kMain));
        ASSERT_NE(m, nullptr);
        Node* shop = pointOf(m, UIMainLayer::kShop);
        ASSERT_NE(shop, nullptr);
        // Tests the first character, so "" means that the badge must be hidden.
        EXPECT_EQ(shop->isVisible(), *c.shopCount != 0);
        if (*c.shopCount) {
            EXPECT_EQ(countOf(shop), c.shopCount);
            EXPECT_TRUE(showsFrame(shop, c.shopFrame));
        }
        Node* gift = pointOf(m, UIMainLayer::kGift);
        ASSERT_NE(gift, nullptr);
        EXPECT_EQ(gift->isVisible(), c.giftPoint);
        if (c.giftPoint) {
            EXPECT_EQ(countOf(gift), c.giftCount);
        }
        // Follows the finished list and not the bought one: with 90001 merely bought the gift
        // still counts as not taken.
        EXPECT_EQ(m->giftsIsGet(), c.taken);
        EXPECT_GT(m->itemFor(UIMainLayer::kShop)->getChildByName("button")->getNumberOfRunningActions(), 0u)
            << "the shop always hops";
        root->removeFromParent();
    }
}

// The achievement badge lights for the first goal reached and not claimed: flown kilometres at
// their target, the next mission beyond its target.
TEST_F(MenuTest, AchievementBadgeLightsAtTheDistanceAndMissionThresholds) {
    // The targets come from the loaded table, so the edges move with the data. The first goal of
    // each type is used, and the unlit cases count on no later goal of that type having a lower
    // target.
    auto* table = GameDataManger::getInstance()->getData<AchievementData>("AchievementData");
    int kmTarget = 0, missionTarget = 0;
    std::vector<int> kmIds;
    for (achievement_Data* a : table->getAllAchievementData()) {
        if (a->triggerType == 1) {
            if (!kmTarget) kmTarget = a->triggerData1;
            // Collects all distance goals and not just the first, because one unclaimed goal left
            // over would light the badge in the last case.
            kmIds.push_back(a->id);
        }
        if (a->triggerType == 2 && !missionTarget) missionTarget = a->triggerData1;
    }
    ASSERT_GT(kmTarget, 0);
    ASSERT_GT(missionTarget, 0);
    struct Case {
        int metres, nextMission;
        bool claimedAllKm;
        bool lit;
    };
    // The distance is kept in metres and the target in kilometres, so a target of 10 lights at
    // 10000 and not at 9999. The mission edge lies one later: with a target of 5, next mission 5
    // means that mission 5 is still ahead, and 6 lights it. Each pair keeps the other value at 0
    // metres or mission 1, so that one condition is tested at a time.
    const Case cases[] = {
        {kmTarget * 1000 - 1, 1, false, false},
        {kmTarget * 1000, 1, false, true},
        {0, missionTarget, false, false},
        {0, missionTarget + 1, false, true},
        {100000000, 1, true, false}, // claimed goals never light, however far she flew
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("metres " + std::to_string(c.metres) + ", next mission " + std::to_string(c.nextMission));
        data->setallFlyDistance(c.metres);
        data->setNextMission(c.nextMission);
        data->setfinishi(c.claimedAllKm ? kmIds : std::vector<int>{});
        data->setlastTime(-10);
        openMenus();
        UIMainLayer* m = mainMenu(page(screen::kMain));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->achieveIsFinish(), c.lit);
        ui::Layout* item = m->itemFor(UIMainLayer::kAchievements);
        EXPECT_EQ(item->getChildByName("redpoint")->isVisible(), c.lit);
        // Comparing "has actions" with the expected state checks both directions: the button must
        // move when lit and stand still when not.
        EXPECT_EQ(item->getChildByName("button")->getNumberOfRunningActions() > 0, c.lit) << "it hops when lit";
        EXPECT_EQ(item->getChildByName("yingzi")->getNumberOfRunningActions() > 0, c.lit) << "its shadow pulses";
        root->removeFromParent();
    }
}

// First follows one opening from its start scale to the clickable state, then opens the menus
// afresh for each item and taps it. A tap replaces the menu page, so the cases can't share one.
TEST_F(MenuTest, MainMenuItemsLeadToTheirPagesOnlyOnceTheOpeningIsOver) {
    data->setlastTime(-10);
    // Built by hand and not through openMenus, so that the menu can be examined at its start scale
    // before a single step has run.
    root = GameUILayer::create(10000, -1);
    scene()->addChild(root);
    UIMainLayer* m = mainMenu(page(screen::kMain));
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->getScale(), 0.3f);
    Node* loli = m->getUIbyName("pnl_loli");
    Node* quick = m->getUIbyName("pnl_kuaisu");
    // The end positions are worked out from the start positions, so they must be read before the
    // first step: one panel slides 700 to the right, the other 400 to the left.
    const float loliX = loli->getPositionX() + 700, quickX = quick->getPositionX() - 400;
    // Thirty steps fall inside the opening. The tap has to be ignored here, while the same button
    // leads to the mission map in the cases below.
    step(30);
    tap(find(m, "btn_chuangguan"));
    EXPECT_EQ(page(screen::kMain), m) << "taps during the opening do nothing";
    ASSERT_TRUE(waitClickable(screen::kMain));
    EXPECT_FLOAT_EQ(m->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(loli->getPositionX(), loliX);
    EXPECT_FLOAT_EQ(quick->getPositionX(), quickX);
    EXPECT_FALSE(dynamic_cast<ui::Widget*>(find(m, "btn_pk"))->isTouchEnabled());
    EXPECT_FALSE(m->getBottomList()->isTouchEnabled()) << "five items fit: the row does not scroll";
    EXPECT_EQ(m->getVec_di().size(), 5u);
    EXPECT_EQ(m->getSideList()->getItemCount(), 3u);
    root->removeFromParent();

    struct Case {
        const char* widget; // an item picture or a button name
        int page;
    };
    for (Case c : {Case{UIMainLayer::kCharacters, screen::kCharacter}, Case{UIMainLayer::kPartners, screen::kPartnerChoose},
                   Case{UIMainLayer::kShop, screen::kShop}, Case{UIMainLayer::kLeaderboard, screen::kSeniority},
                   Case{UIMainLayer::kAchievements, screen::kAchievement}, Case{"btn_chuangguan", screen::kMissionMap},
                   Case{"btn_kuaisu", screen::kBuyProps}}) {
        SCOPED_TRACE(c.widget);
        openMenus();
        m = mainMenu(page(screen::kMain));
        // The last two names are plain buttons. itemFor gives null for them, and the tap then goes
        // to the node of that name found anywhere on the page.
        ui::Layout* item = m->itemFor(c.widget);
        tap(item ? item->getChildByName("button") : find(m, c.widget));
        EXPECT_EQ(page(screen::kMain), nullptr);
        EXPECT_NE(page(c.page), nullptr);
        EXPECT_EQ(root->getChildByName("spr_bg_main")->getPositionX(), 1000) << "the menu backdrop leaves with the menu";
        root->removeFromParent();
    }
}

// Opens the pop-up three times: to close it beside its board, to go to the contact card and back,
// and to go to the settings.
TEST_F(MenuTest, MorePopUpLeadsToTheContactCardAndToSettingsAndClosesBesideItsBoard) {
    data->setlastTime(-10);
    openMenus();
    UIMainLayer* m = mainMenu(page(screen::kMain));
    // Captures m by reference, so after the menu page is replaced and m is assigned again, the
    // same lambda taps the new page. The pop-up is a direct child of root, not of the menu, and it
    // needs some steps before it accepts taps.
    auto openMore = [&]() -> UIElseLayer* {
        tap(m->itemFor(UIMainLayer::kOther)->getChildByName("button"));
        UIElseLayer* more = nullptr;
        for (Node* c : root->getChildren())
            if (auto* e = dynamic_cast<UIElseLayer*>(c)) more = e;
        if (!more) return nullptr;
        EXPECT_EQ(more->getLocalZOrder(), 20);
        EXPECT_EQ(more->getTag(), screen::kElse);
        step(20);
        EXPECT_TRUE(more->getCanClick());
        return more;
    };
    UIElseLayer* more = openMore();
    ASSERT_NE(more, nullptr);
    EXPECT_NE(find(more, "btn_fenxiang"), nullptr) << "the share entry opens the share panel";
    auto* ed = Director::getInstance()->getEventDispatcher();
    // The touches are dispatched by hand because the exact point matters here: it must lie on the
    // board but miss its buttons.
    const Vec2 onBoard = more->getUIbyName("img_ban")->convertToWorldSpace(Vec2(24, 24)); // beside its buttons
    ed->dispatchTouchBegan(1, onBoard);
    ed->dispatchTouchEnded(1, onBoard);
    step(1);
    EXPECT_EQ(more->getParent(), root) << "a tap on the board keeps it";
    Node* cover = more->getUIbyName("pnl_rongqi");
    // Lies 20 in from the side and 20 short of the cover's full height, for example (20, 700) on a
    // cover 720 high, so it hits the cover away from the board.
    const Vec2 corner = cover->convertToWorldSpace(Vec2(20, cover->getContentSize().height - 20));
    ed->dispatchTouchBegan(1, corner);
    ed->dispatchTouchEnded(1, corner);
    step(1);
    EXPECT_EQ(root->getChildByTag(screen::kElse), nullptr) << "a tap beside the board closes it";
    EXPECT_EQ(page(screen::kMain), m);

    more = openMore();
    ASSERT_NE(more, nullptr);
    tap(find(more, "btn_gonggao"));
    EXPECT_EQ(page(screen::kMain), nullptr);
    auto* card = dynamic_cast<UIAnnouncementLayer*>(page(screen::kAnnouncement));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->getKind(), UIAnnouncementLayer::kContactCard);
    ASSERT_TRUE(waitClickable(screen::kAnnouncement));
    EXPECT_NE(find(card, "img_kefu"), nullptr);
    EXPECT_EQ(find(card, "img_xinshoulibao"), nullptr);
    EXPECT_EQ(find(card, "img_tu"), nullptr) << "no offer picture on the contact card";
    auto* text = dynamic_cast<Label*>(find(card, "lab_kefu"));
    ASSERT_NE(text, nullptr);
    // The comparison with contactText() alone would also pass if that text were empty, so a known
    // part of it is looked for first.
    EXPECT_NE(text->getString().find("客服电话"), std::string::npos);
    EXPECT_EQ(text->getString(), UIAnnouncementLayer::contactText());
    tap(find(card, "btn_zhidaole"));
    EXPECT_EQ(page(screen::kAnnouncement), nullptr);
    ASSERT_NE(page(screen::kMain), nullptr);
    EXPECT_EQ(root->getChildByName("spr_bg_main")->getPositionX(), 0);

    ASSERT_TRUE(waitClickable(screen::kMain));
    // The way to the contact card removed the old menu page, so the pointer must be fetched again
    // before openMore uses it.
    m = mainMenu(page(screen::kMain));
    more = openMore();
    ASSERT_NE(more, nullptr);
    tap(find(more, "btn_shezhi"));
    EXPECT_EQ(root->getChildByTag(screen::kElse), nullptr);
    EXPECT_NE(page(screen::kSet), nullptr);
}

// The plus buttons: a board offers the top-up; confirming grants it, refreshes the owner's bar and
// saves; cancelling changes nothing.
TEST_F(MenuTest, CurrencyPlusButtonsOfferATopUpThatIsGrantedAndSaved) {
    struct Case {
        const char* panel;
        const char* plus;
        const char* label;
        const char* text;
        int amount;
        // A pointer to the getter lets one loop body check gold and diamonds alike.
        int (BaseGameData::*get)();
    };
    for (Case c : {Case{"img_jinbiban", "btn_jia1", "lab_jinbi", "是否领取20000金币？", 20000, &BaseGameData::getGoldNum},
                   Case{"img_zuanshiban", "btn_jia2", "lab_zuanshi", "是否领取120钻石？", 120, &BaseGameData::getDiamondNum}}) {
        SCOPED_TRACE(c.plus);
        data->setlastTime(-10);
        openMenus();
        UICurrencyLayer* bar = mainMenu(page(screen::kMain))->getCurrency();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getTag(), screen::kCurrency);
        const int before = (data->*c.get)();
        // The label pointer is kept across the top-up. The later check through it shows that the
        // bar's own label changes in place, without the menu being opened again.
        auto* label = bar->getUIbyName2<ui::Text>(c.panel, c.label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), std::to_string(before));

        tap(bar->getUIbyName2(c.panel, c.plus));
        // The board hangs on the scene under a fixed tag and not under root, so page() is not used
        // to find it.
        auto* board = dynamic_cast<UIBoardLayer*>(scene()->getChildByTag(Util::kBoardTag));
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->getText(), c.text);
        step(30);
        tap(find(board, "btn_quxiao"));
        EXPECT_EQ(scene()->getChildByTag(Util::kBoardTag), nullptr);
        EXPECT_EQ((data->*c.get)(), before) << "cancel grants nothing";

        // Asks a second time after the cancel, which also shows that a cancelled board doesn't
        // block the next one.
        tap(bar->getUIbyName2(c.panel, c.plus));
        board = dynamic_cast<UIBoardLayer*>(scene()->getChildByTag(Util::kBoardTag));
        ASSERT_NE(board, nullptr);
        step(30);
        tap(find(board, "btn_queding"));
        EXPECT_EQ(scene()->getChildByTag(Util::kBoardTag), nullptr);
        EXPECT_EQ((data->*c.get)(), before + c.amount);
        EXPECT_EQ(label->getString(), std::to_string(before + c.amount));
        // Reads the profile back from the save file; the checks before it would pass with a change
        // made in memory alone.
        EXPECT_EQ((reloadProfile()->*c.get)(), before + c.amount) << "the top-up is saved";
        root->removeFromParent();
    }
}

TEST_F(MenuTest, FactoryBuildsTheseMenuPagesAndKeepsThePartnerListsOnce) {
    EXPECT_NE(dynamic_cast<UIMainLayer*>(BaseUIFactory::createUIByType(screen::kMain, -1)), nullptr);
    EXPECT_NE(dynamic_cast<UIElseLayer*>(BaseUIFactory::createUIByType(screen::kElse, -1)), nullptr);
    EXPECT_NE(dynamic_cast<UIRewardLayer*>(BaseUIFactory::createUIByType(screen::kReward, -1)), nullptr);
    auto* notice = dynamic_cast<UIAnnouncementLayer*>(BaseUIFactory::createUIByType(screen::kAnnouncement, -1));
    ASSERT_NE(notice, nullptr);
    // Built through the factory, the page takes its page id as its kind. That differs from the
    // contact card and the gift offer, which the other tests reach through the menus.
    EXPECT_EQ(notice->getKind(), screen::kAnnouncement);
    EXPECT_NE(find(notice, "img_kefu"), nullptr) << "another kind shows the layout as it is";
    for (int id : {screen::kHasPartner, screen::kPartnerBag, screen::kHandBook}) {
        SCOPED_TRACE(id);
        BaseUI* first = BaseUIFactory::createUIByType(id, -1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getTag(), id);
        // Gives the page a parent, so that the null parent after the second call proves it was
        // detached. Without this line that check would pass for a page that never had one.
        scene()->addChild(first);
        BaseUI* second = BaseUIFactory::createUIByType(id, -1);
        EXPECT_EQ(second, first) << "the page exists once";
        EXPECT_EQ(second->getParent(), nullptr) << "and is handed out ready to be added again";
    }
}
