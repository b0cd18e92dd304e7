/*
 * Connects four check boxes to the player's settings and opens two further panels. A tap passes
 * from the box's listener through onBox to one setter, which stores the value in BaseGameData,
 * applies it and calls showState. That redraws all four boxes from the stored values, so the data
 * and not the widgets decides what is ticked.
 */
#include "screens/UISetLayer.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "engine/base/Log.h"
#include "platform/UserDefault.h"
#include "screens/PageButtons.h"
#include "screens/UIComfortLayer.h"
#include "screens/UIControlsLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace {
// The values are the number suffixes of the boxes in the layout and, less 1, the indexes in
// showState. Loops run from kMusic to kRight, so they must stay consecutive.
enum Box { kMusic = 1, kEffects = 2, kLeft = 3, kRight = 4 };
}

UISetLayer* UISetLayer::create() { return createAndInit<UISetLayer>(); }

bool UISetLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/shezhi.csb", true)) return false;
    pagebutton::bind(this, getUIbyName2("img_kuang3", "btn_close"), sfx::kBack,
                     [] { BaseUIFactory::ChangeLayer(screen::kSet, screen::kMain); }, "btn_close");
    for (int n = kMusic; n <= kRight; ++n) bindBox(n);
    pagebutton::bind(this, getUIbyName("btn_anjian"), sfx::kButton, [this] { openPanel(UIControlsLayer::create()); },
                     "btn_anjian");
    pagebutton::bind(this, getUIbyName("btn_fuzhu"), sfx::kButton, [this] { openPanel(UIComfortLayer::create()); },
                     "btn_fuzhu");
    showState();
    return true;
}

// The panel must have set its own tag while it was created, because the tag is compared here and
// addChild is given none. On a repeated press the new panel is simply not added.
void UISetLayer::openPanel(BaseUI* panel) {
    if (!panel || getChildByTag(panel->getTag())) return;
    addChild(panel, kPanelZ);
}

// Number 3 gives "img_ban/chk_xuankuang3". Null when that node is missing or is no check box.
ui::CheckBox* UISetLayer::box(int n) const {
    return dynamic_cast<ui::CheckBox*>(ui::findChildByPath(getUI(), "img_ban/chk_xuankuang" + std::to_string(n)));
}

void UISetLayer::bindBox(int n) {
    ui::CheckBox* b = box(n);
    if (!b) {
        log("UISetLayer: no check box chk_xuankuang%d in its layout", n);
        return;
    }
    // The box has already flipped when this runs, so refusing a tap means setting the opposite
    // state again.
    b->addEventListener([this, n, b](Ref*, ui::CheckBox::EventType type) {
        const bool selected = type == ui::CheckBox::EventType::SELECTED;
        if (!canClick) {
            b->setSelected(!selected); // a tap during the entrance changes nothing
            return;
        }
        onBox(n, selected);
    });
}

// Left and right come from one stored flag, so exactly one of the pair is ticked: a true flag
// gives true, false.
void UISetLayer::showState() {
    BaseGameData* d = BaseGameData::getInstance();
    const bool left = d->getIsPlayWithLeft();
    const bool state[] = {d->getIsPlayBGM(), d->getIsPlayEffect(), left, !left};
    for (int n = kMusic; n <= kRight; ++n)
        if (ui::CheckBox* b = box(n)) b->setSelected(state[n - 1]);
}

// The right box passes its state inverted. Ticking right and unticking left both end in
// setBallsLeft(false), and unticking right selects left.
void UISetLayer::onBox(int n, bool selected) {
    switch (n) {
    case kMusic: setMusic(selected); break;
    case kEffects: setEffects(selected); break;
    case kLeft: setBallsLeft(selected); break;
    case kRight: setBallsLeft(!selected); break;
    default: break;
    }
}

void UISetLayer::setMusic(bool on) {
    SoundManager* sound = SoundManager::getInstance();
    sound->playEffect(sfx::kButton, false);
    BaseGameData::getInstance()->setIsPlayBGM(on);
    // Both branches write the same key, on as true and off as kMusicOffValue, so the stored choice
    // follows each switch.
    if (on) {
        platform::userDefault().setBoolForKey(kMusicKey, true);
        sound->playBGM(music::kMenu, true);
    } else {
        platform::userDefault().setIntegerForKey(kMusicKey, kMusicOffValue);
        sound->stopBGM();
    }
    showState();
}

void UISetLayer::setEffects(bool on) {
    // The click is heard on either side of the switch: before it goes off, after it comes on.
    if (!on) SoundManager::getInstance()->playEffect(sfx::kButton, false);
    BaseGameData::getInstance()->setIsPlayEffect(on);
    if (on) SoundManager::getInstance()->playEffect(sfx::kButton, false);
    showState();
}

void UISetLayer::setBallsLeft(bool left) {
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    BaseGameData::getInstance()->setIsPlayWithLeft(left);
    // Redrawing moves the tick of the partner box, which the tap itself did not touch.
    showState();
}
