// The menu tutorials on the real pages: which page shows which step, where its highlight sits, the
// touch rules of both modes, and the character page's count of advances.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "GuideFixture.h"
#include "data/BaseGameData.h"
#include "data/PlaneData.h"
#include "engine/core/Director.h"
#include "engine/ui/Layout.h"
#include "screens/UIMainLayer.h"
#include "tutorials/GuideLayer.h"
#include "tutorials/GuideStrong.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace guidetest {
namespace {

bool contains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// True when `outer` holds the whole of `inner`.
bool covers(const Rect& outer, const Rect& inner) {
    return outer.getMinX() <= inner.getMinX() && outer.getMinY() <= inner.getMinY() && outer.getMaxX() >= inner.getMaxX() &&
           outer.getMaxY() >= inner.getMaxY();
}

using MenuGuideTest = GuideTest;

// A new player's main menu: the dialog hears every tap and lets none through; the click step that
// follows lets only its highlight through, and that tap reaches the partners item below it.
TEST_F(MenuGuideTest, ANewPlayersMenuLetsOnlyTheHighlightThrough) {
    openMenus(screen::kMain);
    Node* menu = page(screen::kMain);
    const RefPtr<Node> keepMenu(menu); // the tap that reaches the partners item replaces the page
    GuideLayer* g = guideOn(menu);
    ASSERT_NE(g, nullptr) << "a new player meets the free draw";
    EXPECT_EQ(g->getName(), "GuideSlot");
    EXPECT_EQ(g->getMode(), GuideLayer::DIALOG);
    EXPECT_TRUE(contains(textsOf(g), "你先去召唤个伙伴再去战斗吧"));

    Node* quick = widget(menu, "btn_kuaisu");
    ASSERT_NE(quick, nullptr);
    const size_t sounds = audio->calls.size();
    tapAt(centreOf(quick)); // the dialog takes it
    step(60);
    EXPECT_EQ(page(screen::kBuyProps), nullptr) << "a dialog lets nothing through";
    EXPECT_EQ(g->getMode(), GuideLayer::CLICK);
    EXPECT_TRUE(contains(textsOf(g), "点我"));

    tapAt(centreOf(quick)); // outside the highlight
    step(60);
    EXPECT_EQ(page(screen::kBuyProps), nullptr) << "outside the highlight nothing happens";
    EXPECT_EQ(audio->calls.size(), sounds) << "not even a button's sound";
    EXPECT_EQ(guideOn(menu), g);
    EXPECT_EQ(g->getMode(), GuideLayer::CLICK);

    Node* partners = static_cast<UIMainLayer*>(menu)->itemFor(UIMainLayer::kPartners);
    ASSERT_NE(partners, nullptr);
    EXPECT_TRUE(g->getTouchRect().containsPoint(centreOf(partners)));
    tapAt(centreOf(partners));
    EXPECT_EQ(guideOn(menu), nullptr) << "the overlay goes with the tap";
    step(120);
    EXPECT_NE(page(screen::kPartnerChoose), nullptr) << "and the tap reached the item";
    EXPECT_NE(guideOn(page(screen::kPartnerChoose)), nullptr) << "the next step waits there";
}

// Every step's highlight sits on the widget it points at, wherever our layouts put it.
TEST_F(MenuGuideTest, EachStepsHighlightSitsOnItsButton) {
    using Flags = std::function<void(BaseGameData*)>;
    const Flags slot = [](BaseGameData*) {}; // a new player's
    const Flags play = [](BaseGameData* d) {
        d->setGuideSlot(false);
        d->setGuideFreeSlot(false);
        d->setGuidePlay(true);
    };
    const Flags strong = [](BaseGameData* d) {
        d->setGuideSlot(false);
        d->setGuideFreeSlot(false);
        d->setGuideStrong(true);
    };
    const Flags infinite = [](BaseGameData* d) {
        d->setGuideSlot(false);
        d->setGuideFreeSlot(false);
        d->setGuideInfinite(true);
    };
    struct Case {
        const char* what;
        Flags flags;
        int open;        // the page opened
        const char* via; // a button there that leads to the page (null: that page)
        int page;
        const char* guide;
        const char* dialogOn; // the highlight of a first dialog step (null: none)
        const char* clickOn;  // the widget the click step points at ("#tag" for a tag)
    };
    const Case cases[] = {
        {"menu: partners", slot, screen::kMain, nullptr, screen::kMain, "GuideSlot", nullptr, UIMainLayer::kPartners},
        {"selection: machine", slot, screen::kPartnerChoose, nullptr, screen::kPartnerChoose, "GuideSlot", nullptr,
         "btn_chouqu"},
        {"machine: diamond draw", slot, screen::kPartnerChoose, "btn_chouqu", screen::kExtractPartner, "GuideSlot",
         nullptr, "btn_goumai2"},
        {"selection: back", play, screen::kPartnerChoose, nullptr, screen::kPartnerChoose, "GuidePlayFirst", nullptr,
         "btn_close"},
        {"menu: stage mode", play, screen::kMain, nullptr, screen::kMain, "GuidePlayFirst", nullptr, "btn_chuangguan"},
        {"map: first mission", play, screen::kMissionMap, nullptr, screen::kMissionMap, "GuidePlayFirst", nullptr,
         "#11001"},
        {"props: start", play, screen::kBuyProps, nullptr, screen::kBuyProps, "GuidePlayFirst", "img_listbg",
         "btn_kaishiyouxi"},
        {"menu: characters", strong, screen::kMain, nullptr, screen::kMain, "GuideStrong", nullptr,
         UIMainLayer::kCharacters},
        {"characters: upgrade", strong, screen::kCharacter, nullptr, screen::kCharacter, "GuideStrong", nullptr,
         "btn_shengji"},
        {"menu: quick battle", infinite, screen::kMain, nullptr, screen::kMain, "GuideInfinite", "pnl_kuaisu",
         "btn_kuaisu"},
        {"props: endless start", infinite, screen::kBuyProps, nullptr, screen::kBuyProps, "GuideInfinite",
         "img_listbg", "btn_kaishiyouxi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Director::getInstance()->getRunningScene()->removeAllChildren();
        step(1);
        newPlayer();
        c.flags(data);
        openMenus(c.open);
        if (c.via) {
            tapAt(centreOf(widget(page(c.open), c.via)));
            ASSERT_TRUE(waitClickable(c.page));
            step(5);
        }
        Node* p = page(c.page);
        ASSERT_NE(p, nullptr);
        GuideLayer* g = guideOn(p);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getName(), c.guide);
        auto target = [&](const char* name) -> Node* {
            if (name[0] == '#') return GuideLayer::findTagged(p, std::atoi(name + 1));
            if (std::string(name).find(".png") != std::string::npos) return static_cast<UIMainLayer*>(p)->itemFor(name);
            return widget(p, name);
        };
        if (g->getMode() == GuideLayer::DIALOG) {
            if (c.dialogOn) {
                Node* w = target(c.dialogOn);
                ASSERT_NE(w, nullptr);
                EXPECT_TRUE(covers(g->getHighlight(), GuideLayer::screenBox(w)));
            }
            tapAt(Vec2(320, 480));
        }
        ASSERT_EQ(g->getMode(), GuideLayer::CLICK);
        Node* w = target(c.clickOn);
        ASSERT_NE(w, nullptr);
        const Rect box = GuideLayer::screenBox(w);
        EXPECT_TRUE(covers(g->getTouchRect(), box));
        EXPECT_EQ(g->getHighlight(), g->getTouchRect());
        EXPECT_LT(g->getTouchRect().size.width, box.size.width + 20) << "a frame just round it";
        EXPECT_NE(GuideLayer::findNamed(g, GuideLayer::kBubbleName), nullptr);
    }
}

// On the character page every tap on the highlight counts: the dialog comes after the first
// upgrade, the upgrade again after it, then back, which ends the tutorial.
TEST_F(MenuGuideTest, TheCharacterPageCountsItsAdvances) {
    data->setGuideSlot(false);
    data->setGuideFreeSlot(false);
    data->setGuideStrong(true);
    data->setGoldNum(100000);
    openMenus(screen::kCharacter);
    Node* p = page(screen::kCharacter);
    auto* g = dynamic_cast<GuideStrong*>(guideOn(p));
    ASSERT_NE(g, nullptr);
    Node* upgrade = widget(p, "btn_shengji");
    Node* back = widget(p, "btn_close");
    ASSERT_NE(upgrade, nullptr);
    ASSERT_NE(back, nullptr);
    const char* encouragement = "威力不够升级凑，再来一发加点儿油。";
    struct Step {
        Node* tap;
        int advances;
        int mode;
        const char* text;
        int level;
    };
    EXPECT_FALSE(contains(textsOf(g), encouragement)) << "not before the first upgrade";
    const Step steps[] = {
        {upgrade, 1, GuideLayer::DIALOG, encouragement, 2},
        {back, 2, GuideLayer::CLICK, "还点我", 2}, // a dialog: the tap is the tutorial's only
        {upgrade, 3, GuideLayer::CLICK, "快点我", 3},
        {upgrade, 3, GuideLayer::CLICK, "快点我", 3}, // outside the back button's highlight now
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.advances);
        tapAt(centreOf(s.tap));
        step(10);
        EXPECT_EQ(g->getAdvances(), s.advances);
        EXPECT_EQ(g->getMode(), s.mode);
        EXPECT_TRUE(contains(textsOf(g), s.text));
        EXPECT_EQ(data->getCurPlane()->level, s.level);
    }
    EXPECT_TRUE(g->getTouchRect().containsPoint(centreOf(back)));
    tapAt(centreOf(back));
    step(200); // the main menu's opening
    EXPECT_EQ(page(screen::kCharacter), nullptr);
    EXPECT_FALSE(data->getGuideStrong());
    EXPECT_TRUE(data->getGuideInfinite());
    int saved = -1;
    ASSERT_TRUE(data->readSavedValue("m_guideStrong", saved));
    EXPECT_EQ(saved, 0);
    ASSERT_TRUE(data->readSavedValue("m_guideinfinite", saved));
    EXPECT_EQ(saved, 1);
    EXPECT_NE(guideOn(page(screen::kMain)), nullptr) << "the endless-run tutorial comes next";
}

// Free draw flags that disagree show no free-draw step anywhere.
TEST_F(MenuGuideTest, ASlotFlagWithoutTheFreeSlotShowsNoFreeDraw) {
    for (int id : {screen::kMain, screen::kPartnerChoose, screen::kExtractPartner}) {
        SCOPED_TRACE(id);
        Director::getInstance()->getRunningScene()->removeAllChildren();
        step(1);
        data->setGuideSlot(true);
        data->setGuideFreeSlot(false);
        openMenus(id);
        ASSERT_NE(page(id), nullptr);
        EXPECT_EQ(guideOn(page(id)), nullptr);
    }
}

} // namespace
} // namespace guidetest
