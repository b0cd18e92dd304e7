// Drop items in the real battle: the pop-out arc, falling, the pull and its range, and what each
// kind does when the heroine picks it up.
#include <cmath>
#include <functional>

#include "ItemHarness.h"
#include "actors/EnemyLayer.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "battle/MapLayer.h"
#include "data/PropsData.h"
#include "engine/base/Ref.h"

namespace itemtest {
namespace {

float distance(const eng::Vec2& a, const eng::Vec2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST_F(ItemTest, AnIdWithoutARecordMakesNoItem) {
    startBattle();
    EXPECT_EQ(Item::create(39999), nullptr);
    // Created but not added to any layer, since only the record and the size taken from it are
    // checked.
    Item* star = Item::create(Item::STAR);
    ASSERT_NE(star, nullptr);
    EXPECT_FLOAT_EQ(star->getContentSize().width, 36.0f) << "the record's size";
    ASSERT_NE(star->getItemData(), nullptr);
    EXPECT_EQ(star->getItemData()->id, Item::STAR);
}

// The end point follows from the arguments: x moves by twice `a`, and y ends 50 below the start if
// the item lands, or at -100 if it does not.
TEST_F(ItemTest, ArcEndsAtItsPointThenLandsOrIsLost) {
    struct Case {
        eng::Vec2 from;
        bool land;
        int a, h, pace;
        eng::Vec2 end;
    };
    // In the first case 0 + 2 * -50 = -100 is held at 10. In the other two 300 + 2 * 20 = 340
    // needs no limit.
    const Case cases[] = {
        {{0, 400}, true, -50, 300, 500, {10, 350}},    // clamped at x = 10
        {{300, 400}, true, 20, 200, 600, {340, 350}},
        {{300, 400}, false, 20, 200, 600, {340, -100}}, // off the bottom: lost
    };
    startBattle();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from.x << "," << c.from.y << " land " << c.land);
        Item* raw = placeItem(Item::LOLLIPOP, {0, 0});
        ASSERT_NE(raw, nullptr);
        // An arc that does not land removes the item from its layer, so this reference keeps it
        // alive for the checks that follow.
        eng::RefPtr<Item> item(raw);
        item->startDrop(c.from, c.land, c.a, c.h, c.pace);
        // Height plus start y, divided by the pace: (300 + 400) / 500 = 1.4 seconds for the first
        // case, (200 + 400) / 600 = 1 second for the others.
        const float duration = float(c.h + c.from.y) / float(c.pace);
        seconds(duration / 2);
        EXPECT_GT(item->getPositionY(), c.from.y) << "it pops up first";
        EXPECT_FALSE(item->getIsLanded());
        // The extra tenth of a second makes sure that the last frame of the arc has run.
        seconds(duration / 2 + 0.1f);
        EXPECT_NEAR(item->getPositionX(), c.end.x, 1e-3);
        EXPECT_NEAR(item->getPositionY(), c.end.y, 1e-3);
        EXPECT_EQ(item->getIsLanded(), c.land);
        EXPECT_EQ(item->getParent() != nullptr, c.land) << "an arc that does not land loses the item";
        // A lost item has already left its layer; only a landed one still has to be released.
        if (item->getParent()) item->releaseItem();
    }
}

TEST_F(ItemTest, PullReachesFartherWithTheMagnetAndLandedLollipopsAlwaysCome) {
    struct Case {
        const char* what;
        int id;
        float dist;
        bool landed;
        bool magnet;
        bool pulled;
    };
    // Cases without the magnet first: the magnet is switched on once, for the rest.
    const Case cases[] = {
        {"151 points, no magnet", Item::STAR, 151, false, false, false},
        {"150 points, no magnet", Item::STAR, 150, false, false, true},
        {"10 points: a full step, past her", Item::STAR, 10, false, false, true},
        {"lollipop in flight, far", Item::LOLLIPOP, 900, false, false, false},
        {"landed lollipop 900 points away", Item::LOLLIPOP, 900, true, false, true},
        {"151 points, magnet", Item::STAR, 151, false, true, true},
        {"640 points, magnet", Item::MAGNET, 640, false, true, true},
        {"641 points, magnet", Item::STAR, 641, false, true, false},
    };
    startBattle();
    const eng::Vec2 her = plane->getPosition();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.magnet && !battle->getIsMagnetic()) battle->startMagnetic();
        ASSERT_EQ(battle->getIsMagnetic(), c.magnet);
        // (0.6, 0.8) has length 1, so the item stands exactly `dist` away: 150 gives an offset of
        // (90, 120). This is what makes the 150 and 151 cases a sharp test of the range.
        const eng::Vec2 at = her + eng::Vec2(0.6f * c.dist, 0.8f * c.dist);
        Item* item = placeItem(c.id, at);
        ASSERT_NE(item, nullptr);
        if (c.landed) {
            // A quick arc that settles 50 points below its start.
            item->startDrop(at + eng::Vec2(0, 50), true, 0, 1, 100000);
            step(2);
            ASSERT_TRUE(item->getIsLanded());
            ASSERT_NEAR(item->getPositionY(), at.y, 1e-3);
        }
        // One update by hand is one pull step, as the battle's loop is off. No frames are stepped
        // once the magnet is on, so it cannot run out during the remaining cases.
        item->update(1.0f / 60);
        const eng::Vec2 now = item->getPosition();
        if (c.pulled) {
            EXPECT_NEAR(distance(now, at), 25.0f, 1e-3) << "one step of 25 points";
            // The step is not shortened near her: from 10 points away the item ends 15 beyond her,
            // hence the absolute value.
            EXPECT_NEAR(distance(now, her), std::fabs(c.dist - 25.0f), 1e-2) << "straight at her";
        } else {
            EXPECT_EQ(now, at);
        }
        // A landed lollipop comes from any distance, so its range is not compared.
        if (!(c.id == Item::LOLLIPOP && c.landed)) {
            EXPECT_EQ(item->getCurrentRange(), c.magnet ? 640 : 150);
        }
        item->releaseItem();
    }
}

