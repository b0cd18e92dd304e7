// The battle's result, revive and pause panels: the BattlePanels the game installs at start-up.
// The endless tally and the tutorial overlays come from their own developments and are not made
// here (those calls keep the quiet default).
#pragma once
#include "battle/BattleHooks.h"

class ResultPanels : public BattlePanels {
public:
    eng::Node* createVictory(int rating, int missionId) override;
    eng::Node* createGameOver() override;
    eng::Node* createDeadContinue() override;
    eng::Node* createFail() override;
    eng::Node* createPause() override;

    // Installs the panels into the battle (GameLayer::setPanels).
    static void install();
};
