// The bone dragon ("boss8_gulong.csb"), a dancing boss: slow legs of 2 s at height 650, the
// charge on the third call, each idle shot twice (from the jaw and from the left claw), the big
// attack from the chest.
#pragma once
#include "bosses/DancingBossLogic.h"

class BoneDragonLogic : public DancingBossLogic {
public:
    explicit BoneDragonLogic(EnemyPlane* boss) : DancingBossLogic(boss, dance()) {}

    static const Dance& dance() {
        static const Dance d = [] {
            Dance d;
            d.ranges = {{0, 75}, {70, 95}, {95, 135}, {135, 145}};
            d.pathY = 650;
            d.legs[0] = 2, d.legs[1] = 2, d.legs[2] = 2;
            d.chargeCall = 3;
            d.idleA = {{0, {0, 15}, 50, false}, {0, {-130, 130}, 50, false}};
            d.idleB = {{1, {0, 15}, 50, false}, {1, {-130, 130}, 50, false}};
            d.bigWithThreeLines = {2, {0, -60}, 20, false};
            d.bigOtherwise = {{0, {0, -60}, 50, false}, {1, {0, -60}, 50, false}};
            return d;
        }();
        return d;
    }
};
