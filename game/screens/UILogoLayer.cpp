/*
 * Builds a full-screen background with a centred logo and starts a one-shot timer, whose callback
 * goNext takes the page off the running scene and adds the page that follows.
 */
#include "screens/UILogoLayer.h"

#include "data/BaseGameData.h"
#include "engine/core/Director.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "ui/BaseUIFactory.h"
#include "ui/Util.h"

using namespace eng;

UILogoLayer* UILogoLayer::create() { return createAndInit<UILogoLayer>(); }

bool UILogoLayer::init() {
    if (!BaseUI::init()) return false;
    Size vs = Director::getInstance()->getVisibleSize();
    if (LayerColor* bg = LayerColor::create(Color4B(255, 235, 0, 255), vs.width, vs.height)) addChild(bg, 0, 1001);
    if (Sprite* logo = Sprite::create("game/logo2.png")) {
        logo->setPosition(vs.width / 2, vs.height / 2);
        addChild(logo, 1);
    }
    scheduleOnce([this](float) { goNext(); }, kShowSeconds, "logo");
    return true;
}

void UILogoLayer::goNext() {
    Scene* scene = Director::getInstance()->getRunningScene();
    bool first = BaseGameData::getInstance()->getIsFirstGame();
    // removeFromParent may drop the last reference to this page, so keep holds it until the
    // function returns.
    RefPtr<UILogoLayer> keep(this);
    removeFromParent();
    if (!scene) return;
    BaseUI* next = BaseUIFactory::createUIByType(first ? screen::kSplash : screen::kCover, -1);
    if (!next) return;
    // Only the cover is shifted by the offset; the splash stays where its own creation put it.
    if (!first) next->setPosition(next->getPosition() + Util::getOffset());
    scene->addChild(next);
}
