// The dancing boss: the pattern seven bosses share. Between attacks it sways along a path of three
// legs at one height, looping for ever (a wait of 1 s, a call of fireShit, a wait of 1 s, the
// legs), and fires its idle shots every fire period, alternating two sets. The n-th call of
// fireShit in a cycle stops the path and starts the charge; at the end of the charge comes the big
// attack: line 2 when the boss has three or more lines, otherwise a set of the idle lines. After
// the fire-over the path starts again from its first step.
//
// What differs between the seven is only their row of numbers (Dance); each named behaviour is a
// small class that hands its row to this one.
#pragma once
#include <vector>

#include "bosses/BossLogic.h"

class DancingBossLogic : public BossLogic {
public:
    // One emitter: bullet line, offset from the boss, damage, spinning picture.
    struct Shot {
        int line = 0;
        eng::Vec2 offset;
        int damage = 0;
        bool spin = false;
    };
    struct Dance {
        Ranges ranges;
        float pathY = 700;    // height of the three legs, to x 220, 420 and 320
        float legs[3] = {1, 2, 1}; // seconds of each leg
        int chargeCall = 4;   // the call of fireShit in a cycle that starts the charge
        std::vector<Shot> idleA, idleB; // idle shots with the alternation flag set / clear
        Shot bigWithThreeLines;
        std::vector<Shot> bigOtherwise;
    };

    DancingBossLogic(EnemyPlane* boss, const Dance& dance);

    void run() override;
    void PerFireEnd() override;
    void FireOverEnd() override;
    // At start and after every fire-over: the path from its first step, the call counter at 0.
    void bindBossBehavior() override;
    // The path's timer: counts the call and starts the charge on the dance's call.
    virtual void fireShit();

    const Dance& getDance() const { return dance_; }
    int getCallCount() const { return calls_; }
    bool getAlternation() const { return alternate_; }
    int getLastIdleShot() const { return lastIdleShot_; }

private:
    void fire(const std::vector<Shot>& shots);

    const Dance& dance_;
    int calls_ = 0;
    bool alternate_ = true;
    int lastIdleShot_ = 0;
};
