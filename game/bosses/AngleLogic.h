// The fallen angel ("duotianshiatmature.csb"), a dancing boss: legs of 1, 2 and 1 s at height
// 700, the charge on the fourth call (19 s into the idling), one alternating line from its
// centre, the big attack 172 points below it.
#pragma once
#include "bosses/DancingBossLogic.h"

class AngleLogic : public DancingBossLogic {
public:
    explicit AngleLogic(EnemyPlane* boss) : DancingBossLogic(boss, dance()) {}

    static const Dance& dance() {
        static const Dance d = [] {
            Dance d;
            d.ranges = {{0, 42}, {42, 68}, {68, 95}, {95, 110}};
            d.pathY = 700;
            d.legs[0] = 1, d.legs[1] = 2, d.legs[2] = 1;
            d.chargeCall = 4;
            d.idleA = {{0, {0, 0}, 50, false}};
            d.idleB = {{1, {0, 0}, 50, false}};
            d.bigWithThreeLines = {2, {0, -172}, 20, false};
            d.bigOtherwise = {{0, {0, -172}, 20, false}, {1, {0, -172}, 20, false}};
            return d;
        }();
        return d;
    }
};
