/*
 * Builds a pick-up from its prop record, moves it and applies its effect. The pop-out arc runs as
 * an action, while update adds the map fall and the pull towards the heroine to the same position.
 * When the arc ends, a landing item is flagged, which frees a lollipop from the range limit, and
 * any other item is taken out of the stage. Picking up is a separate call, showFunction, which
 * leaves removing the item to its caller.
 */
#include "actors/Item.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "actors/EffectTextIds.h"
#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "actors/StageBattle.h"
#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/GameData.h"
#include "data/PropsData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"
#include "ui/Util.h"

namespace {

// Spark kinds of PlayerPlane::ShowKickEffect and the "on the plane" position.
constexpr int kSparkStar = 0;
constexpr int kSparkPlane = 1;
constexpr int kSparkPower = 3;
const eng::Vec2 kOnPlane(-100, -100);

void playSound(int id) {
    if (SoundManager* s = SoundManager::getInstance()) s->playEffect(id, false);
}

// An arc that ends off screen takes the item out of the stage script's list; without one the item
// only leaves the scene.
void loseItem(EnemyLayer* layer, Item* item) {
    if (layer) layer->removeItem(item);
    else item->releaseItem();
}

eng::Node* loopLayout(const std::string& name) {
    const std::string path = Util::getFullPathByPath(name);
    eng::Node* node = eng::CSLoader::createNode(path);
    if (!node) {
        eng::log("Item: cannot load the layout %s", name.c_str());
        return nullptr;
    }
    eng::Timeline* tl = eng::CSLoader::createTimeline(path);
    if (!tl) tl = eng::Timeline::create();
    eng::runTimeline(node, tl);
    tl->gotoFrameAndPlay(0, true);
    return node;
}

} // namespace

Item::Item() = default;
Item::~Item() = default;

