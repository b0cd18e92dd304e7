// The online pages in the running menus: the leaderboard (both boards of at most 50, places and
// trophies, the own entry and its movement arrow, the details card, the failure prompts), the
// nickname page (the width rule over decoded UTF-8, the card rising with the keyboard, the
// registration and its answers) and the invite-code page (the 8-character field, a code redeemed
// once, an unknown pack). The answers come from the real server on a free port, or are handed to
// the page as the server would send them where the server cannot be made to (70 entries).
#include <chrono>
#include <thread>

#include "MenuHarness.h"
#include "app/ScreenQuery.h"
#include "data/BaseGameData.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/base/Files.h"
#include "net/NetUtil.h"
#include "platform/UserDefault.h"
#include "net/SeniorityRow.h"
#include "net/UIInviteCodeLayer.h"
#include "net/UINickNameLayer.h"
#include "net/UISeniorityLayer.h"
#include "screens/UIGiftsDetailsLayer.h"
#include "screens/UIMainLayer.h"
#include "tests/support/TestServer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;
using ui::TextField;

namespace menutest {
namespace {

// Gives a missing node a text of its own, so that a wrong child name shows up in the comparison.
std::string textOf(Node* n) { return n ? screenquery::textOf(n) : std::string("<missing>"); }

// Follows child names downwards from the root. Once a name is not found the result stays null
// through the remaining names, so a caller may pass a long path without checking each level.
Node* at(Node* root, std::initializer_list<const char*> path) {
    for (const char* name : path) root = root ? root->getChildByName(name) : nullptr;
    return root;
}

// The cast gives null both for a null node and for a node that is not an image, so both end as the
// same marker text.
std::string pictureOf(Node* n) {
    auto* image = dynamic_cast<ui::ImageView*>(n);
    return image ? image->getTextureName() : std::string("<missing>");
}

// An answer as the HTTP client hands it over.
platform::HttpResponse answer(const std::string& body, bool succeeded = true) {
    platform::HttpResponse r;
    r.succeeded = succeeded;
    // A failed request got no reply, hence no HTTP status.
    r.status = succeeded ? 200 : 0;
    // Carries the tag that NetUtil's requests use, so the pages see it as one of their own.
    r.tag = NetUtil::kTag;
    r.body.assign(body.begin(), body.end());
    return r;
}

// Builds the JSON by hand and puts the name in as it is, so names must not contain quotes or
// backslashes. The distance is written with six decimals, as in 1234.500000, which is still a
// valid JSON number.
std::string entry(int id, const std::string& name, int score, double distance, int stage, int plane = 10001,
                  int level = 1) {
    return "{\"id\":" + std::to_string(id) + ",\"name\":\"" + name + "\",\"score\":" + std::to_string(score) +
           ",\"distance\":" + std::to_string(distance) + ",\"stage\":" + std::to_string(stage) +
           ",\"planeid\":" + std::to_string(plane) + ",\"plevel\":" + std::to_string(level) + "}";
}

// A board answer with `count` entries on each board; player `self` is in "info".
std::string boardsAnswer(int count, int self, int selfS, int selfD) {
    // Both boards get the same list. Ids start at 100, so a player with id 7 is not among the
    // rows, and the own places are given separately from the list.
    std::string list;
    // Figures fall by one per row, so the order is already that of a board: the first entry has
    // 100000 points and the fiftieth 99951. A comma goes before every entry but the first.
    for (int i = 0; i < count; ++i) list += (i ? "," : "") + entry(100 + i, "骑士" + std::to_string(i + 1), 100000 - i, 90000 - i, 3);
    // Self 0 leaves "info" an empty array, as for a player without an id.
    std::string info = self ? entry(self, "星辰", 500, 1234.5, 2, 10003, 4) : "";
    return "{\"result\":1,\"rank_s\":[" + list + "],\"rank_d\":[" + list + "],\"info\":[" + info +
           "],\"self_s\":" + std::to_string(selfS) + ",\"self_d\":" + std::to_string(selfD) + "}";
}

// Tests either start the real server, or point the client at nothing and hand answers to the page
// callback themselves. The second way must first let the page's own request fail, or that failure
// would arrive after the handed answer.
class OnlinePagesTest : public MenuTest {
protected:
    // The server goes before the base fixture, since it works inside the fixture's data folder.
    // The host path is then emptied so that the next test starts from the default.
    void TearDown() override {
        server.stop();
        NetUtil::setHostPath("");
        MenuTest::TearDown();
    }

    void startServer(int codePack = 0, int codes = 0) {
#ifndef VK_SERVER_BIN
        GTEST_SKIP() << "valkenrise-server is not part of this build";
#else
        std::string why;
        const std::string folder = services.dataDir + "/server";
        // Codes are written into the server's folder by the server program before it is started on
        // that same folder. The parameter hides the member of the same name, hence the this->
        // below.
        if (codes > 0) {
            this->codes = server.createCodes(VK_SERVER_BIN, folder, codePack, codes, &why);
            ASSERT_EQ(this->codes.size(), size_t(codes)) << why;
        }
        ASSERT_TRUE(server.start(VK_SERVER_BIN, folder, &why)) << why;
        ASSERT_TRUE(NetUtil::setHostPath(server.url()));
#endif
    }

