// The mission map through the real page: the states of the missions per difficulty, the star
// total, the opening scroll, the tabs and choosing a mission.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "MenuHarness.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/MissionData.h"
#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/UIBuyPropsLayer.h"
#include "screens/UIMissionMap.h"
#include "ui/ScreenIds.h"

using namespace eng;
using menutest::MenuTest;

namespace {

// Missions carry the ids 11001 to 11000 + kMissions, so 11035 is the last, and each id is the tag
// of its button in the map layer. A star list of this length stands for a fully cleared
// difficulty.
constexpr int kMissions = 35;

// Any node that is not a Sprite, and null too, fails the cast and counts as not showing the frame,
// so callers can pass children of mixed types.
bool shows(Node* n, const char* frame) {
    auto* s = dynamic_cast<Sprite*>(n);
    return s && s->getSpriteFrame() == SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
}

// Looks at direct children only: each match adds 1, since the bool converts to int. Sprites nested
// deeper, such as the lit picture inside a path dot, need a call on the dot itself.
int countFrames(Node* parent, const char* frame) {
    int n = 0;
    for (Node* c : parent->getChildren()) n += shows(c, frame);
    return n;
}

// What one mission button shows.
struct MissionView {
    bool touchable = false;
    Color3B tint;
    int fullStars = 0, emptyStars = 0;
    bool marker = false;
    std::string needLabel;
};

// Reads a button into plain values so that a test can compare them one by one. A missing button is
// recorded with EXPECT, because gtest's ASSERT macros only work in functions returning void. The
// default view is then returned, and a loop over all the missions carries on to the next id.
MissionView viewOf(UIMissionMap* map, int missionId) {
    MissionView v;
    auto* b = dynamic_cast<ui::Button*>(map->getMapLayer()->getChildByTag(missionId));
    EXPECT_NE(b, nullptr) << missionId;
    if (!b) return v;
    v.touchable = b->isTouchEnabled();
    v.tint = b->getColor();
    v.fullStars = countFrames(b, "cg_xingxing.png");
    v.emptyStars = countFrames(b, "cg_xingxing1.png");
    v.marker = MenuTest::find(b, "xiaoxing") != nullptr;
    // rfind with position 0 is a starts-with test, so other labels on the button are passed over.
    // Without a matching label needLabel stays empty, which the tests read as no star requirement
    // shown.
    for (Node* c : b->getChildren())
        if (auto* l = dynamic_cast<Label*>(c); l && l->getString().rfind("需要", 0) == 0) v.needLabel = l->getString();
    return v;
}

// The list holds one entry per cleared mission in mission order, so its length decides which
// mission is next: {3, 3} clears 11001 and 11002 and leaves 11003 next. An entry of 0 still counts
// as cleared. The total is stored apart from the list, so both are written together; the totals of
// the other difficulties are copied back unchanged. The profile's list of totals must already have
// a slot for the difficulty.
void setStars(int difficulty, std::vector<int> stars) {
    BaseGameData* d = BaseGameData::getInstance();
    auto total = d->getMissionHaveStars();
    total[size_t(difficulty)] = std::accumulate(stars.begin(), stars.end(), 0);
    d->setMissionHaveStars(total);
    if (difficulty == 0) d->setMissionStarsNormal(stars);
    if (difficulty == 1) d->setMissionStarsHard(stars);
    if (difficulty == 2) d->setMissionStarsEvil(stars);
}

// The "?" for a missing counter can match no number, so the comparison in the test fails with a
// readable value instead of dereferencing null.
std::string starTotalText(UIMissionMap* map) {
    auto* t = dynamic_cast<ui::TextAtlas*>(map->getUIbyName("AtlasLabel_1"));
    return t ? t->getString() : "?";
}

// The height of a mission on screen (design units).
float screenY(UIMissionMap* map, int missionId) {
    // Only the button's origin is converted; half of its own height is then added unscaled. A
    // missing button gives -1, which lies below the screen and fails the range checks.
    Node* b = map->getMapLayer()->getChildByTag(missionId);
    return b ? b->convertToWorldSpace(Vec2::ZERO).y + b->getContentSize().height / 2 : -1;
}

// A node's box on screen.
Rect screenBox(Node* n) {
    // Converting two opposite corners carries the scale of the ancestors into the box. The minimum
    // and the absolute differences keep the size positive even when an axis is mirrored. A rotated
    // node would not be covered by this box.
    Vec2 a = n->convertToWorldSpace(Vec2::ZERO);
    Vec2 b = n->convertToWorldSpace(Vec2(n->getContentSize().width, n->getContentSize().height));
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// The window the map scrolls in.
Rect mapWindow(UIMissionMap* map) {
    // The scroll view's own box is taken, not that of the map layer inside it, which is larger and
    // moves with the scrolling.
    Node* view = map->getUIbyName("scr_gundong");
    EXPECT_NE(view, nullptr);
    return view ? screenBox(view) : Rect();
}

class MissionMapTest : public MenuTest {
protected:
    // Looks the page up again on each call and gives null when it is not in the menu root. The
    // tests use that null to tell that the map has been left.
    UIMissionMap* map() { return dynamic_cast<UIMissionMap*>(page(screen::kMissionMap)); }
    // Profile changes meant for the opening state must come before this call. Tests take the
    // returned pointer again after each opening instead of keeping the earlier one.
    UIMissionMap* openMap() {
        showPage(screen::kMissionMap);
        UIMissionMap* m = map();
        EXPECT_NE(m, nullptr);
        return m;
    }
};

} // namespace

// With no mission cleared, 11001 is the next one and the other 34 stay grey. Scroll percent 100 is
// the bottom end of the map and 0 the top.
TEST_F(MissionMapTest, NewProfileOpensOnTheFirstMissionAloneTouchableAndMarked) {
    openMenus();
    UIMissionMap* m = openMap();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(starTotalText(m), "0");
    EXPECT_NE(m->getChildByTag(screen::kCurrency), nullptr) << "the currency bar";
    EXPECT_FLOAT_EQ(m->getScrollPercent(), 100) << "the first mission lies below half the view";
    MissionView first = viewOf(m, 11001);
    EXPECT_TRUE(first.touchable);
    EXPECT_TRUE(first.marker);
    // Neither full nor empty stars may appear: three empty ones would mean a mission cleared with
    // 0 stars.
    EXPECT_EQ(first.fullStars + first.emptyStars, 0);
    EXPECT_EQ(first.needLabel, "");
    for (int id = 11002; id < 11001 + kMissions; ++id) {
        MissionView v = viewOf(m, id);
        EXPECT_FALSE(v.touchable) << id;
        EXPECT_EQ(v.tint, Color3B(100, 100, 100)) << id;
        EXPECT_FALSE(v.marker) << id;
    }
    EXPECT_EQ(countFrames(m->getMapLayer(), "cg_dian1.png") > 0, true);
    int lit = 0;
    // The lit picture is a child of its dot, so the count goes one level below the map layer. The
    // check before it makes sure there are dots at all; otherwise a total of 0 would prove
    // nothing.
    for (Node* dot : m->getMapLayer()->getChildren()) lit += countFrames(dot, "cg_dian2.png");
    EXPECT_EQ(lit, 0) << "no path is lit before a mission is cleared";
    float y = screenY(m, 11001);
    EXPECT_GT(y, 0);
    EXPECT_LT(y, 960);
    shot("mission_map_new");
}

// Three star lists put the next mission in different places. Normal has all 35 entries and a total
// of 34 * 3 + 1 = 103, so no mission is marked. Hard has six entries and a total of 11, so 11007
// is next. The third has one entry, so 11002 is next.
TEST_F(MissionMapTest, EachDifficultyShowsItsStarsItsNextMissionAndGreyBeyond) {
    openMenus();
    std::vector<int> allNormal(kMissions, 3);
    allNormal[4] = 1;
    const std::vector<int> stars[3] = {allNormal, {3, 2, 1, 3, 2, 0}, {1}};
    for (int d = 0; d < 3; ++d) setStars(d, stars[d]);
    const char* tabOf[] = {"img_putong2", "img_kunnan2", "img_diyu2"};
    // A new profile starts at difficulty 0, so in this order every opening has to change the
    // difficulty, and the return to 0 is covered too.
    for (int d : {1, 0, 2}) {
        SCOPED_TRACE("difficulty " + std::to_string(d));
        BaseGameData::getInstance()->setCurDifficult(d);
        UIMissionMap* m = openMap();
        ASSERT_NE(m, nullptr);
        const std::vector<int>& s = stars[d];
        EXPECT_EQ(starTotalText(m), std::to_string(std::accumulate(s.begin(), s.end(), 0)));
        for (size_t i = 0; i < kMissions; ++i) {
            MissionView v = viewOf(m, 11001 + int(i));
            if (i < s.size()) {
                EXPECT_EQ(v.fullStars, s[i]) << i;
                // Stars always add up to three on a cleared mission. The last entry of the hard
                // list is 0, so that button shows three empty stars and must still be touchable
                // and untinted.
                EXPECT_EQ(v.emptyStars, 3 - s[i]) << i;
                EXPECT_TRUE(v.touchable) << i;
                EXPECT_EQ(v.tint, Color3B(255, 255, 255)) << i;
                EXPECT_FALSE(v.marker) << i;
            } else if (i == s.size()) {
                // The tint is not checked for the next mission because it depends on the stars
                // that mission requires: one the player cannot afford is drawn in 200, 200, 200.
                EXPECT_TRUE(v.marker) << i;
                EXPECT_TRUE(v.touchable) << i;
            } else {
                EXPECT_FALSE(v.touchable) << i;
                EXPECT_EQ(v.tint, Color3B(100, 100, 100)) << i;
                EXPECT_EQ(v.fullStars + v.emptyStars, 0) << i;
            }
        }
        // The shown difficulty's tab shows its chosen picture.
        for (int t = 0; t < 3; ++t) EXPECT_EQ(m->getUIbyName(tabOf[t])->isVisible(), t != d) << t;
        EXPECT_EQ(m->getUIbyName("img_kunnan")->isVisible(), d == 1);
        EXPECT_EQ(m->getUIbyName("img_diyu")->isVisible(), d == 2);
        if (d == 1) shot("mission_map_hard");
    }
}

// Ten cleared missions make 11011 the next. The percent has to lie strictly between 0 and 100,
// since at either end the scrolling is limited and the mission could not be centred. With all 35
// cleared there is no next mission, and the map opens at percent 0.
TEST_F(MissionMapTest, TheNextMissionOpensCentredAndAFullyClearedMapOpensAtTheTop) {
    openMenus();
    setStars(0, std::vector<int>(10, 3));
    UIMissionMap* m = openMap();
    ASSERT_NE(m, nullptr);
    EXPECT_GT(m->getScrollPercent(), 0);
    EXPECT_LT(m->getScrollPercent(), 100);
    const Rect window = mapWindow(m);
    EXPECT_NEAR(screenY(m, 11011), window.getMidY(), 2) << "the next mission sits in the middle of the view";
    EXPECT_TRUE(viewOf(m, 11011).marker);
    shot("mission_map_progress");

    setStars(0, std::vector<int>(kMissions, 3));
    m = openMap();
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->getScrollPercent(), 0);
    for (int id = 11001; id < 11001 + kMissions; ++id) EXPECT_FALSE(viewOf(m, id).marker) << id;
    Node* top = m->getMapLayer();
    EXPECT_NEAR(top->convertToWorldSpace(Vec2(0, top->getContentSize().height)).y, window.getMaxY(), 1)
        << "scrolled to the top";
    shot("mission_map_top");
}

