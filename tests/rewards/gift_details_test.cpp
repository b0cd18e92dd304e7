// The gift details pop-up through the real page: its three kinds, the contents two to a row, the
// opener's confirm action, the redeem mode that grants by itself, and the shop's gift packs that
// open it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MenuHarness.h"
#include "data/BaseGameData.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIGiftsDetailsLayer.h"
#include "screens/UIMainLayer.h"
#include "screens/UIShopLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;
using menutest::MenuTest;

namespace {

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

std::string textAt(Node* root, const std::string& path) {
    auto* t = dynamic_cast<ui::Text*>(ui::findChildByPath(root, path));
    return t ? t->getString() : "<none>";
}

// The node at `path` and every node between it and `root` are visible.
bool shown(Node* root, const std::string& path) {
    Node* n = ui::findChildByPath(root, path);
    for (; n && n != root; n = n->getParent())
        if (!n->isVisible()) return false;
    return n == root;
}

class GiftDetailsTest : public MenuTest {
protected:
    UIGiftsDetailsLayer* openOn(Node* parent, int kind, int pack, UIGiftsDetailsLayer::ConfirmAction action = nullptr) {
        UIGiftsDetailsLayer* pop = UIGiftsDetailsLayer::creat(kind, pack, std::move(action));
        if (pop) parent->addChild(pop, 100);
        step(2);
        return pop;
    }
    Node* giftPoint(UIMainLayer* menu) {
        ui::Layout* item = menu->itemFor(UIMainLayer::kGift);
        return item ? item->getChildByName("redpoint") : nullptr;
    }
};

} // namespace

// Kind 1 buys, kind 2 claims, kind 3 claims without a way out, its confirm button centred.
TEST_F(GiftDetailsTest, EachKindShowsItsCaptionAndButtons) {
    openMenus(screen::kMain);
    struct Case {
        int kind;
        bool cancel, buyCaption, claimCaption;
        float confirmShift;
    };
    const Case cases[] = {
        {UIGiftsDetailsLayer::BUY, true, true, false, 0},
        {UIGiftsDetailsLayer::CLAIM, true, false, true, 0},
        {UIGiftsDetailsLayer::REDEEM, false, false, true, -140},
    };
    const float home = UIGiftsDetailsLayer::creat(UIGiftsDetailsLayer::BUY, 91001)->getUIbyName2("img_ban", "img_buy")->getPositionX();
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        UIGiftsDetailsLayer* pop = openOn(root->getChildByTag(screen::kMain), c.kind, 91001);
        ASSERT_NE(pop, nullptr);
        Node* ban = pop->getUIbyName("img_ban");
        EXPECT_EQ(shown(ban, "img_quxiao/btn_quxiao"), c.cancel);
        EXPECT_EQ(shown(ban, "img_buy/img_goumai"), c.buyCaption);
        EXPECT_EQ(shown(ban, "img_buy/img_lingqu"), c.claimCaption);
        EXPECT_FLOAT_EQ(ban->getChildByName("img_buy")->getPositionX(), home + c.confirmShift);
        EXPECT_EQ(textAt(ban, "img_biaoti/tab_biaoti"), "豪华礼包");
        pop->removeFromParent();
    }
    EXPECT_EQ(UIGiftsDetailsLayer::creat(UIGiftsDetailsLayer::BUY, 99999), nullptr) << "an unknown pack opens nothing";
}

// The new-player pack: gold, diamonds, two props and a partner make three rows, the last with its
// right cell hidden and the partner's portrait in its frame.
TEST_F(GiftDetailsTest, ContentsAreListedTwoToARow) {
    openMenus(screen::kMain);
    UIGiftsDetailsLayer* pop = openOn(root->getChildByTag(screen::kMain), UIGiftsDetailsLayer::BUY, 90001);
    ASSERT_NE(pop, nullptr);
    ui::ListView* list = pop->getList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItemCount(), 3u);
    EXPECT_FLOAT_EQ(list->getItemsMargin(), 5);
    EXPECT_FALSE(list->isBounceEnabled());
    struct Cell {
        long row;
        int side;
        const char* name;
        const char* amount;
        bool framed;
    };
    const Cell cells[] = {
        {0, 1, "金币", "x5000", false},   {0, 2, "钻石", "x60", false}, {1, 1, "全屏炸弹", "x5", false},
        {1, 2, "守护护盾", "x3", false}, {2, 1, "团子兔", "x1", true},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(c.side);
        Node* cell = ui::findChildByPath(list->getItem(c.row), "pnl_cengrong/img_ban" + n);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->isVisible());
        EXPECT_EQ(textAt(cell, "lab_propsname" + n), c.name);
        EXPECT_EQ(textAt(cell, "lab_shuliang" + n), c.amount);
        EXPECT_EQ(shown(cell, "img_kuang" + n), c.framed);
    }
    EXPECT_FALSE(shown(list->getItem(2), "pnl_cengrong/img_ban2"));
}

