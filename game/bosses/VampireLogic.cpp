/*
 * Flies three legs, charges, fires one line and flies again: the flight's last step calls
 * `fireShit`, which starts the charge, `PerFireEnd` shoots, and `FireOverEnd` begins the next
 * flight.
 */
#include "bosses/VampireLogic.h"

#include "actors/EnemyPlane.h"
#include "engine/actions/Actions.h"
#include "engine/base/Random.h"

using namespace eng;

VampireLogic::VampireLogic(EnemyPlane* boss)
    : BossLogic(boss, Ranges{{0, 75}, {75, 105}, {105, 145}, {145, 165}}) {}

void VampireLogic::bindBossBehavior() {
    Node* p = picture();
    if (!p) return;
    // A flight still running would pull the picture against the new one.
    p->stopActionByTag(kMoveTag);
    Random& rnd = Random::game();
    // Drawn in this order so that a seeded run flies the same legs every time.
    const float t1 = rnd.floatRange(0.3f, 1.0f);
    const float t2 = rnd.floatRange(0.5f, 1.2f);
    const float t3 = rnd.floatRange(0.3f, 1.0f);
    auto* flight = Sequence::create(DelayTime::create(1), MoveTo::create(t1, Vec2(220, 650)),
                                    MoveTo::create(t2, Vec2(420, 650)), MoveTo::create(t3, Vec2(320, 650)),
                                    CallFunc::create([this] { fireShit(); }));
    flight->setTag(kMoveTag);
    p->runAction(flight);
}

void VampireLogic::fireShit() {
    if (Node* p = picture()) p->stopActionByTag(kMoveTag);
    changeState(CHARGE);
}

void VampireLogic::PerFireEnd() {
    BossLogic::PerFireEnd();
    attackMark_ = frameCount_;
    const int n = lineCount();
    if (n <= 0) return;
    fireLine(attacks_ % n, Vec2(35, 230), 20, false);
    ++attacks_;
}

void VampireLogic::FireOverEnd() {
    BossLogic::FireOverEnd();
    bindBossBehavior();
}
