/*
 * Starts the menu music, plays the cover animation and turns a tap into the first load. init
 * builds the page and leaves the timeline paused; onEnterTransitionDidFinish starts it, so the
 * intro is not spent during the transition. The touch listener accepts a tap anywhere and leads to
 * start.
 */
#include "screens/UICover.h"

#include "app/FeeUtils.h"
#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/Label.h"
#include "engine/ui/Timeline.h"
#include "platform/UserDefault.h"
#include "ui/LoadingLayer.h"

using namespace eng;

UICover* UICover::create() { return createAndInit<UICover>(); }

bool UICover::init() {
    if (!BaseUI::init()) return false;
    int pref = FeeUtils::getInstance()->getIsPlaySound();
    // A preference of 1 plays the music; -1 leaves it to the stored setting, where 2 means off and
    // a missing key reads as 0, which plays.
    if (pref == 1 || (pref == -1 && platform::userDefault().getIntegerForKey("isPlayBGMKey", 0) != 2))
        SoundManager::getInstance()->playBGM(music::kMenu, true);
    if (Node* ui = createUI("UI/UI_fengmian.csb", false)) {
        ui->setTag(kLayoutTag);
        if (Timeline* tl = getTimeline(ui)) tl->pause(); // played once the page has entered
        if (Node* bar = ui->getChildByName("img_loadingbar")) bar->setVisible(false);
    }
    if (Label* v = Label::createWithTTF(kVersion, "fonts/YAFont.ttf", 20)) {
        v->setAnchorPoint(Vec2(0, 1));
        v->setPosition(10, 40);
        v->enableOutline(Color4B(0, 0, 0, 255), 2);
        addChild(v, 10);
    }
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [](Touch*, Event*) { return true; };
    l->onTouchEnded = [this](Touch*, Event*) { start(); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, this);
    started_ = false;
    return true;
}

void UICover::onEnterTransitionDidFinish() {
    BaseUI::onEnterTransitionDidFinish();
    Timeline* tl = getUI() ? getTimeline(getUI()) : nullptr;
    if (!tl) return;
    // Frames 0 to 135 run once; the callback then removes itself and loops 135 to 180.
    tl->setLastFrameCallFunc([tl] {
        tl->clearLastFrameCallFunc();
        tl->gotoFrameAndPlay(135, 180, true);
    });
    tl->gotoFrameAndPlay(0, 135, false);
}

void UICover::start() {
    // Further taps while the load runs are ignored.
    if (started_) return;
    started_ = true;
    LoadingLayer::ChangeLayerWithLoading(this, 2, 0, true);
}
