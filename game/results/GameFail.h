// The defeat panel of a stage mission: four ways on through the loading screen, to try the
// mission again (the props page), the main menu, the character page or the partner page.
#pragma once
#include "ui/BaseUI.h"

class GameFail : public BaseUI {
public:
    static GameFail* create();
    bool init() override;
    // Leaves the battle for the page (one of the four buttons).
    void leaveTo(int page);

private:
    bool leaving_ = false;
};
