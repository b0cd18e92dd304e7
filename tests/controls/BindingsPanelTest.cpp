// The key-bindings pop-up of the settings page: a pressed cell waits for the next key or button,
// and what arrives then binds, clears, cancels or is refused.
#include <SDL.h>

#include <functional>

#include "ControlsHarness.h"
#include "controls/ControlBindings.h"
#include "controls/GameControls.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/ui/Text.h"
#include "screens/UIControlsLayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

namespace controlstest {
namespace {

using eng::KeyCode;
using eng::PadButton;

// A missing cell or label gives "?", so a failed lookup cannot pass for the empty text of a
// cleared binding.
std::string labelOf(eng::ui::Widget* cell) {
    auto* t = cell ? dynamic_cast<eng::ui::Text*>(cell->getChildByName("tab_zi")) : nullptr;
    return t ? t->getString() : "?";
}

// Each row sends real input to a waiting cell and then compares three things: the stored key, the
// stored pad button and the text in the cell. Checking both columns also shows that input meant
// for one left the other alone.
TEST_F(ControlsTest, ABindingCellTakesTheNextKeyOrButton) {
    ASSERT_NE(openMainMenu(), nullptr);
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    auto pad = [&](PadButton b) {
        ed->dispatchPadButton(2, b, true);
        step(1);
        ed->dispatchPadButton(2, b, false);
        step(1);
    };
    // A label equal to kWaiting doubles as the mark of a row that must still be waiting after its
    // input.
    struct Case {
        const char* what;
        ControlAction action;
        int column;
        std::function<void()> input;
        KeyCode key; // what the key column holds afterwards
        PadButton button; // what the pad column holds afterwards
        const char* label;
    };
    // Expected values are the default bindings plus the row's own change. Two rows send the wrong
    // kind of input first: Y in a key column is passed over and O then binds, and K in the pad
    // column is passed over before R3 binds.
    const Case cases[] = {
        {"a key binds", ControlAction::BOMB, 0, [&] { keyTap(SDLK_b); }, eng::keyLetter('b'), PadButton::A, "B"},
        {"Escape cancels", ControlAction::BOMB, 1, [&] { keyTap(SDLK_ESCAPE); }, eng::keyLetter('x'), PadButton::A, "X"},
        {"Delete clears", ControlAction::SKILL, 1, [&] { keyTap(SDLK_DELETE); }, KeyCode::KEY_NONE, PadButton::X, ""},
        {"F11 stays the window's: still waiting", ControlAction::PAUSE, 0, [&] { keyTap(SDLK_F11); }, eng::keyLetter('p'),
         PadButton::START, UIControlsLayer::kWaiting},
        {"a key without a name is refused", ControlAction::PAUSE, 0, [&] { keyTap(SDLK_CAPSLOCK); }, eng::keyLetter('p'),
         PadButton::START, "P"},
        {"a pad button in a key column waits on", ControlAction::PAUSE, 1, [&] { pad(PadButton::Y); keyTap(SDLK_o); },
         eng::keyLetter('o'), PadButton::START, "O"},
        {"the pad column takes a button", ControlAction::PAUSE, 2, [&] { keyTap(SDLK_k); pad(PadButton::RIGHT_STICK); },
         eng::keyLetter('p'), PadButton::RIGHT_STICK, "R3"},
        {"B cancels a key column", ControlAction::BOMB, 1, [&] { pad(PadButton::B); }, eng::keyLetter('x'), PadButton::A, "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows change the shared bindings, so without this reset one row's result would leak into
        // the next; BOMB would still hold B when the later rows run.
        ControlBindings::instance().resetDefaults();
        auto* panel = UIControlsLayer::create();
        ASSERT_NE(panel, nullptr);
        eng::Director::getInstance()->getRunningScene()->addChild(panel, 100);
        step(1);
        panel->startBinding(c.action, c.column);
        EXPECT_TRUE(panel->isWaiting());
        EXPECT_EQ(labelOf(panel->cell(c.action, c.column)), UIControlsLayer::kWaiting);
        c.input();
        // The pad column has no key slot of its own. Slot 0 is read instead, which for the R3 row
        // shows that the K pressed there left P in place.
        const int slot = c.column == UIControlsLayer::kPadColumn ? 0 : c.column;
        EXPECT_EQ(ControlBindings::instance().key(c.action, slot), c.key);
        EXPECT_EQ(ControlBindings::instance().pad(c.action), c.button);
        // The F11 row skips this check, and the label comparison below proves that it still waits.
        if (std::string(c.label) != UIControlsLayer::kWaiting) EXPECT_FALSE(panel->isWaiting());
        EXPECT_EQ(labelOf(panel->cell(c.action, c.column)), c.label);
        // Escape also works as the back key, so cancelling must use it up before it can open the
        // quit board.
        EXPECT_EQ(eng::Director::getInstance()->getRunningScene()->getChildByTag(Util::kBoardTag), nullptr)
            << "a back key that cancels does not ask to leave";
        // The panel is closed and a frame run before the next row adds its own, so two waiting
        // panels never compete for one input.
        panel->closeUI();
        step(1);
    }
}

} // namespace
} // namespace controlstest