TEST_F(GiftDetailsTest, ConfirmRunsTheOpenersActionOnceAndCancelOnlyCloses) {
    openMenus(screen::kMain);
    Node* menu = root->getChildByTag(screen::kMain);
    std::vector<int> confirmed;
    UIGiftsDetailsLayer* pop = openOn(menu, UIGiftsDetailsLayer::CLAIM, 91002, [&](int id) { confirmed.push_back(id); });
    ASSERT_NE(pop, nullptr);
    const int gold = data->getGoldNum();
    RefPtr<UIGiftsDetailsLayer> keep(pop);
    Node* buy = find(pop, "btn_buy");
    tap(buy);
    tap(buy); // where the button was: the pop-up has gone
    EXPECT_EQ(confirmed, std::vector<int>{91002});
    EXPECT_EQ(data->getGoldNum(), gold) << "the opener's action grants, not the pop-up";
    EXPECT_EQ(pop->getParent(), nullptr);

    keep = nullptr;
    pop = openOn(menu, UIGiftsDetailsLayer::BUY, 91002, [&](int id) { confirmed.push_back(id); });
    keep = pop; // read after it closes
    tap(find(pop, "btn_quxiao"));
    EXPECT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(pop->getParent(), nullptr);
}

// The redeem mode on the running scene grants by itself: every line, the bought list, the
// prompt, the main menu's bar; the new-player pack also joins the finished list and the menu's
// gift item stops calling for attention.
TEST_F(GiftDetailsTest, TheRedeemModeGrantsThePackItself) {
    openMenus(screen::kMain);
    auto* menu = dynamic_cast<UIMainLayer*>(root->getChildByTag(screen::kMain));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(giftPoint(menu)->isVisible()) << "a new profile has the gift to take";
    struct Case {
        int pack;
        int gold, diamonds;
        bool finished;
    };
    for (const Case& c : {Case{93001, 5000, 50, false}, Case{90001, 5000, 60, true}}) {
        SCOPED_TRACE(c.pack);
        const int gold = data->getGoldNum(), diamonds = data->getDiamondNum();
        UIGiftsDetailsLayer* pop = UIGiftsDetailsLayer::openRedeem(c.pack);
        ASSERT_NE(pop, nullptr);
        EXPECT_EQ(pop->getParent(), scene());
        EXPECT_EQ(pop->getLocalZOrder(), 5);
        EXPECT_EQ(scene()->getChildByTag(screen::kGiftsDetails), pop);
        step(2);
        tap(find(pop, "btn_buy"));
        EXPECT_EQ(scene()->getChildByTag(screen::kGiftsDetails), nullptr);
        EXPECT_EQ(data->getGoldNum(), gold + c.gold);
        EXPECT_EQ(data->getDiamondNum(), diamonds + c.diamonds);
        EXPECT_TRUE(contains(data->getHaveBuy(), c.pack));
        EXPECT_EQ(contains(data->getfinishi(), c.pack), c.finished);
        EXPECT_TRUE(hasPrompt("您的礼包已到货，请查收！"));
        EXPECT_EQ(textAt(menu->getCurrency()->getUI(), "img_jinbiban/lab_jinbi"), std::to_string(data->getGoldNum()));
        EXPECT_FALSE(giftPoint(menu)->isVisible());
        step(120);
    }
    EXPECT_EQ(UIGiftsDetailsLayer::openRedeem(99999), nullptr);
}

// The shop's three gift packs show their contents under their own names; the two value packs
// keep their confirmation board.
TEST_F(GiftDetailsTest, TheShopsGiftPacksOpenTheirDetails) {
    openMenus(screen::kMain);
    BaseUIFactory::ChangeLayer(screen::kMain, screen::kShop);
    ASSERT_TRUE(waitClickable(screen::kShop));
    auto* shop = dynamic_cast<UIShopLayer*>(page(screen::kShop));
    ASSERT_NE(shop, nullptr);
    struct Case {
        const char* button;
        const char* title; // "" a board
    };
    const Case cases[] = {{"btn_goumai1", ""}, {"btn_goumai2", ""}, {"btn_goumai3", "豪华礼包"},
                          {"btn_goumai4", "经典礼包"}, {"btn_goumai5", "新手礼包"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        tap(find(shop, c.button));
        Node* board = scene()->getChildByTag(Util::kBoardTag);
        auto* details = dynamic_cast<UIGiftsDetailsLayer*>(shop->getChildByTag(screen::kGiftsDetails));
        if (*c.title) {
            EXPECT_EQ(board, nullptr);
            ASSERT_NE(details, nullptr);
            EXPECT_EQ(details->getKind(), UIGiftsDetailsLayer::BUY);
            EXPECT_EQ(textAt(details->getUI(), "img_ban/img_biaoti/tab_biaoti"), c.title);
            details->removeFromParent();
        } else {
            EXPECT_EQ(details, nullptr);
            ASSERT_NE(board, nullptr);
            board->removeFromParent();
        }
    }
}
