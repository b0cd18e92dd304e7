/*
 * Drives a node round a circle by counting update calls instead of reading elapsed time. Starting
 * the action derives a per-frame angle step from the duration, and each update turns the running
 * counter into a position and, if asked, a rotation.
 */
#include "actors/CircleMove.h"

#include <cmath>

#include "engine/core/Director.h"
#include "engine/core/Node.h"

CircleMove* CircleMove::create(float duration, const eng::Vec2& centre, float radius, float startAngleDegrees,
                               bool rotate) {
    auto* a = new CircleMove();
    if (!a->init(duration, centre, radius, startAngleDegrees, rotate)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

bool CircleMove::init(float duration, const eng::Vec2& centre, float radius, float startAngleDegrees, bool rotate) {
    if (!initWithDuration(duration)) return false;
    centre_ = centre;
    radius_ = radius;
    startDegrees_ = startAngleDegrees;
    rotate_ = rotate;
    counter_ = 1;
    return true;
}

CircleMove* CircleMove::clone() const { return create(duration_, centre_, radius_, startDegrees_, rotate_); }

CircleMove* CircleMove::reverse() const { return create(duration_, centre_, -radius_, 0, false); }

void CircleMove::startWithTarget(eng::Node* target) {
    ActionInterval::startWithTarget(target);
    // One full turn per duration at the nominal frame rate; the counter carries on over restarts.
    double frames = duration_ / eng::Director::getInstance()->getAnimationInterval();
    // A 2 second duration at an interval of 1/60 gives 120 frames and a step of about 0.052
    // radians. A duration of zero leaves the step at 0, avoiding the division.
    step_ = frames > 0 ? float(2 * M_PI / frames) : 0.0f;
    startAngle_ = startDegrees_ * 0.017453292f;
}

void CircleMove::update(float) {
    if (!target_) return;
    // The time argument is ignored, so extra update calls advance the circle.
    float angle = step_ * float(counter_) + startAngle_;
    target_->setPosition(centre_ + eng::Vec2(radius_ * std::sin(angle), radius_ * std::cos(angle)));
    if (rotate_) target_->setRotation(angle * 57.29578f + 90.0f);
    ++counter_;
}
