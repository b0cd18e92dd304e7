// The capsule machine as a player uses it: prices and short balances, the weighted draw, the
// tutorial's free draw, the five-in-a-row reveals, "again", the prompts and the automatic
// deployment into an empty battle slot.
#include <gtest/gtest.h>

#include "PartnerFixture.h"
#include "data/BaseGameData.h"
#include "data/ListData.h"
#include "data/PetData.h"
#include "engine/core/Director.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "screens/PartnerDraw.h"
#include "screens/UIExtractPartnerLayer.h"
#include "screens/UIRechargeLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/UIBoardLayer.h"
#include "tutorials/GuideLayer.h"
#include "tutorials/Guides.h"

using namespace eng;
using partnertest::PartnerTest;

namespace {

struct Row {
    int percent;
};

// One row that always wins, of a kind and level, as a draw table file.
std::string onlyRow(int kind, int level) {
    return "[{\"petid\":" + std::to_string(kind) + ",\"petnum\":1,\"percent\":1000,\"lv\":" + std::to_string(level) + "}]";
}

} // namespace

// The running sum reaches t: the first row wins t = 0 even at weight 0, a later row k wins
// sum(k-1) < t <= sum(k), and weights that never reach t give no row.
TEST(PartnerDrawRule, TheFirstRowWhoseRunningSumReachesTWins) {
    Row a{0}, b{400}, c{600};
    std::vector<Row*> rows{&a, &b, &c};
    struct Case {
        long t;
        const Row* winner;
    };
    for (Case k : {Case{0, &a}, Case{1, &b}, Case{400, &b}, Case{401, &c}, Case{999, &c}}) {
        SCOPED_TRACE(k.t);
        EXPECT_EQ(partnerdraw::pickRow(rows, k.t), k.winner);
    }
    Row short1{300};
    std::vector<Row*> shortRows{&short1};
    EXPECT_EQ(partnerdraw::pickRow(shortRows, 301), nullptr);
    // The free draw's starters: a third of the 32-bit range each.
    EXPECT_EQ(partnerdraw::starterKind(0), 20201);
    EXPECT_EQ(partnerdraw::starterKind(1431655764u), 20201);
    EXPECT_EQ(partnerdraw::starterKind(1431655765u), 20202);
    EXPECT_EQ(partnerdraw::starterKind(0xFFFFFFFEu), 20203);
}

class ExtractTest : public PartnerTest {
protected:
    // The capsule machine opened from partner selection.
    UIExtractPartnerLayer* openMachine() {
        openPage(screen::kPartnerChoose);
        tap(find(page(screen::kPartnerChoose), "btn_chouqu"));
        EXPECT_TRUE(waitClickable(screen::kExtractPartner));
        return dynamic_cast<UIExtractPartnerLayer*>(page(screen::kExtractPartner));
    }
    Node* button(UIExtractPartnerLayer* m, const char* path) { return at(m, path); }
    // Waits until every reveal started is shown.
    void waitReveal(UIExtractPartnerLayer* m) {
        for (int i = 0; i < 900 && m->isRevealing(); ++i) step(1);
        EXPECT_FALSE(m->isRevealing());
    }
    std::string shownName(UIExtractPartnerLayer* m) { return textOf(at(m, "img_get/tab_huobanname")); }
};

// A draw costs exactly its price; one short opens the exchange page in that currency and draws
// nothing; closing it comes back to the machine.
TEST_F(ExtractTest, ExactPriceDrawsAndOneShortOpensTheExchange) {
    struct Case {
        const char* button;
        bool gold;
        int price;
    };
    const Case cases[] = {
        {"img_ban1/btn_goumai1", true, UIExtractPartnerLayer::kGoldPrice},
        {"img_ban2/btn_goumai2", false, UIExtractPartnerLayer::kDiamondPrice},
        {"img_lianchou/btn_5lian", false, UIExtractPartnerLayer::kFivePrice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        auto set = [&](int n) { c.gold ? data->setGoldNum(n) : data->setDiamondNum(n); };
        auto get = [&] { return c.gold ? data->getGoldNum() : data->getDiamondNum(); };
        data->setAllPets({});
        data->setpetNum(0);
        set(c.price - 1);
        UIExtractPartnerLayer* m = openMachine();
        ASSERT_NE(m, nullptr);
        tap(button(m, c.button));
        step(1);
        auto* exchange = dynamic_cast<UIRechargeLayer*>(page(screen::kRecharge));
        ASSERT_NE(exchange, nullptr) << "a short balance opens the exchange page";
        EXPECT_EQ(exchange->isGoldMode(), c.gold);
        EXPECT_EQ(get(), c.price - 1);
        EXPECT_TRUE(data->getAllPets().empty());
        ASSERT_TRUE(waitClickable(screen::kRecharge));
        tap(find(exchange, "btn_close"));
        m = dynamic_cast<UIExtractPartnerLayer*>(page(screen::kExtractPartner));
        ASSERT_NE(m, nullptr) << "back at the machine";
        ASSERT_TRUE(waitClickable(screen::kExtractPartner));

        set(c.price);
        tap(button(m, c.button));
        EXPECT_EQ(board(), nullptr);
        EXPECT_EQ(get(), 0);
        const size_t drawn = std::string(c.button).find("5lian") != std::string::npos ? 5u : 1u;
        EXPECT_EQ(data->getAllPets().size(), drawn);
        EXPECT_EQ(data->getpetNum(), int(drawn));
        waitReveal(m);
        if (drawn == 1) {
            // "Again" says what it takes.
            EXPECT_TRUE(at(m, "img_anniu1")->isVisible());
            EXPECT_EQ(textOf(at(m, "img_anniu1/tab_zaicijiage")), std::to_string(c.price));
            auto* icon = dynamic_cast<ui::ImageView*>(at(m, "img_anniu1/img_zaicibi"));
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->getTextureName(), c.gold ? "bt_jinbi.png" : "bt_zuan.png");
        }
        root->removeFromParent();
    }
}

