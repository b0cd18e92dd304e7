/*
 * Gives a flying actor a picture node that carries its position, hit points that end in an
 * explosion, and a list of its own bullets. Position calls are redirected to the picture, so the
 * world-space boxes are computed by hand from the picture's place. A frame goes through update,
 * which steps the bullets and hands dead ones to RemoveBullet, while damage goes through SubHp to
 * BlowUp and then ChangeDead. Player-side shots are configured by the firePlayer functions and
 * passed to adoptPlayerShot, which puts them among the children and in the list.
 */
#include "actors/PlaneParent.h"

#include "actors/Bullet.h"
#include "actors/BulletML.h"
#include "actors/BulletPatterns.h"
#include "data/BulletData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "ui/Util.h"

#if __has_include("engine/ui/CSLoader.h")
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"
// Without these headers playLayout returns null: bindPlaneTexture then falls back to a plain node
// and BlowUp finishes at once.
#define VK_HAVE_LAYOUTS 1
#endif

namespace {

// A layout node with its timeline playing from frame 0; null when the layout cannot be loaded.
// `onLastFrame` runs at the end of a single play.
eng::Node* playLayout(const std::string& file, bool loop, std::function<void()> onLastFrame = {}) {
#ifdef VK_HAVE_LAYOUTS
    const std::string path = Util::getFullPathByPath(file);
    eng::Node* node = eng::CSLoader::createNode(path);
    if (!node) return nullptr;
    if (eng::Timeline* tl = eng::CSLoader::createTimeline(path)) {
        eng::runTimeline(node, tl);
        if (onLastFrame) tl->setLastFrameCallFunc(std::move(onLastFrame));
        tl->gotoFrameAndPlay(0, loop);
    } else if (onLastFrame) {
        // No timeline means no last frame, so the end is reported here, before the caller has
        // received the node.
        onLastFrame();
    }
    return node;
#else
    (void)file;
    (void)loop;
    (void)onLastFrame;
    return nullptr;
#endif
}

} // namespace

PlaneParent::PlaneParent() { bullets_.reserve(100); }

PlaneParent::~PlaneParent() {
    // Bullets kept elsewhere (the enemy layer's list) must not call back into a plane that is gone.
    for (Bullet* b : bullets_)
        if (b->getOwner() == this) b->setOwner(nullptr);
    removeAllChildrenWithCleanup(true);
    bullets_.clear();
}

bool PlaneParent::init() { return Node::init(); }

void PlaneParent::onEnter() { Node::onEnter(); }

void PlaneParent::onExit() { Node::onExit(); }

void PlaneParent::setWidth(float v) {
    width_ = v;
    Node::setContentSize(eng::Size(width_, height_));
}

void PlaneParent::setHeight(float v) {
    height_ = v;
    Node::setContentSize(eng::Size(width_, height_));
}

void PlaneParent::setPosition(const eng::Vec2& p) {
    if (picture_) picture_->setPosition(p);
    else loosePosition_ = p;
}

const eng::Vec2& PlaneParent::getPosition() const { return picture_ ? picture_->getPosition() : loosePosition_; }

void PlaneParent::bindPlaneTexture(const char* file) {
    // Read before the old picture goes: with picture_ null, getPosition would answer with
    // loosePosition_ and the plane would jump.
    const eng::Vec2 at = getPosition();
    if (picture_) {
        removeChild(picture_, true);
        picture_ = nullptr;
    }
    eng::Node* node = file ? playLayout(file, true) : nullptr;
    if (!node) {
        // Without its layout the plane still needs a picture node to carry its position.
        eng::log("PlaneParent: no picture for \"%s\"", file ? file : "");
        node = eng::Node::create();
    }
    addChild(node, 5);
    picture_ = node;
    picture_->setPosition(at);
}

// World position of a point given in the plane's space. The node's own transform is not used:
// it is built from getPosition(), which this class redirects to the picture.
static eng::Vec2 planeToWorld(const PlaneParent* plane, const eng::Vec2& p) {
    // The qualified call reads the node's own stored position, since the virtual one would return
    // the picture's and count it twice.
    eng::Vec2 local = p + plane->Node::getPosition();
    return plane->getParent() ? plane->getParent()->convertToWorldSpace(local) : local;
}

eng::Rect PlaneParent::getBoundingBox() const {
    eng::Vec2 c = planeToWorld(this, getPosition());
    return eng::Rect(c.x - width_ / 2, c.y - height_ / 2, width_, height_);
}

eng::Rect PlaneParent::getRealBoundingBox() const {
    eng::Vec2 c = planeToWorld(this, getPosition());
    return eng::Rect(c.x - realWidth_ / 2, c.y - realHeight_ / 2, realWidth_, realHeight_);
}

std::array<eng::Vec2, 4> PlaneParent::getPoints() const {
    const eng::Vec2& p = getPosition();
    const float w = realWidth_ / 2, h = realHeight_ / 2;
    return {eng::Vec2(p.x - w, p.y + h), eng::Vec2(p.x + w, p.y + h), eng::Vec2(p.x - w, p.y - h),
            eng::Vec2(p.x + w, p.y - h)};
}

bool PlaneParent::getIsInVisible() const {
    const eng::Vec2& p = getPosition();
    return p.x >= 0 && p.x <= 640 && p.y >= 0 && p.y <= 960;
}

void PlaneParent::StartFire() {
    setIsFire(true);
    setCount(0);
}

void PlaneParent::StopFire() {
    setIsFire(false);
    setCount(0);
}

