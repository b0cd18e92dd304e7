// Death ("boss4_sishen.csb"), a dancing boss: legs of 1, 2 and 1 s at height 700, the charge on
// the second call, one alternating line from the scythe 130 points below, the big attack from
// its centre.
#pragma once
#include "bosses/DancingBossLogic.h"

class DeathLogic : public DancingBossLogic {
public:
    explicit DeathLogic(EnemyPlane* boss) : DancingBossLogic(boss, dance()) {}

    static const Dance& dance() {
        static const Dance d = [] {
            Dance d;
            d.ranges = {{0, 45}, {45, 64}, {65, 85}, {85, 105}};
            d.pathY = 700;
            d.legs[0] = 1, d.legs[1] = 2, d.legs[2] = 1;
            d.chargeCall = 2;
            d.idleA = {{0, {0, -130}, 50, false}};
            d.idleB = {{1, {0, -130}, 50, false}};
            d.bigWithThreeLines = {2, {0, 0}, 20, false};
            d.bigOtherwise = {{0, {0, 0}, 20, false}, {1, {0, 0}, 20, false}};
            return d;
        }();
        return d;
    }
};
