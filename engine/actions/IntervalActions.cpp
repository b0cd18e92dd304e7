/*
 * Changes a node's position, scale, rotation, colour, opacity, visibility or progress over time.
 * init() checks and stores the parameters, startWithTarget() captures the node's current state,
 * and update(t) computes each value from that captured state and t, so uneven steps do not pile up
 * errors. startWithTarget() must therefore run before update(), and again for each new run. A
 * curve may send t outside 0..1: position, scale and rotation then carry on along their formulas,
 * while colour and opacity are clamped to a byte.
 */
#include "engine/actions/IntervalActions.h"

#include <cmath>

#include "engine/actions/ActionUtil.h"
#include "engine/actions/PercentageTarget.h"
#include "engine/core/Node.h"

namespace eng {

using actiondetail::checkDuration;
using actiondetail::clampByte;

// ---- MoveBy / MoveTo ----

MoveBy* MoveBy::create(float d, const Vec2& delta) { return createAndInit<MoveBy>(d, delta); }

bool MoveBy::init(float d, const Vec2& delta) {
    if (!checkDuration(d, "MoveBy")) return false;
    initWithDuration(d);
    delta_ = delta;
    return true;
}

MoveBy* MoveBy::clone() const { return create(duration_, delta_); }
MoveBy* MoveBy::reverse() const { return create(duration_, -delta_); }

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // With both equal, the first update() picks up only movement made after the start.
    previous_ = start_ = target->getPosition();
}

void MoveBy::update(float t) {
    if (!target_) return;
    // Whatever moved the node since our last update moves our path with it.
    Vec2 now = target_->getPosition();
    // Two relative moves can run on one node and add up this way. If we last wrote x = 50 of a 100
    // move from 0 and something pushed the node to 60, start_ becomes 10, and t = 0.6 gives 10 +
    // 60 = 70.
    start_ += now - previous_;
    Vec2 p = start_ + delta_ * t;
    target_->setPosition(p);
    previous_ = p;
}

MoveTo* MoveTo::create(float d, const Vec2& p) { return createAndInit<MoveTo>(d, p); }

bool MoveTo::init(float d, const Vec2& p) {
    if (!checkDuration(d, "MoveTo")) return false;
    initWithDuration(d);
    end_ = p;
    return true;
}

MoveTo* MoveTo::clone() const { return create(duration_, end_); }

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
    // The path is fixed here. Unlike in MoveBy, later outside movement is overwritten by the next
    // update().
    delta_ = end_ - start_;
}

void MoveTo::update(float t) {
    if (!target_) return;
    // start_ + delta_ can differ from end_ by float rounding, so the end is set exactly. A t above
    // 1 still uses the formula and overshoots.
    target_->setPosition(t == 1.0f ? end_ : start_ + delta_ * t);
}

// ---- JumpBy / JumpTo ----

namespace {
// Height above the straight line after `t` of `jumps` arcs.
float hop(float t, float height, int jumps) {
    // Outside 0..1 there is no arc, so an overshooting curve only extends the straight line.
    if (jumps <= 0 || t <= 0 || t >= 1) return 0;
    // The fraction within the current arc feeds a parabola that is 0 at both ends and peaks at
    // 0.5. With 2 jumps and height 100, t = 0.25 gives frac 0.5 and 100 * 4 * 0.25 = 100, and t =
    // 0.5 gives frac 0, a landing.
    float frac = std::fmod(t * float(jumps), 1.0f);
    return height * 4.0f * frac * (1.0f - frac);
}

// Zero jumps are accepted: hop() then returns 0 and the node travels in a straight line.
bool checkJump(float d, int jumps, const char* who) {
    if (!checkDuration(d, who)) return false;
    if (jumps < 0) {
        log("%s: negative jump count %d", who, jumps);
        return false;
    }
    return true;
}
} // namespace

JumpBy* JumpBy::create(float d, const Vec2& delta, float h, int jumps) {
    return createAndInit<JumpBy>(d, delta, h, jumps);
}

bool JumpBy::init(float d, const Vec2& delta, float h, int jumps) {
    if (!checkJump(d, jumps, "JumpBy")) return false;
    initWithDuration(d);
    delta_ = delta;
    height_ = h;
    jumps_ = jumps;
    return true;
}

