// The one root scene of the process: it hosts every page and the battle, answers the back key
// with the quit board, and saves the profile when it goes away.
#pragma once
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "ui/BaseUI.h"

class GameScene : public eng::Scene {
public:
    static GameScene* create();
    ~GameScene() override;
    bool init() override;
    void onKeyReleased(eng::KeyCode key, eng::Event* event);
    void continueGame(eng::Ref* sender, TouchEventType type);
    void leaveGame(eng::Ref* sender, TouchEventType type);
    bool getPausedByBackKey() const { return pausedByBackKey != 0; }

    // Becomes true when the first load completes; until then the back key is ignored.
    static bool isCanBack;

private:
    uint8_t pausedByBackKey = 0;
};
