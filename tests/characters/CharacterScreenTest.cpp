// The character screen driven through its real page: prices taken to the unit, purchases, the
// highest-level badge, "??" for a heroine not on sale, short balances, the one-click max level and
// its board, achievement prompts, skill items, page turns and the heroine who flies, leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuHarness.h"
#include "data/BaseGameData.h"
#include "data/PlaneData.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/HeroineRules.h"
#include "screens/UICharacterLayer.h"
#include "screens/UIRechargeLayer.h"
#include "screens/UIMainLayer.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/UIBoardLayer.h"
#include "ui/Util.h"
#include "tutorials/Guides.h"

using namespace eng;
using menutest::MenuTest;

namespace {

// Any node named `name` below `root`, shown or not.
Node* anyNode(Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (Node* c : root->getChildren())
        if (Node* f = anyNode(c, name)) return f;
    return nullptr;
}

// The page's plane table with some records changed (for heroines that are not on sale).
std::string tableWith(const std::string& json, const std::string& from, const std::string& to) {
    std::string s = json;
    const size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

class CharacterTest : public MenuTest {
protected:
    UICharacterLayer* open() {
        openMenus(screen::kCharacter);
        return page_();
    }
    UICharacterLayer* page_() const { return dynamic_cast<UICharacterLayer*>(page(screen::kCharacter)); }
    Node* widget(const std::string& name) const { return anyNode(page_(), name); }
    bool shown(const std::string& name) const { return find(page_(), name) != nullptr; }
    std::string text(const std::string& name) const {
        auto* t = dynamic_cast<ui::Text*>(widget(name));
        return t ? t->getString() : "<none>";
    }
    float percent(const std::string& name) const {
        auto* b = dynamic_cast<ui::LoadingBar*>(widget(name));
        return b ? b->getPercent() : -1;
    }
    PLANE_DATA* own(int id, int level) {
        PLANE_DATA* p = PLANE_DATA::creatPlaneDataByid(id, level);
        if (p) data->addPlane(p);
        return p;
    }
    PLANE_DATA* owned(int id) const { return heroine::owned(id); }
    // Turns the page with the arrows, as a player does.
    void turnTo(int target) {
        for (int guard = 0; guard < 10 && page_()->getCurrentPage() != target; ++guard) {
            tap(widget(page_()->getCurrentPage() < target ? "img_next" : "img_prev"));
            step(40);
        }
        ASSERT_EQ(page_()->getCurrentPage(), target);
    }
    void press(const std::string& name) {
        Node* n = find(page_(), name);
        ASSERT_NE(n, nullptr) << name << " is not on screen";
        tap(n);
    }
    UIBoardLayer* board() const { return dynamic_cast<UIBoardLayer*>(scene()->getChildByTag(Util::kBoardTag)); }
    void confirm() {
        step(30); // the board pops in
        ASSERT_NE(board(), nullptr);
        tap(find(board(), "btn_queding"));
        step(2);
    }
    int played(const std::string& file) const {
        int n = 0;
        for (const std::string& c : audio->calls) n += c.rfind("playEffect " + file + " ", 0) == 0;
        return n;
    }
    int prompts(const std::string& textShown) const {
        int n = 0;
        for (Node* frame : scene()->getChildren())
            for (Node* c : frame->getChildren())
                if (auto* label = dynamic_cast<Label*>(c); label && label->getString() == textShown) ++n;
        return n;
    }
};

} // namespace

// Every price is taken to the unit: with exactly the price the purchase or level-up goes through
// and leaves 0; with one less the exchange page opens in the currency that was short and nothing
// changes.
TEST_F(CharacterTest, ExactPricesPayAndOneShortOpensTheExchangeAndChangesNothing) {
    enum Short { NONE, GOLD, DIAMONDS };
    struct Case {
        const char* what;
        int heroine, level; // level 0: not owned, bought on her page
        int gold, diamonds;
        const char* button;
        Short offer;    // NONE when it goes through
        int levelAfter; // 0: still not owned
    } cases[] = {
        {"洛兰 1 -> 2 for 60 gold", 10001, 1, 60, 0, "btn_shengji", NONE, 2},
        {"洛兰 with 59 gold", 10001, 1, 59, 0, "btn_shengji", GOLD, 1},
        {"妮妮 39 -> 40 for 60 diamonds", 10002, 39, 0, 60, "btn_shengji", NONE, 40},
        {"妮妮 39 with 59 diamonds", 10002, 39, 1000, 59, "btn_shengji", DIAMONDS, 39},
        {"妮妮 bought for 8000 gold", 10002, 0, 8000, 0, "btn_goumai", NONE, 1},
        {"妮妮 with 7999 gold", 10002, 0, 7999, 500, "btn_goumai", GOLD, 0},
        {"莱恩 bought for 180 diamonds", 10003, 0, 0, 180, "btn_goumai", NONE, 1},
        {"莱恩 with 179 diamonds", 10003, 0, 9999, 179, "btn_goumai", DIAMONDS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 洛兰 at level 1 flies, and the heroine of the case at her level when she is owned.
        data->setAllPlanes({PLANE_DATA::creatPlaneDataByid(10001, 1)});
        data->setCurPlane(owned(10001));
        if (c.level > 0 && c.heroine != 10001) ASSERT_NE(own(c.heroine, 1), nullptr);
        if (c.level > 0)
            while (owned(c.heroine)->level < c.level) owned(c.heroine)->levelUP();
        data->setGoldNum(c.gold);
        data->setDiamondNum(c.diamonds);
        const int counter = data->getupdataPlaneNum();
        open();
        turnTo(c.heroine - 10001);
        press(c.button);
        PLANE_DATA* after = owned(c.heroine);
        if (c.offer != NONE) {
            step(1);
            auto* exchange = dynamic_cast<UIRechargeLayer*>(page(screen::kRecharge));
            ASSERT_NE(exchange, nullptr) << "a short price opens the exchange page";
            EXPECT_EQ(exchange->isGoldMode(), c.offer == GOLD);
            EXPECT_EQ(exchange->getOpeningPage(), screen::kCharacter);
            EXPECT_EQ(board(), nullptr);
            EXPECT_EQ(data->getGoldNum(), c.gold);
            EXPECT_EQ(data->getDiamondNum(), c.diamonds);
            EXPECT_EQ(after ? after->level : 0, c.levelAfter);
            EXPECT_EQ(data->getupdataPlaneNum(), counter);
        } else {
            EXPECT_EQ(board(), nullptr);
            EXPECT_EQ(data->getGoldNum(), 0);
            EXPECT_EQ(data->getDiamondNum(), 0);
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->level, c.levelAfter);
            EXPECT_EQ(data->getCurPlane(), after) << "the heroine on the page flies next";
            EXPECT_FALSE(shown("btn_goumai")) << "once owned, her page shows the upgrade area";
        }
        root->removeFromParent();
        step(1);
        audio->calls.clear();
    }
}

// One level below the highest, one upgrade shows the highest-level badge: no next-level preview,
// no next-level labels, the upgrade buttons hidden and switched off, her preview moved right.
TEST_F(CharacterTest, TheLastUpgradeShowsTheHighestLevelBadge) {
    PLANE_DATA* p = owned(10001);
    while (p->level < 29) p->levelUP();
    data->setGoldNum(100000);
    UICharacterLayer* page = open();
    EXPECT_TRUE(shown("btn_shengji"));
    EXPECT_FALSE(shown("img_zuigaodengji"));
    EXPECT_EQ(text("tab_lvdengji"), "30");
    ASSERT_NE(page->getChildByTag(UICharacterLayer::kNextPreviewTag), nullptr);
    EXPECT_EQ(page->getChildByTag(UICharacterLayer::kNextPreviewTag)->getPosition(), UICharacterLayer::kNextPlace);

    press("btn_shengji");
    EXPECT_EQ(p->level, 30);
    EXPECT_EQ(data->getGoldNum(), 100000 - 870);
    EXPECT_TRUE(shown("img_zuigaodengji"));
    for (const char* gone : {"btn_shengji", "btn_yijianmanji", "tab_lvdengji", "tab_xiayiji", "img_jiantou"})
        EXPECT_FALSE(shown(gone)) << gone;
    for (const char* off : {"btn_shengji", "btn_yijianmanji"})
        EXPECT_FALSE(dynamic_cast<ui::Widget*>(widget(off))->isEnabled()) << off;
    EXPECT_EQ(page->getChildByTag(UICharacterLayer::kNextPreviewTag), nullptr);
    Node* current = page->getChildByTag(UICharacterLayer::kCurrentPreviewTag);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getPosition(), UICharacterLayer::kCurrentPlace + Vec2(UICharacterLayer::kTopLevelShift, 0));
    EXPECT_EQ(played("audio/effcet_shengji.mp3"), 1);
    ASSERT_NE(scene()->getChildByName("btn_lizi"), nullptr) << "the upgrade burst plays on the scene";
}

