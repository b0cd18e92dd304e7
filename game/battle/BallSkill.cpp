// The spirit-ball buttons, charging and throwing; the skill button with its cooldown and cut-in;
// the bomb with its explosion show and restock; the time freeze and the black hole.
#include "battle/BallSkill.h"

#include <functional>

#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "audio/SoundManager.h"
#include "battle/BattleHooks.h"
#include "battle/GameLayer.h"
#include "battle/MapLayer.h"
#include "battle/PlayerLayer.h"
#include "controls/Accessibility.h"
#include "data/BaseGameData.h"
#include "data/PlaneData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/render/GridActions.h"
#include "engine/render/NodeGrid.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Text.h"
#include "engine/ui/Timeline.h"
#include "engine/ui/Widget.h"
#include "ui/Util.h"

using namespace eng;
using namespace combat;

namespace {

constexpr int kFreezeActionTag = 2128; // the ripple's sequence on the grid
constexpr const char* kMagicCircleName = "fazhen";
constexpr int kUiEffectZ = 100;
constexpr const char* kSkillTickKey = "updateSkillCD";
constexpr const char* kKillTickKey = "updateKillEffect";

// Accepts either kind of number label; a null widget, or one that is neither, fails both casts and
// is left alone, so callers can pass a failed lookup straight in.
void setText(Node* widget, const std::string& text) {
    if (auto* atlas = dynamic_cast<ui::TextAtlas*>(widget)) atlas->setString(text);
    else if (auto* label = dynamic_cast<ui::Text*>(widget)) label->setString(text);
}

// The heroine flying in the battle comes first; the profile's current plane is used only when
// there is no plane yet or it carries no data.
PLANE_DATA* currentHeroine() {
    PlayerPlane* p = PlayerPlane::peekInstance();
    if (p && p->getData()) return p->getData();
    return BaseGameData::getInstance()->getCurPlane();
}

void throwBall(int kind) {
    PlayerPlane* plane = PlayerPlane::peekInstance();
    if (!plane) return;
    switch (kind) {
    case BALL_WATER: plane->showShui(); break;
    case BALL_WOOD: plane->showMu(); break;
    case BALL_FIRE: plane->showHuo(); break;
    default: break;
    }
}

} // namespace

// ---- ball buttons ----

Menu* GameLayer::getBallMenu() const {
    // Null before showBalls has built the menu, which is also how showBalls knows that it has run
    // already.
    return uiLayer_ ? dynamic_cast<Menu*>(uiLayer_->getChildByTag(kBallMenuTag)) : nullptr;
}

// The range check has to come before kBallButtons is indexed. Null also covers a menu that is not
// built, so callers must test the result.
MenuItem* GameLayer::getBallButton(int kind) const {
    Menu* menu = getBallMenu();
    if (!menu || kind < 0 || kind >= kBallKinds) return nullptr;
    return dynamic_cast<MenuItem*>(menu->getChildByTag(kBallButtons[kind].tag));
}

int GameLayer::getBallNum(int kind) const { return kind >= 0 && kind < kBallKinds ? balls_[kind] : 0; }

