/*
 * Connects the battle to the concrete panels: it asks through the BattlePanels interface and gets
 * plain nodes back, without knowing the classes behind them. Most methods just forward to a
 * panel's create, and the two guide methods add the current battle.
 */
#include "results/ResultPanels.h"

#include <memory>

#include "battle/GameLayer.h"
#include "results/GameClearing.h"
#include "results/GameFail.h"
#include "results/GameOver.h"
#include "results/GameOverDeadContinue.h"
#include "results/GamePause.h"
#include "results/GameVictory.h"
#include "tutorials/Guides.h"

eng::Node* ResultPanels::createVictory(int rating, int missionId) { return GameVictory::create(rating, missionId); }
eng::Node* ResultPanels::createGameOver() { return GameOver::create(); }
eng::Node* ResultPanels::createDeadContinue() { return GameOverDeadContinue::create(); }
eng::Node* ResultPanels::createClearing() { return GameClearing::create(); }
eng::Node* ResultPanels::createFail() { return GameFail::create(); }
eng::Node* ResultPanels::createPause() { return GamePause::create(); }
eng::Node* ResultPanels::createGuide(const std::string& name, int step) {
    return guides::createBattleGuide(GameLayer::getInstance(), name, step);
}
eng::Node* ResultPanels::createBallGuide(const eng::Vec2& at, const std::string& effect, int kind) {
    return guides::createBallGuide(GameLayer::getInstance(), at, effect, kind);
}

// Hands ownership of a new instance to GameLayer. It has to run before anything asks
// GameLayer::panels() for a panel.
void ResultPanels::install() { GameLayer::setPanels(std::make_unique<ResultPanels>()); }