// A heroine not on sale (price 0) shows "??" for her price and stats, full bars and no preview, and
// cannot be bought for nothing; one with an unknown currency has no buy panel at all.
TEST_F(CharacterTest, AHeroineWithoutAPriceShowsQuestionMarksAndCannotBeBought) {
    std::string json = R"([
{"id": 10001, "name": "洛兰", "imageId": "luolan.png", "nameImage": "js_luolan.png", "effectId": "luolan.csb", "level": 1, "maxLevel": 30, "characterdes": "a", "stars": 3, "hp": 160, "attack": 40, "speed": 10, "width": 48, "height": 60, "skill": 71001, "skill1": 70005, "priceTpye": 1, "priceNum": 3000, "voice": "audio/vo_luolanyuyin.mp3"},
{"id": 10002, "name": "妮妮", "imageId": "nini.png", "nameImage": "js_nini.png", "effectId": "nini.csb", "level": 1, "maxLevel": 40, "characterdes": "b", "stars": 3, "hp": 140, "attack": 36, "speed": 12, "width": 48, "height": 60, "skill": 71002, "skill1": 0, "priceTpye": 1, "priceNum": 0, "voice": "audio/vo_niniyuyin.mp3"},
{"id": 10003, "name": "莱恩", "imageId": "laien.png", "nameImage": "js_laien.png", "effectId": "laien.csb", "level": 1, "maxLevel": 60, "characterdes": "c", "stars": 4, "hp": 180, "attack": 44, "speed": 8, "width": 48, "height": 60, "skill": 71003, "skill1": 70006, "priceTpye": 3, "priceNum": 180, "voice": "audio/vo_laienyuyin.mp3"}
])";
    replaceTable<PlaneData>("PlaneData", "json/character.json", json);
    data = reloadProfile(); // owned heroines point into the table they were built from
    data->setGoldNum(5000);
    UICharacterLayer* page = open();
    ASSERT_EQ(page->pageCount(), 3);

    turnTo(1);
    EXPECT_EQ(text("tab_goumaijinbi"), "??");
    for (const char* stat : {"tab_shengmingzhi", "tab_gongjili", "tab_gongjisudu"}) EXPECT_EQ(text(stat), "??") << stat;
    for (const char* bar : {"lad_shengming", "lad_gongji", "lad_gongsu"}) EXPECT_FLOAT_EQ(percent(bar), 100) << bar;
    EXPECT_EQ(page->getChildByTag(UICharacterLayer::kCurrentPreviewTag), nullptr);
    EXPECT_TRUE(shown("img_anniu5"));
    EXPECT_FALSE(dynamic_cast<ui::Widget*>(widget("btn_goumai"))->isEnabled());
    tap(widget("btn_goumai"));
    EXPECT_EQ(owned(10002), nullptr);
    EXPECT_EQ(data->getGoldNum(), 5000);
    EXPECT_EQ(text("tab_jieshao"), "b");
    EXPECT_EQ(dynamic_cast<ui::ImageView*>(widget("imgmaxlv"))->getTextureName(), "tu_40.png");

    turnTo(2);
    EXPECT_FALSE(shown("img_anniu5")) << "a currency that is neither gold nor diamonds: no buy panel";
    EXPECT_FALSE(shown("btn_shengji"));
    EXPECT_EQ(dynamic_cast<ui::ImageView*>(widget("imgmaxlv"))->getTextureName(), "wenzi_wenhao.png");
    EXPECT_EQ(text("tab_shengmingzhi"), "180");
    EXPECT_NE(page->getChildByTag(UICharacterLayer::kCurrentPreviewTag), nullptr) << "her showcase";
}