// Builds the menu once; a later call finds it by its tag and returns. The count in balls_ is not
// touched here, only the buttons are made.
void GameLayer::showBalls() {
    if (!uiLayer_ || getBallMenu()) return;
    Menu* menu = Menu::create();
    if (!menu) return;
    menu->setPosition(Vec2::ZERO);
    const bool left = BaseGameData::getInstance()->getIsPlayWithLeft();
    for (int kind = 0; kind < kBallKinds; ++kind) {
        const BallButton& def = kBallButtons[kind];
        // Without its art the button still charges and throws; only its picture is missing.
        Node* picture = CSLoader::createPlayingNode(def.animation, true);
        if (!picture) picture = Node::create();
        picture->setContentSize(Size(60, 60));
        auto* button = MenuItemSprite::create(picture, nullptr, [this](Ref* sender) { useBall(sender); });
        if (!button) continue;
        button->setContentSize(Size(60, 60));
        button->setCascadeOpacityEnabled(true);
        // The glow is made hidden in the middle of the 60 x 60 button and only switched on at full
        // charge, so addBall has nothing to load at that moment.
        if (Node* glow = CSLoader::createPlayingNode("sfx_full.csb", true)) {
            glow->setPosition(Vec2(30, 30));
            glow->setVisible(false);
            button->addChild(glow, 100, kBallGlowTag);
        }
        button->setOpacity(kBallIdleOpacity);
        button->setScale(kBallIdleScale);
        button->setTag(def.tag);
        // Kinds 0, 1 and 2 land at y 550, 440 and 330, in a column on the side away from the
        // steering hand.
        button->setPosition(Vec2(left ? kBallLeftHandX : kBallRightHandX, kBallBottomY - kBallSpacing * float(kind)));
        menu->addChild(button);
    }
    uiLayer_->addChild(menu, kBallMenuZ, kBallMenuTag);
}

// Adds one charge and replays the button's highlight. The count goes up even when there is no
// button to show it on.
void GameLayer::addBall(int kind) {
    if (kind < 0 || kind >= kBallKinds) return;
    if (balls_[kind] >= kBallFull) return; // full already: nothing changes, no highlight
    const int charges = ++balls_[kind];
    MenuItem* button = getBallButton(kind);
    if (!button) return;
    // The previous highlight or the settling after a throw may still run; left alone it would keep
    // overwriting the opacity and scale set next.
    button->stopActionByTag(kBallActionTag);
    button->setOpacity(kBallIdleOpacity);
    button->setScale(1.0f);
    Node* glow = button->getChildByTag(kBallGlowTag);
    if (glow) glow->setVisible(false);
    // The picture number runs against the charge count: water's first charge shows
    // sfx_shuiqiu4.png, the second 3 and the full one 2.
    const std::string frameName = std::string(kBallButtons[kind].prefix) + std::to_string(5 - charges) + ".png";
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName)) {
        // One charge sprite per button is made at the first charge and then only changes its
        // frame, so pictures do not pile up.
        auto* charge = dynamic_cast<Sprite*>(button->getChildByTag(kBallChargeTag));
        if (!charge) {
            charge = Sprite::createWithSpriteFrame(frame);
            if (charge) {
                charge->setPosition(Vec2(30, 30));
                button->addChild(charge, -1, kBallChargeTag);
            }
        } else {
            charge->setSpriteFrame(frame);
        }
        if (charge) {
            // After a throw this sprite is fading or has faded to nothing; without the stop and
            // the full opacity a new charge would stay invisible.
            charge->stopAllActions();
            charge->setOpacity(255);
        }
    } else {
        log("GameLayer: no charge picture %s", frameName.c_str());
    }
    Action* highlight = nullptr;
    // A full ball stays opaque and pulses without end, one round taking 0.2 + 0.3 + 0.5 = 1
    // second. A partial charge flashes once for 0.6 seconds and falls back to the idle look.
    if (charges == kBallFull) {
        if (glow) glow->setVisible(true);
        button->setOpacity(255);
        highlight = RepeatForever::create(Sequence::create(ScaleTo::create(0.2f, 1.3f), DelayTime::create(0.3f),
                                                           ScaleTo::create(0.5f, kBallIdleScale)));
    } else {
        highlight = Spawn::create(Sequence::create(FadeTo::create(0.1f, 255), FadeTo::create(0.5f, kBallIdleOpacity)),
                                  Sequence::create(ScaleTo::create(0.1f, 1.3f), ScaleTo::create(0.5f, kBallIdleScale)));
    }
    if (highlight) {
        // The shared tag is what lets the next addBall or useBall stop this action.
        highlight->setTag(kBallActionTag);
        button->runAction(highlight);
    }
    if (charges == kBallFull && BaseGameData::getInstance()->getGuideBallFull()) {
        // Pausing without the tutorial would hold the battle for good.
        // The overlay finds the button itself and lies over the whole screen.
        if (Node* guide = panels().createGuide("GuideBallFull", kind)) {
            pauseGame();
            addChild(guide, kGuideZ);
        }
    }
}