JumpBy* JumpBy::clone() const { return create(duration_, delta_, height_, jumps_); }
// The height keeps its sign, so the way back has the same arcs as the way out.
JumpBy* JumpBy::reverse() const { return create(duration_, -delta_, height_, jumps_); }

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    previous_ = start_ = target->getPosition();
}

void JumpBy::update(float t) {
    if (!target_) return;
    Vec2 now = target_->getPosition();
    start_ += now - previous_;
    Vec2 p = start_ + delta_ * t;
    p.y += hop(t, height_, jumps_);
    target_->setPosition(p);
    // Includes the hop. Without it, the next update() would take our own arc for outside movement
    // and shift start_ by it.
    previous_ = p;
}

JumpTo* JumpTo::create(float d, const Vec2& p, float h, int jumps) { return createAndInit<JumpTo>(d, p, h, jumps); }

bool JumpTo::init(float d, const Vec2& p, float h, int jumps) {
    if (!checkJump(d, jumps, "JumpTo")) return false;
    initWithDuration(d);
    end_ = p;
    height_ = h;
    jumps_ = jumps;
    return true;
}

JumpTo* JumpTo::clone() const { return create(duration_, end_, height_, jumps_); }

void JumpTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
    delta_ = end_ - start_;
}

void JumpTo::update(float t) {
    if (!target_) return;
    if (t == 1.0f) {
        target_->setPosition(end_);
        return;
    }
    Vec2 p = start_ + delta_ * t;
    p.y += hop(t, height_, jumps_);
    target_->setPosition(p);
}

// ---- Bézier ----

Vec2 bezierAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float t) {
    // Weights of the cubic Bézier formula, which add up to 1. At t = 0.5 they are 0.125, 0.375,
    // 0.375 and 0.125, so the control points pull the curve without lying on it; t = 0 gives p0
    // and t = 1 gives p3.
    float u = 1.0f - t;
    float a = u * u * u, b = 3.0f * t * u * u, c = 3.0f * t * t * u, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

BezierBy* BezierBy::create(float d, const BezierConfig& c) { return createAndInit<BezierBy>(d, c); }

bool BezierBy::init(float d, const BezierConfig& c) {
    if (!checkDuration(d, "BezierBy")) return false;
    initWithDuration(d);
    config_ = c;
    return true;
}

BezierBy* BezierBy::clone() const { return create(duration_, config_); }

BezierBy* BezierBy::reverse() const {
    // The same curve walked backwards, relative to where the forward one ends.
    BezierConfig r;
    // The control points swap places and are measured from the old end. With control1 (20, 50),
    // control2 (80, 50) and end (100, 0), the reverse gets (-20, 50), (-80, 50) and (-100, 0).
    r.control1 = config_.control2 - config_.end;
    r.control2 = config_.control1 - config_.end;
    r.end = -config_.end;
    return create(duration_, r);
}

void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    previous_ = start_ = target->getPosition();
}

void BezierBy::update(float t) {
    if (!target_) return;
    Vec2 now = target_->getPosition();
    start_ += now - previous_;
    // The points in config_ are offsets from the start, so the curve is evaluated from zero and
    // then added to start_.
    Vec2 p = start_ + bezierAt(Vec2::ZERO, config_.control1, config_.control2, config_.end, t);
    target_->setPosition(p);
    previous_ = p;
}

BezierTo* BezierTo::create(float d, const BezierConfig& c) { return createAndInit<BezierTo>(d, c); }

bool BezierTo::init(float d, const BezierConfig& c) {
    if (!checkDuration(d, "BezierTo")) return false;
    initWithDuration(d);
    config_ = c;
    return true;
}

BezierTo* BezierTo::clone() const { return create(duration_, config_); }

// Only the start comes from the node. The control points and the end are used as they are, as
// positions and not as offsets like in BezierBy.
void BezierTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void BezierTo::update(float t) {
    if (!target_) return;
    target_->setPosition(t == 1.0f ? config_.end
                                   : bezierAt(start_, config_.control1, config_.control2, config_.end, t));
}