// The one-click board names what the remaining levels cost, and exactly that is taken: from level
// 3 of 30, 27 counted level-ups; with too little nothing changes and the offer opens.
TEST_F(CharacterTest, OneClickMaxLevelTakesWhatItsBoardSays) {
    PLANE_DATA* p = owned(10001);
    p->levelUP();
    p->levelUP();
    ASSERT_EQ(p->level, 3);
    const heroine::Price price = heroine::maxLevelPrice(*p);
    int expected = 0;
    PlaneData* table = p->table;
    for (int lv = 3; lv < 30; ++lv) expected += table->getGrowthDataByIDLevel(10001, lv)->costNum;
    ASSERT_EQ(price.gold, expected);
    ASSERT_EQ(price.diamonds, 0);

    data->setGoldNum(expected - 1);
    open();
    press("btn_yijianmanji");
    ASSERT_NE(board(), nullptr);
    EXPECT_EQ(board()->getText(), "花费" + std::to_string(expected) + "金币，是否领取洛兰一键升级？");
    confirm();
    auto* exchange = dynamic_cast<UIRechargeLayer*>(page(screen::kRecharge));
    ASSERT_NE(exchange, nullptr) << "short of gold: the exchange page";
    EXPECT_TRUE(exchange->isGoldMode());
    EXPECT_EQ(p->level, 3);
    EXPECT_EQ(data->getGoldNum(), expected - 1);

    ASSERT_TRUE(waitClickable(screen::kRecharge));
    tap(find(exchange, "btn_close"));
    ASSERT_TRUE(waitClickable(screen::kCharacter)) << "back on the character screen";

    data->setGoldNum(expected + 5);
    const int counter = data->getupdataPlaneNum();
    press("btn_yijianmanji");
    confirm();
    EXPECT_EQ(board(), nullptr);
    EXPECT_EQ(p->level, 30);
    EXPECT_EQ(data->getGoldNum(), 5);
    EXPECT_EQ(data->getupdataPlaneNum(), counter + 27);
    EXPECT_TRUE(shown("img_zuigaodengji"));
    EXPECT_EQ(reloadProfile()->getCurPlane()->level, 30) << "the one-click upgrade is saved";
}

