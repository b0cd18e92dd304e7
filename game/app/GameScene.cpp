/*
 * Builds the root scene and runs the back key's quit dialogue. init installs the key listener and
 * the controls before it adds the logo page. A released back key pauses a running battle and shows
 * a two-button board, whose handlers either resume play or quit. pausedByBackKey links the two
 * steps: it is set only when this scene did the pausing, so a battle that was already paused stays
 * paused.
 */
#include "app/GameScene.h"

#include "app/FeeUtils.h"
#include "audio/SoundManager.h"
#include "battle/GameLayer.h"
#include "controls/GameControls.h"
#include "data/BaseGameData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "ui/BaseUIFactory.h"
#include "ui/Util.h"

using namespace eng;

bool GameScene::isCanBack = false;

GameScene* GameScene::create() { return createAndInit<GameScene>(); }

GameScene::~GameScene() {
    GameControls::uninstall();
    BaseGameData::getInstance()->SaveData();
}

bool GameScene::init() {
    if (!Scene::init()) return false;
    SoundManager::getInstance();
    FeeUtils::getInstance();
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode k, Event* e) { onKeyReleased(k, e); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    GameControls::install(this);
    BaseUI* first = BaseUIFactory::createUIByType(screen::kLogo, -1);
    if (!first) return false;
    addChild(first);
    return true;
}

void GameScene::onKeyReleased(KeyCode key, Event*) {
    if (key != KeyCode::KEY_BACK) return;
    // A back key that cancelled the binding of a key is not a request to leave.
    if (GameControls::get() && GameControls::get()->consumeBackRelease()) return;
    // Tested after consumeBackRelease, so that call still sees the release while leaving is not
    // yet allowed.
    if (!isCanBack) return;
    log("cacaca");
    Scene* running = Director::getInstance()->getRunningScene();
    // With the board already open, another back key adds no second one.
    if (running && running->getChildByTag(Util::kBoardTag)) return;
    if (GameLayer::isExist() && !GameLayer::getInstance()->getIsPause()) {
        pausedByBackKey = 1;
        GameLayer::getInstance()->pauseGame();
    }
    Util::showBoard(UIBoardLayer::TWO_BUTTONS, this, boardHandler(&GameScene::continueGame),
                    boardHandler(&GameScene::leaveGame), UIBoardLayer::WENZI_ZAIWANHUI, UIBoardLayer::WENZI_BUWANLE,
                    "确定不再多玩一会么？");
}

void GameScene::continueGame(Ref*, TouchEventType type) {
    // Acts only on the end of the touch, not on its start or movement.
    if (type != TouchEventType::ENDED) return;
    if (Scene* running = Director::getInstance()->getRunningScene()) running->removeChildByTag(Util::kBoardTag, true);
    BaseGameData::getInstance()->SaveData();
    if (GameLayer::isExist() && pausedByBackKey) {
        pausedByBackKey = 0;
        GameLayer::getInstance()->resumeGame();
    }
}

void GameScene::leaveGame(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED) return;
    if (Scene* running = Director::getInstance()->getRunningScene()) running->removeChildByTag(Util::kBoardTag, true);
    // Saved before exitGame, so the save does not depend on the destructor running.
    BaseGameData::getInstance()->SaveData();
    FeeUtils::getInstance()->exitGame();
}
