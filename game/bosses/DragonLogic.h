// The fire dragon ("dragon.csb"), a dancing boss: legs of 2 s at height 700, the charge on the
// second call, no alternation: every idle shot is line 0 from the mouth and line 1 from both
// wings; with two lines that volley is also its big attack.
#pragma once
#include "bosses/DancingBossLogic.h"

class DragonLogic : public DancingBossLogic {
public:
    explicit DragonLogic(EnemyPlane* boss) : DancingBossLogic(boss, dance()) {}

    static const Dance& dance() {
        static const Dance d = [] {
            Dance d;
            d.ranges = {{0, 40}, {40, 75}, {75, 100}, {100, 110}};
            d.pathY = 700;
            d.legs[0] = 2, d.legs[1] = 2, d.legs[2] = 2;
            d.chargeCall = 2;
            d.idleA = {{0, {0, 10}, 100, false}, {1, {-80, 15}, 20, false}, {1, {80, 15}, 20, false}};
            d.idleB = d.idleA;
            d.bigWithThreeLines = {2, {0, -20}, 20, false};
            d.bigOtherwise = d.idleA;
            return d;
        }();
        return d;
    }
};