// Two stars start the same arc 100 points above her, and only one is updated and so pulled. If the
// arc set its position outright each frame, the pull would be lost and the first star would rise
// like the second.
TEST_F(ItemTest, APullDuringTheArcAddsUpInsteadOfBeingUndone) {
    startBattle();
    const eng::Vec2 her = plane->getPosition();
    const eng::Vec2 from = her + eng::Vec2(0, 100);
    Item* pulled = placeItem(Item::STAR, from);
    Item* free = placeItem(Item::STAR, from);
    ASSERT_TRUE(pulled && free);
    pulled->startDrop(from, false, 0, 300, 500);
    free->startDrop(from, false, 0, 300, 500);
    float closest = 1e9f;
    // 12 frames are 0.2 seconds of an arc that lasts (300 + 300) / 500 = 1.2, so both stars are
    // still on their way up.
    for (int i = 0; i < 12; ++i) {
        step(1);
        pulled->update(1.0f / 60);
        closest = std::min(closest, distance(pulled->getPosition(), her));
    }
    EXPECT_LT(closest, 25.0f) << "the item reaches her while still in its arc";
    EXPECT_GT(distance(free->getPosition(), her), 100.0f) << "the arc alone carries it away";
}

TEST_F(ItemTest, FallingFollowsTheMapAndADeadHeroinePullsNothing) {
    startBattle();
    // About 754 points from her, well outside the range of 150, so only the fall moves the item.
    const eng::Vec2 far(600, 900);
    Item* item = placeItem(Item::STAR, far);
    ASSERT_NE(item, nullptr);
    // A speed other than 0 is used as it is: 4 points down per update.
    item->drop(4);
    item->update(1.0f / 60);
    EXPECT_FLOAT_EQ(item->getPositionY(), far.y - 4);
    item->drop(0); // the map's own speed
    item->update(1.0f / 60);
    EXPECT_FLOAT_EQ(item->getPositionY(), far.y - 4 - battle->getMap_Layer()->getMapSpeed());

    // Close enough to be pulled, but she is dead: it only sinks.
    Item* near = placeItem(Item::STAR, plane->getPosition() + eng::Vec2(0, 100));
    ASSERT_NE(near, nullptr);
    plane->setIsDead(true);
    near->update(1.0f / 60);
    // No drop() was called on this one; while she is dead it sinks 5 points per update by itself.
    EXPECT_EQ(near->getPosition(), plane->getPosition() + eng::Vec2(0, 95));
    plane->setIsDead(false);
    near->update(1.0f / 60);
    // Alive again, she pulls at once: 95 - 25 = 70 above her.
    EXPECT_NEAR(near->getPositionY(), plane->getPositionY() + 70, 1e-3);
}

// What a pick-up changed, read from the battle and the heroine.
struct Snapshot {
    int stars;
    bool magnet, hudun, sprint, shieldOnce;
    int sprintType, fireType, hp;
    // Copies the values at one moment, so a snapshot taken before the pick-up is not touched by
    // it. The one-hit shield, the fire type and the health come from the heroine, the rest from
    // the battle.
    static Snapshot of(GameLayer* b, PlayerPlane* p) {
        return {b->getStars(),     b->getIsMagnetic(),    b->getIsHudun(), b->getIsSprint(), p->getIsShieldOnce(),
                b->getSprintType(), int(p->getFireType()), p->getHp()};
    }
};

// What is expected of one kind of item. Both the normal and the dying test run over the same rows.
struct PickUp {
    int id;
    int sound; // -1: none
    // True for kinds that must do nothing, not even sound, while the dying state is set.
    bool ignoredWhileDying;
    std::function<void(const Snapshot& before, const Snapshot& after, int maxHp)> check;
};

