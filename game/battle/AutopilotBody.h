// A box the automatic pilot predicts over the next frames: a bullet, an enemy body, an obstacle
// tile or a turret beam. Most fly straight on at their speed of the last frame; a swinging
// obstacle goes back and forth between two x (or y) along its swing, while the map carries it down.
#pragma once
#include <algorithm>
#include <cmath>

#include "engine/base/Types.h"

namespace autopilot {

struct Body {
    eng::Vec2 pos;
    eng::Vec2 vel;        // per frame
    eng::Vec2 half;
    int from = 0;         // first frame of the look-ahead it exists in (a beam yet to come on)
    int until = 1 << 30;  // last frame it exists in (a beam that goes off)
    // A swing along x (axis 0) or y (axis 1) between lo and hi, where the coordinate reflects;
    // `drift` moves the whole swing (the map's scroll). axis -1: straight on.
    int axis = -1;
    float lo = 0, hi = 0;
    eng::Vec2 drift = eng::Vec2::ZERO;

    eng::Vec2 at(int k) const {
        const float t = float(k);
        if (axis < 0) return pos + vel * t;
        eng::Vec2 p = pos + drift * t;
        const float u0 = axis == 0 ? pos.x : pos.y;
        const float v = axis == 0 ? vel.x : vel.y;
        const float span = hi - lo;
        float u = u0 + v * t;
        if (span > 0) {
            // A triangle wave between lo and hi.
            float w = std::fmod(u - lo, 2 * span);
            if (w < 0) w += 2 * span;
            u = lo + (w <= span ? w : 2 * span - w);
        }
        if (axis == 0) p.x = u + drift.x * t;
        else p.y = u + drift.y * t;
        return p;
    }
};

} // namespace autopilot
