// The "more" pop-up (page 10005) over the main menu: the share panel, the notice board (the
// contact card) and the settings. Tapping beside its board closes it.
#pragma once
#include "ui/BaseUI.h"

class UIElseLayer : public BaseUI {
public:
    static UIElseLayer* create();
    bool init() override;
    // Removes the pop-up (an open share panel inside it goes first).
    void close();

private:
    void openNotices();
    void openSettings();
};