    // Nothing listens there: every request fails at once.
    void noServer() { ASSERT_TRUE(NetUtil::setHostPath("http://127.0.0.1:1/")); }

    // Steps frames until `done` or 15 s.
    bool until(const std::function<bool()>& done) {
        // Measured in real time because the answers come from another process; the sleep in the
        // loop gives it room to work.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done() && std::chrono::steady_clock::now() < end) {
            step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more after the loop, so a condition met in the very last frame still counts.
        // The condition can therefore run many times and must bear repeating.
        return done();
    }
    // The busy overlay is a child of the running scene, found by the name Util::showLoading leaves
    // on it.
    bool busy() const { return scene()->getChildByName("layer") != nullptr; }

    // The leaderboard page from the main menu's item, its entrance played out.
    UISeniorityLayer* openBoards() {
        data->setlastTime(-10); // signed in: the main menu, not the sign-in page
        openMenus();
        // Null when the menus opened on another page, which the caller's assertion then reports.
        auto* m = dynamic_cast<UIMainLayer*>(page(screen::kMain));
        if (!m) return nullptr;
        ui::Layout* item = m->itemFor(UIMainLayer::kLeaderboard);
        tap(item ? item->getChildByName("button") : nullptr);
        step(30);
        return dynamic_cast<UISeniorityLayer*>(page(screen::kSeniority));
    }

    // The invite-code page from the main menu's item, ready for taps.
    UIInviteCodeLayer* openCodes() {
        data->setlastTime(-10);
        openMenus();
        auto* m = dynamic_cast<UIMainLayer*>(page(screen::kMain));
        if (!m) return nullptr;
        ui::Layout* item = m->itemFor(UIMainLayer::kInviteCode);
        tap(item ? item->getChildByName("button") : nullptr);
        step(30);
        // This page is a child of the main menu itself, unlike the leaderboard, which takes a
        // place among the menu pages.
        return dynamic_cast<UIInviteCodeLayer*>(m->getChildByTag(screen::kInviteCode));
    }

    // A nickname page on the running scene, as the tally opens it.
    UINickNameLayer* openNickName() {
        // Made through the factory as in the game; a null result means that the id yielded no
        // nickname page.
        auto* p = dynamic_cast<UINickNameLayer*>(BaseUIFactory::createUIByType(screen::kNickName, -1));
        if (!p) return nullptr;
        scene()->addChild(p);
        p->ChangeClick();
        step(1);
        return p;
    }

    // Text input goes to whichever field holds the keyboard, so the field is attached first. The
    // true result says that a field took the input, not that the text was kept: a character that
    // does not fit passes here as well.
    void typeInto(TextField* field, const std::string& text) {
        ASSERT_NE(field, nullptr);
        field->attachWithIME();
        ASSERT_TRUE(TextField::handleTextInput(text.c_str()));
        step(1);
    }