// ---- scale ----

ScaleTo* ScaleTo::create(float d, float s) { return createAndInit<ScaleTo>(d, s, s); }
ScaleTo* ScaleTo::create(float d, float sx, float sy) { return createAndInit<ScaleTo>(d, sx, sy); }

bool ScaleTo::init(float d, float sx, float sy) {
    if (!checkDuration(d, "ScaleTo")) return false;
    initWithDuration(d);
    endX_ = sx;
    endY_ = sy;
    return true;
}

ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!target_) return;
    if (t == 1.0f) {
        target_->setScaleX(endX_);
        target_->setScaleY(endY_);
        return;
    }
    target_->setScaleX(startX_ + (endX_ - startX_) * t);
    target_->setScaleY(startY_ + (endY_ - startY_) * t);
}

ScaleBy* ScaleBy::create(float d, float s) { return createAndInit<ScaleBy>(d, s, s); }
ScaleBy* ScaleBy::create(float d, float sx, float sy) { return createAndInit<ScaleBy>(d, sx, sy); }

bool ScaleBy::init(float d, float sx, float sy) {
    if (!checkDuration(d, "ScaleBy")) return false;
    initWithDuration(d);
    byX_ = sx;
    byY_ = sy;
    return true;
}

ScaleBy* ScaleBy::clone() const { return create(duration_, byX_, byY_); }

ScaleBy* ScaleBy::reverse() const {
    // The reverse divides by both factors, so a zero on one axis is enough to rule it out.
    if (byX_ == 0 || byY_ == 0) {
        log("ScaleBy: a scale by 0 has no reverse");
        return nullptr;
    }
    return create(duration_, 1.0f / byX_, 1.0f / byY_);
}

void ScaleBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleBy::update(float t) {
    if (!target_) return;
    // The factor multiplies the starting scale: from 2 with a factor of 1.5 the scale ends at 3
    // and passes 2.5 at t = 0.5. The reverse, a factor of 1 / 1.5, leads from 3 back to 2.
    target_->setScaleX(startX_ + (startX_ * byX_ - startX_) * t);
    target_->setScaleY(startY_ + (startY_ * byY_ - startY_) * t);
}

// ---- rotation ----

RotateBy* RotateBy::create(float d, float deg) { return createAndInit<RotateBy>(d, deg); }

bool RotateBy::init(float d, float deg) {
    if (!checkDuration(d, "RotateBy")) return false;
    initWithDuration(d);
    by_ = deg;
    return true;
}

RotateBy* RotateBy::clone() const { return create(duration_, by_); }
RotateBy* RotateBy::reverse() const { return create(duration_, -by_); }

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Captured once. Unlike the relative moves, a rotation set from outside during the run is
    // overwritten.
    start_ = target->getRotation();
}

void RotateBy::update(float t) {
    if (target_) target_->setRotation(start_ + by_ * t);
}

RotateTo* RotateTo::create(float d, float deg) { return createAndInit<RotateTo>(d, deg); }
// With a duration of 0 this counts as an instant inside a Sequence or Spawn.
RotateTo* RotateTo::create(float deg) { return createAndInit<RotateTo>(0.0f, deg); }

bool RotateTo::init(float d, float deg) {
    if (!checkDuration(d, "RotateTo")) return false;
    // std::fmod of an infinite or NaN angle is NaN, which would then spread through diff_ to the
    // node's rotation.
    if (!std::isfinite(deg)) {
        log("RotateTo: invalid angle");
        return false;
    }
    initWithDuration(d);
    end_ = deg;
    return true;
}

RotateTo* RotateTo::clone() const { return create(duration_, end_); }

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Both angles reduced to one turn, then the difference to the shorter side: 350 -> 10 is +20.
    start_ = std::fmod(target->getRotation(), 360.0f);
    // std::fmod keeps the sign of its first argument, so diff lies between -360 and 360 and both
    // sides need correcting. From 10 to 350 the 340 becomes -20, and from 170 to -170 the -340
    // becomes 20. Exactly 180 either way is left as it is.
    float diff = std::fmod(end_ - start_, 360.0f);
    if (diff > 180.0f) diff -= 360.0f;
    if (diff < -180.0f) diff += 360.0f;
    diff_ = diff;
}

