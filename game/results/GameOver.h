// The revive offer after the heroine's death: a countdown (3 to 0 every 0.85 s) while the player
// may continue (free once per profile, otherwise one of the battle's five revives) or restock
// bombs; when it runs out the run is over for good (defeat panel or endless tally).
#pragma once
#include "ui/BaseUI.h"

class GameOver : public BaseUI {
public:
    static constexpr float kTick = 0.85f;
    static constexpr const char* kName = "gameover";
    static GameOver* create();
    bool init() override;

    void continueCallBack(eng::Ref* sender, TouchEventType type);
    void restockCallBack(eng::Ref* sender, TouchEventType type);
    int getCountdown() const { return countdown_; }

private:
    void countDown();

    int countdown_ = 3;
    bool done_ = false;
};
