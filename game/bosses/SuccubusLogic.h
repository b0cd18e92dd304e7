// The succubus ("meimo.csb"), a dancing boss: legs of 2 s at height 700, the charge on the second
// call, spinning idle shots from both hands whose lines swap sides every time, and a spinning big
// attack.
#pragma once
#include "bosses/DancingBossLogic.h"

class SuccubusLogic : public DancingBossLogic {
public:
    explicit SuccubusLogic(EnemyPlane* boss) : DancingBossLogic(boss, dance()) {}

    static const Dance& dance() {
        static const Dance d = [] {
            Dance d;
            d.ranges = {{0, 45}, {45, 75}, {75, 100}, {100, 110}};
            d.pathY = 700;
            d.legs[0] = 2, d.legs[1] = 2, d.legs[2] = 2;
            d.chargeCall = 2;
            d.idleA = {{0, {-70, -50}, 50, true}, {1, {88, -40}, 50, true}};
            d.idleB = {{1, {-70, -50}, 50, true}, {0, {88, -40}, 50, true}};
            d.bigWithThreeLines = {2, {0, -40}, 20, true};
            d.bigOtherwise = {{0, {0, -40}, 50, true}, {1, {0, -40}, 50, true}, {0, {88, -40}, 50, true},
                              {1, {-70, -50}, 50, true}};
            return d;
        }();
        return d;
    }
};