    testserver::Server server;
    // Filled by startServer when codes are asked for; empty otherwise.
    std::vector<std::string> codes;
};

// ---- the leaderboard ----

TEST(SeniorityRules, TheArrowComparesTheNewPlaceWithTheStoredOne) {
    using seniority::Arrow;
    // Place 0 means not on the board, and a smaller number is a better place. So 3 after 9 points
    // up, 9 after 7 points down, and a first place of 7 with nothing stored counts as a rise. The
    // place is stored exactly when an arrow shows.
    struct Case {
        int place, stored;
        Arrow arrow;
        bool store;
    } cases[] = {
        {7, 0, Arrow::UP, true},    {9, 7, Arrow::DOWN, true}, {9, 9, Arrow::NONE, false},
        {3, 9, Arrow::UP, true},    {1, 1, Arrow::NONE, false},
        // Not on the board (place 0): nothing moved, the stored place stays.
        {0, 7, Arrow::NONE, false}, {0, 0, Arrow::NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.place) + " after " + std::to_string(c.stored));
        const seniority::Movement m = seniority::movement(c.place, c.stored);
        EXPECT_EQ(m.arrow, c.arrow);
        EXPECT_EQ(m.store, c.store);
    }
}

TEST_F(OnlinePagesTest, BoardsShowAtMostFiftyWithTrophiesForTheFirstThree) {
    noServer();
    UISeniorityLayer* boards = openBoards();
    ASSERT_NE(boards, nullptr);
    // Waits for the page's own request to fail, so that nothing arrives later to disturb the
    // answer handed over next.
    until([&] { return !busy(); });
    // 70 entries, more than the boards may keep, and no own entry.
    boards->onSeniorityCompleted(boards, answer(boardsAnswer(70, 0, 0, 0)));
    EXPECT_EQ(boards->getScoreList().size(), 50u);
    EXPECT_EQ(boards->getDistanceList().size(), 50u);
    auto* list = boards->getUIbyName2<ui::ListView>("img_lstBg", "lst_cengrong");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItemCount(), 50u);
    // Indexes count from 0 and places from 1. The samples take the three trophies, the first row
    // without one, a two-digit place and the last row that is kept.
    struct Place {
        int index;
        const char* trophy; // null: the number shows
        bool sparkle;
    } places[] = {{0, "pm_paiming1.png", true}, {1, "pm_paiming2.png", false}, {2, "pm_paiming3.png", false},
                  {3, nullptr, false}, {11, nullptr, false}, {49, nullptr, false}};
    for (const Place& p : places) {
        SCOPED_TRACE(p.index + 1);
        // Each list item wraps the real row as its first child.
        Node* row = list->getItem(p.index)->getChildren()[0];
        Node* trophy = row->getChildByName("img_jiangbei");
        Node* number = row->getChildByName("atl_mingci");
        // Trophy and number share the spot, so exactly one of them shows.
        EXPECT_EQ(trophy->isVisible(), p.trophy != nullptr);
        EXPECT_EQ(number->isVisible(), p.trophy == nullptr);
        if (p.trophy) {
            EXPECT_EQ(pictureOf(trophy), p.trophy);
        } else {
            EXPECT_EQ(textOf(number), std::to_string(p.index + 1));
        }
        // The sparkle hangs under the trophy but has its own visible flag, so it is checked even
        // on rows whose trophy is hidden.
        EXPECT_EQ(trophy->getChildByName("ptl_tx")->isVisible(), p.sparkle);
        EXPECT_EQ(textOf(row->getChildByName("tab_wanjianame")), "骑士" + std::to_string(p.index + 1));
        EXPECT_EQ(textOf(row->getChildByName("atl_jifen")), std::to_string(100000 - p.index));
        // The score board hides the distance field that the same row uses on the other board.
        EXPECT_FALSE(row->getChildByName("atl_juli")->isVisible());
        // The entries use the default heroine 10001, whose portrait is number 1.
        EXPECT_EQ(pictureOf(row->getChildByName("img_touxiang")), "pm_touxiang1.png");
    }
    // Without an id there is no own entry.
    EXPECT_FALSE(boards->getUIbyName("img_itemBg")->isVisible());
    // The distance tab swaps the tabs and the rows.
    tap(boards->getUIbyName("img_anniu1"));
    EXPECT_EQ(boards->getBoard(), seniority::DISTANCE);
    // The four pictures are two pairs for the two tabs: switching hides 1 and 4 and shows 2 and 3.
    for (auto [name, visible] : {std::pair{"img_anniu1", false}, std::pair{"img_anniu2", true},
                                 std::pair{"img_anniu3", true}, std::pair{"img_anniu4", false}})
        EXPECT_EQ(boards->getUIbyName(name)->isVisible(), visible) << name;
    // Looked up again after the switch, because the rows from before may have been replaced.
    Node* first = list->getItem(0)->getChildren()[0];
    // 90000 metres become 90.00, and the unit is a picture of its own next to the number.
    EXPECT_EQ(textOf(first->getChildByName("atl_juli")), "90.00");
    EXPECT_TRUE(first->getChildByName("img_km")->isVisible());
    EXPECT_FALSE(first->getChildByName("atl_jifen")->isVisible());
    EXPECT_EQ(list->getItemCount(), 50u);
}

TEST_F(OnlinePagesTest, TheOwnEntryShowsItsPlaceAndMovementAndStoresThePlace) {
    noServer();
    // The id has to match the one in "info" of the answers below. No server checks the key here.
    data->setPlayerID(7);
    data->setPlayerKey("k");
    // A first place with nothing stored, a fall from 1 to 12, no change at 12, and a rise from 12
    // to 5. The trophy depends on the place alone, the arrow on the difference from the stored
    // place.
    struct Case {
        int selfS, storedS;
        const char* trophy;
        const char* arrow; // null: hidden
        int storedAfter;
    } cases[] = {
        {1, 0, "pm_paiming1.png", "pm_jiantou1.png", 1},
        {12, 1, nullptr, "pm_jiantou2.png", 12},
        {12, 12, nullptr, nullptr, 12},
        {5, 12, nullptr, "pm_jiantou1.png", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selfS);
        // Must be set before the answer comes in, because the page compares with it and then
        // overwrites it.
        data->setScoreSeniority(c.storedS);
        UISeniorityLayer* boards = openBoards();
        ASSERT_NE(boards, nullptr);
        until([&] { return !busy(); });
        // The own score place varies from case to case while the distance place stays 3.
        boards->onSeniorityCompleted(boards, answer(boardsAnswer(20, 7, c.selfS, 3)));
        Node* own = boards->getUIbyName("img_itemBg");
        ASSERT_TRUE(own->isVisible());
        EXPECT_EQ(textOf(own->getChildByName("tab_myname")), "星辰");
        // The own entry's 1234.5 metres, divided by 1000 and cut to two decimals.
        EXPECT_EQ(textOf(own->getChildByName("atl_myjuli")), "1.23");
        EXPECT_EQ(textOf(own->getChildByName("atl_jifen")), "500");
        EXPECT_EQ(textOf(at(own, {"img_chuangguan", "atl_mychuangguanshu"})), "2");
        // The own heroine is 10003, so the portrait is number 3.
        EXPECT_EQ(pictureOf(own->getChildByName("img_touxiang")), "pm_touxiang3.png");
        EXPECT_EQ(own->getChildByName("img_jiangbei")->isVisible(), c.trophy != nullptr);
        if (c.trophy) {
            EXPECT_EQ(pictureOf(own->getChildByName("img_jiangbei")), c.trophy);
        } else {
            // Outside the first three the place is written as a number instead.
            EXPECT_EQ(textOf(own->getChildByName("atl_mingci")), std::to_string(c.selfS));
        }
        Node* arrow = own->getChildByName("img_jiantou");
        EXPECT_EQ(arrow->isVisible(), c.arrow != nullptr);
        if (c.arrow) {
            EXPECT_EQ(pictureOf(arrow), c.arrow);
        }
        // The new place is kept as the basis for the next comparison; an unchanged 12 stays 12.
        EXPECT_EQ(data->getScoreSeniority(), c.storedAfter);
        // Takes the menus away so that the next case opens a page that has seen no answer yet.
        root->removeFromParent();
    }
}

