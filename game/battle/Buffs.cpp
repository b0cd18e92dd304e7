#include "battle/Buffs.h"

#include <algorithm>

#include "actors/PlayerPlane.h"
#include "audio/SoundManager.h"
#include "battle/BattleHooks.h"
#include "battle/GameLayer.h"
#include "battle/MapLayer.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/PropsData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/render/Label.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Menu.h"
#include "engine/ui/ScrollView.h"

using namespace eng;

namespace {

constexpr int kOfferTimerTag = 3002; // the offer's radial timer, child of its board

// May be null, so callers test it each time instead of keeping the pointer.
PlayerPlane* heroine() { return PlayerPlane::peekInstance(); }

// Accepts a null icon, so the result of getEffectIcon() can be passed straight in. Null also means
// an icon that was built without its overlay.
ProgressTimer* overlayOf(Node* icon) { return icon ? dynamic_cast<ProgressTimer*>(icon->getChildByTag(BuffManager::kOverlayTag)) : nullptr; }

} // namespace

BuffManager::BuffManager(GameLayer& battle) : battle_(battle) {}

// Uses battle_ and list_, so the battle layer must still be usable when the manager is destroyed.
BuffManager::~BuffManager() {
    // The timers capture this manager: none may outlive it.
    battle_.unschedule(kHudunKey);
    battle_.unschedule(kMagnetKey);
    battle_.unschedule(kFireKey);
    battle_.unschedule(kReviveDashKey);
    // Icon timers and the offer's button also call back into this object, so cancelling the
    // schedules alone is not enough.
    stopIconActions();
    closeSprintOffer();
}

// A timer runs on the overlay when there is one and on the icon otherwise, so both are stopped.
// The icons stay in the row.
void BuffManager::stopIconActions() {
    if (!list_) return;
    for (Node* icon : list_->getItems()) {
        icon->stopAllActions();
        if (ProgressTimer* overlay = overlayOf(icon)) overlay->stopAllActions();
    }
}

MapLayer* BuffManager::map() const { return battle_.getMap_Layer(); }

// A type-1 bonus of 2, for example, makes the magnet last 8 + 2 = 10 seconds.
float BuffManager::magnetSeconds() { return kMagnetSeconds + float(GameLayer::passiveBonus(1)); }

float BuffManager::fireSeconds(bool max) { return kFireSeconds + float(GameLayer::passiveBonus(max ? 6 : 5)); }

// ---- sprints ----

void BuffManager::startSprint(bool on, int type, float seconds) {
    if (PlayerPlane* plane = heroine()) plane->showEffect(PlayerPlane::kEffectWudi);
    // The transfer flight leaves isSprint_ and the distance untouched, so stepSprint() does not
    // count it and no icon appears.
    if (!on) {
        if (MapLayer* m = map()) m->MapSpeedUP2();
        return;
    }
    if (SoundManager* s = SoundManager::getInstance()) s->playEffect(kSprintSound, true);
    if (MapLayer* m = map()) m->MapSpeedUP();
    // A sprint taken during a sprint starts over; the heroine is already big.
    const bool wasBig = isSprint_;
    // Set before the icon is placed, together with the type, because the icon's end and
    // stepSprint() both decide by sprintType_ what to do.
    isSprint_ = true;
    sprintDis_ = 0;
    sprintType_ = type;
    if (PlayerPlane* plane = heroine(); plane && !wasBig) plane->changeSize(true);
    if (type == SPRINT_REVIVE) {
        float s = seconds > 0 ? seconds : kReviveDashSeconds;
        // The dash has one clock. With an icon, its timer ends the dash through
        // removeEffectIcon(), and a schedule left from an earlier start is dropped.
        if (placeIcon("zt_chongci2.png", s, ICON_REVIVE_DASH)) {
            battle_.unschedule(kReviveDashKey);
        } else {
            // Without its icon the dash still has to end on time.
            battle_.scheduleOnce([this](float) { reviveDashOver(); }, s, kReviveDashKey);
        }
    } else {
        // Zero seconds means no timer: stepSprint() fills this icon by distance and removes it.
        placeIcon("zt_chongci.png", 0, ICON_SPRINT);
    }
}

