// The scrolling map (wrap, band, clouds, shake) and the heroine's steering, in the real battle.
#include "BattleHarness.h"
#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "battle/MapLayer.h"
#include "battle/PlayerLayer.h"
#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/Sprite.h"
#include "ui/Util.h"

namespace battletest {
namespace {

// A picture's position is its centre, so each edge lies half a height away: at a height of 960, a
// copy at y 480 spans 0 to 960.
float topEdge(MapLayer* m, eng::Sprite* s) { return s->getPositionY() + m->pictureHeight(s) / 2; }
float bottomEdge(MapLayer* m, eng::Sprite* s) { return s->getPositionY() - m->pictureHeight(s) / 2; }

TEST_F(BattleTest, MapCopiesStayJoinedWhenAFastStepOvershoots) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    MapLayer* map = battle->getMap_Layer();
    eng::Sprite* a = map->getPictureA();
    eng::Sprite* b = map->getPictureB();
    float h = map->pictureHeight(a);
    EXPECT_FLOAT_EQ(h, 960.0f) << "one copy covers the screen";
    EXPECT_FLOAT_EQ(bottomEdge(map, b), topEdge(map, a));
    map->MapSpeedUP();
    ASSERT_FLOAT_EQ(map->getScrollStep(), 20.0f);
    // Copy A's top edge 5 points above the bottom: the next step overshoots by 15.
    a->setPositionY(5 - h / 2);
    // B's centre goes to 485, which puts its bottom edge at 5, exactly on A's top edge, so the
    // pair starts out joined.
    b->setPositionY(5 + h / 2);
    step(1);
    // A step of 20 takes A's top edge from 5 to -15 and B's top edge from 965 to 945. A has to
    // land on 945, not on 960: a wrap to a fixed height would open a gap of 15 points.
    EXPECT_FLOAT_EQ(bottomEdge(map, a), 960.0f - 15.0f);
    EXPECT_FLOAT_EQ(bottomEdge(map, a), topEdge(map, b));
    // Many wraps later the copies still touch.
    for (int i = 0; i < 500; ++i) {
        step(1);
        // Either copy may be the upper one in a given frame, so both joins are measured and the
        // smaller counts. The other pairing measures the outer edges, two heights or 1920 points
        // apart.
        float gap = std::min(std::abs(bottomEdge(map, a) - topEdge(map, b)), std::abs(bottomEdge(map, b) - topEdge(map, a)));
        ASSERT_LT(gap, 0.01f) << "frame " << i;
    }
}

TEST_F(BattleTest, ChangeMapTwiceBeforeTheBandLeavesOneBandAndTheLaterPicture) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    MapLayer* map = battle->getMap_Layer();
    map->MapSpeedUP2();
    map->changeMap("bg1.png");
    map->changeMap("bg2.png");
    std::string want = Util::getFullPathByPath("bg2.png");
    EXPECT_EQ(map->getPendingPicture(), want);
    int bands = 0;
    eng::Node* seen = nullptr;
    int frames = 0;
    while (map->getChangeCounter() != -1 || !map->getPendingPicture().empty()) {
        step(1);
        // Comparing with the last band seen counts a band once, however many frames it stays. A
        // second band in a later frame would raise the count to 2.
        if (map->getBand() && map->getBand() != seen) {
            seen = map->getBand();
            ++bands;
        }
        // The limit turns a change that never completes into a failure instead of an endless loop.
        ASSERT_LT(++frames, 1000);
    }
    EXPECT_EQ(bands, 1);
    // Both copies must have taken the later picture, or the old one would scroll past again with
    // every second copy.
    EXPECT_EQ(map->getPictureFileA(), want);
    EXPECT_EQ(map->getPictureFileB(), want);
    // The band sits on the seam and leaves the screen later; then the battle moves on.
    ASSERT_NE(map->getBand(), nullptr);
    while (map->getBand()) {
        step(1);
        // The count runs on from the first loop, so 2000 frames cover the change and the band's
        // way out together.
        ASSERT_LT(++frames, 2000);
    }
    EXPECT_EQ(battle->getEnemy_Layer()->getStageType(), EnemyLayer::REWARD);
}

TEST_F(BattleTest, CloudsFollowThePicture) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    MapLayer* map = battle->getMap_Layer();
    EXPECT_TRUE(map->getCloudsOn());
    step(600);
    EXPECT_LE(map->getCloudPool().size(), size_t(MapLayer::kCloudPoolSize));
    map->changeMap("bg3.png");
    EXPECT_FALSE(map->getCloudsOn());
    // The clouds in flight go and none follow them.
    for (int i = 0; i < 900 && map->getCloudCount() > 0; ++i) step(1);
    EXPECT_EQ(map->getCloudCount(), 0);
    map->changeMap("bg4.png");
    EXPECT_TRUE(map->getCloudsOn());
    // No frame is stepped between the call and this check, so the first cloud has to come from
    // changeMap itself.
    EXPECT_EQ(map->getCloudCount(), 1) << "allowed again, they start again";
    step(600);
    EXPECT_GT(map->getCloudCount(), 0);
    // The same picture that has just brought the clouds back through changeMap leaves them off in
    // a layer created with it, so the picture alone does not decide.
    MapLayer* quiet = MapLayer::createMapLayer("bg4.png");
    ASSERT_NE(quiet, nullptr);
    EXPECT_FALSE(quiet->getCloudsOn());
    EXPECT_EQ(quiet->getCloudCount(), 0);
}

