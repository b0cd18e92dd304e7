// Ids of the effect texts the battle pops over the heroine: the sprite-sheet frame "<id>.png".
// A picked-up item shows the text of its own prop id; the spirit shots and the charged spirit
// balls have texts of their own, named here (their numbers are picture ids, not prop ids, even
// where they coincide with one).
#pragma once

namespace effect_text {
constexpr int kHeal = 30010;         // 生命+20%: the heal pick-up and the pause panel's refill
constexpr int kFireMissiles = 30012; // 火焰导弹: the fire spirit shot
constexpr int kWaterShot = 30013;    // 水之魔弹: the water spirit shot
constexpr int kWoodLaser = 30014;    // 贯穿激光: the wood spirit laser
constexpr int kWaterBall = 30019;    // 水球+1: a water spirit ball charged
constexpr int kWoodBall = 30020;     // 木球+1
constexpr int kFireBall = 30021;     // 火球+1
} // namespace effect_text