// Leaves sprintType_ as it was and does not touch the icon row; removing the icon is up to the
// caller.
void BuffManager::stopSprint() {
    if (SoundManager* s = SoundManager::getInstance()) s->stopEffect(kSprintSound);
    isSprint_ = false;
    sprintDis_ = 0;
    if (MapLayer* m = map()) m->MapSpeedDown();
    if (PlayerPlane* plane = heroine()) {
        plane->changeSize(false);
        plane->stopEffect(PlayerPlane::kEffectWudi);
    }
}

// Adds the map speed once per call. At a speed of 10 a long sprint gains 0.2 percent a frame and
// ends after 500 frames, a short one after 200. The revive dash is left out because it runs on
// time, not on distance.
void BuffManager::stepSprint(float mapSpeed) {
    if (!isSprint_ || (sprintType_ != SPRINT_LONG && sprintType_ != SPRINT_SHORT)) return;
    sprintDis_ += mapSpeed;
    const float length = sprintType_ == SPRINT_SHORT ? kShortSprintLength : kLongSprintLength;
    const float percent = sprintDis_ * 100.0f / length;
    if (ProgressTimer* overlay = overlayOf(getEffectIcon(ICON_SPRINT))) overlay->setPercentage(std::min(percent, 100.0f));
    if (percent >= 100.0f) {
        stopSprint();
        removeEffectIcon(ICON_SPRINT);
    }
}

// The type test makes a late end harmless: if another sprint has since set a different type, the
// old dash no longer kills the heroine.
void BuffManager::reviveDashOver() {
    if (sprintType_ != SPRINT_REVIVE) return;
    stopSprint();
    // Her death takes the normal flow, where the revive dash is no longer available.
    if (PlayerPlane* plane = heroine()) plane->BlowUp();
}

// Takes the icon out through the list itself. Going through removeEffectIcon() would count as the
// dash running out and blow the heroine up. The sprint flag and type are kept, so the dash is
// still on while held.
void BuffManager::holdReviveDash() {
    battle_.unschedule(kReviveDashKey);
    Node* icon = getEffectIcon(ICON_REVIVE_DASH);
    if (!icon || !list_) return;
    long index = list_->getIndex(icon);
    if (index >= 0) list_->removeItem(index);
}

// The offer appears only in an endless run, with at least one prop in the profile, and not after
// it has been used or has expired in this battle.
void BuffManager::startStageSprint() {
    if (PlayerLayer* players = battle_.getPlayer_layer()) players->startFire();
    BaseGameData* profile = BaseGameData::getInstance();
    if (battle_.getStageType() == GameLayer::ENDLESS && profile->gettujinNum() >= 1 && !offerShown_ && !offer_)
        showSprintOffer();
    if (profile->getGuideBoom()) {
        // Pausing without the tutorial would freeze the battle for good.
        Node* guide = GameLayer::panels().createGuide("GuideIntroduce", 1);
        if (!guide) {
            log("BuffManager: no bomb tutorial to show");
            return;
        }
        battle_.pauseGame();
        battle_.addChild(guide, GameLayer::kGuideZ);
    }
}

