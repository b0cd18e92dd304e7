// The first day: the daily sign-in page, its seven-day cycle, the reward details pop-up and the
// new-player gift offer that follows a claim, driven through the real pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "MenuHarness.h"
#include "data/BaseGameData.h"
#include "data/ListData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "screens/UIAnnouncementLayer.h"
#include "screens/UIMainLayer.h"
#include "screens/UIRewardDetailsLayer.h"
#include "screens/UIRewardLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"

using namespace eng;
using menutest::MenuTest;

namespace {

bool contains(const std::vector<int>& v, int id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// Answers with a marker and not with an empty string, so a missing label can't pass for a label
// whose expected text is empty. A null node is fine as input.
std::string textOf(Node* n) {
    auto* t = dynamic_cast<ui::Text*>(n);
    return t ? t->getString() : std::string("<no text>");
}

// Everything a reward can change, to compare before and after a claim.
struct Holdings {
    int gold, diamonds, bombs, shields, partners, planes;
    std::vector<int> newPlanes;
    // Copies the values, so a later claim doesn't change a snapshot already taken. The braces fill
    // the fields by position: their order must match the declarations above.
    static Holdings of(BaseGameData* d) {
        return {d->getGoldNum(), d->getDiamondNum(), d->getBoomNum(), d->gethudunNum(), int(d->getAllPets().size()),
                int(d->getAllPlanes().size()), d->getNewPlane()};
    }
};

// The position in this list is the sign-in day: entry 0 belongs to the first day, entry 6 to the
// seventh.
std::vector<reward_Data*> rewards() {
    return GameDataManger::getInstance()->getData<RewardData>("RewardData")->getAllRewardData();
}

// A value that differs from today's, so that the sign-in counts as still open: 1 becomes 2, and
// any other day, such as 15, becomes 1. It can't be -10, which would mean that the cycle is over.
int otherDay(BaseGameData* d) { return d->getDayData() == 1 ? 2 : 1; }

} // namespace

// One claim on every day of the cycle: the panels before it, the grant of the day's kind, the next
// day or the end of the cycle, the details pop-up, and where its button leads.
TEST_F(MenuTest, EachDayOfTheCycleShowsClaimedDaysGrantsItsKindAndMovesOn) {
    const std::vector<reward_Data*> all = rewards();
    // The loop below indexes this list with 0 to 6, so a shorter table must stop the test here.
    ASSERT_EQ(all.size(), 7u);
    std::vector<int> kindsSeen;
    for (int d = 0; d < 7; ++d) {
        SCOPED_TRACE("sign-in day " + std::to_string(d));
        // Each round sets its day itself and doesn't rely on the claim before it, because the
        // seventh claim leaves the day unchanged and the stored time has to be reset anyway.
        data->setday(d);
        data->setlastTime(otherDay(data));
        openMenus();
        auto* signin = dynamic_cast<UIRewardLayer*>(page(screen::kReward));
        ASSERT_NE(signin, nullptr) << "a day without sign-in opens on the sign-in page";
        EXPECT_EQ(page(screen::kMain), nullptr);
        EXPECT_EQ(root->getChildByName("spr_bg_main")->getPositionX(), 1000) << "the menu backdrop is out of view";
        // Panels are named from 1 while days count from 0, so panel k stands for day k - 1. On day
        // 2 panels 1 and 2 are grey and panel 3 is highlighted. On day 6 all six are grey and none
        // is highlighted, as the seventh panel is outside this loop.
        for (int k = 1; k <= 6; ++k) {
            Node* panel = signin->getUIbyName("img_xban" + std::to_string(k));
            ASSERT_NE(panel, nullptr);
            const bool claimed = k - 1 < d;
            EXPECT_EQ(panel->getColor() != Color3B::WHITE, claimed) << "panel " << k << " grey only when claimed";
            EXPECT_EQ(textOf(panel->getChildByName("tab_tianshu" + std::to_string(k))),
                      claimed ? std::string("已领取") : "第" + std::to_string(k) + "天");
            EXPECT_EQ(panel->getChildByName("img_xuanzhong" + std::to_string(k))->isVisible(), k - 1 == d)
                << "the highlight sits on the day to claim only";
            EXPECT_EQ(textOf(panel->getChildByName("tab_shuliang" + std::to_string(k))), "x" + std::to_string(all[k - 1]->num));
            EXPECT_EQ(dynamic_cast<ui::ImageView*>(panel->getChildByName("img_tu" + std::to_string(k)))->getTextureName(),
                      all[k - 1]->image);
        }

        const reward_Data& r = *all[size_t(d)];
        kindsSeen.push_back(r.type);
        // Must be taken before the tap, since the claim changes the profile at once.
        const Holdings before = Holdings::of(data);
        tap(find(signin, "btn_lingqu"));
        const Holdings after = Holdings::of(data);
        // Compares just the holding that belongs to the reward's kind. For props the reward id
        // decides: 30003 adds bombs, another id adds shields.
        switch (r.type) {
        case 1: EXPECT_EQ(after.gold, before.gold + r.num); break;
        case 2: EXPECT_EQ(after.diamonds, before.diamonds + r.num); break;
        case 3:
            EXPECT_EQ(r.rewardId == 30003 ? after.bombs - before.bombs : after.shields - before.shields, r.num)
                << "prop " << r.rewardId;
            break;
        case 4: EXPECT_EQ(after.partners, before.partners + 1); break;
        case 5:
            EXPECT_EQ(after.planes, before.planes + 1);
            EXPECT_TRUE(contains(after.newPlanes, r.rewardId)) << "the heroine joins the bought-planes list";
            break;
        // A kind without a check here fails the test, so a new reward type can't slip through
        // unnoticed.
        default: ADD_FAILURE() << "unknown kind " << r.type;
        }
        // Claims on days 0 to 5 move the day on by one and store today as the last sign-in, which
        // closes the page until another day.
        if (d < 6) {
            EXPECT_EQ(data->getday(), d + 1);
            EXPECT_EQ(data->getlastTime(), data->getDayData());
        } else {
            EXPECT_EQ(data->getday(), 6) << "the seventh claim leaves the day where it is";
            EXPECT_EQ(data->getlastTime(), -10) << "and ends the cycle";
        }

        // The pop-up is a child of the sign-in page, so it disappears together with that page when
        // its button leads on.
        auto* details = dynamic_cast<UIRewardDetailsLayer*>(signin->getChildByTag(screen::kRewardDetails));
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->isClaimed());
        EXPECT_TRUE(details->getUIbyName2("img_title", "img_get")->isVisible());
        EXPECT_FALSE(details->getUIbyName2("img_title", "img_shuoming")->isVisible());
        EXPECT_EQ(textOf(details->getUIbyName2("img_bg", "lab_miaoshu")), r.description);
        // A granted partner is appended to the list, so the last entry is the one whose name the
        // pop-up must show.
        if (r.type == 4) {
            EXPECT_EQ(textOf(details->getUIbyName2("img_bg", "tab_daojuming")), data->getAllPets().back()->getName());
            EXPECT_EQ(textOf(details->getUIbyName2("img_bg", "lab_num")), "等级1");
        }
        if (r.type == 1) {
            EXPECT_EQ(textOf(details->getUIbyName2("img_bg", "lab_num")), "数量:" + std::to_string(r.num));
        }

        step(2);
        tap(find(details, "btn_anniu_2"));
        EXPECT_EQ(page(screen::kReward), nullptr) << "the sign-in page is gone";
        auto* offer = dynamic_cast<UIAnnouncementLayer*>(page(screen::kAnnouncement));
        // This holds on all seven days because the test leaves the offer without accepting it, so
        // the new-player pack stays open for the next round.
        ASSERT_NE(offer, nullptr) << "a claimed reward leads to the gift offer while the pack is not taken";
        EXPECT_EQ(offer->getKind(), UIAnnouncementLayer::kGiftOffer);
        root->removeFromParent();
    }
    // std::unique removes equal neighbours only, so the kinds have to be sorted first. A list such
    // as 1, 3, 1, 2 would otherwise keep both ones.
    std::sort(kindsSeen.begin(), kindsSeen.end());
    kindsSeen.erase(std::unique(kindsSeen.begin(), kindsSeen.end()), kindsSeen.end());
    EXPECT_EQ(kindsSeen, (std::vector<int>{1, 2, 3, 4, 5})) << "the cycle holds every kind of reward";

