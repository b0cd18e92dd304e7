/*
 * Wraps an interval action and bends its progress: each update() sends t through a curve and gives
 * the result to the inner action. The wrapper never steps the inner action, so timing rests on the
 * wrapper's own clock, with the duration copied in init(). The wrapper holds one reference to the
 * inner action from init() until its destructor.
 */
#include "engine/actions/ActionEase.h"

#include "engine/actions/Composite.h"
#include "engine/actions/Tween.h"
#include "engine/base/Log.h"

namespace eng {

// Only the plain In, Out and InOut curves and the elastic ones read p. A value outside the enum
// falls through to linear progress.
float easeValue(EaseKind k, float t, float p) {
    using namespace tween;
    switch (k) {
    case EaseKind::In: return easeIn(t, p);
    case EaseKind::Out: return easeOut(t, p);
    case EaseKind::InOut: return easeInOut(t, p);
    case EaseKind::SineIn: return sineIn(t);
    case EaseKind::SineOut: return sineOut(t);
    case EaseKind::SineInOut: return sineInOut(t);
    case EaseKind::QuadIn: return quadIn(t);
    case EaseKind::QuadOut: return quadOut(t);
    case EaseKind::QuadInOut: return quadInOut(t);
    case EaseKind::ExpoIn: return expoIn(t);
    case EaseKind::ExpoOut: return expoOut(t);
    case EaseKind::ExpoInOut: return expoInOut(t);
    case EaseKind::ElasticIn: return elasticIn(t, p);
    case EaseKind::ElasticOut: return elasticOut(t, p);
    case EaseKind::ElasticInOut: return elasticInOut(t, p);
    case EaseKind::BackIn: return backIn(t);
    case EaseKind::BackOut: return backOut(t);
    case EaseKind::BackInOut: return backInOut(t);
    case EaseKind::BounceIn: return bounceIn(t);
    case EaseKind::BounceOut: return bounceOut(t);
    case EaseKind::BounceInOut: return bounceInOut(t);
    }
    return t;
}

// A curve f played backwards is 1 - f(1 - t), which turns a slow start into a slow end; hence each
// In kind pairs with its Out kind.
EaseKind reverseEaseKind(EaseKind k) {
    switch (k) {
    case EaseKind::In: return EaseKind::Out;
    case EaseKind::Out: return EaseKind::In;
    case EaseKind::SineIn: return EaseKind::SineOut;
    case EaseKind::SineOut: return EaseKind::SineIn;
    case EaseKind::QuadIn: return EaseKind::QuadOut;
    case EaseKind::QuadOut: return EaseKind::QuadIn;
    case EaseKind::ExpoIn: return EaseKind::ExpoOut;
    case EaseKind::ExpoOut: return EaseKind::ExpoIn;
    case EaseKind::ElasticIn: return EaseKind::ElasticOut;
    case EaseKind::ElasticOut: return EaseKind::ElasticIn;
    case EaseKind::BackIn: return EaseKind::BackOut;
    case EaseKind::BackOut: return EaseKind::BackIn;
    case EaseKind::BounceIn: return EaseKind::BounceOut;
    case EaseKind::BounceOut: return EaseKind::BounceIn;
    default: return k; // the in-out curves are their own mirror image
    }
}

float defaultEaseParam(EaseKind k) {
    switch (k) {
    case EaseKind::In:
    case EaseKind::Out:
    case EaseKind::InOut: return 2.0f;
    case EaseKind::ElasticIn:
    case EaseKind::ElasticOut:
    case EaseKind::ElasticInOut: return tween::kDefaultElasticPeriod;
    default: return 0.0f;
    }
}

// ---- ActionEase ----

ActionEase::~ActionEase() {
    // Null when init() turned the inner action down, since create() then deletes the half-built
    // ease.
    if (inner_) inner_->release();
}

bool ActionEase::init(ActionInterval* inner) {
    if (!inner) {
        log("Ease: null action");
        return false;
    }
    // RepeatForever is an interval action by type, so only this run-time check keeps it out.
    if (dynamic_cast<RepeatForever*>(inner)) {
        log("Ease: an endless action has no time to ease");
        return false;
    }
    inner->retain();
    inner_ = inner;
    initWithDuration(inner->getDuration());
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop() {
    // The inner target is null if the inner action never started or has already stopped; the test
    // avoids stopping it twice.
    if (inner_->getTarget()) inner_->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    if (!target_) return;
    // Only the pointer is restored. Calling startWithTarget() here would restart the inner action
    // in the middle of its run.
    if (!inner_->getTarget()) inner_->setTarget(target_); // re-entered by an enclosing sequence
    // Back and elastic curves overshoot, so the inner action can receive values below 0 or above
    // 1.
    inner_->update(ease(t));
}

ActionEase* ActionEase::reverse() const {
    log("Ease: this easing has no reverse");
    return nullptr;
}

// ---- CurveEase ----

CurveEase* CurveEase::create(EaseKind kind, ActionInterval* inner, float param) {
    CurveEase* e = nullptr;
    switch (kind) {
#define VK_EASE_CASE(K) \
    case EaseKind::K: e = new Ease<EaseKind::K>(); break;
        // Each case turns the run-time kind into its own template type, Ease<EaseKind::In> for In
        // and so on. A kind without a case here makes create() return null.
        VK_EASE_CASE(In) VK_EASE_CASE(Out) VK_EASE_CASE(InOut)
        VK_EASE_CASE(SineIn) VK_EASE_CASE(SineOut) VK_EASE_CASE(SineInOut)
        VK_EASE_CASE(QuadIn) VK_EASE_CASE(QuadOut) VK_EASE_CASE(QuadInOut)
        VK_EASE_CASE(ExpoIn) VK_EASE_CASE(ExpoOut) VK_EASE_CASE(ExpoInOut)
        VK_EASE_CASE(ElasticIn) VK_EASE_CASE(ElasticOut) VK_EASE_CASE(ElasticInOut)
        VK_EASE_CASE(BackIn) VK_EASE_CASE(BackOut) VK_EASE_CASE(BackInOut)
        VK_EASE_CASE(BounceIn) VK_EASE_CASE(BounceOut) VK_EASE_CASE(BounceInOut)
#undef VK_EASE_CASE
    }
    if (!e) return nullptr;
    e->kind_ = kind;
    e->param_ = param;
    if (!e->init(inner)) {
        // Plain delete is right at this point, as the object has not yet been handed to the
        // autorelease pool.
        delete e;
        return nullptr;
    }
    e->autorelease();
    return e;
}

CurveEase* CurveEase::clone() const { return create(kind_, inner_->clone(), param_); }

CurveEase* CurveEase::reverse() const {
    ActionInterval* r = inner_->reverse();
    if (!r) return nullptr;
    // The parameter carries over unchanged: an In ease with 2 reverses to an Out ease with 2,
    // around the reversed inner action.
    return create(reverseEaseKind(kind_), r, param_);
}

} // namespace eng