// Pictures are optional and simply left out when missing; only a failure to build the menu gives
// up. In that case offer_ stays empty and offerShown_ stays false.
void BuffManager::showSprintOffer() {
    Layer* ui = battle_.getUILayer();
    if (!ui) return;
    const Size size(150, 200);
    Scale9Sprite* board = Scale9Sprite::createWithSpriteFrameName("zd_ban2.png", Rect(15, 15, 10, 10));
    Node* face = board;
    if (board) {
        board->setContentSize(size);
        board->setOpacity(180);
    } else {
        // The offer still works without its frame; only the board is missing.
        face = Node::create();
        face->setContentSize(size);
    }
    if (Sprite* prop = Sprite::createWithSpriteFrameName("dj_chongci.png")) {
        prop->setScale(1.3f);
        prop->setPosition(Vec2(size.width / 2, size.height / 2 + 10));
        face->addChild(prop, 1);
    }
    ProgressTimer* timer = nullptr;
    if (Sprite* ring = Sprite::create("game/zd_ban3.png")) {
        timer = ProgressTimer::create(ring);
        if (timer) {
            timer->setType(ProgressTimer::Type::RADIAL);
            timer->setMidpoint(Vec2(0.5f, 0.6f));
            timer->setPercentage(0);
            timer->setPosition(Vec2(size.width / 2, size.height / 2));
            face->addChild(timer, 2, kOfferTimerTag);
        }
    }
    if (Label* caption = Label::createWithTTF("无敌突进", "fonts/YAFont.ttf", 20)) {
        caption->setTextColor(Color4B(26, 122, 162, 255));
        caption->setPosition(Vec2(75, 30));
        face->addChild(caption, 3);
    }
    auto* item = MenuItemSprite::create(face, nullptr, [this](Ref* sender) { useSprint1(sender); });
    Menu* menu = item ? Menu::create(item) : nullptr;
    if (!menu) {
        log("BuffManager: the sprint offer could not be built");
        return;
    }
    item->setPosition(Vec2(320, 700));
    menu->setPosition(Vec2::ZERO);
    ui->addChild(menu, kOfferZ, kOfferMenuTag);
    // From here on a non-empty offer_ means the offer is open; useSprint1() and closeSprintOffer()
    // rely on that.
    offer_ = menu;
    // Letting the offer run out counts as shown, just as using it does, so startStageSprint() does
    // not bring it back.
    auto expire = [this] {
        offerShown_ = true;
        closeSprintOffer();
    };
    // The 5 s run on the timer (or on the menu without it), so the battle's pause holds them.
    Node* clock = timer ? static_cast<Node*>(timer) : menu;
    // With the ring, filling it from 0 to 100 percent is itself the five-second wait; without it a
    // plain delay takes the same time.
    FiniteTimeAction* wait = timer ? static_cast<FiniteTimeAction*>(ProgressTo::create(kOfferSeconds, 100))
                                   : DelayTime::create(kOfferSeconds);
    clock->runAction(Sequence::create(wait, CallFunc::create(expire)));
}

// Can be reached from the menu's own button or timer, so a local reference keeps the menu alive
// until it has been detached. Clearing offer_ first turns a nested call into a no-op.
void BuffManager::closeSprintOffer() {
    if (!offer_) return;
    RefPtr<Node> menu = offer_;
    offer_.reset();
    menu->removeFromParent();
}

void BuffManager::useSprint1(Ref*) {
    // A press that arrives after the offer has closed must neither start a sprint nor spend a
    // prop.
    if (!offer_) return;
    offerShown_ = true;
    startSprint(true, SPRINT_LONG, 0);
    BaseGameData::getInstance()->changePropsNum(prop::kStartDash, -1);
    closeSprintOffer();
}

// ---- shields, magnet, fire power, heal ----

void BuffManager::startHudun() {
    // Dropping the pending end first gives a full five seconds from now: taken again after 3
    // seconds, the shield ends at 8, not at 5.
    battle_.unschedule(kHudunKey);
    isHudun_ = true;
    if (PlayerPlane* plane = heroine()) plane->showEffect(PlayerPlane::kEffectHudun);
    battle_.scheduleOnce([this](float dt) { updateHudun(dt); }, kHudunSeconds, kHudunKey);
    // The icon's timer only shows the time left; the shield itself ends through the schedule
    // above, so it works without a row.
    placeIcon("zt_hudun1.png", kHudunSeconds, ICON_HUDUN);
}

void BuffManager::updateHudun(float) {
    isHudun_ = false;
    if (PlayerPlane* plane = heroine()) plane->stopEffect(PlayerPlane::kEffectHudun);
}

// No flag is set here and no end is scheduled: the icon stays until stopOnceHudun() removes it.
void BuffManager::startOnceHudun() {
    if (PlayerPlane* plane = heroine()) plane->showEffect(PlayerPlane::kEffectOnceHudun);
    placeIcon("zt_hudun2.png", 0, ICON_ONCE_HUDUN);
}

