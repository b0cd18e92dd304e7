// The first stage battle, the second tutorial of the menu chain: from partner selection back to
// the main menu, stage mode, the first mission on the map, and on its props page the list of
// props and then the start button (which ends the tutorial and arms the upgrade tutorial).
#pragma once
#include "tutorials/GuideLayer.h"

class GuidePlayFirst : public GuideLayer {
public:
    // `pageTag`: partner selection, the main menu, the mission map or the props page.
    static GuidePlayFirst* create(int pageTag, int step);
    void dosth() override;

protected:
    void start() override;

private:
    int page_ = 0;
    int advances_ = 0;
};