// The kind comes from the sender's tag, so the sender must be one of the ball buttons; other
// senders, and balls short of kBallFull charges, are ignored.
void GameLayer::useBall(Ref* sender) {
    auto* button = dynamic_cast<Node*>(sender);
    const int kind = button ? ballKindOfTag(button->getTag()) : -1;
    if (kind < 0 || balls_[kind] != kBallFull) return;
    throwBall(kind);
    balls_[kind] = 0;
    // The full-charge pulse repeats for ever and would fight the settling below if it were not
    // stopped.
    button->stopActionByTag(kBallActionTag);
    button->setOpacity(kBallIdleOpacity);
    button->setScale(1.0f);
    Node* charge = button->getChildByTag(kBallChargeTag);
    Node* glow = button->getChildByTag(kBallGlowTag);
    // The button settles for 0.2 seconds and waits 0.3 more before the charge picture fades and
    // the glow goes. A charge gained in that half second stops this action by its tag, so the late
    // callback cannot hide the new picture.
    Action* settle = Sequence::create(Spawn::create(FadeTo::create(0.2f, kBallIdleOpacity), ScaleTo::create(0.2f, kBallIdleScale)),
                                      DelayTime::create(0.3f), CallFunc::create([charge, glow] {
                                          if (charge) charge->runAction(FadeOut::create(0.2f));
                                          if (glow) glow->setVisible(false);
                                      }));
    settle->setTag(kBallActionTag);
    button->runAction(settle);
}

// ---- skill ----

Node* GameLayer::hudWidget(const std::string& name) const {
    return uiLayer_ ? ui::findDescendantByName(uiLayer_->getChildByTag(kHudTag), name) : nullptr;
}

Node* GameLayer::getSkillButton() const { return hudWidget("img_jineng"); }

// The overlay hangs on the skill button under its own tag; null when the HUD, the button or the
// overlay is missing, and the cooldown then runs without a picture.
ProgressTimer* GameLayer::getSkillOverlay() const {
    Node* button = getSkillButton();
    return button ? dynamic_cast<ProgressTimer*>(button->getChildByTag(kSkillOverlayTag)) : nullptr;
}

void GameLayer::useSkill(Ref*, ui::TouchEventType type) {
    if (type == ui::TouchEventType::ENDED) showPlayerSkill();
}

// The cooldown is charged first, then the skill goes off: at once, or at the end of its cut-in,
// for which the battle is paused.
void GameLayer::showPlayerSkill() {
    if (skillCDLeft_ > 0) return;
    skillCDLeft_ = skillCD_;
    schedule([this](float dt) { updateSkillCD(dt); }, 1.0f, kSkillTickKey);
    if (ProgressTimer* overlay = getSkillOverlay()) {
        overlay->setVisible(true);
        overlay->setPercentage(float(skillCDLeft_ * 100 / skillCD_));
    }
    // Looks the plane up when it runs, not now, because a cut-in can delay it and the plane may be
    // gone by then.
    auto perform = [] {
        if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->useSkill();
    };
    PLANE_DATA* heroine = currentHeroine();
    const std::string cutIn = heroine && heroine->skill1 ? heroine->skill1->skilleffect : std::string();
    // When the cut-in ends, the battle is resumed before the skill is performed, so the skill
    // starts in a running battle.
    Node* show = cutIn.empty() ? nullptr : CSLoader::createPlayingNode(cutIn, false, [this, perform](Node* self) {
        resumeGame();
        self->removeFromParent();
        perform();
    });
    if (!show) {
        // Without its cut-in the skill goes off at once.
        perform();
        return;
    }
    pauseGame();
    addChild(show, kSkillCutInZ);
}

