// The battle's result, revive and pause panels: the BattlePanels the game installs at start-up.
// The tutorial overlays the battle asks for are made by the tutorials (game/tutorials/Guides.h).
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
    eng::Node* createGuide(const std::string& name, int step) override;
    eng::Node* createBallGuide(const eng::Vec2& at, const std::string& effect, int kind) override;

    // Installs the panels into the battle (GameLayer::setPanels).
    static void install();
};
