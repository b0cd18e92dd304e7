// The gift list through the real page: the unclaimed one-time packs, the hint of an empty list,
// claiming through the details pop-up, and the main menu's gift item that leads there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MenuHarness.h"
#include "data/BaseGameData.h"
#include "data/ListData.h"
#include "engine/core/Director.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/UIAnnouncementLayer.h"
#include "screens/UIGiftsDetailsLayer.h"
#include "screens/UIGiftsLayer.h"
#include "screens/UIMainLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"

using namespace eng;
using menutest::MenuTest;

namespace {

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

std::string textOf(Node* n) {
    auto* t = dynamic_cast<ui::Text*>(n);
    return t ? t->getString() : "<none>";
}

// Gift packs: the new-player pack and six one-time packs of one gold line each.
std::string fixtureGifts() {
    std::string json = "[{\"type\":1,\"id\":90001,\"name\":\"new\",\"item\":[0],\"num\":[10],\"itemType\":[1],\"itemLevel\":[0]}";
    for (int i = 1; i <= 6; ++i)
        json += ",{\"type\":2,\"id\":" + std::to_string(92000 + i) + ",\"name\":\"p" + std::to_string(i) +
                "\",\"image\":\"lb_kaifu.png\",\"item\":[0],\"num\":[" + std::to_string(100 * i) +
                "],\"itemType\":[1],\"itemLevel\":[0]}";
    return json + "]";
}

class GiftListTest : public MenuTest {
protected:
    UIGiftsLayer* openList() {
        openMenus(screen::kMain);
        BaseUIFactory::ChangeLayer(screen::kMain, screen::kGifts);
        EXPECT_TRUE(waitClickable(screen::kGifts));
        return dynamic_cast<UIGiftsLayer*>(page(screen::kGifts));
    }
    bool hintShown(UIGiftsLayer* l) {
        Node* hint = l->getUIbyName("lab_tishi");
        return hint && hint->isVisible() && textOf(hint) == "暂无礼包可以领取！";
    }
};

} // namespace

// Type-2 packs not yet claimed, in table order; five or more make the list scroll; none leaves
// only the hint.
TEST_F(GiftListTest, ListsTheUnclaimedOneTimePacks) {
    replaceTable<ShopData>("ShopData", "json/gift.json", fixtureGifts());
    struct Case {
        std::vector<int> finished;
        std::vector<int> listed;
        bool scrolls;
    };
    const Case cases[] = {
        {{90001}, {92001, 92002, 92003, 92004, 92005, 92006}, true},
        {{90001, 92002, 92005}, {92001, 92003, 92004, 92006}, false},
        {{90001, 92001, 92002, 92003, 92004, 92005, 92006}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.listed.size()) + " listed");
        data->setfinishi(c.finished);
        UIGiftsLayer* l = openList();
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getListedPacks(), c.listed);
        ASSERT_NE(l->getList(), nullptr);
        EXPECT_EQ(l->getList()->getItemCount(), c.listed.size());
        EXPECT_EQ(l->getList()->isTouchEnabled(), c.scrolls);
        EXPECT_EQ(hintShown(l), c.listed.empty());
        if (!c.listed.empty()) {
            Node* first = l->getList()->getItem(0);
            EXPECT_EQ(textOf(ui::findChildByPath(first, "btn_ban1/tab_wenzi1")), "p" + std::to_string(c.listed[0] - 92000));
            EXPECT_FALSE(ui::findChildByPath(first, "btn_ban1/tab_shuliang")->isVisible()) << "a gift has no price";
        }
        root->removeFromParent();
    }
}

// Claiming opens the pack's details to claim; confirming grants its lines, marks it finished and
// takes it off the list; the last one claimed leaves the hint.
TEST_F(GiftListTest, ClaimingTakesThePackOffTheList) {
    data->setfinishi({90001, 92001});
    UIGiftsLayer* l = openList();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->getListedPacks(), (std::vector<int>{92002, 92003}));
    const int gold = data->getGoldNum(), diamonds = data->getDiamondNum(), shields = data->gethudunNum();
    const size_t partners = data->getAllPets().size();

    tap(ui::findChildByPath(l->getList()->getItem(0), "btn_ban1"));
    auto* details = dynamic_cast<UIGiftsDetailsLayer*>(l->getChildByTag(screen::kGiftsDetails));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->getPackId(), 92002);
    EXPECT_EQ(details->getKind(), UIGiftsDetailsLayer::CLAIM);
    tap(find(details, "btn_buy"));
    EXPECT_EQ(l->getChildByTag(screen::kGiftsDetails), nullptr);
    EXPECT_EQ(data->getGoldNum(), gold + 2000);
    EXPECT_EQ(data->getAllPets().size(), partners + 1) << "the partner line";
    EXPECT_TRUE(contains(data->getfinishi(), 92002));
    EXPECT_TRUE(hasPrompt("拿去花！甭客气！"));
    EXPECT_EQ(l->getListedPacks(), std::vector<int>{92003});
    EXPECT_EQ(l->getList()->getItemCount(), 1u);
    EXPECT_FALSE(hintShown(l));
    EXPECT_EQ(textOf(find(l->getChildByTag(screen::kCurrency), "lab_jinbi")), std::to_string(data->getGoldNum()));

    tap(ui::findChildByPath(l->getList()->getItem(0), "btn_ban1"));
    details = dynamic_cast<UIGiftsDetailsLayer*>(l->getChildByTag(screen::kGiftsDetails));
    ASSERT_NE(details, nullptr);
    tap(find(details, "btn_quxiao"));
    EXPECT_EQ(l->getListedPacks(), std::vector<int>{92003}) << "cancel claims nothing";
    tap(ui::findChildByPath(l->getList()->getItem(0), "btn_ban1"));
    tap(find(l->getChildByTag(screen::kGiftsDetails), "btn_buy"));
    EXPECT_EQ(data->getDiamondNum(), diamonds + 20);
    EXPECT_EQ(data->gethudunNum(), shields + 2);
    EXPECT_TRUE(l->getListedPacks().empty());
    EXPECT_TRUE(hintShown(l));

    tap(find(l, "btn_close"));
    EXPECT_NE(page(screen::kMain), nullptr);
    EXPECT_EQ(page(screen::kGifts), nullptr);
}

// The main menu's gift item: the new-player offer while it is not taken, then the gift list while
// it holds packs, and only a prompt once everything is claimed.
TEST_F(GiftListTest, TheMainMenusGiftItemLeadsToTheList) {
    struct Case {
        std::vector<int> finished;
        int page;        // the page it leads to; 10002: it stays, with the prompt
        bool prompt;
    };
    const Case cases[] = {
        {{}, screen::kAnnouncement, false},
        {{90001}, screen::kGifts, false},
        {{90001, 92001, 92002, 92003}, screen::kMain, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        data->setfinishi(c.finished);
        openMenus(screen::kMain);
        auto* menu = dynamic_cast<UIMainLayer*>(page(screen::kMain));
        ASSERT_NE(menu, nullptr);
        tap(find(menu->itemFor(UIMainLayer::kGift), "btnlibao"));
        step(40);
        EXPECT_NE(page(c.page), nullptr);
        EXPECT_EQ(hasPrompt("买过啦，亲！"), c.prompt);
        root->removeFromParent();
        step(120);
    }
}
