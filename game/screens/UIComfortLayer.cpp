/*
 * Shows a panel of check boxes, each tied by the kBoxes table to one accessibility setting. init()
 * binds the boxes, a tap writes the setting, and showState() then reads the settings back into the
 * boxes, so the stored values decide what is displayed.
 */
#include "screens/UIComfortLayer.h"

#include <iterator>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "controls/Accessibility.h"
#include "engine/base/Log.h"
#include "engine/ui/CheckBox.h"
#include "screens/PageButtons.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace {

// One table for the boxes: the layout's name, the setting's reader and writer.
struct ComfortBox {
    const char* name;
    bool (*read)();
    void (*write)(bool);
};
const ComfortBox kBoxes[] = {
    {"chk_zhendong", accessibility::noShake, accessibility::setNoShake},
    {"chk_shanguang", accessibility::fewerFlashes, accessibility::setFewerFlashes},
    {"chk_duibi", accessibility::contrastBullets, accessibility::setContrastBullets},
};

} // namespace

UIComfortLayer* UIComfortLayer::create() { return createAndInit<UIComfortLayer>(); }

bool UIComfortLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI(kLayout, false)) return false;
    setTag(screen::kComfortPanel);
    for (int n = 0; n < int(std::size(kBoxes)); ++n) {
        ui::CheckBox* b = box(n);
        if (!b) {
            log("UIComfortLayer: no check box %s in its layout", kBoxes[n].name);
            continue;
        }
        b->addEventListener([this, n, b](Ref*, ui::CheckBox::EventType type) {
            const bool on = type == ui::CheckBox::EventType::SELECTED;
            if (!canClick) {
                // The box has already changed its own mark when this event arrives, so a refused
                // tap must be turned back by hand.
                b->setSelected(!on);
                return;
            }
            SoundManager::getInstance()->playEffect(sfx::kButton, false);
            kBoxes[n].write(on);
            showState();
        });
    }
    pagebutton::bind(this, getUIbyName2("img_ban", "btn_wancheng"), sfx::kBack, [this] { closeUI(); }, "btn_wancheng");
    showState();
    return true;
}

// Null for an index outside the table, or when the layout has no check box of that name; both
// callers test for it.
ui::CheckBox* UIComfortLayer::box(int n) const {
    if (n < 0 || n >= int(std::size(kBoxes))) return nullptr;
    return dynamic_cast<ui::CheckBox*>(getUIbyName2("img_ban", kBoxes[n].name));
}

// Refreshes the whole table, not just the tapped box, so it also serves for the first display in
// init().
void UIComfortLayer::showState() {
    for (int n = 0; n < int(std::size(kBoxes)); ++n)
        if (ui::CheckBox* b = box(n)) b->setSelected(kBoxes[n].read());
}
