// What each tutorial step points at: one table of the widgets (by name, tag or main-menu item
// picture) with the rectangle the design layout has for each. A step's rectangle is the widget's
// box on screen, a few points larger, so the highlight sits on its button wherever our layouts put
// it; only when the widget is not there does the design rectangle (moved by the screen offset)
// stand in, with a log line.
#pragma once
#include "engine/base/Types.h"

namespace eng {
class Node;
}

namespace guidetarget {

enum Target {
    MAIN_PARTNERS,     // the main menu's partners item
    MAIN_CHARACTERS,   // its characters item
    MAIN_STAGE,        // its stage-mode button
    MAIN_QUICK,        // its quick-battle button
    MAIN_QUICK_PANEL,  // the quick-battle panel around it
    CHOOSE_DRAW,       // partner selection: the capsule machine button
    CHOOSE_BACK,       // partner selection: back
    MACHINE_DIAMOND,   // the capsule machine's diamond draw
    MACHINE_RESULT,    // the capsule machine's revealed partner
    MAP_FIRST_MISSION, // the mission map's first mission
    PROPS_LIST,        // the pre-battle props page: the list of props
    PROPS_START,       // its start button
    CHARACTER_UPGRADE, // the character page's upgrade button
    CHARACTER_BACK,    // the character page's back button
    RESULT_BACK,       // the victory and defeat panels' way back to the main menu
    HUD_BOMB,          // the battle HUD's bomb button
    HUD_BOSS_ELEMENT,  // the boss bar's element badge
    PAUSE_SUPPLY,      // the pause panel's two supply rows
    TARGET_COUNT
};

// The rectangle of `target` on screen, looked up below `root` (its page, panel or battle).
eng::Rect rectOf(eng::Node* root, Target target);
// The design rectangle of `target`, moved by the screen offset.
eng::Rect designRect(Target target);
// Whether the widget of `target` is below `root`.
bool found(eng::Node* root, Target target);

} // namespace guidetarget