    // The cycle is over: the menus open on the main menu whatever the day.
    openMenus();
    // The stored time is still the -10 left by the seventh claim; nothing in between has set it
    // again.
    EXPECT_NE(dynamic_cast<UIMainLayer*>(page(screen::kMain)), nullptr);
    EXPECT_EQ(page(screen::kReward), nullptr);
    EXPECT_EQ(root->getChildByName("spr_bg_main")->getPositionX(), 0);
}

TEST_F(MenuTest, AClaimIsGrantedOnceAndSavedAndAPictureOnlyDescribesItsReward) {
    data->setlastTime(otherDay(data));
    openMenus();
    auto* signin = dynamic_cast<UIRewardLayer*>(page(screen::kReward));
    ASSERT_NE(signin, nullptr);

    // A picture opens the description of its reward; its button only closes it.
    tap(find(signin, "img_tu3"));
    // The same pop-up class serves both uses; isClaimed and the visible title picture tell a
    // description from a claimed reward.
    auto* about = dynamic_cast<UIRewardDetailsLayer*>(signin->getChildByTag(screen::kRewardDetails));
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->isClaimed());
    EXPECT_TRUE(about->getUIbyName2("img_title", "img_shuoming")->isVisible());
    EXPECT_EQ(textOf(about->getUIbyName2("img_bg", "tab_daojuming")), "钻石");
    EXPECT_EQ(data->getday(), 0) << "describing claims nothing";
    tap(find(about, "btn_anniu_2"));
    step(1);
    EXPECT_EQ(signin->getChildByTag(screen::kRewardDetails), nullptr);
    // Compares with the pointer taken at the start: closing the description must leave the very
    // same sign-in page open, not a new one.
    EXPECT_EQ(page(screen::kReward), signin);

    // Two taps in a row on the claim button (the second lands before the pop-up covers it); its
    // glow goes with the claim.
    EXPECT_NE(find(signin, "btn_glow"), nullptr) << "the claim button glows while there is a claim";
    const int gold = data->getGoldNum();
    // Called directly, because a second tap through the screen would meet the pop-up that the
    // first claim opened. If the second call counted, the gold would rise by two rewards and the
    // day would be 2.
    signin->claim();
    signin->claim();
    EXPECT_EQ(find(signin, "btn_glow"), nullptr);
    EXPECT_EQ(data->getGoldNum(), gold + rewards()[0]->num);
    EXPECT_EQ(data->getday(), 1);
    BaseGameData* again = reloadProfile();
    EXPECT_EQ(again->getGoldNum(), gold + rewards()[0]->num) << "the claim is in the save file";
    EXPECT_EQ(again->getday(), 1);
    // The date has to be saved along with the gold and the day, or a restart on the same day would
    // open the sign-in page again.
    EXPECT_EQ(again->getlastTime(), again->getDayData());
}