// The reveal: the partner's picture, name, quality frame and stars filled from the right; a new
// kind is announced, an empty left slot takes it, then an empty right slot; with both filled a
// draw deploys nothing. A kind owned before still counts and still fills an empty slot.
TEST_F(ExtractTest, RevealPromptsAndFillsEmptySlots) {
    replaceTable<CapsuleoutGoldData>("CapsuleoutGoldData", "json/capsuleoutGold.json", onlyRow(20301, 2));
    data->setGoldNum(4 * UIExtractPartnerLayer::kGoldPrice);
    UIExtractPartnerLayer* m = openMachine();
    ASSERT_NE(m, nullptr);
    struct Case {
        bool announcedNew;
        bool deployed;
        bool left;
        bool right;
    };
    const Case cases[] = {
        {true, true, true, false},   // first of its kind: into the empty left slot
        {false, true, true, true},   // a known kind: no announcement, into the right slot
        {false, false, true, true},  // both slots filled: nothing deployed
    };
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(count);
        if (count == 0) tap(button(m, "img_ban1/btn_goumai1"));
        else tap(button(m, "img_anniu1/btn_anniu1"));
        ASSERT_TRUE(m->isRevealing());
        for (int i = 0; i < 600 && m->isRevealing(); ++i) step(1);
        const std::set<std::string> prompts = promptsDuring(200);
        ++count;
        EXPECT_EQ(prompts.count("新伙伴GET！"), c.announcedNew ? 1u : 0u);
        EXPECT_EQ(prompts.count("伙伴已自动出战~"), c.deployed ? 1u : 0u);
        EXPECT_EQ(data->getLeftPet() != nullptr, c.left);
        EXPECT_EQ(data->getRightPet() != nullptr, c.right);
        EXPECT_EQ(data->getpetNum(), count);
        EXPECT_TRUE(m->isResultShown());
        EXPECT_EQ(shownName(m), "冰晶凤蝶");
        EXPECT_EQ(static_cast<ui::ImageView*>(at(m, "img_get/img_pinzhi"))->getTextureName(), "hb_lan.png");
        for (int s = 1; s <= 5; ++s)
            EXPECT_EQ(at(m, "img_get/img_xing" + std::to_string(s)) != nullptr, s >= 3) << "star " << s;
        EXPECT_EQ(at(m, "img_ban1"), nullptr) << "the draw panels are away while the result shows";
    }
    EXPECT_EQ(data->getGoldNum(), UIExtractPartnerLayer::kGoldPrice);
    EXPECT_EQ(data->getAllPets().size(), 3u);
    // Back turns to the draw view first, then leaves for partner selection.
    tap(button(m, "img_close/btn_close"));
    EXPECT_FALSE(m->isResultShown());
    EXPECT_NE(at(m, "img_ban1"), nullptr);
    tap(button(m, "img_close/btn_close"));
    EXPECT_TRUE(waitClickable(screen::kPartnerChoose));
}

