#include "results/ResultPanels.h"

#include <memory>

#include "battle/GameLayer.h"
#include "results/GameClearing.h"
#include "results/GameFail.h"
#include "results/GameOver.h"
#include "results/GameOverDeadContinue.h"
#include "results/GamePause.h"
#include "results/GameVictory.h"

eng::Node* ResultPanels::createVictory(int rating, int missionId) { return GameVictory::create(rating, missionId); }
eng::Node* ResultPanels::createGameOver() { return GameOver::create(); }
eng::Node* ResultPanels::createDeadContinue() { return GameOverDeadContinue::create(); }
eng::Node* ResultPanels::createClearing() { return GameClearing::create(); }
eng::Node* ResultPanels::createFail() { return GameFail::create(); }
eng::Node* ResultPanels::createPause() { return GamePause::create(); }

void ResultPanels::install() { GameLayer::setPanels(std::make_unique<ResultPanels>()); }