// An upgrade that brings the counter to an achievement's threshold prompts once; a one-click jump
// past thresholds prompts too, though the counter never equals them on the way out.
TEST_F(CharacterTest, UpgradesThatReachAnAchievementPromptOnce) {
    data->setGoldNum(100000);
    data->setupdataPlaneNum(3);
    open();
    press("btn_shengji"); // 4
    EXPECT_EQ(prompts(UICharacterLayer::kAchievementPrompt), 0);
    press("btn_shengji"); // 5: the first upgrade achievement
    EXPECT_EQ(prompts(UICharacterLayer::kAchievementPrompt), 1);
    press("btn_shengji"); // 6
    EXPECT_EQ(prompts(UICharacterLayer::kAchievementPrompt), 1);
    step(400); // the prompt floats away
    press("btn_yijianmanji");
    confirm();
    EXPECT_EQ(data->getupdataPlaneNum(), 6 + 26); // past 15 and 30
    EXPECT_EQ(prompts(UICharacterLayer::kAchievementPrompt), 1);
}

// Skill items: the description takes the skill's number for "%d" and a percent sign for "%%", and
// nothing else in it is read as a format; an unknown skill shows "无技能".
TEST_F(CharacterTest, SkillItemsFillTheirNumberAndShowNoSkillWithoutARecord) {
    UICharacterLayer* page = open();
    struct Case {
        const char* description;
        int num;
        const char* shown;
    } cases[] = {
        {"金币增加%d%%", 20, "金币增加20%"}, {"延长%d秒", 4, "延长4秒"}, {"%s and %n %d", 7, "%s and %n 7"},
        {"100%", 1, "100%"}, {"无格式", 9, "无格式"},
    };
    for (const Case& c : cases) EXPECT_EQ(UICharacterLayer::formatDescription(c.description, c.num), c.shown);

    Node* item = page->createItem(71001);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(dynamic_cast<ui::Text*>(anyNode(item, "lab_skillname"))->getString(), "聚宝之心");
    EXPECT_EQ(dynamic_cast<ui::Text*>(anyNode(item, "lab_skilldiscription"))->getString(), "关卡胜利和无尽模式结算时获得的金币增加20%");
    EXPECT_EQ(dynamic_cast<ui::ImageView*>(anyNode(item, "img_skilltu"))->getTextureName(), "jn_jinbi.png");
    Node* none = page->createItem(99999);
    EXPECT_FALSE(anyNode(none, "lab_skillname")->isVisible());
    EXPECT_FALSE(anyNode(none, "img_skilltu")->isVisible());
    EXPECT_EQ(dynamic_cast<ui::Text*>(anyNode(none, "lab_skilldiscription"))->getString(), UICharacterLayer::kNoSkill);

    // The skill button opens the board with the page's two skills and closes it again.
    EXPECT_FALSE(page->skillBoardShown());
    press("img_skill");
    step(20);
    EXPECT_TRUE(page->skillBoardShown());
    EXPECT_EQ(dynamic_cast<ui::ListView*>(widget("lst_liebiao"))->getItemCount(), 2u);
    press("pnl_skill"); // the area around the button (the items have icons named img_skill too)
    step(20);
    EXPECT_FALSE(shown("img_skillban"));
    EXPECT_EQ(dynamic_cast<ui::ListView*>(widget("lst_liebiao"))->getItemCount(), 0u);
}

