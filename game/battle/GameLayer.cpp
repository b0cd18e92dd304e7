#include "battle/GameLayer.h"

GameLayer* GameLayer::instance_ = nullptr;

void GameLayer::pauseGame() {
    isPause_ = true;
    pause();
}

void GameLayer::resumeGame() {
    isPause_ = false;
    resume();
}

void GameLayer::createPause() { pauseGame(); }