// A failed init deletes the item directly, because it has not been handed to the autorelease pool
// yet.
Item* Item::create(int id) {
    auto* item = new Item();
    if (item->init(id)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool Item::init(int id) {
    if (!eng::Node::init()) return false;
    auto* table = GameDataManger::getInstance()->getData<PropsData>("PropsData");
    data_ = table ? table->getDataById(id) : nullptr;
    if (!data_) {
        eng::log("Item: no prop record %d", id);
        return false;
    }
    id_ = id;
    setContentSize(eng::Size(float(data_->width), float(data_->height)));
    std::string layout = data_->effect;
    // A lollipop replaces the record's layout with a randomly numbered one. If no picture loads,
    // init still succeeds and the item works without one.
    if (id == LOLLIPOP) layout = "dj_tang_" + std::to_string(eng::Random::game().intRange(1, 4)) + ".csb";
    if (!layout.empty() && (picture_ = loopLayout(layout))) {
        picture_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        picture_->setPosition(eng::Vec2(float(data_->width) / 2, float(data_->height) / 2));
        addChild(picture_);
    }
    return true;
}

// The numbers are drawn into locals because C++ leaves the evaluation order of call arguments
// open; drawn inside the call, the same random sequence could give different arcs.
void Item::startDrop(const eng::Vec2& from, bool land) {
    eng::Random& r = eng::Random::game();
    int a = r.intRange(-50, 50);
    int h = r.intRange(200, 400);
    int pace = r.intRange(500, 600);
    startDrop(from, land, a, h, pace);
}

void Item::startDrop(const eng::Vec2& from, bool land, int a, int h, int pace) {
    setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    setPosition(from);
    // The item ends twice `a` to the side, but never left of x = 10. From (50, 600) with a = -50
    // the sum is -50, so the end is (10, -100), or (10, 550) when it lands.
    eng::Vec2 end(std::max(from.x + 2.0f * float(a), 10.0f), land ? from.y - 50 : -100.0f);
    // With h = 300, a start at y = 600 and pace 500 the arc takes 1.8 s. A pace below 1 counts as
    // 1, which rules out a division by zero.
    float seconds = (float(h) + from.y) / float(std::max(pace, 1));
    if (seconds <= 0) seconds = 0.01f; // a start below the screen still runs its end
    // Relative form: the pull of the same frames adds to the arc instead of being undone by it.
    eng::BezierConfig c;
    c.control1 = eng::Vec2::ZERO;
    c.control2 = eng::Vec2(float(a), float(h));
    c.end = end - from;
    // A second drop replaces the arc in flight; two relative arcs running together would add up.
    stopActionByTag(kArcActionTag);
    // The callback holds a bare `this`; the tag lets onExit stop the arc before it can fire on an
    // item that has left.
    auto* arc = eng::Sequence::create(eng::BezierBy::create(seconds, c),
                                      eng::CallFunc::create([this, land] { arcEnded(land); }));
    arc->setTag(kArcActionTag);
    runAction(arc);
}

void Item::arcEnded(bool land) {
    if (land) {
        landed_ = true;
        return;
    }
    loseItem(StageBattle::get()->getEnemy_Layer(), this);
}

// The map's speed is read once here, so later changes do not reach an item already falling. If the
// map stands still too, the next update ends the fall.
void Item::drop(float mapSpeed) {
    if (mapSpeed == 0) mapSpeed = StageBattle::get()->getMapSpeed();
    fallSpeed_ = mapSpeed;
    falling_ = true;
}

// Goes through world space because the picture and the item can have different parents. `out` is
// untouched when this returns false.
bool Item::heroineTarget(eng::Vec2& out) const {
    PlayerPlane* plane = PlayerPlane::peekInstance();
    eng::Node* picture = plane ? plane->getPlaneTexture() : nullptr;
    if (!picture) return false;
    eng::Vec2 world = picture->getParent() ? picture->getParent()->convertToWorldSpace(picture->getPosition())
                                           : picture->getPosition();
    out = getParent() ? getParent()->convertToNodeSpace(world) : world;
    return true;
}

// Steps are per call, not scaled by dt. The fall comes first, so the pull measures from the
// lowered position. While the heroine is dead the sink adds to the fall: at fall speed 3 the item
// drops 8 points.
void Item::update(float) {
    if (falling_) {
        if (fallSpeed_ == 0) falling_ = false;
        else setPositionY(getPositionY() - fallSpeed_);
    }
    PlayerPlane* plane = PlayerPlane::peekInstance();
    if (!plane) return;
    if (plane->getIsDead()) {
        setPositionY(getPositionY() - kDeadSink);
        return;
    }
    eng::Vec2 target;
    if (!heroineTarget(target)) return;
    eng::Vec2 to = target - getPosition();
    // An offset of (60, 80) gives d = 100, and a pull speed of 25 then moves the item by (15, 20).
    // At d = 0 it stays put, which avoids dividing by zero.
    float d = std::sqrt(to.x * to.x + to.y * to.y);
    bool pull = false;
    // Before landing, a lollipop obeys the range like other items. The magnet is asked on each
    // update, so the reach shrinks again once it ends.
    if (id_ == LOLLIPOP && landed_) {
        pull = true;
    } else {
        currentRange_ = StageBattle::get()->getIsMagnetic() ? magnetRange_ : normalRange_;
        pull = d <= float(currentRange_);
    }
    // A full step even when closer than one: picking up is the collision pass's business.
    if (pull && d > 0) setPosition(getPosition() + to * (float(pullSpeed_) / d));
}

// Sprints, ONCE_HUDUN, fire power and healing do nothing when the heroine is missing or dying,
// while the other kinds still take effect. Those can run without a plane, so both lambdas test for
// it.
void Item::showFunction() {
    PlayerPlane* plane = PlayerPlane::peekInstance();
    StageBattle* battle = StageBattle::get();
    const bool dying = !plane || plane->getIsDead() || plane->getIsDeadState();
    auto spark = [plane](int kind, const eng::Vec2& at) {
        if (plane) plane->ShowKickEffect(kind, at);
    };
    auto text = [plane](int id) {
        if (plane) plane->showEffectText(id);
    };
    eng::Vec2 here = getParent() ? getParent()->convertToWorldSpace(getPosition()) : getPosition();
    switch (id_) {
    case SPRINT:
        if (dying) return;
        spark(kSparkPlane, kOnPlane);
        battle->startSprint(true, 0, 0);
        break;
    case ONCE_HUDUN:
        if (dying) return;
        playSound(sfx::kShield);
        spark(kSparkPlane, kOnPlane);
        battle->startOnceHudun();
        text(id_);
        break;
    case MAGNET:
        playSound(sfx::kMagnet);
        spark(kSparkPlane, kOnPlane);
        battle->startMagnetic();
        text(id_);
        break;
    case FIRE_X5:
    case FIRE_MAX:
        if (dying) return;
        playSound(sfx::kFirePower);
        spark(kSparkPower, kOnPlane);
        if (id_ == FIRE_X5) battle->playerFireX5();
        else battle->playerFireMax();
        text(id_);
        break;
    case HEAL:
        if (dying) return;
        playSound(sfx::kHeal);
        spark(kSparkPlane, kOnPlane);
        battle->addPlayerHp();
        text(id_);
        break;
    case HUDUN:
        playSound(sfx::kShield);
        spark(kSparkPlane, kOnPlane);
        battle->startHudun();
        text(id_);
        break;
    case BALL_FIRE:
    case BALL_WATER:
    case BALL_WOOD: {
        // Ball kinds: 0 water, 1 wood, 2 fire; their texts are the ball shot texts.
        const int kind = id_ == BALL_FIRE ? 2 : id_ == BALL_WATER ? 0 : 1;
        const int textId = id_ == BALL_FIRE    ? effect_text::kFireBall
                           : id_ == BALL_WATER ? effect_text::kWaterBall
                                               : effect_text::kWoodBall;
        playSound(sfx::kShield);
        text(textId);
        battle->addBall(kind);
        break;
    }
    case STAR:
    case STAR5:
    case STAR10:
    case LOLLIPOP: {
        // STAR and LOLLIPOP both count as 1 and share the star sound; 5 and 10 use the gem sound.
        const int stars = id_ == STAR5 ? 5 : id_ == STAR10 ? 10 : 1;
        playSound(stars == 1 ? sfx::kStar : sfx::kGem);
        spark(kSparkStar, here);
        battle->addStars(stars);
        break;
    }
    case SPRINT2:
        if (dying) return;
        spark(kSparkPlane, kOnPlane);
        battle->startSprint(true, 1, 0);
        text(id_);
        break;
    default:
        spark(kSparkPlane, kOnPlane);
        break;
    }
}

void Item::releaseItem() { removeFromParent(); }

void Item::onExit() {
    // An arc must not report the end of an item that has left the scene.
    stopActionByTag(kArcActionTag);
    eng::Node::onExit();
}