// A plane at (320, 200) with width 60 on a 960 high screen sweeps x 290 to 350 and y 200 to 960.
// The damage loses its fraction in the cast.
void PlaneParent::clearWithLaser(float width, float damage, bool clearBullets) {
    BattleSweeps* sweeps = BattleSweeps::get();
    if (!sweeps) return;
    const eng::Vec2& p = getPosition();
    const float top = eng::Director::getInstance()->getVisibleSize().height;
    eng::Rect beam(p.x - width / 2, p.y, width, top - p.y);
    sweeps->clearAllEnemyInRect(beam, int(damage), 0, false);
    if (clearBullets) sweeps->clearAllBulletInRect(beam);
}

void PlaneParent::update(float dt) {
    Bullet::stepAll(bullets_, dt, [this](Bullet* b, size_t i) {
        // Recorded just before the removal so that RemoveBullet finds the slot without searching
        // the list.
        walkIndex_ = i;
        RemoveBullet(b); // the last bullet now sits at i
    });
    walkIndex_ = 0;
}

void PlaneParent::RemoveBullet(Bullet* b) {
    if (!b) return;
    removeChild(b, true);
    long index = -1;
    // The recorded slot is a hint, checked for range and identity; a call from outside the walk
    // can fall back to the search. A negative index, for a bullet that is not in the list, leaves
    // the list alone.
    if (walkIndex_ < bullets_.size() && bullets_[walkIndex_] == b) index = long(walkIndex_);
    else index = bullets_.getIndex(b);
    if (index >= 0) bullets_.swapRemove(size_t(index));
}

void PlaneParent::clearBullet() {
    for (size_t i = bullets_.size(); i-- > 0;) removeChild(bullets_[i], true);
    bullets_.clear();
}

// Hp 100 and damage 120 leave -20 and start BlowUp, which is virtual, so a derived plane runs its
// own death. Hp 80 of 100 with damage -50 reaches 130 and is cut back to 100.
void PlaneParent::SubHp(int damage) {
    setHp(getHp() - damage);
    if (getHp() <= 0) BlowUp();
    if (getHp() > getMaxHp()) setHp(getMaxHp());
}

// Dying has two stages: the dead state is set now, while isDead waits for ChangeDead at the end of
// the explosion. The explosion hangs on the plane and not on the picture, because the picture is
// hidden and would hide its children too.
void PlaneParent::BlowUp() {
    if (getIsDead()) return;
    setIsDeadState(true);
    if (picture_) {
        picture_->setVisible(false);
        picture_->stopAllActions();
    }
    eng::Node* boom = playLayout("xiaobaozha.csb", false, [this] { ChangeDead(); });
    if (boom) {
        addChild(boom, 100);
        boom->setPosition(getPosition());
    } else {
        ChangeDead(); // nothing to wait for
    }
}

void PlaneParent::ChangeDead() {
    setIsDead(true);
    setIsDeadState(true);
    setVisible(false);
}

// A state passed to fire belongs to the callee, so a plane that fires nothing still has to delete
// it.
void PlaneParent::fire(bullet_data*, float, BulletMLState* state, double, double) { delete state; }

void PlaneParent::fire(Bullet*, BulletMLState* state, double, double) { delete state; }

void PlaneParent::loadPatternParsers(const std::vector<std::string>& names) {
    parsers_.clear();
    for (const std::string& n : names) parsers_.push_back(PatternParser::load("xml/" + n));
}

// A period of 5 is due at counts 0, 5 and 10. The test for at least 1 comes first and keeps the
// modulo from dividing by zero.
bool PlaneParent::isLineDue(const bullet_data* data, int count) {
    return data && data->speed >= 1 && count % data->speed == 0;
}

void PlaneParent::addOwnBullet(Bullet* b) { bullets_.pushBack(b); }

void PlaneParent::adoptPlayerShot(Bullet* b) {
    b->setIsPlayer(true);
    b->setTarget(nullptr);
    addChild(b);
    addOwnBullet(b);
}

void PlaneParent::firePlayerShot(bullet_data* data, float damage, double direction, double speed) {
    if (getIsDead()) return;
    Bullet* b = Bullet::addBullet(this, data, direction, speed, true, false);
    if (!b) return;
    b->setDamage(damage);
    b->bindBulletBehavior();
    adoptPlayerShot(b);
}

void PlaneParent::firePlayerShot(bullet_data* data, float damage, BulletMLState* state, double direction, double speed) {
    // addBullet has not taken the state on this path, so it is deleted here.
    if (getIsDead()) {
        delete state;
        return;
    }
    Bullet* b = Bullet::addBullet(this, data, state, false); // takes the state
    if (!b) return;
    b->setDegrees(direction);
    b->setSpeed(speed);
    b->setDamage(damage);
    adoptPlayerShot(b);
}

void PlaneParent::firePlayerChild(Bullet* parent, double direction, double speed) {
    if (getIsDead() || !parent) return;
    Bullet* b = Bullet::addBullet(this, parent->getBulletdata(), direction, speed, true, false);
    if (!b) return;
    b->setDamage(parent->getDamage());
    b->setAttribute(parent->getAttribute());
    b->setPosition(parent->getPosition());
    adoptPlayerShot(b);
}

void PlaneParent::firePlayerChild(Bullet* parent, BulletMLState* state, double direction, double speed) {
    if (getIsDead() || !parent) {
        delete state;
        return;
    }
    Bullet* b = Bullet::addBullet(this, parent->getBulletdata(), state, false);
    if (!b) return;
    b->setDegrees(direction);
    b->setSpeed(speed);
    b->setDamage(parent->getDamage());
    b->setAttribute(parent->getAttribute());
    b->setPosition(parent->getPosition());
    adoptPlayerShot(b);
}
