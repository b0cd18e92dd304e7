/*
 * Computes easing curves from closed formulas, taking normalised time and returning progress, with
 * no state kept between calls. Many in-out forms double the time and treat each half separately,
 * and some curves are built from a mirrored sibling. Several functions compare t with an end point
 * first, because their formulas only come near the end value there.
 */
#include "engine/actions/Tween.h"

#include <cmath>

namespace eng::tween {

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kTwoPi = kPi * 2.0f;
} // namespace

float linear(float t) { return t; }

float easeIn(float t, float rate) { return std::pow(t, rate); }

float easeOut(float t, float rate) { return rate == 0 ? 1.0f : std::pow(t, 1.0f / rate); }

float easeInOut(float t, float rate) {
    t *= 2;
    // With rate 2, t = 0.25 doubles to 0.5 and gives 0.5 * 0.25 = 0.125; t = 0.75 doubles to 1.5
    // and gives 1 - 0.125 = 0.875.
    if (t < 1) return 0.5f * std::pow(t, rate);
    return 1.0f - 0.5f * std::pow(2.0f - t, rate);
}

float sineIn(float t) {
    if (t == 1) return 1;
    return 1.0f - std::cos(t * kHalfPi);
}

float sineOut(float t) { return std::sin(t * kHalfPi); }

float sineInOut(float t) {
    if (t == 1) return 1;
    return -0.5f * (std::cos(kPi * t) - 1.0f);
}

float quadIn(float t) { return t * t; }

float quadOut(float t) { return -t * (t - 2.0f); }

float quadInOut(float t) {
    t *= 2;
    if (t < 1) return 0.5f * t * t;
    t -= 1;
    return -0.5f * (t * (t - 2.0f) - 1.0f);
}

// The power never reaches zero: at t = 0 it is 2^-10, about 0.001, so the start is returned
// directly.
float expoIn(float t) { return t == 0 ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f)); }

float expoOut(float t) { return t == 1 ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t); }

float expoInOut(float t) {
    if (t == 0 || t == 1) return t;
    t *= 2;
    if (t < 1) return 0.5f * std::pow(2.0f, 10.0f * (t - 1.0f));
    return 0.5f * (2.0f - std::pow(2.0f, -10.0f * (t - 1.0f)));
}

float elasticOut(float t, float p) {
    if (t == 0 || t == 1) return t;
    // The period is a divisor below, so zero or less falls back to the default.
    if (p <= 0) p = kDefaultElasticPeriod;
    return std::pow(2.0f, -10.0f * t) * std::sin((t - p / 4.0f) * kTwoPi / p) + 1.0f;
}

float elasticIn(float t, float p) {
    if (t == 0 || t == 1) return t;
    if (p <= 0) p = kDefaultElasticPeriod;
    t -= 1.0f;
    return -std::pow(2.0f, 10.0f * t) * std::sin((t - p / 4.0f) * kTwoPi / p);
}

float elasticInOut(float t, float p) {
    if (t == 0 || t == 1) return t;
    if (p <= 0) p = kDefaultElasticPeriod;
    // Each half is an elastic curve compressed into half the time.
    if (t < 0.5f) return 0.5f * elasticIn(t * 2.0f, p);
    return 0.5f * elasticOut(t * 2.0f - 1.0f, p) + 0.5f;
}

float backIn(float t, float s) {
    if (t == 1) return 1;
    // With the default overshoot the bracket stays negative until t = s / (s + 1), about 0.63, so
    // the curve first dips below 0.
    return t * t * ((s + 1.0f) * t - s);
}

float backOut(float t, float s) {
    if (t == 1) return 1;
    t -= 1.0f;
    return t * t * ((s + 1.0f) * t + s) + 1.0f;
}

float backInOut(float t, float s) {
    if (t == 1) return 1;
    s *= 1.525f;
    t *= 2.0f;
    if (t < 1) return 0.5f * (t * t * ((s + 1.0f) * t - s));
    t -= 2.0f;
    return 0.5f * (t * t * ((s + 1.0f) * t + s)) + 1.0f;
}

float bounceOut(float t) {
    if (t == 1) return 1;
    // Four parabolic arcs, each a quarter as high as the one before.
    constexpr float k = 7.5625f, d = 2.75f;
    // k equals d * d, so this arc is (2.75t)^2 and reaches 1 at t = 1/2.75. The later arcs sink to
    // 0.75, 0.9375 and 0.984375 at their midpoints and meet at 1.
    if (t < 1.0f / d) return k * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return k * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return k * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return k * t * t + 0.984375f;
}

float bounceIn(float t) { return 1.0f - bounceOut(1.0f - t); }

float bounceInOut(float t) {
    if (t < 0.5f) return 0.5f * bounceIn(t * 2.0f);
    return 0.5f * bounceOut(t * 2.0f - 1.0f) + 0.5f;
}

} // namespace eng::tween