void RotateTo::update(float t) {
    if (!target_) return;
    // The final value is the angle as given, which can be whole turns away from the last
    // interpolated one. From 350 to 10 the rotation climbs towards 370 and is then set to 10, the
    // same orientation.
    target_->setRotation(t == 1.0f ? end_ : start_ + diff_ * t);
}

// ---- opacity and colour ----

FadeTo* FadeTo::create(float d, uint8_t o) { return createAndInit<FadeTo>(d, o); }

bool FadeTo::init(float d, uint8_t o) {
    if (!checkDuration(d, "FadeTo")) return false;
    initWithDuration(d);
    to_ = o;
    return true;
}

FadeTo* FadeTo::clone() const { return create(duration_, to_); }

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
}

void FadeTo::update(float t) {
    // Worked out in float, since the difference is negative when fading down and would not fit a
    // uint8_t. From 200 to 100, t = 0.25 gives 175. The clamp holds the result in 0..255 when a
    // curve overshoots.
    if (target_) target_->setOpacity(clampByte(float(from_) + (float(to_) - float(from_)) * t));
}

// Fades from the opacity the node has at the start, not from 0. A node meant to appear from
// nothing must be made transparent first.
FadeIn* FadeIn::create(float d) { return createAndInit<FadeIn>(d, uint8_t(255)); }
FadeIn* FadeIn::clone() const { return create(duration_); }
// Always fades to 0, whatever the opacity was before the fade in.
FadeTo* FadeIn::reverse() const { return FadeOut::create(duration_); }

FadeOut* FadeOut::create(float d) { return createAndInit<FadeOut>(d, uint8_t(0)); }
FadeOut* FadeOut::clone() const { return create(duration_); }
FadeTo* FadeOut::reverse() const { return FadeIn::create(duration_); }

TintTo* TintTo::create(float d, uint8_t r, uint8_t g, uint8_t b) { return createAndInit<TintTo>(d, Color3B(r, g, b)); }

bool TintTo::init(float d, const Color3B& c) {
    if (!checkDuration(d, "TintTo")) return false;
    initWithDuration(d);
    to_ = c;
    return true;
}

TintTo* TintTo::clone() const { return create(duration_, to_); }

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getColor();
}

void TintTo::update(float t) {
    if (!target_) return;
    // Each channel is mixed on its own in float. From 100 to 200, t = 0.5 gives 150.
    auto mix = [t](uint8_t a, uint8_t b) { return clampByte(float(a) + (float(b) - float(a)) * t); };
    target_->setColor(Color3B(mix(from_.r, to_.r), mix(from_.g, to_.g), mix(from_.b, to_.b)));
}

TintBy* TintBy::create(float d, int16_t dr, int16_t dg, int16_t db) { return createAndInit<TintBy>(d, dr, dg, db); }

bool TintBy::init(float d, int16_t dr, int16_t dg, int16_t db) {
    if (!checkDuration(d, "TintBy")) return false;
    initWithDuration(d);
    dr_ = dr;
    dg_ = dg;
    db_ = db;
    return true;
}

TintBy* TintBy::clone() const { return create(duration_, dr_, dg_, db_); }
// Adds the negated amounts to the colour found at its own start. This leads back to the old colour
// only if no channel was clamped: 200 + 100 stops at 255, and 255 - 100 gives 155.
TintBy* TintBy::reverse() const { return create(duration_, int16_t(-dr_), int16_t(-dg_), int16_t(-db_)); }

void TintBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getColor();
}

void TintBy::update(float t) {
    if (!target_) return;
    auto add = [t](uint8_t a, int16_t d) { return clampByte(float(a) + float(d) * t); };
    target_->setColor(Color3B(add(from_.r, dr_), add(from_.g, dg_), add(from_.b, db_)));
}

// ---- blink, delay ----

Blink* Blink::create(float d, int times) { return createAndInit<Blink>(d, times); }