TEST_F(OnlinePagesTest, FailuresEndTheBusyOverlayWithTheirPrompts) {
    noServer();
    data->setPlayerID(7);
    data->setPlayerKey("k");
    // The first two prompts differ in their final mark alone: a request that failed ends with a
    // full stop, a refusal by the server with an exclamation mark.
    struct Case {
        platform::HttpResponse response;
        const char* prompt;
        int idAfter;
    } cases[] = {
        {answer("", false), "外星人干扰了网络，英雄请重试。", 7},
        {answer("{\"result\":2}"), "外星人干扰了网络，英雄请重试！", 7},
        {answer("{\"result\":3}"), "排行榜木有数据了！请大侠重新打个分数吧！", 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        // The third case leaves the id at 0, so every round sets it afresh.
        data->setPlayerID(7);
        UISeniorityLayer* boards = openBoards();
        ASSERT_NE(boards, nullptr);
        until([&] { return !busy(); }); // the real request to nowhere fails first
        EXPECT_TRUE(hasPrompt("外星人干扰了网络，英雄请重试。"));
        // The failed request has already removed the overlay, so it is put back to see the handed
        // answer remove it.
        Util::showLoading();
        if (c.idAfter == 0) data->setPlayerID(0); // what NetUtil does before the page hears of "result" 3
        boards->onSeniorityCompleted(boards, c.response);
        EXPECT_FALSE(busy());
        EXPECT_TRUE(hasPrompt(c.prompt));
        EXPECT_EQ(data->getPlayerID(), c.idAfter);
        // None of the failures may leave rows behind.
        EXPECT_EQ(boards->getScoreList().size(), 0u);
        root->removeFromParent();
        // Clears what is left on the scene as well, so the next case does not start with remains
        // of this one.
        scene()->removeAllChildren();
    }
}

TEST_F(OnlinePagesTest, TheRealServersBoardsWithThePlayerInPlaceAndTheCardOfAHeroine) {
    startServer();
    // The distance uploaded is half the score, so these two have 15000 and 3000. The player's 4000
    // and 9000 fall between them, which makes second place certain on both boards.
    for (auto [name, score, plane, level, stage] : {std::tuple{"天空骑士", 30000, 10004, 12, 2}, std::tuple{"云端旅人", 6000, 10002, 5, 1}}) {
        const int id = server.registerName(name);
        ASSERT_GT(id, 0);
        // Distance first, since the server weighs a score against the distance it already knows.
        ASSERT_EQ(server.uploadDistance(id, score / 2, plane, level), 1);
        ASSERT_EQ(server.uploadScore(id, score, stage, plane, level), 1);
    }
    const int self = server.registerName("星辰守护");
    ASSERT_EQ(server.uploadDistance(self, 4000), 1);
    ASSERT_EQ(server.uploadScore(self, 9000, 1), 1);
    // The profile needs the id and key before the page opens, because the page sends its request
    // on opening.
    data->setPlayerID(self);
    data->setPlayerKey(testserver::Server::keyFor(self));
    UISeniorityLayer* boards = openBoards();
    ASSERT_NE(boards, nullptr);
    // Three rows can only come from the server's answer, so their arrival marks the end of the
    // wait.
    ASSERT_TRUE(until([&] { return boards->getScoreList().size() == 3; }));
    EXPECT_FALSE(busy());
    EXPECT_EQ(boards->getScoreList()[1].name, "星辰守护");
    EXPECT_EQ(boards->getOwnScorePlace(), 2);
    EXPECT_EQ(boards->getOwnDistancePlace(), 2);
    // Opening the page has also stored the place, ready for the next arrow.
    EXPECT_EQ(data->getScoreSeniority(), 2);
    auto* list = boards->getUIbyName2<ui::ListView>("img_lstBg", "lst_cengrong");
    // The own row is tinted, the others are not.
    for (long i = 0; i < 3; ++i) {
        // White is the colour of an untinted node. The right side is true for all rows but the
        // player's own at index 1.
        Node* band = at(list->getItem(i)->getChildren()[0], {"btn_itemBg", "Image_2"});
        EXPECT_EQ(band->getColor() == Color3B(255, 255, 255), i != 1) << i;
    }
    // A tap on the first row: the card of its heroine, the page out of the way.
    const float x = boards->getPositionX();
    tap(list->getItem(0));
    // The card hangs on the scene, not on the page, so moving the page aside does not move the
    // card.
    Node* card = scene()->getChildByName(UISeniorityLayer::kCardName);
    ASSERT_NE(card, nullptr);
    // The page is pushed 1000 to the side and not removed, so closing the card can bring it back
    // with its rows intact.
    EXPECT_EQ(boards->getPositionX(), x + 1000);
    Node* board = card->getChildByName("img_ban");
    EXPECT_EQ(textOf(board->getChildByName("tab_name")), "天空骑士");
    EXPECT_EQ(textOf(board->getChildByName("atl_fenshu")), "30000");
    EXPECT_EQ(textOf(board->getChildByName("tab_dengji")), "12");
    EXPECT_EQ(pictureOf(board->getChildByName("img_touxiang")), "pm_touxiang4.png");
    // A dash would mean that no figure could be worked out for this heroine and level.
    EXPECT_NE(textOf(board->getChildByName("tab_shengmingzhi")), "-");
    auto* speed = dynamic_cast<ui::LoadingBar*>(at(board, {"img_gongjisudu", "lad_gongjisudu"}));
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->getPercent(), 100);
    tap(at(card, {"img_anniu", "btn_close"}));
    EXPECT_EQ(scene()->getChildByName(UISeniorityLayer::kCardName), nullptr);
    // Back at the remembered position, with the shift undone exactly once.
    EXPECT_EQ(boards->getPositionX(), x);
    boards->xiangqingback(nullptr, TouchEventType::ENDED); // a second close moves nothing
    EXPECT_EQ(boards->getPositionX(), x);
    // An entry without a heroine opens the card with the prompt.
    boards->onSeniorityCompleted(boards, answer("{\"result\":1,\"rank_s\":[" + entry(5, "无名", 10, 0, 1, 0, 0) +
                                                "],\"rank_d\":[],\"info\":[],\"self_s\":0,\"self_d\":0}"));
    // The list now holds just the new entry, whose heroine id is 0.
    tap(list->getItem(0));
    EXPECT_NE(scene()->getChildByName(UISeniorityLayer::kCardName), nullptr);
    EXPECT_TRUE(hasPrompt("外星人干扰了网络，大侠请重试！"));
    // Close: the main menu.
    boards->xiangqingback(nullptr, TouchEventType::ENDED);
    // The card was closed in the line before, which moved the page back to where its close button
    // can be tapped.
    tap(boards->getUIbyName2("img_anniu", "btn_close"));
    step(30);
    EXPECT_NE(page(screen::kMain), nullptr);
    EXPECT_EQ(page(screen::kSeniority), nullptr);
}

