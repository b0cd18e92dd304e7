/*
 * Draws a battle's scrolling background and lets it be shaken. Two copies of one picture move down
 * by a fixed step per update, and a copy that has left the bottom is put back on top. That wrap is
 * also the moment a queued picture change advances, so new artwork enters above the visible area
 * behind a band of clouds. Separate drifting clouds keep themselves going through action
 * callbacks, and speed changes alter both the scroll step and the pace of new clouds.
 */
#include "battle/MapLayer.h"

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/render/Sprite.h"
#include "ui/Util.h"

using namespace eng;

// ---- MapShake ----

MapShake* MapShake::create(float duration, float strength) { return createAndInit<MapShake>(duration, strength); }

bool MapShake::init(float duration, float strength) {
    if (duration < 0) duration = 0;
    initWithDuration(duration);
    // The sign is dropped because update draws from -strength_ to +strength_, which needs a lower
    // bound not above the upper one.
    strength_ = strength < 0 ? -strength : strength;
    return true;
}

MapShake* MapShake::clone() const { return create(duration_, strength_); }

void MapShake::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MapShake::update(float t) {
    if (!target_) return;
    if (t >= 1.0f) {
        target_->setPosition(start_);
        return;
    }
    // Each offset is taken from start_, not from the current position, so the jitter never
    // accumulates: strength 5 stays within 5 points per axis.
    Random& r = Random::effects();
    float dx = r.floatRange(-strength_, strength_);
    float dy = r.floatRange(-strength_, strength_);
    target_->setPosition(start_ + Vec2(dx, dy));
}

void MapShake::stop() {
    // A shake that is cut short leaves the layer where it started too.
    if (target_) target_->setPosition(start_);
    ActionInterval::stop();
}

// ---- MapLayer ----

MapLayer* MapLayer::createMapLayer(const std::string& picture) { return createAndInit<MapLayer>(picture); }

MapLayer::~MapLayer() = default;

bool MapLayer::init(const std::string& picture) {
    if (!Layer::init()) return false;
    Director* d = Director::getInstance();
    // 180 points per second at whatever frame interval the director runs.
    normalSpeed_ = float(180.0 * d->getAnimationInterval());
    mapSpeed_ = normalSpeed_;
    // With a 1/60 s interval the normal speed is 3 per frame, the sprint 9 and the transfer 19.5.
    // fastSpeed_ is the threshold from which showCloudEffect halves its cloud times, so both fast
    // modes reach it.
    sprintSpeed_ = 3 * normalSpeed_;
    fastSpeed_ = sprintSpeed_;
    transferSpeed_ = 6.5f * normalSpeed_;
    scrollStep_ = normalScrollStep_;

    cloudsOn_ = !(picture == "bg3.png" || picture == "bg4.png");
    std::string full = Util::getFullPathByPath(picture);
    Size vs = d->getVisibleSize();
    Vec2 vo = d->getVisibleOrigin();
    pictureA_ = Sprite::create(full);
    pictureB_ = Sprite::create(full);
    if (!pictureA_ || !pictureB_) {
        // Keep scrolling empty copies so the flow (wrap, band, change) still runs.
        log("MapLayer: background picture %s could not be loaded", picture.c_str());
        if (!pictureA_) pictureA_ = Sprite::create();
        if (!pictureB_) pictureB_ = Sprite::create();
        if (!pictureA_ || !pictureB_) return false;
    }
    fileA_ = fileB_ = full;
    for (Sprite* s : {pictureA_, pictureB_}) {
        s->setScale(kPictureScaleX, kPictureScaleY);
        s->setAnchorPoint(Vec2(0.5f, 0.5f));
    }
    pictureA_->setPosition(Vec2(vo.x + vs.width / 2, vo.y + vs.height / 2));
    float hb = pictureHeight(pictureB_);
    // B's bottom edge starts at the top of the visible area, so it follows A in without a gap when
    // A is as tall as that area.
    pictureB_->setPosition(Vec2(vo.x + vs.width / 2, vo.y + vs.height + hb / 2));
    addChild(pictureA_);
    addChild(pictureB_);
    // Comes after the speeds are set, because the first cloud already compares mapSpeed_ with
    // fastSpeed_.
    if (cloudsOn_) showCloudEffect();
    return true;
}

