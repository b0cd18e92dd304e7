// The scripted-input file format shared by the player (--script) and the recorder (--record): one
// step a line, "#" starts a comment. Parsing checks every line before anything runs, so a typo is
// reported with its line number instead of failing half-way through a long run. The format is
// described in docs/scripts.md.
#pragma once
#include <string>
#include <vector>

#include "engine/base/Types.h"

struct ScriptStep {
    enum Kind {
        PRESS,      // press NAME: tap the topmost visible, touchable widget with that name or picture
        PRESS_TAG,  // press-tag TAG
        TAP,        // tap X Y
        DRAG,       // drag X1 Y1 X2 Y2 [X3 Y3 ...] FRAMES
        BACK,       // back
        WAIT,       // wait FRAMES
        WAIT_FOR,   // wait-for NAME
        WAIT_GONE,  // wait-gone NAME
        WAIT_TEXT,  // wait-text NAME TEXT
        SHOT,       // shot FILE
        AUTOPILOT,  // autopilot on|off
        EXPECT,     // expect NAME
        EXPECT_NOT, // expect-not NAME
        TIMEOUT,    // timeout FRAMES
        BACKGROUND, // background
        FOREGROUND, // foreground
        PROFILE,    // profile FIELD OP VALUE
        BATTLE,     // battle FIELD OP VALUE
        SOUND,      // sound FIELD OP VALUE
        WHEN,       // when NAME press TARGET | when NAME tap TARGET | when NAME off
        INCLUDE,    // include FILE: the steps of another script, here
        TYPE,       // type TEXT: typed into the field that has the keyboard, a character a frame
        PASTE,      // paste TEXT: pasted into that field at once
        KEY,        // key NAME [FRAMES]: pressed, held FRAMES frames (1), released; backspace and
                    // enter go to the text field that has the keyboard when one has it
        KEY_DOWN,   // key-down NAME
        KEY_UP,     // key-up NAME
        PAD,        // pad BUTTON [FRAMES]: the script's pad
        PAD_DOWN,   // pad-down BUTTON
        PAD_UP,     // pad-up BUTTON
        STICK,      // stick X Y: the script's pad's left stick (-1..1, y up); 0 0 lets it go
        FOCUS,      // focus NAME: the keyboard focus is on a widget with that name (or picture)
    };
    Kind kind = WAIT;
    int line = 0;
    std::string name;              // widget name, file, text or profile field
    std::string text;              // wait-text, type, paste: the text; profile: the comparison; when: the target
    int number = 0;                // tag, frames, profile value, key or pad button number; when: 1 to tap the target
    bool on = false;               // autopilot
    std::vector<eng::Vec2> points; // tap: one; drag: two or more
    // The line as written and the script it is in (for messages).
    std::string source;
    std::string file;
};

// The steps the format knows, with their arguments, for messages and the documentation.
const std::vector<std::pair<std::string, std::string>>& scriptStepUsage();

// Parses a whole script. False with "line N: problem" in `error` at the first bad line.
bool parseScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

// One step as a line of the format (the recorder writes these).
std::string formatStep(const ScriptStep& step);
