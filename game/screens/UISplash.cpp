/*
 * Plays the opening music and animation, then replaces itself with the cover screen. The
 * animation's last frame, the skip label and, when the animation node cannot be created, a
 * zero-delay timer each call goCover, and the first call wins.
 */
#include "screens/UISplash.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Timeline.h"
#include "ui/BaseUIFactory.h"

using namespace eng;

UISplash* UISplash::create() { return createAndInit<UISplash>(); }

bool UISplash::init() {
    if (!BaseUI::init()) return false;
    SoundManager::getInstance()->playBGM(music::kOpening, true);
    Size vs = Director::getInstance()->getVisibleSize();
    if (Node* anim = CSLoader::createNode("csb/oparmature.csb")) {
        anim->setPositionX(vs.width / 2);
        addChild(anim);
        if (Timeline* tl = CSLoader::createTimeline("csb/oparmature.csb")) {
            runTimeline(anim, tl);
            // The callback is set before playback starts, so the last frame cannot pass unnoticed.
            tl->setLastFrameCallFunc([this] { goCover(); });
            tl->gotoFrameAndPlay(0, false);
        }
    } else {
        // Without the animation there is nothing to wait for.
        scheduleOnce([this](float) { goCover(); }, 0.0f, "nosplash");
    }
    if (Label* skip = Label::createWithTTF("跳过 >>", "fonts/YAFont.ttf", 30)) {
        skip->enableOutline(Color4B(0, 0, 0, 255), 2);
        auto* item = MenuItemLabel::create(skip, [this](Ref*) { goCover(); });
        // The lower right corner is the anchor, so the text ends at x 635 and grows to the left.
        item->setAnchorPoint(Vec2(1, 0));
        item->setPosition(635, 5);
        Menu* menu = Menu::create(item);
        menu->setPosition(Vec2::ZERO);
        addChild(menu, 10);
    }
    return true;
}

void UISplash::goCover() {
    // A skip tap and the last frame can both arrive; a second call would add a second cover.
    if (leaving_) return;
    leaving_ = true;
    Scene* scene = Director::getInstance()->getRunningScene();
    // Removal may drop the last other reference while this method is still running, so one is held
    // until it returns.
    RefPtr<UISplash> keep(this);
    removeFromParent();
    if (!scene) return;
    if (BaseUI* cover = BaseUIFactory::createUIByType(screen::kCover, -1)) scene->addChild(cover);
}