// The tutorial's free draw: the diamond price reads "免费", the draw takes nothing and gives a
// level-1 starter, ends the tutorial flags and is saved; the price is 40 again, and "again" is a
// paid diamond draw. "Again" before any draw is refused.
TEST_F(ExtractTest, FreeDrawThenAPaidDrawAndAgainBeforeAnyDraw) {
    data->setGuideSlot(true);
    data->setGuideFreeSlot(true);
    data->setDiamondNum(UIExtractPartnerLayer::kDiamondPrice);
    UIExtractPartnerLayer* m = openMachine();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(textOf(at(m, "img_ban2/tab_zuamshishu")), "免费");

    m->again();
    EXPECT_TRUE(hasPrompt("操作错误！"));
    EXPECT_FALSE(m->isResultShown());
    EXPECT_TRUE(data->getAllPets().empty());

    tap(button(m, "img_ban2/btn_goumai2"));
    ASSERT_EQ(data->getAllPets().size(), 1u);
    PET_DATA* starter = data->getAllPets().front();
    EXPECT_GE(starter->id, 20201);
    EXPECT_LE(starter->id, 20203);
    EXPECT_EQ(starter->level, 1);
    EXPECT_EQ(data->getDiamondNum(), UIExtractPartnerLayer::kDiamondPrice) << "the free draw takes nothing";
    EXPECT_FALSE(data->getGuideSlot());
    EXPECT_FALSE(data->getGuideFreeSlot());
    EXPECT_TRUE(data->getGuidePlay());
    EXPECT_TRUE(m->isFreeDrawShown());
    EXPECT_EQ(textOf(at(m, "img_ban2/tab_zuamshishu")), "40");
    waitReveal(m);
    EXPECT_EQ(textOf(at(m, "img_anniu1/tab_zaicijiage")), "40") << "again is a paid draw";
    EXPECT_EQ(reloadProfile()->getAllPets().size(), 1u) << "the free draw is saved at once";
    // The free partner's reveal shows the tutorial's last step, which would lead on to partner
    // selection; put aside, "again" behind it is a paid draw.
    auto* reveal = dynamic_cast<GuideLayer*>(m->getChildByTag(guides::kGuideTag));
    ASSERT_NE(reveal, nullptr);
    // Its highlight holds the whole card: the picture overhanging the card's box, the stars and
    // the name below it.
    const Rect lit = reveal->getHighlight();
    Node* card = at(m, "img_get");
    ASSERT_NE(card, nullptr);
    card->stopAllActions();
    card->setScale(1.0f); // as it stands once popped in
    for (Node* part : card->getChildren()) {
        if (!part->isVisible() || part->getContentSize().width <= 0) continue;
        const Rect box = GuideLayer::screenBox(part);
        EXPECT_TRUE(lit.containsPoint(box.origin) && lit.containsPoint(Vec2(box.getMaxX(), box.getMaxY())))
            << part->getName() << " outside the highlight";
    }
    reveal->removeFromParent();

    tap(button(m, "img_anniu1/btn_anniu1"));
    EXPECT_EQ(data->getDiamondNum(), 0);
    EXPECT_EQ(data->getAllPets().size(), 2u);
    EXPECT_EQ(m->getLastKind(), UIExtractPartnerLayer::DIAMOND);
}

// Five in a row: five partners drawn at once and revealed one by one, 1.8 s apart, each with its
// own capsule; "again" stays hidden on these reveals.
TEST_F(ExtractTest, FiveInARowRevealsFivePartnersOneAfterTheOther) {
    data->setDiamondNum(UIExtractPartnerLayer::kFivePrice);
    UIExtractPartnerLayer* m = openMachine();
    ASSERT_NE(m, nullptr);
    tap(button(m, "img_lianchou/btn_5lian"));
    const std::vector<PET_DATA*> five = m->getFiveList();
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(data->getAllPets().size(), 5u) << "all five are owned before the first reveal";
    std::vector<std::string> revealed;
    std::vector<int> frames;
    int capsulesSeen = 0;
    bool capsuleUp = false;
    for (int f = 0; f < 900 && revealed.size() < 5; ++f) {
        step(1);
        const bool capsule = find(m, "niudandonghua") != nullptr;
        if (capsule && !capsuleUp) ++capsulesSeen;
        if (capsuleUp && !capsule) { // the capsule has opened: its partner is shown
            revealed.push_back(shownName(m));
            frames.push_back(f);
            EXPECT_TRUE(m->isResultShown());
            EXPECT_EQ(at(m, "img_anniu1"), nullptr) << "no again on a five-in-a-row reveal";
        }
        capsuleUp = capsule;
    }
    ASSERT_EQ(revealed.size(), 5u);
    EXPECT_EQ(capsulesSeen, 5);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(revealed[k], five[k]->getName()) << "reveal " << k;
        if (k) EXPECT_NEAR(frames[k] - frames[k - 1], 108, 2) << "1.8 s apart";
    }
    EXPECT_EQ(data->getDiamondNum(), 0);
}
