/*
 * Keeps the time for actions: an interval action adds up its steps and passes update() a progress
 * from 0 to 1, while an instant action is done after a single step. Starting either kind again
 * rewinds it, so one object can run repeatedly.
 */
#include "engine/actions/Action.h"

#include <algorithm>
#include <cfloat>

#include "engine/base/Log.h"

namespace eng {

Action* Action::reverse() const {
    log("Action: reverse() is not available for this action");
    return nullptr;
}

void Action::startWithTarget(Node* target) {
    originalTarget_ = target_ = target;
}

void Action::stop() { target_ = nullptr; }

FiniteTimeAction* FiniteTimeAction::reverse() const {
    log("Action: reverse() is not available for this action");
    return nullptr;
}

bool ActionInterval::initWithDuration(float d) {
    // A zero or negative duration becomes FLT_EPSILON, which keeps the division in step() defined;
    // such an action ends on its first step.
    duration_ = d < FLT_EPSILON ? FLT_EPSILON : d;
    elapsed_ = 0;
    elapsedSum_ = 0;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    elapsedSum_ = 0;
}

bool ActionInterval::isDone() const { return elapsed_ >= duration_; }

void ActionInterval::step(float dt) {
    elapsedSum_ += dt;
    elapsed_ = float(elapsedSum_);
    // Tolerate the remaining rounding so that n steps of 1/60 finish an n/60 s action exactly.
    if (duration_ - elapsed_ < 1e-5f) {
        // Overshoot lands here too: a 0.1 s action stepped by 0.06 reaches 0.12, is set back to
        // 0.1 and gets a last update(1).
        elapsed_ = duration_;
        elapsedSum_ = duration_;
    }
    float t = std::clamp(elapsed_ / duration_, 0.0f, 1.0f);
    update(t);
}

ActionInterval* ActionInterval::reverse() const {
    log("Action: reverse() is not available for this action");
    return nullptr;
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    done_ = false;
}

void ActionInstant::step(float) {
    done_ = true;
    update(1.0f);
}

ActionInstant* ActionInstant::reverse() const {
    log("Action: reverse() is not available for this action");
    return nullptr;
}

} // namespace eng