// ---- the nickname page ----

TEST(NickNameRules, WidthCountsDecodedCharactersAndRefusesInvalidText) {
    // Narrow characters count 1 and wide ones 2, whatever their length in bytes: five Chinese
    // characters make 10, seven make 14. A single invalid or control character turns the whole
    // result into -1, even when valid letters stand before it.
    const std::pair<std::string, int> cases[] = {
        {"", 0},
        {"Aria", 4},
        {"abcdefghijkl", 12},
        {"星辰守护者", 10},
        {"星辰守护骑士", 12},
        {"星辰守护骑士团", 14},
        {"Zoë", 3},          // a two-byte character counts 1
        {"Ωmega", 5},
        {"🚀星", 4},         // a four-byte emoji is wide
        {"ｆｕｌｌ", 8},     // full-width forms are wide
        {"한글", 4},
        {"\xe6\x98", -1},    // cut inside a character
        {"a\x80", -1},       // a stray continuation byte
        {"\xc0\xaf", -1},    // an overlong form
        {"\xed\xa0\x80", -1}, // a surrogate
        {"tab\there", -1},   // control characters
    };
    for (const auto& [text, width] : cases) EXPECT_EQ(UINickNameLayer::nameWidth(text), width) << text;
}

TEST_F(OnlinePagesTest, TheNicknameFieldKeepsAtMostTwelveWideWithoutCuttingACharacter) {
    noServer();
    UINickNameLayer* nick = openNickName();
    ASSERT_NE(nick, nullptr);
    TextField* field = nick->getField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getPlaceHolder(), "请输入昵称..");
    // The field's own limit is off because a character count cannot express the rule: twelve Latin
    // letters fit, but only six Chinese characters do.
    EXPECT_FALSE(field->isMaxLengthEnabled());
    // Typed one by one, each adding 2, which fills the field to exactly 12.
    for (const char* c : {"星", "辰", "守", "护", "骑", "士"}) typeInto(field, c);
    EXPECT_EQ(field->getString(), "星辰守护骑士");
    EXPECT_EQ(nick->getWidth(), 12);
    typeInto(field, "团"); // the seventh does not fit
    // At 12 not even a character of width 1 fits any more.
    typeInto(field, "a");
    EXPECT_EQ(field->getString(), "星辰守护骑士");
    EXPECT_EQ(nick->getWidth(), 12);
    // Deleting frees the width of the character deleted, whatever its size.
    TextField::handleBackspace();
    // The character removed was wide, so 2 are free again.
    EXPECT_EQ(nick->getWidth(), 10);
    // A paste that runs over keeps the whole characters that fit: 10 + "a" + "é" = 12.
    TextField::handlePaste("aé🚀b");
    // The rocket needs 2 more and no longer fits, and everything after it is dropped too, even the
    // narrow b.
    EXPECT_EQ(field->getString(), "星辰守护骑aé");
    EXPECT_EQ(nick->getWidth(), 12);
    // Two steps back remove two characters, although the second letter takes two bytes.
    for (int i = 0; i < 2; ++i) TextField::handleBackspace();
    EXPECT_EQ(nick->getWidth(), 10);
    TextField::handlePaste("🚀b");
    // The rocket brings 10 to 12, which leaves no room for the b.
    EXPECT_EQ(field->getString(), "星辰守护骑🚀");
    // Invalid text is refused with a prompt and the field keeps what it had.
    TextField::handleTextInput("\xff");
    // The byte 0xff occurs nowhere in valid UTF-8, so the input is refused as a whole and nothing
    // is cut or replaced.
    EXPECT_EQ(field->getString(), "星辰守护骑🚀");
    EXPECT_TRUE(hasPrompt("这里有认不出的字符，换一个试试吧！"));
    while (!field->getString().empty()) TextField::handleBackspace();
    // The width follows the text down to nothing, with no remainder from the refused input.
    EXPECT_EQ(nick->getWidth(), 0);
}