// The page's fixed pieces (currency bar, tabs, star total, close) never lie over the scrolled map:
// it scrolls in a window between the header and the footer, whose bands only cast their shadow
// onto it.
TEST_F(MissionMapTest, TheFixedPiecesLieOutsideTheWindowTheMapScrollsIn) {
    openMenus();
    UIMissionMap* m = openMap();
    ASSERT_NE(m, nullptr);
    const Rect window = mapWindow(m);
    EXPECT_GT(window.size.height, 600) << "most of the screen still shows the map";
    Node* bar = m->getChildByTag(screen::kCurrency);
    ASSERT_NE(bar, nullptr);
    std::vector<Node*> pieces;
    for (const char* name : {"img_putong2", "img_kunnan2", "img_diyu2", "img_kunnan", "img_diyu", "img_xingban",
                             "AtlasLabel_1", "img_close"})
        pieces.push_back(m->getUIbyName(name));
    // These two plates belong to the currency bar and not to the page's own layout, so they are
    // searched below the bar. A name that is not found enters the list as null and is caught by
    // the ASSERT in the loop.
    for (const char* name : {"img_jinbiban", "img_zuanshiban"}) pieces.push_back(MenuTest::find(bar, name));
    for (Node* piece : pieces) {
        ASSERT_NE(piece, nullptr);
        SCOPED_TRACE(piece->getName());
        EXPECT_FALSE(screenBox(piece).intersectsRect(window)) << "over the map";
    }
    for (const char* band : {"img_dingbu", "img_dibu"}) {
        Node* b = m->getUIbyName(band);
        ASSERT_NE(b, nullptr) << band;
        Rect r = screenBox(b);
        // The overlap in height of band and window; it is negative when there is a gap. A band
        // from 0 to 100 under a window starting at 95 gives 100 - 95 = 5, which passes.
        const float over = std::min(r.getMaxY(), window.getMaxY()) - std::max(r.getMinY(), window.getMinY());
        EXPECT_LE(over, 8) << band << ": only its shadow falls on the map";
    }
    // A mission at either end of the map is seen whole inside the window.
    setStars(0, std::vector<int>(kMissions, 3));
    m = openMap();
    ASSERT_NE(m, nullptr);
    Rect last = screenBox(m->getMapLayer()->getChildByTag(11000 + kMissions));
    EXPECT_GE(last.getMinY(), window.getMinY());
    EXPECT_LE(last.getMaxY() + 50, window.getMaxY()) << "room for its stars";
    // An empty list sums to 0 and makes 11001 the next mission again, so the map reopens at its
    // lower end.
    setStars(0, {});
    m = openMap();
    ASSERT_NE(m, nullptr);
    Rect first = screenBox(m->getMapLayer()->getChildByTag(11001));
    EXPECT_GE(first.getMinY() - 30, window.getMinY()) << "room for its name";
    shot("mission_map_window");
}