// Scaled height. An empty sprite counts as one visible height, so wrap still has a usable
// distance.
float MapLayer::pictureHeight(Sprite* s) const {
    float h = s ? s->getContentSize().height * s->getScaleY() : 0;
    return h > 0 ? h : Director::getInstance()->getVisibleSize().height;
}

// Negative values are ignored. scrollStep_ stays as it is, so this alone does not change how fast
// the pictures scroll.
void MapLayer::setMapSpeen(float s) {
    if (s < 0) return;
    mapSpeed_ = s;
}

void MapLayer::MapSpeedUP() {
    mapSpeed_ = sprintSpeed_;
    scrollStep_ = fastScrollStep_;
}

void MapLayer::MapSpeedUP2() {
    mapSpeed_ = transferSpeed_;
    scrollStep_ = fastScrollStep_;
}

void MapLayer::MapSpeedDown() {
    mapSpeed_ = normalSpeed_;
    scrollStep_ = normalScrollStep_;
}

// Only queues the picture; changeStep swaps the textures over the next wraps. If clouds are still
// counted, their callbacks carry on by themselves, and starting another here would add a second
// chain.
void MapLayer::changeMap(const std::string& picture) {
    pending_ = Util::getFullPathByPath(picture);
    const bool wasOn = cloudsOn_;
    cloudsOn_ = picture != "bg3.png";
    // Clouds allowed again after a picture without them: the last ones are gone, start anew.
    if (cloudsOn_ && !wasOn && cloudCount_ == 0) showCloudEffect();
}

void MapLayer::shakeMap(float duration, float strength) {
    stopActionByTag(MapShake::kTag);
    // The new shake records the current position as its start, so the layer must be at its origin
    // first or an old offset would become permanent.
    setPosition(Vec2::ZERO);
    if (MapShake* shake = MapShake::create(duration, strength)) {
        shake->setTag(MapShake::kTag);
        runAction(shake);
    }
}

void MapLayer::update(float) {
    // Both copies and the band move before any wrap is tested, so the seam is computed from
    // positions of the same frame. The step does not depend on the elapsed time.
    for (Sprite* s : {pictureA_, pictureB_}) s->setPositionY(s->getPositionY() - scrollStep_);
    if (band_) {
        band_->setPositionY(band_->getPositionY() - scrollStep_);
        if (band_->getPositionY() < -200) {
            // The extra reference keeps the node alive past its removal, and band_ is cleared
            // before the callback so that code run from it finds no stale band.
            RefPtr<Node> keep(band_);
            band_->removeFromParent();
            band_ = nullptr;
            if (onBandPassed_) onBandPassed_();
        }
    }
    wrap(pictureA_, fileA_);
    wrap(pictureB_, fileB_);
}

void MapLayer::wrap(Sprite* copy, std::string& file) {
    Director* d = Director::getInstance();
    float bottom = d->getVisibleOrigin().y;
    float top = bottom + d->getVisibleSize().height;
    float h = pictureHeight(copy);
    float topEdge = copy->getPositionY() + h / 2;
    if (topEdge > bottom) return;
    // Lowered by the overshoot, so its bottom edge meets the other copy's top edge.
    float overshoot = bottom - topEdge;
    // With a visible area from 0 to 1000 and a height of 1000, a centre at -503 gives a top edge
    // of -3 and an overshoot of 3. The new centre is 1497 and the bottom edge 997.
    copy->setPositionY(top - overshoot + h / 2);
    changeStep(copy, file);
}