bool Blink::init(float d, int times) {
    if (!checkDuration(d, "Blink")) return false;
    // update() divides by the count, so 0 cannot be accepted.
    if (times <= 0) {
        log("Blink: the blink count must be positive (got %d)", times);
        return false;
    }
    initWithDuration(d);
    times_ = times;
    return true;
}

Blink* Blink::clone() const { return create(duration_, times_); }
Blink* Blink::reverse() const { return clone(); }

void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read again at each start, so every run goes back to the visibility it found.
    originalVisible_ = target->isVisible();
}

void Blink::update(float t) {
    if (!target_) return;
    if (t >= 1.0f || t <= 0.0f) {
        target_->setVisible(originalVisible_);
        return;
    }
    // Each blink takes an equal slice of the time. Its first half shows the opposite of the
    // original visibility and its second half the original. With 2 blinks a slice is 0.5, so a
    // visible node is hidden at t = 0.1 and shown at t = 0.3.
    float slice = 1.0f / float(times_);
    float m = std::fmod(t, slice);
    target_->setVisible(m > slice * 0.5f ? originalVisible_ : !originalVisible_);
}

void Blink::stop() {
    // A blink cut short may be in its inverted half, so the visibility is put back here, while
    // target_ is still set.
    if (target_) target_->setVisible(originalVisible_);
    ActionInterval::stop();
}

DelayTime* DelayTime::create(float d) {
    if (!checkDuration(d, "DelayTime")) return nullptr;
    auto* a = new DelayTime();
    a->initWithDuration(d);
    a->autorelease();
    return a;
}

// A delay holds nothing but its duration, so its copy and its reverse are the same thing.
DelayTime* DelayTime::clone() const { return create(duration_); }
DelayTime* DelayTime::reverse() const { return clone(); }

// ---- progress ----

ProgressFromTo* ProgressFromTo::create(float d, float from, float to) {
    return createAndInit<ProgressFromTo>(d, from, to);
}

bool ProgressFromTo::init(float d, float from, float to) {
    if (!checkDuration(d, "ProgressFromTo")) return false;
    if (!std::isfinite(from) || !std::isfinite(to)) {
        log("ProgressFromTo: invalid percentage");
        return false;
    }
    initWithDuration(d);
    from_ = from;
    to_ = to;
    return true;
}

ProgressFromTo* ProgressFromTo::clone() const {
    ProgressFromTo* c = create(duration_, from_, to_);
    // create() leaves the flag at its default, so it has to be carried over for the copy to read
    // its start in the same way.
    if (c) c->fromCurrent_ = fromCurrent_;
    return c;
}

ProgressFromTo* ProgressFromTo::reverse() const {
    // In this mode from_ is just a placeholder until startWithTarget() fills it in, so there is no
    // fixed value to go back to.
    if (fromCurrent_) {
        log("ProgressTo: has no reverse (its start is only known when it runs)");
        return nullptr;
    }
    return create(duration_, to_, from_);
}

void ProgressFromTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Looked up at each start, so a pointer from an earlier target is not reused. On a node of
    // another kind it is null; update() then does nothing and the action merely takes up its time.
    timer_ = dynamic_cast<PercentageTarget*>(target);
    if (!timer_) {
        log("ProgressTo: the target is not a progress timer; nothing to fill");
        return;
    }
    // Done at every start, so a repeated action continues from the percentage it finds instead of
    // jumping back to the first one.
    if (fromCurrent_) from_ = timer_->getPercentage();
}

void ProgressFromTo::update(float t) {
    if (!target_ || !timer_) return;
    // Sets the exact end at t == 1.0f, where from_ + (to_ - from_) could be off by rounding.
    timer_->setPercentage(t == 1.0f ? to_ : from_ + (to_ - from_) * t);
}

ProgressTo* ProgressTo::create(float d, float percent) {
    // The 0 only satisfies init(); with fromCurrent_ set, startWithTarget() replaces it by the
    // timer's own percentage.
    auto* a = createAndInit<ProgressTo>(d, 0.0f, percent);
    if (a) a->fromCurrent_ = true;
    return a;
}

// create() sets fromCurrent_ again, so the end value and duration are all that needs passing on.
ProgressTo* ProgressTo::clone() const { return create(duration_, to_); }

} // namespace eng