TEST_F(MissionMapTest, ClearedPathsAreLitAndDotsSplitTheWayEvenly) {
    openMenus();
    setStars(0, {3, 3});
    UIMissionMap* m = openMap();
    ASSERT_NE(m, nullptr);
    auto* table = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    std::vector<mission_Data*> missions = table->getAllMissionData();
    // Where the dots between mission i-1 and i lie, as fractions of the way, and how many are lit.
    auto dotsBetween = [&](size_t i, int& lit) {
        Vec2 a(float(missions[i - 1]->x), float(missions[i - 1]->y)), b(float(missions[i]->x), float(missions[i]->y));
        Vec2 ab = b - a;
        std::vector<float> at;
        lit = 0;
        for (Node* c : m->getMapLayer()->getChildren()) {
            if (!shows(c, "cg_dian1.png")) continue;
            Vec2 ap = c->getPosition() - a;
            // t is the dot's position projected on the way from a to b, 0 at a and 1 at b; off is
            // its distance from that line. With a = (0, 0), b = (300, 0) and a dot at (100, 0), t
            // is 30000 / 90000 = 0.33 and off is 0.
            float t = (ap.x * ab.x + ap.y * ab.y) / (ab.x * ab.x + ab.y * ab.y);
            float off = std::fabs(ap.x * ab.y - ap.y * ab.x) / std::sqrt(ab.x * ab.x + ab.y * ab.y);
            // Dots of other paths are children of the same layer. The limits on t and off keep
            // only those strictly between the two missions and on their line.
            if (t > 0.01f && t < 0.99f && off < 0.5f) {
                at.push_back(t);
                lit += countFrames(c, "cg_dian2.png");
            }
        }
        // The order of the layer's children need not follow the path, and the caller compares by
        // index.
        std::sort(at.begin(), at.end());
        return at;
    };
    for (size_t i = 1; i < 6; ++i) {
        SCOPED_TRACE("path " + std::to_string(i));
        int lit = 0;
        std::vector<float> at = dotsBetween(i, lit);
        float dx = std::fabs(float(missions[i]->x - missions[i - 1]->x)), dy = std::fabs(float(missions[i]->y - missions[i - 1]->y));
        // One dot per full 80 units of the longer axis, but at least one. A way of dx 250 and dy
        // 100 gives max(3, 1, 1) = 3 dots, expected at 1/4, 2/4 and 3/4.
        int n = std::max({int(dx / 80), int(dy / 80), 1});
        // Has to stop the test on a mismatch, because the loop below indexes the list up to n.
        ASSERT_EQ(int(at.size()), n);
        for (int j = 0; j < n; ++j) EXPECT_NEAR(at[size_t(j)], float(j + 1) / float(n + 1), 0.002f) << j;
        EXPECT_EQ(lit, i <= 2 ? n : 0) << "lit up to the next mission";
    }
}