// Runs once per wrap and needs three for a change. At -1 the copy keeps its old picture and gets
// the band; at 0 the other copy takes the new picture; at 1 the first copy follows and the queue
// is emptied.
void MapLayer::changeStep(Sprite* copy, std::string& file) {
    if (pending_.empty()) return;
    if (changeCounter_ != -1) {
        if (!copy->setTexture(pending_)) log("MapLayer: background picture %s could not be loaded", pending_.c_str());
        file = pending_;
    }
    switch (changeCounter_) {
    case -1: {
        // The band sits on the seam above this (last old) copy.
        float topEdge = copy->getPositionY() + pictureHeight(copy) / 2;
        band_ = Node::create();
        band_->setPosition(Vec2(0, topEdge));
        const Vec2 spots[3] = {Vec2(150, -20), Vec2(300, 0), Vec2(550, 20)};
        std::string cloud = Util::getFullPathByPath("cloud_2.png");
        for (const Vec2& p : spots) {
            Sprite* s = Sprite::create(cloud);
            if (!s) continue;
            s->setAnchorPoint(Vec2(0.5f, 0.5f));
            s->setPosition(p);
            s->setOpacity(0);
            s->runAction(FadeIn::create(1.0f));
            band_->addChild(s);
        }
        addChild(band_, 10);
        changeCounter_ = 0;
        break;
    }
    case 0: changeCounter_ = 1; break;
    default:
        pending_.clear();
        changeCounter_ = -1;
        break;
    }
}

void MapLayer::showCloudEffect() {
    if (!cloudsOn_) return;
    // Counted before the sprite exists, so the failure path below has to take it back.
    ++cloudCount_;
    Sprite* cloud = nullptr;
    for (size_t i = 0; i < cloudPool_.size(); ++i)
        if (!cloudPool_[i]->isVisible()) {
            cloud = cloudPool_[i];
            break;
        }
    if (!cloud) {
        cloud = Sprite::create(Util::getFullPathByPath("cloud.png"));
        if (!cloud) {
            log("MapLayer: cloud picture game/cloud.png could not be loaded");
            --cloudCount_;
            return;
        }
        addChild(cloud, 10);
        // Once the pool is full, further clouds are temporary and createNewCloud removes them
        // instead of hiding them.
        if (cloudPool_.size() < size_t(kCloudPoolSize)) cloudPool_.pushBack(cloud);
    }
    Random& r = Random::effects();
    bool fast = mapSpeed_ >= fastSpeed_;
    cloud->stopAllActions();
    cloud->setVisible(true);
    cloud->setScale(float(r.intRange(2, 5)));
    float x = r.floatRange(50, 600);
    cloud->setPosition(Vec2(x, 1000));
    cloud->setOpacity(0);
    float t = r.floatRange(0.5f, 1.5f);
    if (fast) t /= 2;
    ActionInterval* move = MoveBy::create(t, Vec2(0, -1200));
    if (r.intRange(1, 100) > 75) move = EaseSineIn::create(move);
    float w = float(r.intRange(2, 4));
    // The wait outlasts the movement: at most 1.7 s of motion against at least 2.1 s normally, and
    // 0.95 s against 1.1 s when fast. A cloud is therefore recycled only after it has faded out.
    if (fast) w /= 2;
    Node* target = cloud;
    cloud->runAction(Spawn::create(Sequence::create(FadeIn::create(0.1f), move, FadeOut::create(0.1f)),
                                   Sequence::create(FadeIn::create(0.1f), DelayTime::create(w),
                                                    CallFunc::create([this, target] { createNewCloud(target); }))));
}

void MapLayer::createNewCloud(Node* cloud) {
    bool pooled = false;
    for (size_t i = 0; i < cloudPool_.size(); ++i)
        if (cloudPool_[i] == cloud) pooled = true;
    // Hiding comes before the respawn below, so showCloudEffect can pick this same sprite again.
    if (pooled) cloud->setVisible(false);
    else cloud->removeFromParent();
    if (cloudCount_ > 0) --cloudCount_;
    // With clouds off nothing is respawned, so the count runs down to the zero that changeMap
    // looks for.
    if (!cloudsOn_) return;
    // One cloud is replaced by one or, in 60 of 100 cases, two, so the number grows until it
    // exceeds the pool size and then falls back. It peaks at two above that size.
    if (cloudCount_ <= kCloudPoolSize) {
        showCloudEffect();
        if (Random::effects().intRange(1, 100) <= 60) showCloudEffect();
    }
}
