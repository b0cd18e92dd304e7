/*
 * Draws the current bindings into a grid of cells and rebinds one cell at a time. A press goes to
 * startBinding, which hands GameControls a callback for the next input; that input arrives in
 * onCaptured, which cancels, clears, binds, refuses or waits again. The bindings themselves live
 * in ControlBindings, so showBindings can redraw the whole grid from there after a change.
 * waiting_ marks an open capture, which has to be cancelled before the page goes away.
 */
#include "screens/UIControlsLayer.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "controls/GameControls.h"
#include "engine/base/Log.h"
#include "engine/ui/Text.h"
#include "screens/PageButtons.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

namespace {

// Rows and key columns count from 1 in the layout: action value 0 gives btn_jian1_2 for column 1
// and btn_shoubing1 for the pad column.
std::string cellName(ControlAction a, int column) {
    const std::string row = std::to_string(int(a) + 1);
    return column == UIControlsLayer::kPadColumn ? "btn_shoubing" + row : "btn_jian" + row + "_" + std::to_string(column + 1);
}

void setLabel(ui::Widget* cell, const std::string& text) {
    if (auto* t = cell ? dynamic_cast<ui::Text*>(cell->getChildByName("tab_zi")) : nullptr) t->setString(text);
}

} // namespace

UIControlsLayer* UIControlsLayer::create() { return createAndInit<UIControlsLayer>(); }

UIControlsLayer::~UIControlsLayer() {
    // The capture callback holds a plain this, so a capture still open must not outlive the page.
    if (waiting_ && GameControls::get()) GameControls::get()->cancelCapture();
}

bool UIControlsLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI(kLayout, false)) return false;
    setTag(screen::kControlsPanel);
    for (const auto& info : controlActions())
        for (int column = 0; column <= kPadColumn; ++column) {
            const ControlAction a = info.action;
            pagebutton::bind(this, cell(a, column), sfx::kButton, [this, a, column] { startBinding(a, column); },
                             cellName(a, column).c_str());
        }
    pagebutton::bind(this, getUIbyName2("img_ban", "btn_moren"), sfx::kButton, [this] {
        // An open capture is dropped first; otherwise the next key would land in a cell that was
        // just restored.
        if (GameControls::get()) GameControls::get()->cancelCapture();
        waiting_ = false;
        ControlBindings::instance().resetDefaults();
        showBindings();
    }, "btn_moren");
    pagebutton::bind(this, getUIbyName2("img_ban", "btn_wancheng"), sfx::kBack, [this] { closeUI(); }, "btn_wancheng");
    showBindings();
    return true;
}

ui::Widget* UIControlsLayer::cell(ControlAction a, int column) const {
    return dynamic_cast<ui::Widget*>(getUIbyName2("img_ban", cellName(a, column)));
}

void UIControlsLayer::showBindings() {
    const ControlBindings& b = ControlBindings::instance();
    for (const auto& info : controlActions()) {
        for (int slot = 0; slot < ControlBindings::kKeySlots; ++slot) setLabel(cell(info.action, slot), keyLabel(b.key(info.action, slot)));
        setLabel(cell(info.action, kPadColumn), padButtonLabel(b.pad(info.action)));
    }
}

void UIControlsLayer::startBinding(ControlAction a, int column) {
    GameControls* controls = GameControls::get();
    if (!controls) return;
    showBindings(); // a cell that was waiting shows its key again
    setLabel(cell(a, column), kWaiting);
    waiting_ = true;
    controls->captureNext([this, a, column](KeyCode key, PadButton button) { onCaptured(a, column, key, button); });
}

void UIControlsLayer::onCaptured(ControlAction a, int column, KeyCode key, PadButton button) {
    waiting_ = false;
    ControlBindings& b = ControlBindings::instance();
    const bool padCell = column == kPadColumn;
    // Escape, the pad's Select, or B while a key column waits (a pad alone can cancel too).
    if (key == KeyCode::KEY_BACK || button == PadButton::BACK || (!padCell && button == PadButton::B)) {
        showBindings(); // cancelled
        return;
    }
    // Checked before any binding, so Delete and Backspace clear a cell and cannot be bound here
    // themselves.
    if (key == KeyCode::KEY_DELETE || key == KeyCode::KEY_BACKSPACE) {
        if (padCell) b.setPad(a, PadButton::NONE);
        else b.setKey(a, column, KeyCode::KEY_NONE);
        showBindings();
        return;
    }
    // A key in the pad column or a button in a key column: still waiting for the right kind.
    const bool bound = padCell ? button != PadButton::NONE && b.setPad(a, button)
                               : key != KeyCode::KEY_NONE && b.setKey(a, column, key);
    // The input was of the right kind but setPad or setKey turned it down; the wait ends and the
    // cells show their bindings again.
    if (!bound && ((padCell && button != PadButton::NONE) || (!padCell && key != KeyCode::KEY_NONE))) {
        Util::showPrompt(kRefused);
        showBindings();
        return;
    }
    // What is left is the wrong kind: a pad button pressed while column 0 waits comes with
    // KEY_NONE, so the refusal is skipped and the same cell waits again.
    if (!bound) {
        startBinding(a, column);
        return;
    }
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    showBindings();
}