// The rows compare with the state before wherever the value adds up, as for stars and health.
// Sprint rows come one after the other in the same battle, so it is the type, 0 and then 1, that
// tells the second from the first.
const std::vector<PickUp>& pickUps() {
    static const std::vector<PickUp> table = {
        {Item::STAR, 0, false, [](auto& b, auto& a, int) { EXPECT_EQ(a.stars, b.stars + 1); }},
        {Item::STAR5, 1, false, [](auto& b, auto& a, int) { EXPECT_EQ(a.stars, b.stars + 5); }},
        {Item::STAR10, 1, false, [](auto& b, auto& a, int) { EXPECT_EQ(a.stars, b.stars + 10); }},
        {Item::LOLLIPOP, 0, false, [](auto& b, auto& a, int) { EXPECT_EQ(a.stars, b.stars + 1); }},
        {Item::MAGNET, 21, false, [](auto&, auto& a, int) { EXPECT_TRUE(a.magnet); }},
        {Item::HUDUN, 22, false, [](auto&, auto& a, int) { EXPECT_TRUE(a.hudun); }},
        {Item::ONCE_HUDUN, 22, true, [](auto&, auto& a, int) { EXPECT_TRUE(a.shieldOnce); }},
        {Item::FIRE_X5, 25, true, [](auto&, auto& a, int) { EXPECT_EQ(a.fireType, 1); }},
        {Item::FIRE_MAX, 25, true, [](auto&, auto& a, int) { EXPECT_EQ(a.fireType, 2); }},
        {Item::HEAL, 24, true, [](auto& b, auto& a, int maxHp) { EXPECT_NEAR(a.hp, std::min(maxHp, b.hp + maxHp / 5), 1); }},
        {Item::SPRINT, -1, true, [](auto&, auto& a, int) {
             EXPECT_TRUE(a.sprint);
             EXPECT_EQ(a.sprintType, 0);
         }},
        {Item::SPRINT2, -1, true, [](auto&, auto& a, int) {
             EXPECT_TRUE(a.sprint);
             EXPECT_EQ(a.sprintType, 1);
         }},
        // The balls count on the ball buttons; here they are heard.
        {Item::BALL_FIRE, 22, false, [](auto& b, auto& a, int) { EXPECT_EQ(a.stars, b.stars); }},
        {Item::BALL_WATER, 22, false, [](auto& b, auto& a, int) { EXPECT_EQ(a.stars, b.stars); }},
        {Item::BALL_WOOD, 22, false, [](auto& b, auto& a, int) { EXPECT_EQ(a.stars, b.stars); }},
    };
    return table;
}

// Calls showFunction() directly, so neither contact nor movement plays a part, and steps no
// frames, so no buff started by one row runs out during a later one.
TEST_F(ItemTest, EachPickUpHasItsEffect) {
    startBattle();
    for (const PickUp& p : pickUps()) {
        SCOPED_TRACE(testing::Message() << "item " << p.id);
        // Undoes what earlier rows may have left. At half health a heal has room to show: with a
        // maximum of 100 it would go from 50 to 70.
        plane->setHp(plane->getMaxHp() / 2);
        plane->stopEffect(PlayerPlane::kEffectOnceHudun);
        plane->setFireType(PlayerPlane::FIRE_NORMAL);
        Item* item = placeItem(p.id, plane->getPosition());
        ASSERT_NE(item, nullptr);
        const Snapshot before = Snapshot::of(battle, plane);
        // Several kinds share a sound, such as 22 for both shields and the balls, so the count is
        // compared with the one before rather than with 1.
        const int heard = p.sound >= 0 ? sounds(p.sound) : 0;
        item->showFunction();
        p.check(before, Snapshot::of(battle, plane), plane->getMaxHp());
        if (p.sound >= 0) {
            EXPECT_EQ(sounds(p.sound), heard + 1);
        }
        item->releaseItem();
    }
    // A kind without an effect of its own changes nothing.
    Item* other = placeItem(30001, plane->getPosition());
    ASSERT_NE(other, nullptr);
    const size_t calls = audio->calls.size();
    other->showFunction();
    EXPECT_EQ(audio->calls.size(), calls);
}

// Uses the dying state, a different flag from the setIsDead() that stops the pull. Marked kinds
// must leave the compared values and the audio log alone; the others must pass the same check as
// for a healthy heroine.
TEST_F(ItemTest, ADyingHeroineIgnoresTheMarkedKinds) {
    startBattle();
    plane->setIsDeadState(true);
    for (const PickUp& p : pickUps()) {
        SCOPED_TRACE(testing::Message() << "item " << p.id);
        Item* item = placeItem(p.id, plane->getPosition());
        ASSERT_NE(item, nullptr);
        const Snapshot before = Snapshot::of(battle, plane);
        // The whole log is counted, not one sound, so any audio call from an ignored kind fails
        // the test.
        const size_t calls = audio->calls.size();
        item->showFunction();
        const Snapshot after = Snapshot::of(battle, plane);
        if (p.ignoredWhileDying) {
            EXPECT_EQ(audio->calls.size(), calls);
            EXPECT_EQ(after.sprint, before.sprint);
            EXPECT_EQ(after.fireType, before.fireType);
            EXPECT_EQ(after.hp, before.hp);
            EXPECT_EQ(after.shieldOnce, before.shieldOnce);
        } else {
            p.check(before, after, plane->getMaxHp());
        }
        item->releaseItem();
    }
}

} // namespace
} // namespace itemtest
