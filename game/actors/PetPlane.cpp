/*
 * Flies a partner that repeats the heroine's path with a delay and fires only while she does. init
 * loads the pattern parsers before rolling damages, since there is one damage per parser and
 * fireSimple reads both lists at index 0. Each update records her position, moves the partner to
 * an older one plus its side offset, and advances the firing count. The beam is a child of the
 * picture, found by tag and independent of the bullet line.
 */
#include "actors/PetPlane.h"

#include <string>
#include <vector>

#include "actors/Bullet.h"
#include "actors/BulletPatterns.h"
#include "actors/PlayerPlane.h"
#include "data/BulletData.h"
#include "data/PetData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"
#include "ui/Util.h"

namespace {

const char* const kLaserLayout = "sfx_laser.csb";
const eng::Vec2 kLeftOffset(-80, -50);
const eng::Vec2 kRightOffset(80, -50);

} // namespace

PetPlane* PetPlane::create(PET_DATA* data, bool left) { return eng::createAndInit<PetPlane>(data, left); }

// A missing record fails init, but a missing line or bullet leaves a partner that flies without
// firing. The record is kept by pointer and must outlive the plane.
bool PetPlane::init(PET_DATA* data, bool left) {
    if (!PlaneParent::init()) return false;
    if (!data) {
        eng::log("PetPlane: no partner record for the %s side", left ? "left" : "right");
        return false;
    }
    data_ = data;
    left_ = left;
    offset_ = left ? kLeftOffset : kRightOffset;

    bindPlaneTexture(data->base.effectId.c_str()); // logs and uses a plain node when missing

    // A partner flies one bullet line: the first pattern of its level.
    std::vector<std::string> names;
    if (!data->bulletlines.empty() && data->bulletlines.front())
        names.push_back(data->bulletlines.front()->name);
    else
        eng::log("PetPlane: partner %d at level %d has no bullet line; it does not fire", data->id, data->level);
    loadPatternParsers(names);
    if (data->bullets.empty() || !data->bullets.front())
        eng::log("PetPlane: partner %d has no bullet; it does not fire", data->id);

    getBulletDamage();
    return true;
}

void PetPlane::getBulletDamage() {
    damages_.clear();
    if (!data_) return;
    const float attack = float(data_->base.attack);
    // Speed 10 and attack 100 give 700, which the roll scales to between 560 and 980. A parser
    // without a bullet gets 0, keeping the indices in step. Shots from fireSimple reuse the rolled
    // value until the next call.
    for (size_t i = 0; i < parsers_.size(); ++i) {
        const bullet_data* b = i < data_->bullets.size() ? data_->bullets[i] : nullptr;
        const float period = b ? float(b->speed) : 0.0f;
        const float r = 0.8f + 0.6f * float(eng::Random::game().uniform01());
        damages_.push_back(period * 0.7f * attack * r);
    }
}

void PetPlane::update(float dt) {
    if (PlayerPlane* heroine = PlayerPlane::peekInstance()) {
        trail_.push_back(heroine->getPosition());
        // The partner holds still until the trail exceeds kTrailDelay; after that each push is
        // matched by a pop. With a delay of 5, the sixth update would use the first position.
        if (trail_.size() > kTrailDelay) {
            const eng::Vec2 at = trail_.front() + offset_;
            if (!(getPosition() == at)) setPosition(at);
            trail_.pop_front();
        }
        // The count advances only while she fires, so a pause in her fire also freezes the
        // cadence.
        if (heroine->getIsFire() && data_) {
            setCount(getCount() + 1);
            for (const bullet_data* b : data_->bullets)
                if (isLineDue(b, getCount())) fireSimple();
        }
    }
    PlaneParent::update(dt);
}

void PetPlane::onExit() {
    // Positions left from before would otherwise be replayed if the partner entered a scene again.
    trail_.clear();
    PlaneParent::onExit();
}

void PetPlane::fireSimple() {
    if (!data_ || parsers_.empty() || !parsers_[0] || data_->bullets.empty() || damages_.empty()) return;
    Bullet* b = Bullet::addBullet(this, data_->bullets[0], parsers_[0], false);
    if (!b) return;
    b->setDamage(damages_[0]);
    adoptPlayerShot(b);
}

void PetPlane::fire(bullet_data* data, float damage, double direction, double speed) {
    firePlayerShot(data, damage, direction, speed);
}

void PetPlane::fire(bullet_data* data, float damage, BulletMLState* state, double direction, double speed) {
    firePlayerShot(data, damage, state, direction, speed);
}

void PetPlane::fire(Bullet* parent, double direction, double speed) { firePlayerChild(parent, direction, speed); }

void PetPlane::fire(Bullet* parent, BulletMLState* state, double direction, double speed) {
    firePlayerChild(parent, state, direction, speed);
}

eng::Node* PetPlane::getLaser() const { return picture_ ? picture_->getChildByTag(kLaserTag) : nullptr; }

void PetPlane::showLaser() {
    if (!picture_) return;
    eng::Node* laser = getLaser();
    if (laser) {
        // A shrink still running would end in Hide and blank the beam just shown; a finished one
        // has already hidden it, hence setVisible.
        laser->stopActionByTag(kLaserTag);
        laser->setVisible(true);
    } else {
        const std::string path = Util::getFullPathByPath(kLaserLayout);
        laser = eng::CSLoader::createNode(path);
        if (!laser) {
            eng::log("PetPlane: no beam layout \"%s\"", kLaserLayout);
            return;
        }
        if (eng::Timeline* tl = eng::CSLoader::createTimeline(path)) {
            eng::runTimeline(laser, tl);
            tl->gotoFrameAndPlay(0, true);
        }
        picture_->addChild(laser, -1, kLaserTag);
    }
    laser->setScale(0);
    laser->runAction(eng::ScaleTo::create(0.2f, kLaserScale));
}

// Only the horizontal scale goes to 0. The node stays attached for showLaser to reuse, and a
// repeated call restarts the 0.3 s.
void PetPlane::closeLaser() {
    eng::Node* laser = getLaser();
    if (!laser) return;
    laser->stopActionByTag(kLaserTag);
    auto* shrink = eng::Sequence::create(eng::ScaleTo::create(0.3f, 0, laser->getScaleY()), eng::Hide::create());
    shrink->setTag(kLaserTag);
    laser->runAction(shrink);
}
