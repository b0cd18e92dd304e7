/*
 * Shifts the menu backdrop aside, when the running scene has one, before the factory switches
 * pages; the shift is relative, so two calls move it 2000 points.
 */
#include "screens/MenuNavigation.h"

#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"

namespace menunav {

void slideMainBackdropOut() {
    GameUILayer* root = GameUILayer::getFromRunningScene();
    if (eng::Node* bg = root ? root->getChildByName("spr_bg_main") : nullptr) bg->setPositionX(bg->getPositionX() + 1000);
}

void leaveMain(int toId) {
    slideMainBackdropOut();
    BaseUIFactory::ChangeLayer(screen::kMain, toId);
}

void leaveMain(BaseUI* page) {
    slideMainBackdropOut();
    BaseUIFactory::ChangeLayer(screen::kMain, page);
}

} // namespace menunav