// Touches only the icon; the effect on the heroine is not stopped here.
void BuffManager::stopOnceHudun() { removeEffectIcon(ICON_ONCE_HUDUN); }

void BuffManager::startMagnetic() {
    battle_.unschedule(kMagnetKey);
    // Read once so that the schedule and the icon get the same length.
    const float seconds = magnetSeconds();
    isMagnetic_ = true;
    if (PlayerPlane* plane = heroine()) plane->showEffect(PlayerPlane::kEffectMagnet);
    battle_.scheduleOnce([this](float dt) { updateMagnetic(dt); }, seconds, kMagnetKey);
    placeIcon("zt_xitieshi.png", seconds, ICON_MAGNET);
}

void BuffManager::updateMagnetic(float) {
    isMagnetic_ = false;
    if (PlayerPlane* plane = heroine()) plane->stopEffect(PlayerPlane::kEffectMagnet);
}

// Shares its key with playerFireMax(), so whichever level is taken last decides when normal fire
// returns. Without bonuses, double fire taken at 0 and max fire at 4 seconds give normal fire at
// 14, not at 10.
void BuffManager::playerFireX5() {
    battle_.unschedule(kFireKey);
    const float seconds = fireSeconds(false);
    if (PlayerPlane* plane = heroine()) plane->setFireType(PlayerPlane::FIRE_X5);
    battle_.scheduleOnce([this](float dt) { playerFireNormal(dt); }, seconds, kFireKey);
    placeIcon("zt_shuangbei.png", seconds, ICON_FIRE_X5);
}

void BuffManager::playerFireMax() {
    battle_.unschedule(kFireKey);
    const float seconds = fireSeconds(true);
    if (PlayerPlane* plane = heroine()) plane->setFireType(PlayerPlane::FIRE_MAX);
    battle_.scheduleOnce([this](float dt) { playerFireNormal(dt); }, seconds, kFireKey);
    placeIcon("zt_huolimax.png", seconds, ICON_FIRE_MAX);
}

void BuffManager::playerFireNormal(float) {
    if (PlayerPlane* plane = heroine()) plane->setFireType(PlayerPlane::FIRE_NORMAL);
}

// Heals a fifth of her maximum: 100 points for a maximum of 500.
void BuffManager::addPlayerHp() {
    if (PlayerPlane* plane = heroine()) plane->addPlayerHP(float(plane->getMaxHp()) * 0.2f);
}

// ---- the icon row ----

void BuffManager::setIconList(ui::ListView* list) {
    // Setting the same list again keeps its icons and their timers running.
    if (list_ && list_.get() != list) {
        // The icons of a row given up go with it, their timers stopped.
        stopIconActions();
        list_->removeAllItems();
    }
    list_ = list;
    if (list_) list_->setItemsMargin(kIconMargin);
}

ui::ListView* BuffManager::getIconList() { return list_.get(); }

// Takes the first match; placeIcon() restarts an existing tag instead of adding a second icon, so
// there is one per buff.
Node* BuffManager::getEffectIcon(int tag) const {
    if (!list_) return nullptr;
    for (Node* icon : list_->getItems())
        if (icon->getTag() == tag) return icon;
    return nullptr;
}

float BuffManager::getIconPercent(int tag) const {
    ProgressTimer* overlay = overlayOf(getEffectIcon(tag));
    return overlay ? overlay->getPercentage() : -1.0f;
}

void BuffManager::showEffectIcon(const std::string& picture, float seconds, int tag) { placeIcon(picture, seconds, tag); }

// The end callback holds a plain pointer to the icon, since a counted one stored in the icon's own
// action would keep the icon alive through itself.
void BuffManager::runIconTimer(Node* icon, float seconds) {
    RefPtr<Node> keep(icon);
    auto done = CallFunc::create([this, icon] { removeEffectIcon(icon); });
    if (ProgressTimer* overlay = overlayOf(icon)) {
        overlay->runAction(Sequence::create(ProgressTo::create(seconds, 100), done));
    } else {
        icon->runAction(Sequence::create(DelayTime::create(seconds), done));
    }
}