TEST_F(MenuTest, TheSeventhDayPanelDescribesTheGrandRewardStretchedTaller) {
    data->setlastTime(otherDay(data));
    openMenus();
    Node* signin = page(screen::kReward);
    Node* seventh = find(signin, "img_xban7");
    ASSERT_NE(seventh, nullptr);
    // The tag holds the day counted from 0, so the panel named 7 carries 6.
    EXPECT_EQ(seventh->getTag(), 6);
    tap(seventh);
    auto* about = dynamic_cast<UIRewardDetailsLayer*>(signin->getChildByTag(screen::kRewardDetails));
    ASSERT_NE(about, nullptr);
    auto* pic = dynamic_cast<ui::ImageView*>(about->getUIbyName2("img_bg", "img_tu"));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->getTextureName(), "mr_tu5.png");
    // The height is stretched by a fixed 40 over the picture's own size while the width stays: a
    // picture 200 high is shown 240 high.
    EXPECT_EQ(pic->getContentSize().height, pic->getVirtualRendererSize().height + 40);
    EXPECT_EQ(pic->getContentSize().width, pic->getVirtualRendererSize().width);
    EXPECT_EQ(textOf(about->getUIbyName2("img_bg", "tab_daojuming")), "角色奖励");

    // Fireworks: two bursts every two seconds, named "lihua", above the picture.
    auto bursts = [&] {
        // Adds the result of the comparison, which is 1 for a child named "lihua" and 0 for
        // another.
        int n = 0;
        for (Node* c : about->getChildren()) n += c->getName() == "lihua";
        return n;
    };
    EXPECT_EQ(bursts(), 1);
    // The second burst of the pair comes later than the first, so the count goes from 1 to 2.
    // After another 100 steps older bursts may be gone, which is why the last check asks for at
    // least one.
    step(31);
    EXPECT_EQ(bursts(), 2);
    step(100);
    EXPECT_GE(bursts(), 1) << "the next pair has started";
    for (Node* c : about->getChildren())
        if (c->getName() == "lihua") {
            EXPECT_EQ(c->getLocalZOrder(), 3);
            EXPECT_FLOAT_EQ(c->getScale(), 1.5f);
        }
}

