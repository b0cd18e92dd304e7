// The first upgrade, the third tutorial of the menu chain: the victory or defeat panel sends the
// player to the main menu, the main menu to the characters, and the character page has the upgrade
// button pressed twice (a word of encouragement after the first) and then back, which ends the
// tutorial and arms the endless-run tutorial.
#pragma once
#include "tutorials/GuideLayer.h"

class GuideStrong : public GuideLayer {
public:
    enum { VICTORY = 1, DEFEAT = 2 };
    // `where`: VICTORY or DEFEAT for the result panels, else the page tag (main menu, characters).
    static GuideStrong* create(int where, int step);
    void dosth() override;
    // Taps that advanced it so far (the character page counts them).
    int getAdvances() const { return advances_; }

protected:
    void start() override;

private:
    int where_ = 0;
    int advances_ = 0;
};