// One tick per second. From a cooldown of 10 the tenth tick leaves 0, where showPlayerSkill
// accepts the skill again; the eleventh reaches -1, is put back to 0, hides the overlay and ends
// the schedule.
void GameLayer::updateSkillCD(float) {
    --skillCDLeft_;
    ProgressTimer* overlay = getSkillOverlay();
    if (skillCDLeft_ < 0) {
        skillCDLeft_ = 0;
        unschedule(kSkillTickKey);
        if (overlay) overlay->setVisible(false);
        return;
    }
    if (overlay) {
        overlay->setVisible(true);
        overlay->setPercentage(float(skillCDLeft_ * 100 / skillCD_));
    }
}

// Makes the skill ready at once, dropping any cooldown under way; `reloadIcon` also gives the
// button the current heroine's icon.
void GameLayer::resetSkill(bool reloadIcon) {
    if (reloadIcon) {
        PLANE_DATA* heroine = currentHeroine();
        auto* button = dynamic_cast<ui::ImageView*>(getSkillButton());
        if (button && heroine && heroine->skill1 && !heroine->skill1->skillIcon.empty())
            button->loadTexture(heroine->skill1->skillIcon, ui::TextureResType::PLIST);
    }
    if (ProgressTimer* overlay = getSkillOverlay()) overlay->setVisible(false);
    skillCDLeft_ = 0;
    unschedule(kSkillTickKey);
}

// ---- bombs ----

void GameLayer::useBoom(Ref*, ui::TouchEventType type) {
    if (type != ui::TouchEventType::ENDED) return;
    SoundManager::getInstance()->playEffect(kBombSound, false);
    clearAllEnemy();
}

// Spends one bomb and does nothing without one. The show runs on its own timers, while the enemies
// are cleared within this call.
void GameLayer::clearAllEnemy() {
    if (bombs_ < 1) return;
    // A bomb used during the last one's show starts the bursts again from the lowest.
    killEffectCount_ = 0;
    schedule([this](float dt) { updateKillEffect(dt); }, kKillEffectTick, kKillTickKey);
    scheduleOnce([this](float) { shakeMap(kBombShakeSeconds, kBombShakeStrength); }, kBombShakeDelay, "bombShake");
    --bombs_;
    // The profile's stock is lowered together with bombs_, so the two must be changed side by
    // side.
    BaseGameData::getInstance()->decBoom(1);
    refreshBombNum();
    if (enemyLayer_) enemyLayer_->clearEnemy();
}

// One burst per tick. Ticks 0 to 4 put them at y 200, 350, 500, 650 and 800, with x 150 on even
// ticks and 490 on odd ones.
void GameLayer::updateKillEffect(float) {
    const int k = killEffectCount_;
    if (uiLayer_) {
        if (Node* boom = CSLoader::createPlayingNode("kill.csb", false, [](Node* self) { self->removeFromParent(); })) {
            boom->setPosition(Vec2(k % 2 == 0 ? 150.0f : 490.0f, 200.0f + 150.0f * float(k)));
            boom->setScale(Random::effects().floatRange(1.0f, 1.5f));
            // Fewer flashes: the burst without its white flash, and dimmer.
            if (accessibility::fewerFlashes()) {
                if (Node* flash = boom->getChildByName("flash")) flash->setVisible(false);
                boom->setOpacity(kSoftBurstOpacity);
            }
            uiLayer_->addChild(boom, kUiEffectZ);
        }
    }
    // The count moves on even when a burst could not be loaded, so the schedule ends after the
    // fifth tick either way.
    if (k >= kKillEffects - 1) {
        killEffectCount_ = 0;
        unschedule(kKillTickKey);
        return;
    }
    killEffectCount_ = k + 1;
}

// Raises the battle's own count and its label; the profile's stock is not changed here.
void GameLayer::addBombNum(int n) {
    bombs_ += n;
    refreshBombNum();
    Util::showPrompt("购买成功~快去试试吧！");
}

void GameLayer::refreshBombNum() { setText(hudWidget("atl_shizi"), std::to_string(bombs_)); }

// ---- time freeze and black hole ----

