// The first endless run, the last tutorial of the menu chain: the main menu's quick battle, then
// on the props page of the endless run the list of props and the start button (which ends it).
#pragma once
#include "tutorials/GuideLayer.h"

class GuideInfinite : public GuideLayer {
public:
    // `pageTag`: the main menu or the props page.
    static GuideInfinite* create(int pageTag, int step);
    void dosth() override;

protected:
    void start() override;

private:
    int page_ = 0;
    int advances_ = 0;
};
