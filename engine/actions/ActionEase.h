// Easing wrappers: run any interval action (a whole Sequence too) with its time bent by a curve
// from eng::tween. EaseElasticOut::create(MoveTo::create(0.3f, p)), EaseInOut::create(a, 10) ...
// Game code can subclass ActionEase and override ease() for a curve of its own.
#pragma once
#include <cstdint>

#include "engine/actions/Action.h"

namespace eng {

enum class EaseKind : uint8_t {
    In, Out, InOut, // rate
    SineIn, SineOut, SineInOut,
    QuadIn, QuadOut, QuadInOut,
    ExpoIn, ExpoOut, ExpoInOut,
    ElasticIn, ElasticOut, ElasticInOut, // period
    BackIn, BackOut, BackInOut,
    BounceIn, BounceOut, BounceInOut,
};

// The curve value at t; `param` is the rate or the elastic period (ignored by the others).
float easeValue(EaseKind kind, float t, float param);
// The curve that walks the same path backwards in time (in <-> out).
EaseKind reverseEaseKind(EaseKind kind);
// Rate 2 for the power curves, period 0.3 for the elastic ones.
float defaultEaseParam(EaseKind kind);

class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    bool init(ActionInterval* inner);
    ActionInterval* getInnerAction() const { return inner_; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionEase* clone() const override = 0;
    ActionEase* reverse() const override;
    virtual float ease(float t) const = 0;

protected:
    ActionInterval* inner_ = nullptr; // retained
};

// The named easings. Null from create() when the inner action is null or endless.
class CurveEase : public ActionEase {
public:
    static CurveEase* create(EaseKind kind, ActionInterval* inner, float param);
    EaseKind getKind() const { return kind_; }
    float getParam() const { return param_; }
    float ease(float t) const override { return easeValue(kind_, t, param_); }
    CurveEase* clone() const override;
    CurveEase* reverse() const override;

protected:
    EaseKind kind_ = EaseKind::InOut;
    float param_ = 0;
};

template <EaseKind K>
class Ease final : public CurveEase {
public:
    static Ease* create(ActionInterval* inner, float param = defaultEaseParam(K)) {
        return static_cast<Ease*>(CurveEase::create(K, inner, param));
    }
    Ease* clone() const override { return static_cast<Ease*>(CurveEase::clone()); }
};

using EaseIn = Ease<EaseKind::In>;
using EaseOut = Ease<EaseKind::Out>;
using EaseInOut = Ease<EaseKind::InOut>;
using EaseSineIn = Ease<EaseKind::SineIn>;
using EaseSineOut = Ease<EaseKind::SineOut>;
using EaseSineInOut = Ease<EaseKind::SineInOut>;
using EaseQuadraticActionIn = Ease<EaseKind::QuadIn>;
using EaseQuadraticActionOut = Ease<EaseKind::QuadOut>;
using EaseQuadraticActionInOut = Ease<EaseKind::QuadInOut>;
using EaseExponentialIn = Ease<EaseKind::ExpoIn>;
using EaseExponentialOut = Ease<EaseKind::ExpoOut>;
using EaseExponentialInOut = Ease<EaseKind::ExpoInOut>;
using EaseElasticIn = Ease<EaseKind::ElasticIn>;
using EaseElasticOut = Ease<EaseKind::ElasticOut>;
using EaseElasticInOut = Ease<EaseKind::ElasticInOut>;
using EaseBackIn = Ease<EaseKind::BackIn>;
using EaseBackOut = Ease<EaseKind::BackOut>;
using EaseBackInOut = Ease<EaseKind::BackInOut>;
using EaseBounceIn = Ease<EaseKind::BounceIn>;
using EaseBounceOut = Ease<EaseKind::BounceOut>;
using EaseBounceInOut = Ease<EaseKind::BounceInOut>;

} // namespace eng