// Returns null when nothing could be shown, which startSprint() uses to give the revive dash
// another clock. An icon already in the row is reused whatever the picture, so the tag alone
// identifies a buff.
Node* BuffManager::placeIcon(const std::string& picture, float seconds, int tag) {
    if (Node* icon = getEffectIcon(tag)) {
        // A restart: the fill starts again from empty.
        icon->stopAllActions();
        if (ProgressTimer* overlay = overlayOf(icon)) {
            overlay->stopAllActions();
            overlay->setPercentage(0);
        }
        if (seconds > 0) runIconTimer(icon, seconds);
        return icon;
    }
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(picture);
    if (!frame) {
        log("BuffManager: no icon picture %s", picture.c_str());
        return nullptr;
    }
    ui::ListView* row = getIconList();
    if (!row) return nullptr;
    Sprite* face = Sprite::createWithSpriteFrame(frame);
    ui::Layout* icon = ui::Layout::create();
    if (!face || !icon) return nullptr;
    const Size size = face->getContentSize();
    icon->setContentSize(size);
    icon->setTag(tag);
    face->setAnchorPoint(Vec2::ZERO);
    face->setPosition(Vec2::ZERO);
    icon->addChild(face, 0);
    Sprite* shade = Sprite::createWithSpriteFrameName("zt_mengban.png");
    if (ProgressTimer* overlay = shade ? ProgressTimer::create(shade) : nullptr) {
        // Grows from the bottom upwards as the time is used.
        overlay->setType(ProgressTimer::Type::BAR);
        overlay->setMidpoint(Vec2(0.5f, 0));
        overlay->setBarChangeRate(Vec2(0, 1));
        overlay->setAnchorPoint(Vec2::ZERO);
        overlay->setPosition(Vec2::ZERO);
        // With 18 of 24 seconds left the fill starts at 25 percent and covers the other 75 in 18
        // seconds, the same pace as a full dash.
        float start = 0;
        // A resumed revive dash shows the part of its 24 s already used.
        if (tag == ICON_REVIVE_DASH && seconds > 0)
            start = std::clamp((kReviveDashSeconds - seconds) * 100.0f / kReviveDashSeconds, 0.0f, 100.0f);
        overlay->setPercentage(start);
        icon->addChild(overlay, 1, kOverlayTag);
    }
    if (seconds > 0) runIconTimer(icon, seconds);
    row->pushBackCustomItem(icon);
    return icon;
}

// Does nothing for an icon that is not in the row, so a second removal has no effect.
void BuffManager::removeEffectIcon(Node* icon) {
    if (!icon || !list_) return;
    long index = list_->getIndex(icon);
    if (index < 0) return;
    // The call may come from the icon's own timer, and taking it out of the list could otherwise
    // free it while it is still in use here.
    RefPtr<Node> keep(icon);
    // Reached both when the timer runs out and when the icon is removed by tag, so either way the
    // dash ends and the heroine blows up. holdReviveDash() is the way to remove it without that.
    if (icon->getTag() == ICON_REVIVE_DASH && sprintType_ == SPRINT_REVIVE) {
        battle_.unschedule(kReviveDashKey);
        reviveDashOver();
        index = list_->getIndex(icon); // the death may have changed the row
        if (index < 0) return;
    }
    icon->stopAllActions();
    if (ProgressTimer* overlay = overlayOf(icon)) overlay->stopAllActions();
    list_->removeItem(index);
}

void BuffManager::removeEffectIcon(int tag) { removeEffectIcon(getEffectIcon(tag)); }

// As with the other icons, a time of zero or less shows it without a timer, until something
// removes it.
void BuffManager::showLaserIcon(int seconds) { placeIcon("zt_miao.png", float(seconds), ICON_LASER); }
void BuffManager::showBatIcon(int seconds) { placeIcon("zt_laien.png", float(seconds), ICON_BAT); }
void BuffManager::showFrozenIcon(float seconds) { placeIcon("zt_xun.png", seconds, ICON_FROZEN); }
