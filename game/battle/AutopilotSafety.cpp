/*
 * Fills a space-time grid centred on the heroine and answers from it how long she can last. build
 * marks the cells hit in each frame, then sweeps from the last frame back to the first, so every
 * cell learns the latest frame reachable unhurt from it. depth only looks that result up, so build
 * has to run first and again whenever the situation changes.
 */
#include "battle/AutopilotSafety.h"

#include <algorithm>
#include <cmath>

namespace autopilot {

void SafetyGrid::build(const eng::Vec2& heroine, const eng::Vec2& half, const eng::Rect& bounds,
                       const std::vector<Threat>& threats, const Params& p) {
    params_ = p;
    size_ = 2 * p.radius + 1;
    const int T = p.horizon;
    origin_ = heroine - eng::Vec2(float(p.radius) * p.cell, float(p.radius) * p.cell);
    const size_t cells = size_t(size_) * size_t(size_);
    // Slice 0 stays zero: frames count from 1, and the extra slice lets index take t unshifted.
    blocked_.assign(cells * size_t(T + 1), 0);
    depth_.assign(cells * size_t(T + 1), 0);

    // Where her centre cannot go is as good as hit: the walls of the screen.
    for (int j = 0; j < size_; ++j)
        for (int i = 0; i < size_; ++i) {
            const eng::Vec2 c = origin_ + eng::Vec2(float(i) * p.cell, float(j) * p.cell);
            // The half point of slack keeps a cell lying on the bound itself free despite float
            // rounding.
            if (c.x < bounds.getMinX() - 0.5f || c.x > bounds.getMaxX() + 0.5f || c.y < bounds.getMinY() - 0.5f ||
                c.y > bounds.getMaxY() + 0.5f)
                for (int t = 1; t <= T; ++t) blocked_[index(t, i, j)] = 1;
        }
    // Every threat marks the cells where her box would meet it, frame by frame.
    for (const Threat& th : threats) {
        const Body& b = *th.body;
        const float r2 = th.radius > 0 ? (th.radius + p.inflate) * (th.radius + p.inflate) : 0;
        const float rx = half.x + b.half.x + p.inflate, ry = half.y + b.half.y + p.inflate;
        for (int t = std::max(1, b.from); t <= std::min(T, b.until); ++t) {
            const eng::Vec2 q = b.at(t) - origin_;
            // Only cells strictly inside the box count, so mere touching is no hit: with cell 8,
            // q.x 100 and rx 20, the edges fall on 10 and 15 and i runs from 11 to 14.
            const int i0 = std::max(0, int(std::floor((q.x - rx) / p.cell)) + 1);
            const int i1 = std::min(size_ - 1, int(std::ceil((q.x + rx) / p.cell)) - 1);
            const int j0 = std::max(0, int(std::floor((q.y - ry) / p.cell)) + 1);
            const int j1 = std::min(size_ - 1, int(std::ceil((q.y + ry) / p.cell)) - 1);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    if (r2 > 0) {
                        const float dx = float(i) * p.cell - q.x, dy = float(j) * p.cell - q.y;
                        if (dx * dx + dy * dy >= r2) continue; // a box corner the bullet cannot reach
                    }
                    blocked_[index(t, i, j)] = 1;
                }
        }
    }
    // Backwards through time: a free cell lasts as long as its best neighbour one frame later.
    for (int j = 0; j < size_; ++j)
        for (int i = 0; i < size_; ++i) depth_[index(T, i, j)] = uint8_t(blocked_[index(T, i, j)] ? T - 1 : T);
    for (int t = T - 1; t >= 1; --t)
        for (int j = 0; j < size_; ++j)
            for (int i = 0; i < size_; ++i) {
                if (blocked_[index(t, i, j)]) {
                    depth_[index(t, i, j)] = uint8_t(t - 1);
                    continue;
                }
                // Staying put counts as a neighbour too. If all nine are blocked at frame 6, each
                // holds 5, and a free cell at frame 5 gets 5.
                uint8_t best = uint8_t(t);
                for (int dj = -1; dj <= 1 && best < T; ++dj)
                    for (int di = -1; di <= 1; ++di) {
                        const int ni = i + di, nj = j + dj;
                        if (ni < 0 || nj < 0 || ni >= size_ || nj >= size_) continue;
                        best = std::max(best, depth_[index(t + 1, ni, nj)]);
                    }
                depth_[index(t, i, j)] = best;
            }
}

int SafetyGrid::depth(const eng::Vec2& p, int frame) const {
    // Before the first build size_ is 0, and the horizon is returned without touching the empty
    // arrays.
    if (size_ == 0 || frame < 1 || frame > params_.horizon) return params_.horizon;
    const int i = int(std::lround((p.x - origin_.x) / params_.cell));
    const int j = int(std::lround((p.y - origin_.y) / params_.cell));
    if (i < 0 || j < 0 || i >= size_ || j >= size_) return params_.horizon;
    return depth_[index(frame, i, j)];
}

} // namespace autopilot