// Each harder tab asks for the difficulty just before it. With 34 of 35 normal missions cleared
// both harder tabs refuse with their own prompt, and the current difficulty stays 0.
TEST_F(MissionMapTest, TabsOpenOnlyAfterTheEasierDifficultyIsCleared) {
    openMenus();
    setStars(0, std::vector<int>(kMissions - 1, 3));
    UIMissionMap* m = openMap();
    ASSERT_NE(m, nullptr);
    Layer* layer = m->getMapLayer();
    tapNode(m->getUIbyName("img_kunnan2"));
    EXPECT_EQ(BaseGameData::getInstance()->getCurDifficult(), 0);
    EXPECT_EQ(prompts(), std::vector<std::string>{"需要通关普通模式"});
    tapNode(m->getUIbyName("img_diyu2"));
    // Only the newest prompt is compared, as the one from the first refused tab may still be on
    // screen.
    EXPECT_EQ(prompts().back(), "需要通关困难模式");
    // The shown difficulty's tab does nothing: no fade starts.
    Node* firstButton = layer->getChildByTag(11001);
    m->getUIbyName("img_putong2")->setVisible(true); // its picture lies over the chosen one
    tapNode(m->getUIbyName("img_putong2"));
    step(10);
    EXPECT_EQ(layer->getOpacity(), 255);
    EXPECT_EQ(layer->getChildByTag(11001), firstButton) << "not rebuilt";
    m->changeUI(false);

    step(200);
    // The page is not reopened here, so the tab has to read the stars at the moment of the tap and
    // not those from when the map was built.
    setStars(0, std::vector<int>(kMissions, 3));
    tapNode(m->getUIbyName("img_kunnan2"));
    EXPECT_EQ(BaseGameData::getInstance()->getCurDifficult(), 1);
    // After 15 frames the fade is still under way; the 60 that follow let it finish. The hard
    // difficulty has no stars in this profile, hence the total "0" and the marker on 11001.
    step(15);
    EXPECT_LT(layer->getOpacity(), 255) << "the map fades while it is rebuilt";
    step(60);
    EXPECT_EQ(layer->getOpacity(), 255);
    EXPECT_EQ(starTotalText(m), "0");
    EXPECT_TRUE(viewOf(m, 11001).marker);
}

