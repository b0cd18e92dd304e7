/*
 * Connects layout widgets to page actions and puts a pulsing halo behind a button. Both helpers
 * accept a null widget and then change nothing.
 */
#include "screens/PageButtons.h"

#include "audio/SoundManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/render/Sprite.h"

namespace pagebutton {

bool bind(BaseUI* page, eng::Node* widget, int sound, std::function<void()> action, const char* what) {
    auto* w = dynamic_cast<eng::ui::Widget*>(widget);
    if (!w) {
        eng::log("page %d: no button %s in its layout", page ? page->getTag() : -1, what);
        return false;
    }
    // The page is held as a plain pointer and read at every finished tap, so it must be non-null
    // and outlive this listener.
    w->addTouchEventListener([page, sound, action = std::move(action)](eng::Ref*, TouchEventType type) {
        if (type != TouchEventType::ENDED || !page->getCanClick()) return;
        SoundManager::getInstance()->playEffect(sound, false);
        action();
    });
    return true;
}

void glow(eng::Node* button) {
    using namespace eng;
    constexpr float kMargin = 40;    // the halo reaches this far around the button's box
    constexpr float kBreath = 0.9f;  // seconds to swell, and again to fade
    Node* parent = button ? button->getParent() : nullptr;
    Sprite* halo = parent ? Sprite::createWithSpriteFrameName("an_huxiguang.png") : nullptr;
    if (!halo) return;
    const Rect box = button->getBoundingBox();
    const Size s = halo->getContentSize();
    halo->setName("btn_glow");
    halo->setPosition(box.getMidX(), box.getMidY());
    // The margin is added to the whole side: a button 200 wide and a halo picture 120 wide give
    // (200 + 40) / 120 = 2, which leaves 20 on either side.
    halo->setScale((box.size.width + kMargin) / s.width, (box.size.height + kMargin) / s.height);
    // Starts at the faint end of the cycle, where each repeat also ends, so the loop shows no
    // jump.
    halo->setOpacity(90);
    parent->addChild(halo, button->getLocalZOrder() - 1);
    halo->runAction(RepeatForever::create(Sequence::create(FadeTo::create(kBreath, 255), FadeTo::create(kBreath, 90))));
}

} // namespace pagebutton
