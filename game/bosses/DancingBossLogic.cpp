/*
 * Moves the boss picture along a looping path whose timer also counts towards the next charge, and
 * fires the shots listed in its Dance. run fires idle shots only in the idle state, PerFireEnd
 * fires the big attack, and FireOverEnd restarts the path that fireShit stopped.
 */
#include "bosses/DancingBossLogic.h"

#include "actors/EnemyPlane.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"

using namespace eng;

// The ranges are copied but the dance is kept by reference, so it must outlive the behaviour.
DancingBossLogic::DancingBossLogic(EnemyPlane* boss, const Dance& dance) : BossLogic(boss, dance.ranges), dance_(dance) {}

void DancingBossLogic::bindBossBehavior() {
    calls_ = 0;
    Node* p = picture();
    if (!p) return;
    p->stopActionByTag(kMoveTag);
    const float y = dance_.pathY;
    auto* loop = Sequence::create(DelayTime::create(1), CallFunc::create([this] { fireShit(); }), DelayTime::create(1),
                                  MoveTo::create(dance_.legs[0], Vec2(220, y)), MoveTo::create(dance_.legs[1], Vec2(420, y)),
                                  MoveTo::create(dance_.legs[2], Vec2(320, y)));
    // The path never ends by itself and has to be stopped by its tag. With three legs of 2 s a
    // round takes 8 s, so a chargeCall of 2 is reached after 1 + 8 = 9 s.
    Action* path = RepeatForever::create(loop);
    path->setTag(kMoveTag);
    p->runAction(path);
}

void DancingBossLogic::fireShit() {
    ++calls_;
    if (calls_ < dance_.chargeCall) return;
    if (Node* p = picture()) p->stopActionByTag(kMoveTag);
    changeState(CHARGE);
    calls_ = 0;
}

void DancingBossLogic::fire(const std::vector<Shot>& shots) {
    for (const Shot& s : shots) fireLine(s.line, s.offset, s.damage, s.spin);
}

void DancingBossLogic::run() {
    BossLogic::run();
    if (state_ != IDLE) return;
    const int period = firePeriod();
    if (period <= 0) return; // a boss without a fire period has no idle shots
    if (frameCount_ % period != 0) return;
    fire(alternate_ ? dance_.idleA : dance_.idleB);
    alternate_ = !alternate_;
    lastIdleShot_ = frameCount_;
}

void DancingBossLogic::PerFireEnd() {
    BossLogic::PerFireEnd();
    // The wait of more than 5 frames in BossLogic::run is measured from this mark.
    attackMark_ = frameCount_;
    if (lineCount() >= 3) fireLine(dance_.bigWithThreeLines.line, dance_.bigWithThreeLines.offset,
                                   dance_.bigWithThreeLines.damage, dance_.bigWithThreeLines.spin);
    else fire(dance_.bigOtherwise);
}

void DancingBossLogic::FireOverEnd() {
    BossLogic::FireOverEnd();
    bindBossBehavior();
}