TEST_F(MissionMapTest, AMissionNeedingMoreStarsIsMarkedButOnlyPrompts) {
    openMenus();
    setStars(0, {1, 1}); // 11003 needs 3 stars, the player has 2
    UIMissionMap* m = openMap();
    ASSERT_NE(m, nullptr);
    MissionView v = viewOf(m, 11003);
    EXPECT_TRUE(v.marker);
    EXPECT_TRUE(v.touchable);
    EXPECT_EQ(v.needLabel, "需要3颗星开启");
    // The middle one of three tints: 255 for a cleared mission, 200 for the next one while stars
    // are missing, 100 for those beyond.
    EXPECT_EQ(v.tint, Color3B(200, 200, 200));
    tapNode(m->getMapLayer()->getChildByTag(11003));
    EXPECT_EQ(prompts(), std::vector<std::string>{"都说星星不够啦，快去前面关卡刷三星！"});
    EXPECT_NE(map(), nullptr) << "still on the map";
    // curMissionData is static and outlives the page, so null shows that the tap chose no mission.
    EXPECT_EQ(GameLayer::curMissionData, nullptr);
}

TEST_F(MissionMapTest, ChoosingAMissionOpensTheStagePropsPageAndCloseLeavesTheMission) {
    openMenus();
    setStars(0, {3});
    UIMissionMap* m = openMap();
    ASSERT_NE(m, nullptr);
    tapNode(m->getMapLayer()->getChildByTag(11002));
    step(8);
    auto* props = dynamic_cast<UIBuyPropsLayer*>(page(screen::kBuyProps));
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->getFightingType(), UIBuyPropsLayer::STAGE);
    EXPECT_EQ(props->getReturnPage(), screen::kMissionMap);
    ASSERT_NE(GameLayer::curMissionData, nullptr);
    EXPECT_EQ(GameLayer::curMissionData->missionId, 11002);
    // The map page has left the menu root, so the test does not touch m again until it has been
    // looked up anew.
    EXPECT_EQ(map(), nullptr);

    tapNode(props->getUIbyName2("img_anniu1", "btn_close"));
    step(8);
    m = map();
    ASSERT_NE(m, nullptr) << "back returns to the map";
    // Coming back from the props page keeps the chosen mission; only closing the map itself clears
    // it, as the last check shows.
    EXPECT_NE(GameLayer::curMissionData, nullptr);
    tapNode(m->getUIbyName2("img_close", "btn_close"));
    step(8);
    EXPECT_NE(page(screen::kMain), nullptr);
    EXPECT_EQ(GameLayer::curMissionData, nullptr);
}
