// The free partner draw, the first tutorial of the menu chain: the main menu sends the player to
// the partners, partner selection to the capsule machine, whose diamond draw is free this once
// (step 0); when the free partner is revealed (step 1) a tap goes back to partner selection. The
// draw itself ends the tutorial (the capsule machine clears its flags and arms the next one).
#pragma once
#include "tutorials/GuideLayer.h"

class GuideSlot : public GuideLayer {
public:
    // `pageTag`: the page it lies on (main menu, partner selection, capsule machine); `step`: 0, or
    // 1 for the capsule machine's reveal.
    static GuideSlot* create(int pageTag, int step);
    void dosth() override;
    int getPage() const { return page_; }
    int getStep() const { return step_; }

protected:
    void start() override;

private:
    int page_ = 0;
    int step_ = 0;
    int advances_ = 0;
};