// Runs one profile through the whole way: sign-in, offer, menu, gift list and the next sign-in.
// The steps build on each other, so their order matters.
TEST_F(MenuTest, TheGiftOfferGrantsTheNewPlayerPackOnceThenTheMenuLeadsToTheGiftList) {
    data->setlastTime(otherDay(data));
    openMenus();
    tap(find(page(screen::kReward), "btn_lingqu"));
    step(2);
    // The details pop-up is searched for below the sign-in page, of which it is a child.
    tap(find(page(screen::kReward), "btn_anniu_2"));
    ASSERT_TRUE(waitClickable(screen::kAnnouncement));
    Node* offer = page(screen::kAnnouncement);
    EXPECT_TRUE(find(offer, "img_xinshoulibao") != nullptr);
    EXPECT_EQ(find(offer, "img_kefu"), nullptr);
    EXPECT_EQ(find(offer, "btn_zhidaole"), nullptr) << "the offer has no plain OK";
    EXPECT_NE(find(offer, "img_kuang"), nullptr);

    // Read after the sign-in claim, so the day's reward is already included and the differences
    // below belong to the pack alone.
    const int gold = data->getGoldNum(), diamonds = data->getDiamondNum(), bombs = data->getBoomNum(),
              shields = data->gethudunNum();
    const size_t partners = data->getAllPets().size();
    tap(find(offer, "btn_zhidaole_2"));
    EXPECT_EQ(data->getGoldNum(), gold + 5000);
    EXPECT_EQ(data->getDiamondNum(), diamonds + 60);
    EXPECT_EQ(data->getBoomNum(), bombs + 5);
    EXPECT_EQ(data->gethudunNum(), shields + 3);
    ASSERT_EQ(data->getAllPets().size(), partners + 1);
    EXPECT_EQ(data->getAllPets().back()->id, 20103);
    // The pack goes into both lists because they drive different things: the finished list answers
    // giftsIsGet, the bought list takes the pack out of the shop's count.
    EXPECT_TRUE(contains(data->getfinishi(), 90001));
    EXPECT_TRUE(contains(data->getHaveBuy(), 90001));
    EXPECT_EQ(page(screen::kAnnouncement), nullptr);
    auto* menu = dynamic_cast<UIMainLayer*>(page(screen::kMain));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(reloadProfile()->getGoldNum() == gold + 5000) << "the pack is in the save file";

    // Back on the menu the gift item counts the gift list's packs and leads there, never to a
    // second offer; with the list claimed it only prompts.
    ASSERT_TRUE(waitClickable(screen::kMain));
    EXPECT_TRUE(menu->giftsIsGet());
    // This test runs on the loaded gift table, whose number of packs isn't fixed here. The
    // expectations therefore follow giftCount() and cover both a filled and an empty gift list.
    EXPECT_EQ(menu->itemFor(UIMainLayer::kGift)->getChildByName("redpoint")->isVisible(), UIMainLayer::giftCount() > 0);
    tap(find(menu->itemFor(UIMainLayer::kGift), "btnlibao"));
    EXPECT_EQ(page(screen::kAnnouncement), nullptr) << "no second offer";
    EXPECT_EQ(page(screen::kGifts) != nullptr, UIMainLayer::giftCount() > 0);
    EXPECT_EQ(data->getGoldNum(), gold + 5000);
    if (page(screen::kGifts)) {
        // Goes back to the main menu and lets its opening run out, because taps during the opening
        // do nothing. The old menu pointer belongs to the page that was left, so it is fetched
        // again.
        BaseUIFactory::ChangeLayer(screen::kGifts, screen::kMain);
        step(200);
        menu = dynamic_cast<UIMainLayer*>(page(screen::kMain));
        ASSERT_NE(menu, nullptr);
    }
    // Adds to the list already stored, which keeps 90001 in it; without that id the gift would
    // count as not taken and the tap would lead to the offer again.
    std::vector<int> finished = data->getfinishi();
    for (shop_Data* p : GameDataManger::getInstance()->getData<ShopData>("ShopData")->getAllShopData())
        if (p->type == 2) finished.push_back(p->id);
    data->setfinishi(finished);
    // The menu was opened before the list changed, so the tap has to judge by the profile as it is
    // now and not by the count from the opening.
    tap(find(menu->itemFor(UIMainLayer::kGift), "btnlibao"));
    EXPECT_TRUE(hasPrompt("买过啦，亲！"));
    EXPECT_NE(page(screen::kMain), nullptr);

    // The next day's claim goes straight to the menu: the offer would have nothing to give.
    root->removeFromParent();
    // The first claim stored today as the last sign-in, so the time must be set to another day to
    // bring the page up again.
    data->setlastTime(otherDay(data));
    openMenus();
    tap(find(page(screen::kReward), "btn_lingqu"));
    step(2);
    tap(find(page(screen::kReward), "btn_anniu_2"));
    EXPECT_EQ(page(screen::kAnnouncement), nullptr);
    EXPECT_NE(page(screen::kMain), nullptr);
}
