// Every heroine of the tables flies a battle and fires her shots, the fifth one too.
#include "BattleHarness.h"
#include "battle/BattleLaunch.h"
#include "engine/core/Application.h"
#include "actors/PlayerPlane.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/PlaneData.h"

namespace battletest {
namespace {

// Each row builds the heroine's data at a level, puts it into the profile, makes it current and
// only then starts the battle. At level 1 they all have one shot line; the fifth has three at
// level 25 and four at level 50.
TEST_F(BattleTest, EveryHeroineFliesAndFiresHerShotsAtLowAndTopLevels) {
    struct Case {
        int id, level;
        size_t lines; // shot lines of that level
    };
    const Case cases[] = {{10001, 1, 1}, {10002, 1, 1}, {10003, 1, 1}, {10004, 1, 1}, {10005, 1, 1},
                          {10005, 25, 3}, {10005, 50, 4}};
    for (const Case& c : cases) {
        // Adds the row to every failure message inside the loop, also to those raised in helpers
        // that know nothing of it.
        SCOPED_TRACE("heroine " + std::to_string(c.id) + " at level " + std::to_string(c.level));
        PLANE_DATA* plane = PLANE_DATA::creatPlaneDataByid(c.id, c.level);
        ASSERT_NE(plane, nullptr) << "no growth row";
        EXPECT_EQ(plane->bullets.size(), c.lines);
        EXPECT_EQ(plane->bulletlines.size(), c.lines);
        BaseGameData* profile = BaseGameData::getInstance();
        profile->addPlane(plane);
        profile->setCurPlane(plane);
        ASSERT_NE(startBattle(GameLayer::STAGE, 11001), nullptr);
        ASSERT_TRUE(runEntrance());
        PlayerPlane* heroine = battle->getPlayer_layer()->getPlayerPlane();
        ASSERT_NE(heroine, nullptr);
        // Compares pointers: she must fly with this very record and not with another of the same
        // id.
        EXPECT_EQ(heroine->getData(), plane);
        step(60);
        EXPECT_FALSE(heroine->getAllBullet().empty()) << "she fires";
    }
}

TEST_F(BattleTest, LevelOptionFliesTheCurrentHeroineAtThatLevelAndLeavesTheProfileAlone) {
    struct Parse {
        std::vector<std::string> extra;
        bool valid;
        int level;
    };
    const Parse parses[] = {
        {{"--battle", "11002", "--level", "7"}, true, 7},
        {{"--autopilot", "--level=35"}, true, 35},
        {{"--battle", "11002"}, true, 0},
        {{"--battle", "11002", "--level", "0"}, false, 0},
        {{"--battle", "11002", "--level", "x"}, false, 0},
        {{"--battle", "11002", "--level"}, false, 0},
        {{"--level", "3"}, false, 0}, // a level without a battle
    };
    for (const Parse& p : parses) {
        eng::AppOptions o;
        o.extra = p.extra;
        BattleRequest r = parseBattleOption(o);
        // The request counts as present even when it is refused, so that a mistyped option can be
        // reported and is not silently passed over.
        EXPECT_TRUE(r.present) << p.extra.back();
        EXPECT_EQ(r.valid, p.valid) << p.extra.back() << ": " << r.error;
        if (p.valid) {
            EXPECT_EQ(r.level, p.level) << p.extra.back();
        }
    }

    BaseGameData* profile = BaseGameData::getInstance();
    PLANE_DATA* own = profile->getCurPlane();
    ASSERT_NE(own, nullptr);
    // Copied before the loop, because own points at the live record and would show a changed level
    // on both sides of the last check.
    const int ownLevel = own->level;
    struct Case {
        int asked, flies;
    };
    // A level above the heroine's highest is cut to it, so 35 and 1000 are both expected to fly at
    // base.maxLevel.
    for (const Case& c : {Case{1, 1}, Case{7, 7}, Case{35, own->base.maxLevel}, Case{1000, own->base.maxLevel}}) {
        // The record is a fresh one that the caller owns, hence the unique_ptr.
        std::unique_ptr<PLANE_DATA> h(heroineAtLevel(c.asked));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->base.id, own->base.id);
        EXPECT_EQ(h->level, c.flies) << "asked " << c.asked;
        // Built as upgrades build her: the hit points of her level's row, not the base record's.
        std::unique_ptr<PLANE_DATA> row(PLANE_DATA::creatPlaneDataByid(own->base.id, c.flies));
        ASSERT_NE(row, nullptr);
        // At level 1 the hit points need not exceed the base record's, so only higher levels are
        // compared with it.
        if (c.flies > 1) {
            EXPECT_GT(h->hp, own->base.hp);
        }
        EXPECT_EQ(h->attack, row->attack);
        EXPECT_EQ(h->bullets, row->bullets);
    }
    EXPECT_EQ(profile->getCurPlane(), own);
    EXPECT_EQ(own->level, ownLevel) << "the profile's heroine keeps her level";
}

} // namespace
} // namespace battletest