TEST_F(OnlinePagesTest, TheCardRisesWhileTheKeyboardIsOpenAndTheBackingClosesAnEmptyPage) {
    noServer();
    UINickNameLayer* nick = openNickName();
    ASSERT_NE(nick, nullptr);
    Node* card = nick->getUIbyName2("Node", "img_ban");
    // The resting height, remembered before the keyboard moves anything.
    const float rest = card->getPositionY();
    // The invite-code page shows its picture of this name; the nickname page keeps it hidden.
    EXPECT_FALSE(nick->getUIbyName2("Node", "img_ban")->getChildByName("img_maBg")->isVisible());
    tap(nick->getField());
    EXPECT_TRUE(nick->getField()->isAttachedWithIME());
    // Lets the card finish rising before its height is read.
    step(30);
    EXPECT_FLOAT_EQ(card->getPositionY(), rest + 50);
    // Closing the keyboard half-way up brings the card back to rest, not below it.
    nick->getField()->closeIME();
    // Six frames down, then four frames up, leave the card at some height in between when the
    // keyboard closes for the last time. It must still land on the remembered height, which a
    // plain move down by 50 from there would miss.
    step(6);
    nick->getField()->attachWithIME();
    step(4);
    nick->getField()->closeIME();
    step(30);
    EXPECT_FLOAT_EQ(card->getPositionY(), rest);
    // The backing: first the keyboard, then (with an empty field) the page.
    RefPtr<UINickNameLayer> keep(nick);
    auto* backing = nick->getUIbyName<ui::Widget>("pnl_anban");
    // Three taps on the backing follow. The first closes only the keyboard, the second does
    // nothing because a name stands in the field, and the third removes the page once the field is
    // empty.
    nick->getField()->attachWithIME();
    typeInto(nick->getField(), "x");
    nick->getField()->attachWithIME();
    tap(backing);
    EXPECT_FALSE(nick->getField()->isAttachedWithIME());
    tap(backing);
    EXPECT_NE(nick->getParent(), nullptr) << "a typed name is not thrown away";
    TextField::handleBackspace(); // nothing has the keyboard: no effect
    // Set directly, because without the keyboard no key press reaches the field.
    nick->getField()->setString("");
    tap(backing);
    // The page has left its parent; the reference held above keeps it readable.
    EXPECT_EQ(nick->getParent(), nullptr);
}

TEST_F(OnlinePagesTest, RegisteringStoresTheIdUploadsTheBestsAndRefusesATakenName) {
    startServer();
    // These bests were reached before the player had an id, so they have to be sent once
    // registration succeeds.
    data->setallFlyDistance(12000);
    data->setallScore(5000000); // more than a run without distance may score: it needs the distance first
    data->setStage(1);
    UINickNameLayer* nick = openNickName();
    ASSERT_NE(nick, nullptr);
    // The page removes itself on success and is still asked for its parent after that.
    RefPtr<UINickNameLayer> keep(nick);
    auto* ok = dynamic_cast<ui::Widget*>(at(nick->getUIbyName2("Node", "img_ban"), {"img_anniu", "btn_queding"}));
    ASSERT_NE(ok, nullptr);
    // An empty name is turned down on the spot. No overlay appears, so no request was sent.
    tap(ok);
    EXPECT_TRUE(hasPrompt("树留影人留名，起个名儿吧！"));
    EXPECT_FALSE(busy());
    typeInto(nick->getField(), "星辰守护者");
    tap(ok);
    // The overlay covers the time from the tap until the server's answer.
    EXPECT_TRUE(busy());
    EXPECT_FALSE(nick->getField()->isAttachedWithIME());
    ASSERT_TRUE(until([&] { return !busy(); }));
    EXPECT_TRUE(hasPrompt("排行榜已开，大侠速去查看排名！"));
    EXPECT_EQ(nick->getParent(), nullptr);
    const int id = data->getPlayerID();
    ASSERT_GT(id, 0);
    rapidjson::Document d;
    // The overlay ends with the registration answer, while the uploads that follow it take longer,
    // so the server is asked until the score is there. That this score was accepted shows that the
    // distance got there before it.
    ASSERT_TRUE(until([&] {
        return server.boards(id, d) && d["info"].Size() == 1 && d["info"][0]["score"].GetInt() == 5000000;
    }));
    EXPECT_EQ(std::string(d["info"][0]["name"].GetString()), "星辰守护者");
    EXPECT_EQ(d["info"][0]["distance"].GetDouble(), 12000);
    // The same name again: taken.
    data->setPlayerID(0);
    // The id is back to 0, so this page registers as a new player would.
    UINickNameLayer* again = openNickName();
    typeInto(again->getField(), "星辰守护者");
    tap(at(again->getUIbyName2("Node", "img_ban"), {"img_anniu", "btn_queding"}));
    ASSERT_TRUE(until([&] { return !busy(); }));
    EXPECT_TRUE(hasPrompt("好尴尬！和另外的大侠重名了，555555"));
    // The page stays open after a refusal, so that another name can be tried.
    EXPECT_NE(again->getParent(), nullptr);
    EXPECT_EQ(data->getPlayerID(), 0);
    // No server: the network prompt, the page stays.
    server.stop();
    // The name is still in the field, so the same button sends it again, now to a server that is
    // gone.
    tap(at(again->getUIbyName2("Node", "img_ban"), {"img_anniu", "btn_queding"}));
    ASSERT_TRUE(until([&] { return !busy(); }));
    EXPECT_TRUE(hasPrompt("外星人干扰了网络，英雄请重试。"));
    EXPECT_NE(again->getParent(), nullptr);
}