TEST_F(BattleTest, ShakeReturnsTheMapToItsPlace) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    MapLayer* map = battle->getMap_Layer();
    map->shakeMap(0.3f, 10);
    ASSERT_NE(map->getActionByTag(MapShake::kTag), nullptr);
    bool moved = false;
    // At 60 frames a second, 0.3 s is 18 frames, so these ten fall within the shake.
    for (int i = 0; i < 10; ++i) {
        step(1);
        eng::Vec2 p = map->getPosition();
        EXPECT_LE(std::abs(p.x), 10.0f);
        EXPECT_LE(std::abs(p.y), 10.0f);
        // One displaced frame is enough, since a single offset may happen to be zero.
        if (p.x != 0 || p.y != 0) moved = true;
    }
    EXPECT_TRUE(moved);
    map->shakeMap(1.0f, 5); // restarts from (0, 0)
    step(70);
    EXPECT_EQ(map->getActionByTag(MapShake::kTag), nullptr);
    // The second shake begins when the first may have left the map displaced. Taking that spot as
    // its origin would end the shake there, so the position must be exactly zero.
    EXPECT_EQ(map->getPosition(), eng::Vec2::ZERO);
}

class SteeringTest : public BattleTest {
protected:
    eng::EventDispatcher* touches() { return eng::Director::getInstance()->getEventDispatcher(); }
};

TEST_F(SteeringTest, DragsMoveTheHeroineByTheirVectorAndFingersAddUp) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    // Steering is off until the entrance has ended, so touches sent earlier would prove nothing.
    ASSERT_TRUE(runEntrance());
    PlayerPlane* plane = battle->getPlayer_layer()->getPlayerPlane();
    ASSERT_NE(plane, nullptr);
    ASSERT_TRUE(plane->getIsCanControl());
    plane->MoveTo(eng::Vec2(320, 300));
    // The first row expects a move of (30, -20) although the finger is nowhere near her. The
    // second adds (10, 0) and (0, 15) to (10, 15).
    const struct {
        const char* what;
        eng::Vec2 start1, move1, start2, move2;
        bool second;
    } rows[] = {
        {"one finger far from her", {50, 900}, {80, 880}, {}, {}, false},
        {"two fingers", {100, 100}, {110, 100}, {500, 500}, {500, 515}, true},
    };
    for (const auto& r : rows) {
        eng::Vec2 before = plane->getPosition();
        touches()->dispatchTouchBegan(1, r.start1);
        if (r.second) touches()->dispatchTouchBegan(2, r.start2);
        touches()->dispatchTouchMoved(1, r.move1);
        if (r.second) touches()->dispatchTouchMoved(2, r.move2);
        // Each finger lifts at the point of its last move, so the end of a touch adds no distance
        // to the expected sum.
        touches()->dispatchTouchEnded(1, r.move1);
        if (r.second) touches()->dispatchTouchEnded(2, r.move2);
        eng::Vec2 expected = before + (r.move1 - r.start1) + (r.second ? r.move2 - r.start2 : eng::Vec2::ZERO);
        EXPECT_NEAR(plane->getPosition().x, expected.x, 1e-3) << r.what;
        EXPECT_NEAR(plane->getPosition().y, expected.y, 1e-3) << r.what;
    }
    // Paused: the drag does nothing.
    battle->pauseGame();
    eng::Vec2 before = plane->getPosition();
    touches()->dispatchTouchBegan(3, {200, 200});
    touches()->dispatchTouchMoved(3, {260, 260});
    touches()->dispatchTouchEnded(3, {260, 260});
    // The comparison is exact, since a paused battle must not move her even by a rounding error.
    EXPECT_EQ(plane->getPosition(), before);
    battle->resumeGame();
}

TEST_F(SteeringTest, EntranceEndsInPlayAndTheWatchForFire) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    PlayerPlane* plane = battle->getPlayer_layer()->getPlayerPlane();
    ASSERT_NE(plane, nullptr);
    EXPECT_FALSE(plane->getIsCanControl());
    EXPECT_FLOAT_EQ(plane->getPosition().y, -200.0f);
    ASSERT_TRUE(runEntrance());
    EXPECT_TRUE(plane->getIsCanControl());
    EXPECT_NEAR(plane->getPosition().x, 320.0f, 1e-3);
    EXPECT_NEAR(plane->getPosition().y, 200.0f, 1e-3);
    // Her fire is compared with the enemy layer's flag rather than with a fixed value, because the
    // flag may be either way when the entrance ends.
    EXPECT_EQ(plane->getIsFire(), battle->getEnemy_Layer()->getIsCanFire());
    // Without partners in the profile, showPet changes nothing.
    battle->getPlayer_layer()->showPet(true);
    EXPECT_EQ(battle->getPlayer_layer()->getLeftPet(), nullptr);
}

} // namespace
} // namespace battletest