NodeGrid* GameLayer::getFrozenGrid() const { return dynamic_cast<NodeGrid*>(getChildByTag(kFrozenGridTag)); }

// Moves the map and enemy layers under a grid that ripples while they stand paused. Called again
// during a freeze, it finds the grid, skips the move and only restarts the ripple with the new
// length.
void GameLayer::FrozenTime(int seconds) {
    frozen_ = true;
    NodeGrid* grid = getFrozenGrid();
    if (!grid) {
        grid = NodeGrid::create();
        if (!grid) return;
        addChild(grid, 1, kFrozenGridTag);
        // Moved, not cleaned up: their schedules and actions carry on after the freeze.
        auto move = [grid](Node* layer, int z) {
            if (!layer) return;
            // Leaving the parent may drop the last reference; this one keeps the layer alive until
            // the grid holds it.
            RefPtr<Node> keep(layer);
            layer->removeFromParentAndCleanup(false);
            grid->addChild(layer, z);
        };
        move(mapLayer_, 1);
        move(enemyLayer_, 3);
        // What gets paused is noted in the two lists, from which endFrozenTime lets it go again.
        pauseTree(mapLayer_, pausedMap_);
        pauseTree(enemyLayer_, pausedEnemy_);
    }
    Director::getInstance()->setDepthTest(false);
    // Otherwise the earlier ripple's closing callback would end the renewed freeze too soon.
    grid->stopActionByTag(kFreezeActionTag);
    Action* ripple = Sequence::create(
        Liquid::create(float(seconds), Size(float(kFreezeGridCols), float(kFreezeGridRows)), kFreezeWaves, kFreezeAmplitude),
        StopGrid::create(), CallFunc::create([this] { endFrozenTime(); }));
    ripple->setTag(kFreezeActionTag);
    grid->runAction(ripple);
    // A renewed freeze replaces the circle instead of stacking a second one.
    grid->removeChildByName(kMagicCircleName);
    if (Node* circle = CSLoader::createPlayingNode("fazhen.csb", true)) {
        circle->setName(kMagicCircleName);
        circle->setPosition(Vec2(320, 480));
        grid->addChild(circle, 1000);
    }
    showFrozenIcon(float(seconds));
}

// Runs as the last step of the ripple: hands the layers back, removes the grid and wakes what was
// paused.
void GameLayer::endFrozenTime() {
    if (NodeGrid* grid = getFrozenGrid()) {
        // The call comes from an action running on this very grid, so it is held until the
        // function is done with it.
        RefPtr<Node> keepGrid(grid);
        auto back = [this, grid](Node* layer, int z) {
            // Only a layer still under the grid is moved, so one that has gone elsewhere keeps its
            // place.
            if (!layer || layer->getParent() != grid) return;
            RefPtr<Node> keep(layer);
            layer->removeFromParentAndCleanup(false);
            addChild(layer, z);
        };
        back(mapLayer_, 1);
        back(enemyLayer_, 3);
        pausedGrid_.clear();
        grid->removeFromParent();
    }
    frozen_ = false;
    // A battle paused meanwhile lets them go with its resume.
    if (!isPause_) {
        resumeTree(pausedMap_);
        resumeTree(pausedEnemy_);
    }
}

// The black hole clears the enemies like the bomb, but costs no bomb and shows one animation
// instead of the bursts. The enemies are cleared right away, not when the animation ends.
void GameLayer::clearAllEnemy2() {
    shakeMap(1.5f, 10);
    if (Node* hole = CSLoader::createPlayingNode("hole.csb", false, [](Node* self) { self->removeFromParent(); })) {
        hole->setPosition(Vec2(320, 480));
        addChild(hole, 9);
    }
    if (enemyLayer_) enemyLayer_->clearEnemy();
}

void GameLayer::shakeMap(float duration, float strength) {
    // Screen shake off: the map stays still (the shake only moves the picture).
    if (accessibility::noShake()) return;
    if (mapLayer_) mapLayer_->shakeMap(duration, strength);
}
