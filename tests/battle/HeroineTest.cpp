// Every heroine of the tables flies a battle and fires her shots, the fifth one too.
#include "BattleHarness.h"
#include "actors/PlayerPlane.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/PlaneData.h"

namespace battletest {
namespace {

TEST_F(BattleTest, EveryHeroineFliesAndFiresHerShotsAtLowAndTopLevels) {
    struct Case {
        int id, level;
        size_t lines; // shot lines of that level
    };
    const Case cases[] = {{10001, 1, 1}, {10002, 1, 1}, {10003, 1, 1}, {10004, 1, 1}, {10005, 1, 1},
                          {10005, 25, 3}, {10005, 50, 4}};
    for (const Case& c : cases) {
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
        EXPECT_EQ(heroine->getData(), plane);
        step(60);
        EXPECT_FALSE(heroine->getAllBullet().empty()) << "she fires";
    }
}

} // namespace
} // namespace battletest