// ---- the invite-code page ----

TEST_F(OnlinePagesTest, ACodeIsRedeemedOnceIntoTheGiftPopUpAndRefusedTheSecondTime) {
    // Creates a single code for pack 93001.
    startServer(93001, 1);
    UIInviteCodeLayer* page = openCodes();
    ASSERT_NE(page, nullptr);
    RefPtr<UIInviteCodeLayer> keepPage(page); // read after the redeem closes it
    Node* card = page->getUIbyName2("Node", "img_ban");
    EXPECT_TRUE(card->getChildByName("img_maBg")->isVisible());
    EXPECT_FALSE(card->getChildByName("lab_description")->isVisible());
    EXPECT_FALSE(card->getChildByName("img_loli")->isVisible());
    TextField* field = page->getField();
    EXPECT_EQ(field->getPlaceHolder(), "请输入邀请码..");
    auto* ok = at(card, {"img_anniu", "btn_queding"});
    // With an empty field the page asks for a code at once and sends nothing.
    tap(ok);
    EXPECT_TRUE(hasPrompt("邀请码来一发！"));
    // Nine characters cannot be typed, one at a time or at once.
    field->attachWithIME();
    // The code has eight characters and the X is the ninth, which the field leaves out. Each
    // character goes in as a separate input, as from a keyboard.
    for (char c : codes[0] + "X") TextField::handleTextInput(std::string(1, c).c_str());
    EXPECT_EQ(field->getString(), codes[0]);
    // Emptied first, so that the paste is limited from the start and not refused because the field
    // is full.
    field->setString("");
    TextField::handlePaste(codes[0] + "X");
    EXPECT_EQ(field->getString(), codes[0]);
    // Read before the redeem, so the later difference is what the pack gave.
    const int diamonds = data->getDiamondNum();
    tap(ok);
    EXPECT_TRUE(busy());
    ASSERT_TRUE(until([&] { return !busy(); }));
    // The page closes once the code is accepted, and the gift pop-up takes over on the scene.
    EXPECT_EQ(page->getParent(), nullptr);
    auto* gift = dynamic_cast<UIGiftsDetailsLayer*>(scene()->getChildByTag(screen::kGiftsDetails));
    ASSERT_NE(gift, nullptr);
    EXPECT_EQ(gift->getKind(), UIGiftsDetailsLayer::REDEEM);
    // The pack comes from the server's answer, so this is the number the code was created with.
    EXPECT_EQ(gift->getPackId(), 93001);
    EXPECT_EQ(gift->getLocalZOrder(), 5);
    // Its confirm grants the pack (50 diamonds).
    RefPtr<UIGiftsDetailsLayer> keepGift(gift);
    // Gives the pop-up time to finish opening before its button is tapped.
    step(60);
    tap(at(gift->getUI(), {"img_ban", "img_buy", "btn_buy"}));
    step(30);
    // The diamonds come with the confirmation, not with the server's answer.
    EXPECT_EQ(data->getDiamondNum(), diamonds + 50);
    // The last check below looks for this pop-up's tag on the scene, so a leftover one would spoil
    // it.
    if (gift->getParent()) gift->removeFromParent();
    // The same code again: refused.
    root->removeFromParent();
    page = openCodes();
    ASSERT_NE(page, nullptr);
    // Set directly, as typing was already covered above.
    page->getField()->setString(codes[0]);
    tap(at(page->getUIbyName2("Node", "img_ban"), {"img_anniu", "btn_queding"}));
    ASSERT_TRUE(until([&] { return !busy(); }));
    EXPECT_TRUE(hasPrompt(UIInviteCodeLayer::kInvalidCode));
    // A refused code leaves the page open for another try.
    EXPECT_NE(page->getParent(), nullptr);
    EXPECT_EQ(scene()->getChildByTag(screen::kGiftsDetails), nullptr);
}

