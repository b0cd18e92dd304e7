// The battle's result, revive and pause panels: the BattlePanels the game installs at start-up.
// The tutorial overlays come from their own development and are not made here (that call keeps
// the quiet default).
#pragma once
#include "battle/BattleHooks.h"

class ResultPanels : public BattlePanels {
public:
    eng::Node* createVictory(int rating, int missionId) override;
    eng::Node* createGameOver() override;
    eng::Node* createDeadContinue() override;
    eng::Node* createClearing() override;
    eng::Node* createFail() override;
    eng::Node* createPause() override;

    // Installs the panels into the battle (GameLayer::setPanels).
    static void install();
};
