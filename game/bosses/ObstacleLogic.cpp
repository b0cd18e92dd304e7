/*
 * Runs a turret as a cycle of charge, firing, fire-over and idle, and hurts the heroine while it
 * fires. `bindByScript` stores the type, times and size and starts the charge; `PerFireEnd` shows
 * the beam, and `run`, which counts each call as a sixtieth of a second, ends the firing and idle
 * phases by comparing `frameCount_` with `attackMark_`. The two frame forecasts use the same
 * counters, so a change to the timing in `run` has to be made in them too.
 */
#include "bosses/ObstacleLogic.h"

#include <algorithm>
#include <cmath>

#include "actors/EnemyPlane.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"
#include "ui/Util.h"

using namespace eng;

namespace {

constexpr const char* kBeamLayout = "csb/zhangai_laser.csb";
constexpr float kBeamLayoutWidth = 240, kBeamLayoutHeight = 25;

// Rounding to the nearest second means 998.6 also counts as 999, so no exact float comparison is
// needed.
bool endless(float seconds) { return std::lround(seconds) == ObstacleLogic::kEndless; }

} // namespace

ObstacleLogic::ObstacleLogic(EnemyPlane* boss) : BossLogic(boss, Ranges{{66, 85}, {0, 50}, {50, 65}, {66, 85}}) {}

Node* ObstacleLogic::getBeam() const {
    Node* p = picture();
    return p ? p->getChildByTag(kBeamTag) : nullptr;
}

void ObstacleLogic::bindByScript(const enemy_script& script) {
    type_ = script.direction;
    firingTime_ = script.time;
    idleTime_ = script.delaytime;
    Node* p = picture();
    switch (type_) {
    case LEFT:
    case RIGHT:
        width_ = float(script.linedelta);
        height_ = kBeamThickness;
        if (p && type_ == RIGHT) p->setScaleX(-1);
        break;
    case UP:
    case DOWN:
        width_ = kUpDownWidth;
        height_ = float(script.linedelta);
        if (p) p->setRotation(type_ == UP ? 90 : -90);
        break;
    default:
        break;
    }
    // The sight the layout blinks while the turret charges lies along the beam's whole length.
    if (Node* sight = p ? p->getChildByName("sight") : nullptr)
        sight->setScaleX(float(script.linedelta) / kBeamLayoutWidth);
    // The tag lookup keeps a second call from adding another beam on top of the first.
    if (p && !getBeam()) {
        const std::string path = Util::getFullPathByPath(kBeamLayout);
        if (Node* beam = CSLoader::createNode(path)) {
            // Drawn to the left of the muzzle in the picture's own space; the picture's mirror or
            // turn points it where the type says.
            beam->setContentSize(Size(kBeamLayoutWidth, kBeamLayoutHeight));
            // With the anchor on its right edge the beam grows leftwards from the muzzle: a
            // `linedelta` of 480 gives a scale of 2, so it covers x from -512 to -32.
            beam->setAnchorPoint(Vec2(1, 0.5f));
            beam->setPosition(Vec2(-kMuzzle, 0));
            // Doubling the layout's 25 points gives the 50 of `kBeamThickness`, which `beamRect`
            // uses for left and right beams.
            beam->setScaleY(2);
            beam->setScaleX(float(script.linedelta) / kBeamLayoutWidth);
            beam->setTag(kBeamTag);
            p->addChild(beam, -1);
            if (Timeline* tl = CSLoader::createTimeline(path)) {
                runTimeline(beam, tl);
                tl->gotoFrameAndPlay(0, true);
            }
            beam->setVisible(false);
        }
    }
    changeState(CHARGE);
}

// A left beam 200 long from a turret at (300, 500) spans x 68 to 268 and y 475 to 525.
Rect ObstacleLogic::beamRect() const {
    if (!boss_) return Rect();
    const Vec2 at = boss_->getPosition();
    const float x = at.x, y = at.y, w = width_, h = height_;
    const float half = kBeamThickness / 2;
    switch (type_) {
    case LEFT: return Rect(x - w - kMuzzle, y - half, w, h);
    // The mirror of the left beam: from the muzzle on the right.
    case RIGHT: return Rect(x + kMuzzle, y - half, w, h);
    // The mirror of the downward beam: from above the turret.
    case UP: return Rect(x - kMuzzle, y + half, w, h);
    case DOWN: return Rect(x - kMuzzle, y - half - h, w, h);
    default: return Rect();
    }
}

int ObstacleLogic::framesUntilBeam() const {
    const int charge = ranges_.charge.second - ranges_.charge.first + 1;
    const eng::Timeline* tl = timeline();
    const int at = tl ? tl->getCurrentFrame() : 0;
    switch (state_) {
    case FIRING: return 0;
    case CHARGE: return tl ? std::max(1, ranges_.charge.second - at) : -1; // no timeline: it stays charging
    case IDLE:
    case FIRE_OVER: {
        if (endless(idleTime_)) return -1;
        // Idle time is counted from `attackMark_`, which `run` sets as the fire-over begins, so
        // the two overlap and the longer one wins below. Rounding up matches the `>=` in `run`:
        // 1.01 s is 60.6 frames, first reached at 61.
        const int rest = std::max(0, int(std::ceil(idleTime_ * 60)) - (frameCount_ - attackMark_));
        const int over = state_ == FIRE_OVER && tl ? std::max(0, ranges_.fireOver.second - at) : 0;
        return std::max(over, rest) + charge;
    }
    default: return -1;
    }
}

int ObstacleLogic::framesUntilBeamOff() const {
    if (state_ != FIRING) return 0;
    if (endless(firingTime_)) return -1;
    // At least 1 while firing, as 0 is the answer for a beam that is off.
    return std::max(1, int(std::ceil(firingTime_ * 60)) - (frameCount_ - attackMark_));
}

void ObstacleLogic::hurtInBeam() {
    EnemyBattle* battle = EnemyBattle::get();
    PlaneParent* heroine = battle->getTarget();
    if (!heroine || !boss_) return;
    const Vec2 at = boss_->getPosition(), her = heroine->getPosition();
    // Only a heroine level with the turret, or in line with it, can be in the beam.
    if (std::abs(her.y - at.y) >= height_ + 10 && std::abs(her.x - at.x) >= width_ + 10) return;
    const Rect beam = beamRect();
    if (beam.size.width > 0 && beam.size.height > 0) battle->clearPlaneInRect(beam, kBeamDamage, true);
}

void ObstacleLogic::run() {
    if (!running_) return;
    ++frameCount_;
    switch (state_) {
    case IDLE:
        if (!endless(idleTime_) && float(frameCount_ - attackMark_) >= idleTime_ * 60) {
            attackMark_ = frameCount_;
            changeState(CHARGE);
        }
        break;
    case FIRING:
        // The frame that ends the firing does no damage, since the two branches exclude each
        // other.
        if (!endless(firingTime_) && float(frameCount_ - attackMark_) >= firingTime_ * 60) {
            attackMark_ = frameCount_;
            changeState(FIRE_OVER);
        } else {
            hurtInBeam();
        }
        break;
    case FIRE_OVER:
        if (Node* beam = getBeam()) beam->setVisible(false);
        break;
    default:
        break;
    }
}

void ObstacleLogic::PerFireEnd() {
    BossLogic::PerFireEnd();
    // Firing time counts from this frame; an older mark would let `run` end the beam early.
    attackMark_ = frameCount_;
    fireShit();
}

void ObstacleLogic::fireShit() {
    if (Node* beam = getBeam()) beam->setVisible(true);
}
