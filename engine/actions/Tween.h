// Easing curves as plain functions of normalised time t in [0, 1]. Every curve maps 0 to 0 and
// 1 to 1 exactly; some leave [0, 1] in between (back, elastic). Used by the ease actions and by
// layout timelines.
#pragma once

namespace eng::tween {

constexpr float kDefaultElasticPeriod = 0.3f;
constexpr float kBackOvershoot = 1.70158f;

float linear(float t);

// Power curves: in = t^rate, out = t^(1/rate), in-out = two halves of in.
float easeIn(float t, float rate);
float easeOut(float t, float rate);
float easeInOut(float t, float rate);

float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);

float quadIn(float t);
float quadOut(float t);
float quadInOut(float t);

float expoIn(float t);
float expoOut(float t);
float expoInOut(float t);

// 2^(-10t) * sin((t - p/4) * 2pi / p) + 1, and its mirror images.
float elasticOut(float t, float period = kDefaultElasticPeriod);
float elasticIn(float t, float period = kDefaultElasticPeriod);
float elasticInOut(float t, float period = kDefaultElasticPeriod);

float backIn(float t, float overshoot = kBackOvershoot);
float backOut(float t, float overshoot = kBackOvershoot);
// The in-out form widens the overshoot by 1.525 so each half swings as far as the plain curves.
float backInOut(float t, float overshoot = kBackOvershoot);

float bounceOut(float t);
float bounceIn(float t);
float bounceInOut(float t);

} // namespace eng::tween
