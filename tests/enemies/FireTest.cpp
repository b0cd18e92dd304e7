// Fire: the frame cadence of the bullet lines, single emitters, the fire point and last emitter,
// where enemy bullets go, and what happens to them when their plane goes.
#include "EnemyHarness.h"
#include "actors/BulletCommand.h"
#include "actors/BulletML.h"
#include "actors/BulletPatterns.h"
#include "battle/GameLayer.h"
#include "data/MissionData.h"

namespace enemytest {
namespace {

using eng::Vec2;

constexpr int kPlain = 41103; // no bullet lines of its own

class FireTest : public EnemyTest {
protected:
    EnemyPlane* shooter(int period, const Vec2& at = {320, 700}) {
        enemy_data r = record(kPlain);
        addLine(r, period, "enemy_single.xml");
        enemy_script s;
        s.line = 1;
        EnemyPlane* e = spawnRecord(r, at, s);
        if (e) e->bindFlyLine(s);
        return e;
    }
};

TEST_F(FireTest, CadenceFiresOneEmitterPerPeriod) {
    struct Case {
        int period, frames, emitters;
    };
    // The first emitter comes at the end of a period, not at its start: with period 5 and 12
    // frames they come on frames 5 and 10, so 2. Period 0 gives none, although getIsFire() is true
    // there as well.
    for (const Case& c : {Case{1, 12, 12}, Case{2, 12, 6}, Case{5, 12, 2}, Case{0, 12, 0}}) {
        SCOPED_TRACE("period " + std::to_string(c.period));
        // The battle object is shared by the four cases, so its counter starts again for each one.
        battle.emittersAdded = 0;
        EnemyPlane* e = shooter(c.period);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getIsFire(), true);
        frame(c.frames);
        EXPECT_EQ(battle.emittersAdded, c.emitters);
        // The plane leaves both the scene and the battle's list, or it would go on firing into the
        // next case's count.
        e->removeFromParent();
        battle.enemies.clear();
    }
}

TEST_F(FireTest, StopAndStartRestartTheCadence) {
    EnemyPlane* e = shooter(4);
    frame(3);
    EXPECT_EQ(battle.emittersAdded, 0);
    e->StopFire();
    frame(10);
    EXPECT_EQ(battle.emittersAdded, 0);
    // The 3 frames counted before StopFire are forgotten. If they were kept, the emitter would
    // come on the first frame after StartFire (3 + 1 = 4) instead of the fourth.
    e->StartFire();
    frame(3);
    EXPECT_EQ(battle.emittersAdded, 0);
    frame(1);
    EXPECT_EQ(battle.emittersAdded, 1);
}

TEST_F(FireTest, EnemyWithoutLinesNeverFires) {
    EnemyPlane* e = spawn(kPlain, {320, 700});
    EXPECT_FALSE(e->getIsFire());
    e->fireOnce(0, {}, 20, false);
    // The bullet list is empty here, so the conditional passes a null bullet_data; indexing [0]
    // would read past the end. Both fire calls must accept a plane without lines and do nothing.
    e->fire(e->getenemyData()->bullet.empty() ? nullptr : e->getenemyData()->bullet[0], 20, 180, 5);
    frame(30);
    EXPECT_EQ(battle.bullets.size(), 0u);
}

TEST_F(FireTest, FireOnceStartsAnEmitterAtTheFirePoint) {
    // A period of 1000 frames is far longer than the test runs, so the cadence adds nothing and
    // each bullet comes from an explicit call.
    EnemyPlane* e = shooter(1000);
    // Until the first shot the fire point is a fixed spot off the screen.
    EXPECT_EQ(e->getFirePoint(), Vec2(-100, -100));
    e->fireOnce(1, {}, 20, false); // no such line
    EXPECT_EQ(battle.bullets.size(), 0u);

    // The offset is added to the plane's position: 320 + 10 and 700 - 30 give (330, 670).
    e->fireOnce(0, {10, -30}, 77, false);
    ASSERT_EQ(battle.bullets.size(), 1u);
    Bullet* emitter = battle.bullets[0];
    EXPECT_EQ(e->getFirePoint(), Vec2(330, 670));
    EXPECT_EQ(emitter->getPosition(), Vec2(330, 670));
    EXPECT_EQ(emitter->getDamage(), 77);
    EXPECT_FALSE(emitter->getIsPlayer());
    EXPECT_EQ(emitter->getTarget(), target);
    EXPECT_EQ(emitter->getOwner(), e);
    EXPECT_EQ(emitter->getParent(), layer);
    EXPECT_EQ(emitter->getLocalZOrder(), 100);
    EXPECT_TRUE(e->getAllBullet().contains(emitter));
    // The new emitter has not been updated yet, so the fire still counts as over; its first update
    // below turns this to false and makes it the last emitter.
    EXPECT_TRUE(e->isFireOver());

    // The emitter fires its one shot in its first update: straight down, from where it stands.
    frame(1);
    EXPECT_FALSE(e->isFireOver());
    EXPECT_EQ(e->getLastEmitter(), emitter);
    ASSERT_EQ(battle.plainAdded, 1);
    Bullet* shot = nullptr;
    // An emitter carries a command and a plain shot has none, which is how the two are told apart
    // in the shared list.
    for (Bullet* b : battle.bullets)
        if (!b->getCommand()) shot = b;
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->getDamage(), 77);
    EXPECT_EQ(shot->getOwner(), e);
    EXPECT_TRUE(e->getAllBullet().contains(shot));
    EXPECT_NEAR(shot->getSpeedX(), 0, 1e-6);
    // 0.7 + 0.5 * 0.3 is 0.85, times 6 makes 5.1 px a frame; it is negative because y grows
    // upwards.
    EXPECT_NEAR(shot->getSpeedY(), -(0.7 + 0.5 * 0.3) * 6, 1e-4) << "pattern 0 points down the screen";
    const float y0 = shot->getPosition().y;
    frame(3);
    EXPECT_LT(shot->getPosition().y, y0);
    EXPECT_NEAR(shot->getPosition().x, 330, 1e-3);