TEST_F(OnlinePagesTest, ACodeForAPackTheGameDoesNotKnowIsTreatedAsInvalid) {
    noServer();
    UIInviteCodeLayer* page = openCodes();
    ASSERT_NE(page, nullptr);
    RefPtr<UIInviteCodeLayer> keep(page);
    // The first answer accepts the code but names an unknown pack, the second accepts it without
    // naming one, and the third refuses it. The player sees the same prompt for all three, and no
    // gift pop-up opens.
    for (const char* body : {"{\"result\":1,\"itemId\":12345}", "{\"result\":1}", "{\"result\":2}"}) {
        SCOPED_TRACE(body);
        // Takes away any overlay still on the scene, so that each answer is handled from the same
        // state.
        scene()->removeChildByName("layer");
        page->onHttpRequestCompleted(page, answer(body));
        EXPECT_TRUE(hasPrompt(UIInviteCodeLayer::kInvalidCode));
        EXPECT_NE(page->getParent(), nullptr);
        EXPECT_EQ(scene()->getChildByTag(screen::kGiftsDetails), nullptr);
    }
    // The backing closes the page only while the field is empty.
    auto* backing = page->getUIbyName<ui::Widget>("pnl_anban");
    // A partly typed code is treated like a typed name: a tap on the backing does not throw it
    // away.
    page->getField()->setString("AB");
    tap(backing);
    EXPECT_NE(page->getParent(), nullptr);
    page->getField()->setString("");
    tap(backing);
    EXPECT_EQ(page->getParent(), nullptr);
}

TEST_F(OnlinePagesTest, TheFactoryMakesTheOnlinePagesForTheirIds) {
    // Two ids share the invite-code class, so the tag checked below is what tells those pages
    // apart.
    const std::pair<int, const char*> pages[] = {
        {screen::kSeniority, "UISeniorityLayer"},
        {screen::kNickName, "UINickNameLayer"},
        {screen::kInviteCode, "UIInviteCodeLayer"},
        {screen::kRewardDetails, "UIInviteCodeLayer"},
    };
    for (const auto& [id, kind] : pages) {
        SCOPED_TRACE(kind);
        RefPtr<BaseUI> p(BaseUIFactory::createUIByType(id, -1));
        ASSERT_NE(p.get(), nullptr);
        EXPECT_EQ(p->getTag(), id);
        // The names stand in for types, which a table cannot hold. Anything that is neither of the
        // first two is tested against the invite-code page.
        const bool right = std::string(kind) == "UISeniorityLayer"  ? dynamic_cast<UISeniorityLayer*>(p.get()) != nullptr
                           : std::string(kind) == "UINickNameLayer" ? dynamic_cast<UINickNameLayer*>(p.get()) != nullptr
                                                                     : dynamic_cast<UIInviteCodeLayer*>(p.get()) != nullptr;
        EXPECT_TRUE(right);
    }
}

} // namespace
} // namespace menutest

namespace menutest {
namespace {

// The order of strength is: the address set by setHostPath, then the environment variable, then
// the stored setting, then the built-in default. Each step below adds or removes one source and
// asks again, which works because hostPath takes changes into account at once.
TEST_F(OnlinePagesTest, TheServerAddressIsASettingBelowTheCommandLineAndTheEnvironment) {
    ::unsetenv(NetUtil::kHostPathEnv);
    // An empty text drops the explicit address, so that the weaker sources can be seen.
    NetUtil::setHostPath("");
    EXPECT_EQ(NetUtil::hostPath(), NetUtil::kDefaultHostPath);
    platform::userDefault().setStringForKey(NetUtil::kHostPathSetting, "http://10.1.2.3:9100");
    // Kept in UserDefault.json: a new store reads it back.
    platform::installUserDefault(std::make_unique<platform::UserDefault>(eng::files().getWritablePath()));
    // The setting was stored without a final slash; hostPath adds it, so that request names can be
    // appended directly.
    EXPECT_EQ(NetUtil::hostPath(), "http://10.1.2.3:9100/");
    ::setenv(NetUtil::kHostPathEnv, "http://10.9.9.9:9000/", 1);
    // The setting is still stored, but the environment variable goes before it.
    EXPECT_EQ(NetUtil::hostPath(), "http://10.9.9.9:9000/");
    ASSERT_TRUE(NetUtil::setHostPath("https://rank.example/vk"));
    // The explicit address wins over both, and its path gets a final slash in the same way.
    EXPECT_EQ(NetUtil::hostPath(), "https://rank.example/vk/");
    NetUtil::setHostPath("");
    ::unsetenv(NetUtil::kHostPathEnv);
    platform::userDefault().setStringForKey(NetUtil::kHostPathSetting, "file:///etc/");
    // A setting whose scheme is not a web one is passed over, and the default is used as if
    // nothing were stored.
    EXPECT_EQ(NetUtil::hostPath(), NetUtil::kDefaultHostPath);
    platform::userDefault().removeKey(NetUtil::kHostPathSetting);
    // Takes the store made by this test out of use, so that its settings do not reach later tests.
    platform::installUserDefault(nullptr);
}

} // namespace
} // namespace menutest
