#include "screens/PageButtons.h"

#include "audio/SoundManager.h"
#include "engine/base/Log.h"

namespace pagebutton {

bool bind(BaseUI* page, eng::Node* widget, int sound, std::function<void()> action, const char* what) {
    auto* w = dynamic_cast<eng::ui::Widget*>(widget);
    if (!w) {
        eng::log("page %d: no button %s in its layout", page ? page->getTag() : -1, what);
        return false;
    }
    w->addTouchEventListener([page, sound, action = std::move(action)](eng::Ref*, TouchEventType type) {
        if (type != TouchEventType::ENDED || !page->getCanClick()) return;
        SoundManager::getInstance()->playEffect(sound, false);
        action();
    });
    return true;
}

} // namespace pagebutton