    // The emitter's pattern is over: it dies, leaves both lists, and the fire is over.
    frame(2);
    EXPECT_FALSE(e->getAllBullet().contains(emitter));
    EXPECT_TRUE(e->isFireOver());
}

TEST_F(FireTest, PlainFireVariantsStartAtTheFirePoint) {
    EnemyPlane* e = shooter(1000);
    bullet_data* data = e->getenemyData()->bullet[0];
    e->fireOnce(0, {0, -40}, 20, false); // fire point (320, 660)
    // The arguments after the data are damage, angle and speed. Angle 180 is down, so the speed is
    // (0, -5); 90, used further below, is to the right.
    e->fire(data, 33, 180, 5);
    ASSERT_EQ(battle.bullets.size(), 2u);
    Bullet* plain = battle.bullets[1];
    EXPECT_EQ(plain->getPosition(), Vec2(320, 660));
    EXPECT_EQ(plain->getDamage(), 33);
    EXPECT_NEAR(plain->getSpeedY(), -5, 1e-6);

    // The sub-pattern variant moves the fire point to the newest own bullet and makes it the
    // last emitter.
    plain->setPosition({200, 500});
    // The pattern only waits, so the bullet that gets it keeps its command and fires nothing while
    // the test looks at it.
    std::unique_ptr<PatternParser> parser(PatternParser::createFromText(
        "sub.xml", "<?xml version=\"1.0\" ?>\n<bulletml><action label=\"top\"><wait>100</wait></action></bulletml>"));
    ASSERT_NE(parser, nullptr);
    // The state is built on the parser's raw pointer and nodes, so the parser has to outlive it.
    // The empty shared_ptr means that the pattern gets no parameters.
    auto* state = new BulletMLState(parser.get(), parser->getTopActions(),
                                    std::tr1::shared_ptr<BulletMLParameter>());
    e->fire(data, 44, state, 90, 3);
    ASSERT_EQ(battle.bullets.size(), 3u);
    Bullet* sub = battle.bullets[2];
    EXPECT_EQ(e->getFirePoint(), Vec2(200, 500));
    EXPECT_EQ(e->getLastEmitter(), plain);
    EXPECT_EQ(sub->getPosition(), Vec2(200, 500));
    EXPECT_EQ(sub->getDamage(), 44);
    EXPECT_NE(sub->getCommand(), nullptr);
    EXPECT_NEAR(sub->getSpeedX(), 3, 1e-6);
    battle.bullets.clear(); // before the parser goes
    e->clearOwner();
}

TEST_F(FireTest, RequestsWhileDyingAreIgnored) {
    EnemyPlane* e = shooter(1000);
    e->fireOnce(0, {}, 20, false);
    Bullet* emitter = battle.bullets[0];
    // Taking off the full HP puts the plane in its dying state while it is still in the scene,
    // which is the state the requests below must meet.
    e->SubHp(e->getMaxHp());
    ASSERT_TRUE(e->getIsDeadState());
    // Counted after the kill, so that the comparison covers just the two requests and the frame
    // that follow.
    const size_t before = battle.bullets.size();
    e->fire(emitter, 180, 6);
    e->fire(e->getenemyData()->bullet[0], 20, 180, 6);
    // In this frame the emitter started before the death would fire its first shot; that request
    // is refused too, hence no plain bullet.
    frame(1);
    EXPECT_EQ(battle.bullets.size(), before) << "no new bullets from a dying plane";
    EXPECT_EQ(battle.plainAdded, 0);
}

