#include "engine/base/Log.h"
#include "battle/GameLayer.h"

GameLayer* GameLayer::instance_ = nullptr;

GameLayer* GameLayer::createInstance(int stageType) {
    eng::log("GameLayer: battles of stage type %d are not available in this build", stageType);
    return nullptr;
}

void GameLayer::pauseGame() {
    isPause_ = true;
    pause();
}

void GameLayer::resumeGame() {
    isPause_ = false;
    resume();
}

void GameLayer::createPause() { pauseGame(); }
