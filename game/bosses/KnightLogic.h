// The demon knight ("emoqishi.csb"), a dancing boss: legs of 1, 2 and 1 s at height 700, the
// charge on the second call, one alternating line from its centre, the big attack from the lance
// 118 points below.
#pragma once
#include "bosses/DancingBossLogic.h"

class KnightLogic : public DancingBossLogic {
public:
    explicit KnightLogic(EnemyPlane* boss) : DancingBossLogic(boss, dance()) {}

    static const Dance& dance() {
        static const Dance d = [] {
            Dance d;
            d.ranges = {{0, 40}, {40, 60}, {60, 75}, {75, 90}};
            d.pathY = 700;
            d.legs[0] = 1, d.legs[1] = 2, d.legs[2] = 1;
            d.chargeCall = 2;
            d.idleA = {{0, {0, -17}, 50, false}};
            d.idleB = {{1, {0, -17}, 50, false}};
            d.bigWithThreeLines = {2, {0, -118}, 20, false};
            d.bigOtherwise = {{0, {0, -118}, 50, false}, {1, {0, -118}, 50, false}};
            return d;
        }();
        return d;
    }
};