// Turning pages: the arrows hide at the ends, each turn plays the page's voice, and only an owned
// heroine becomes the one who flies; the page opens on the heroine who flies.
TEST_F(CharacterTest, TurningToAnOwnedHeroineMakesHerTheOneWhoFlies) {
    PLANE_DATA* laien = own(10003, 1);
    data->setCurPlane(laien);
    UICharacterLayer* page = open();
    EXPECT_EQ(page->getCurrentPage(), 2);
    EXPECT_EQ(played("audio/vo_laienyuyin.mp3"), 1) << "her voice when the page opens";
    turnTo(1);
    EXPECT_EQ(data->getCurPlane(), laien) << "妮妮 is not owned";
    EXPECT_EQ(played("audio/vo_niniyuyin.mp3"), 1);
    turnTo(0);
    EXPECT_FALSE(shown("img_prev"));
    EXPECT_TRUE(shown("img_next"));
    EXPECT_EQ(data->getCurPlane(), owned(10001));
    turnTo(4);
    EXPECT_FALSE(shown("img_next"));
    EXPECT_EQ(played("audio/vo_miaojiangyuyin.mp3"), 1);
    EXPECT_EQ(page->plateSize(3), Size(113, 43));
    EXPECT_EQ(page->plateSize(4), Size(113, 43));
    EXPECT_EQ(page->plateSize(1), Size(75, 43));
    EXPECT_EQ(widget("img_planeName")->getContentSize(), Size(113, 43));
}

// Back saves and ends the upgrade tutorial; the main menu's heroine panel shows the heroine who
// flies and leads back to the character screen.
TEST_F(CharacterTest, BackEndsTheTutorialAndTheMenuShowsTheHeroine) {
    data->setGuideStrong(true);
    data->setCurPlane(own(10004, 1));
    open();
    // The upgrade tutorial shows and would hold back until its upgrades are done (its own tests
    // walk it); what back does is what this test is about.
    Node* tutorial = page(screen::kCharacter)->getChildByTag(guides::kGuideTag);
    ASSERT_NE(tutorial, nullptr);
    tutorial->removeFromParent();
    press("btn_close");
    step(200);
    EXPECT_FALSE(data->getGuideStrong());
    EXPECT_TRUE(data->getGuideInfinite());
    BaseGameData* saved = reloadProfile();
    EXPECT_FALSE(saved->getGuideStrong());
    EXPECT_EQ(saved->getCurPlane()->base.id, 10004);

    ASSERT_NE(page(screen::kMain), nullptr);
    Node* next = page(screen::kMain)->getChildByTag(guides::kGuideTag);
    ASSERT_NE(next, nullptr) << "the endless-run tutorial it armed";
    next->removeFromParent();
    auto* picture = dynamic_cast<ui::ImageView*>(anyNode(page(screen::kMain), "img_renwu"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getTextureName(), "UI/jingshangxun.png");
    tap(anyNode(page(screen::kMain), "pnl_loli"));
    step(60);
    EXPECT_NE(page(screen::kCharacter), nullptr);
}
