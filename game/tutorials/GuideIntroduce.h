// Two battle tutorials that explain a button: the bomb (kind 1, when the stage's starting sprint
// begins) and the supplies of the pause panel (kind 2, when it opens). Any tap dismisses one, clears
// its flag and saves the profile.
#pragma once
#include "tutorials/GuideLayer.h"

class GuideIntroduce : public GuideLayer {
public:
    enum { BOMB = 1, SUPPLY = 2 };
    static GuideIntroduce* create(int kind, int, int);
    void dosth() override;
    int getKind() const { return kind_; }

protected:
    void start() override;

private:
    int kind_ = BOMB;
    bool done_ = false;
};
