// The comfort settings (tag 10031), a pop-up of the settings page ("UI/fuzhu.csb"): screen shake
// off, fewer flashes and high-contrast enemy bullets as check boxes, kept in the settings store at
// once; done closes the pop-up. They change the look of battles only (controls/Accessibility.h).
#pragma once
#include "ui/BaseUI.h"

namespace eng::ui {
class CheckBox;
}

class UIComfortLayer : public BaseUI {
public:
    static constexpr const char* kLayout = "UI/fuzhu.csb";
    static UIComfortLayer* create();
    bool init() override;
    // The boxes: 0 shake off, 1 fewer flashes, 2 high-contrast bullets.
    eng::ui::CheckBox* box(int n) const;
    void showState();
};
