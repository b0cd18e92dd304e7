// The vampire count ("boss7_xixiegui.csb"): once per cycle it flits to x 220, 420 and 320 at
// height 650, each leg at a random speed, then charges at once. It fires no idle shots; each big
// attack is the next of its bullet lines in turn (line 0, 1, 2, 0 ... with three lines), from
// its cape 35 points right of and 230 points above its centre.
#pragma once
#include "bosses/BossLogic.h"

class VampireLogic : public BossLogic {
public:
    explicit VampireLogic(EnemyPlane* boss);

    void PerFireEnd() override;
    void FireOverEnd() override;
    // Once, not repeated: a wait of 1 s, the three legs, then fireShit.
    void bindBossBehavior() override;
    // Stops the flight and starts the charge.
    void fireShit();

    // Big attacks fired so far (the next one is line k mod the number of lines).
    int getAttackCount() const { return attacks_; }

private:
    int attacks_ = 0;
};
