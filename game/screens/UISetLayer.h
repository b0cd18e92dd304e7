// The settings page (page 10004): music, sound effects, and the side of the spirit-ball buttons
// in battle (a left / right pair); below the board the key bindings and the comfort settings, each
// a pop-up of the page. Music off also goes to the key-value store ("isPlayBGMKey"
// holding 2), which the cover page reads before any profile is loaded.
#pragma once
#include "engine/ui/CheckBox.h"
#include "ui/BaseUI.h"

class UISetLayer : public BaseUI {
public:
    static constexpr const char* kMusicKey = "isPlayBGMKey";
    static constexpr int kMusicOffValue = 2;

    static UISetLayer* create();
    bool init() override;

    // What the boxes do; each also plays its press sound.
    void setMusic(bool on);
    void setEffects(bool on);
    void setBallsLeft(bool left);

    eng::ui::CheckBox* box(int n) const; // 1 music, 2 effects, 3 left, 4 right

private:
    static constexpr int kPanelZ = 100;
    // Shows a pop-up of the page (once: a second press while it is open does nothing).
    void openPanel(BaseUI* panel);
    void bindBox(int n);
    void onBox(int n, bool selected);
    void showState();
};