TEST_F(FireTest, BulletsFlyOnStraightWhenTheirPlaneIsRemoved) {
    enemy_data r = record(kPlain);
    addLine(r, 1000, "enemy_aim.xml"); // several aimed shots, 6 frames apart
    enemy_script s;
    s.line = 1;
    EnemyPlane* e = spawnRecord(r, {320, 800}, s);
    e->setMissionRank(1.0f);
    // The first aimed shot leaves on frame 1 and the next would be due on frame 7. The 10 frames
    // run after the removal therefore include a moment when a live emitter would have fired.
    e->fireOnce(0, {}, 20, false);
    frame(1);
    ASSERT_EQ(battle.plainAdded, 1);
    Bullet* shot = nullptr;
    for (Bullet* b : battle.bullets)
        if (!b->getCommand()) shot = b;
    ASSERT_NE(shot, nullptr);
    // Speeds are in px per frame, so 10 frames later the shot must be 10 * v further on.
    const Vec2 v(float(shot->getSpeedX()), float(shot->getSpeedY()));

    // What the stage-script layer does when it removes an enemy.
    e->clearOwner();
    e->removeFromParent();
    battle.enemies.clear();
    EXPECT_EQ(shot->getOwner(), nullptr);

    const Vec2 p0 = shot->getPosition();
    frame(10);
    EXPECT_EQ(battle.plainAdded, 1) << "the emitter fires no more";
    EXPECT_NEAR(shot->getPosition().x, p0.x + 10 * v.x, 0.01f);
    EXPECT_NEAR(shot->getPosition().y, p0.y + 10 * v.y, 0.01f);
    for (Bullet* b : battle.bullets) EXPECT_FALSE(b->getCommand()) << "the standing emitter is gone";
}

TEST_F(FireTest, ClearBulletHandsEveryBulletToTheLayer) {
    EnemyPlane* e = shooter(1);
    // With period 1 an emitter is added in each frame and fires its own shot in its first update,
    // so four frames give well over two bullets.
    frame(4);
    ASSERT_GT(e->getAllBullet().size(), 2u);
    e->clearBullet();
    EXPECT_EQ(e->getAllBullet().size(), 0u);
    EXPECT_EQ(battle.bullets.size(), 0u);
    EXPECT_TRUE(e->isFireOver());
}

TEST_F(FireTest, DefaultBattleUsesTheStageScriptLayer) {
    // The real stage-script layer (off screen: its own update is not run), the plane its child.
    auto* missions = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    ASSERT_NE(missions, nullptr);
    // The static is changed just around the create call and put back before the stage is checked,
    // so a null stage does not leave the test's mission behind.
    mission_Data* saved = GameLayer::curMissionData;
    GameLayer::curMissionData = missions->getMissionDataById(11001);
    ASSERT_NE(GameLayer::curMissionData, nullptr);
    // The layer is never added to a scene, so this RefPtr is what keeps it alive.
    eng::RefPtr<EnemyLayer> stage(EnemyLayer::create(0, "tmx/stage01.tmx"));
    GameLayer::curMissionData = saved;
    ASSERT_TRUE(stage);
    // With no battle set, fired bullets go to the default one, which uses the layer that holds the
    // plane. The harness battle is put back at the end for the fixture.
    EnemyBattle::set(nullptr);

    enemy_data r = record(kPlain);
    addLine(r, 1000, "enemy_single.xml");
    EnemyPlane* e = EnemyPlane::createWithData(&r, enemy_script{});
    ASSERT_NE(e, nullptr);
    stage->addChild(e, 100);
    e->setPosition({300, 600});
    e->fireOnce(0, {}, 20, false);
    ASSERT_EQ(stage->getAllEnemyBullets().size(), 1u);
    Bullet* b = stage->getAllEnemyBullets()[0];
    EXPECT_EQ(b->getParent(), stage.get());
    EXPECT_EQ(b->getLocalZOrder(), 100);
    EXPECT_TRUE(e->getAllBullet().contains(b));
    e->clearBullet();
    EXPECT_EQ(stage->getAllEnemyBullets().size(), 0u);
    EXPECT_EQ(e->getAllBullet().size(), 0u);
    stage->removeAllChildren();
    EnemyBattle::set(&battle);
}

} // namespace
} // namespace enemytest
