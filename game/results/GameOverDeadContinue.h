// The relay offer of an endless run: at the first death, when the player owns another heroine and
// a relay prop, a button lets the other heroine take over while a ring fills and the digits count
// down from 3 each second; when the time is up the ordinary revive offer takes its place.
#pragma once
#include "ui/BaseUI.h"

class GameOverDeadContinue : public BaseUI {
public:
    static constexpr float kTick = 1.0f;
    static constexpr float kRingSeconds = 3.0f;
    static constexpr int kDigitsTag = 1000;
    // The relay button, for scripts and tests.
    static constexpr const char* kButtonName = "btn_jieli";
    static GameOverDeadContinue* create();
    bool init() override;
    void relayCallBack(eng::Ref* sender, TouchEventType type);
    int getCountdown() const { return countdown_; }

private:
    eng::Node* createButton();
    void countDown();

    int countdown_ = 3;
    bool done_ = false;
};
