/*
 * Shows the relay offer and lets one of two endings replace it: relayCallBack hands the battle to
 * useDeadContinue, while countDown running out puts the revive offer in its place. Both stop the
 * timer and take the panel off the screen before they go on. The panel is built in code without a
 * layout file, so countDown finds the digits by their tag.
 */
#include "results/GameOverDeadContinue.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/BattleHooks.h"
#include "battle/GameLayer.h"
#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Widget.h"
#include "results/ResultCommon.h"
#include "ui/Util.h"

using namespace eng;

namespace {
constexpr const char* kTimer = "countdown";
const Size kButtonSize(150, 200);
const Vec2 kButtonAt(320, 700);
} // namespace

GameOverDeadContinue* GameOverDeadContinue::create() { return createAndInit<GameOverDeadContinue>(); }

bool GameOverDeadContinue::init() {
    if (!BaseUI::init()) return false;
    countdown_ = 3;
    Size vs = Director::getInstance()->getVisibleSize();
    // The backing has alpha 0, so it adds no dimming of its own.
    if (LayerColor* backing = LayerColor::create(Color4B(0, 0, 0, 0), vs.width, vs.height)) addChild(backing);
    if (Label* digits = Label::createWithCharMap("UI/shuzi1.png", 65, 86, '.')) {
        digits->setString("3");
        digits->setPosition(vs.width / 2, vs.height / 2);
        addChild(digits, 1, kDigitsTag);
    }
    if (Node* button = createButton()) addChild(button, 2);
    // The digits start at 3 and the ticks bring 2, 1 and 0; the fourth tick ends the offer, 4 s
    // after opening.
    schedule([this](float) { countDown(); }, kTick, kTimer);
    return true;
}

// Touch handling sits on the outer widget and the pictures are only children of it. If the board's
// frame is not found, the bare widget is returned and still takes taps over its 150 x 200 area.
Node* GameOverDeadContinue::createButton() {
    auto* button = ui::Widget::create();
    button->setName(kButtonName);
    button->setContentSize(kButtonSize);
    button->setAnchorPoint(Vec2(0.5f, 0.5f));
    button->setPosition(kButtonAt);
    button->setTouchEnabled(true);
    button->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { relayCallBack(s, t); });
    Scale9Sprite* board = Scale9Sprite::createWithSpriteFrameName("zd_ban2.png", Rect(15, 15, 10, 10));
    if (!board) return button;
    board->setPreferredSize(kButtonSize);
    board->setAnchorPoint(Vec2(0.5f, 0.5f));
    board->setPosition(kButtonSize.width / 2, kButtonSize.height / 2);
    board->setOpacity(180);
    // Passes the board's opacity of 180 on to the icon, ring and text added to it below.
    board->setCascadeOpacityEnabled(true);
    button->addChild(board);
    const Vec2 middle(kButtonSize.width / 2, kButtonSize.height / 2);
    if (Sprite* icon = Sprite::createWithSpriteFrameName("dj_jieli.png")) {
        icon->setScale(1.6f);
        icon->setPosition(middle + Vec2(0, 10));
        board->addChild(icon, 2);
    }
    if (Sprite* ringPicture = Sprite::create("game/zd_ban3.png")) {
        ProgressTimer* ring = ProgressTimer::create(ringPicture);
        ring->setType(ProgressTimer::Type::RADIAL);
        // The sweep turns about a point at 60 percent of the ring picture's height, a little above
        // its centre.
        ring->setMidpoint(Vec2(0.5f, 0.6f));
        ring->setPercentage(0);
        ring->setPosition(middle);
        board->addChild(ring, 1);
        // The ring is full after 3 s, when the digits reach 0; the button still works for the last
        // second.
        ring->runAction(ProgressTo::create(kRingSeconds, 100));
    }
    if (Label* text = Label::createWithTTF("死亡接力", "fonts/YAFont.ttf", 20)) {
        text->setTextColor(Color4B(26, 122, 162, 255));
        text->setPosition(kButtonSize.width / 2, 30);
        board->addChild(text, 1);
    }
    return button;
}

void GameOverDeadContinue::countDown() {
    --countdown_;
    if (countdown_ >= 0) {
        if (auto* digits = dynamic_cast<Label*>(getChildByTag(kDigitsTag))) digits->setString(std::to_string(countdown_));
        SoundManager::getInstance()->playEffect(sfx::kCountdown, false);
        return;
    }
    done_ = true;
    SoundManager::getInstance()->playEffect(sfx::kGameOver, false);
    unschedule(kTimer);
    RefPtr<GameOverDeadContinue> keep(this);
    // Must be read before removeFromParent, after which this panel no longer has a parent to give
    // the new offer to.
    Node* battle = getParent();
    removeFromParent();
    // The revive offer takes its place.
    if (!battle) return;
    if (Node* offer = GameLayer::panels().createGameOver()) {
        // GameOver moves its dim backing back by this same offset, so the two cancel out and the
        // backing still covers the screen.
        offer->setPosition(offer->getPosition() + Util::getOffset());
        battle->addChild(offer, GameLayer::kPanelZ);
    }
}

void GameOverDeadContinue::relayCallBack(Ref*, TouchEventType type) {
    if (!results::released(int(type), this) || done_) return;
    // Blocks a second release, which would otherwise call useDeadContinue twice for one offer.
    done_ = true;
    unschedule(kTimer);
    RefPtr<GameOverDeadContinue> keep(this);
    removeFromParent();
    if (GameLayer* battle = GameLayer::getInstance()) battle->useDeadContinue();
}
