// The key bindings (tag 10030), a pop-up of the settings page ("UI/anjian.csb"): a row for each
// action with its two keys and its pad button. A cell that is pressed waits for the next key (or
// pad button, in the pad column) and binds it; Escape or the pad's Select cancels (B too in a key
// column), Delete or Backspace clears the cell, a key that cannot be bound is refused with a prompt. Restore puts every default back;
// done closes the pop-up. Bindings are written to the settings store at once.
#pragma once
#include "controls/ControlBindings.h"
#include "ui/BaseUI.h"

namespace eng::ui {
class Widget;
}

class UIControlsLayer : public BaseUI {
public:
    static constexpr const char* kLayout = "UI/anjian.csb";
    static constexpr const char* kWaiting = "请按键…";
    static constexpr const char* kRefused = "这个键不能设置哦";
    // Column 0 and 1 the keys, 2 the pad button.
    static constexpr int kPadColumn = 2;

    static UIControlsLayer* create();
    bool init() override;
    ~UIControlsLayer() override;

    // The cell of an action's column (row = action + 1 in the layout).
    eng::ui::Widget* cell(ControlAction a, int column) const;
    // Starts waiting for the key of a cell (what pressing it does).
    void startBinding(ControlAction a, int column);
    bool isWaiting() const { return waiting_; }
    // Shows every cell's binding.
    void showBindings();

private:
    void onCaptured(ControlAction a, int column, eng::KeyCode key, eng::PadButton button);
    bool waiting_ = false;
};
