// Two battle tutorials of things an enemy drops. Kind 2 (an item): a text box over a picture of the
// items; any tap dismisses it. Kind 1 (a spirit ball): the ball's own animation flies from where it
// dropped to beside the ball buttons and pulses, a frame on the buttons, an arrow and the panel on
// spirit balls appear over a darkened battle; a tap once they show flies the ball back and
// dismisses. Either clears its flag and saves the profile.
#pragma once
#include <string>

#include "tutorials/GuideLayer.h"

class GuideBall : public GuideLayer {
public:
    enum { BALL = 1, DROP_ITEM = 2 };
    static constexpr const char* kDropText = "敌人死亡后有几率掉落各种给力道具，走过路过不要错过！";
    // `at`: where the ball dropped (screen coordinates); `effect`: the ball prop's animation layout.
    static GuideBall* create(const eng::Vec2& at, const std::string& effect, int kind);
    void dosth() override;
    // The column of the ball buttons on screen (the frame goes round it; the pointers stand beside
    // it, on the side towards the middle of the screen).
    void setBallColumn(const eng::Rect& column) { column_ = column; }
    int getKind() const { return kind_; }
    // The pointers are up: the next tap flies the ball back.
    bool isReady() const { return ready_; }

protected:
    void start() override;

private:
    void showBall();
    void showPointers();
    void finish();

    eng::Vec2 at_;
    std::string effect_;
    int kind_ = BALL;
    eng::Rect column_;
    eng::Node* ball_ = nullptr;
    bool ready_ = false;
    bool leaving_ = false;
    bool done_ = false;
};
