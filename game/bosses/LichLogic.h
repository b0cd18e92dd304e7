// The lich ("boss3_wuyao.csb"), a dancing boss: slow legs of 2 s at height 650, the charge on the
// third call, each idle shot twice (from both raised hands), the big attack from the crown 250
// points above its centre.
#pragma once
#include "bosses/DancingBossLogic.h"

class LichLogic : public DancingBossLogic {
public:
    explicit LichLogic(EnemyPlane* boss) : DancingBossLogic(boss, dance()) {}

    static const Dance& dance() {
        static const Dance d = [] {
            Dance d;
            d.ranges = {{0, 53}, {53, 90}, {90, 115}, {115, 130}};
            d.pathY = 650;
            d.legs[0] = 2, d.legs[1] = 2, d.legs[2] = 2;
            d.chargeCall = 3;
            d.idleA = {{0, {130, 130}, 50, false}, {0, {-130, 130}, 50, false}};
            d.idleB = {{1, {130, 130}, 50, false}, {1, {-130, 130}, 50, false}};
            d.bigWithThreeLines = {2, {0, 250}, 20, false};
            d.bigOtherwise = {{0, {0, 250}, 50, false}, {1, {0, 250}, 50, false}};
            return d;
        }();
        return d;
    }
};
