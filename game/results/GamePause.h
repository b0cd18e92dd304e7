// The pause panel of a battle: continue (after a 3-2-1-0 countdown the battle resumes), back to
// the main menu, a restock of two bombs, and a refill of the heroine's hit points for 10 diamonds.
// Opened by the HUD's pause button and when the game goes to the background.
#pragma once
#include "ui/BaseUI.h"

class GamePause : public BaseUI {
public:
    static constexpr float kTick = 0.7f; // seconds between the counts
    static GamePause* create();
    bool init() override;

    void continueCallBack(eng::Ref* sender, TouchEventType type);
    void backCallBack(eng::Ref* sender, TouchEventType type);
    void restockCallBack(eng::Ref* sender, TouchEventType type);
    void refillCallBack(eng::Ref* sender, TouchEventType type);
    // The count shown now (3 before continue is pressed).
    int getCountdown() const { return countdown_; }
    bool isCounting() const { return counting_; }

private:
    void countDown();

    int countdown_ = 3;
    bool counting_ = false;
};
