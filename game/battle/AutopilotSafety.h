// How long the heroine can stay unhurt from each point near her, for the automatic pilot: a grid
// of cells around her over the next frames, each cell marked where a predicted threat (a bullet,
// an enemy body, a wall, a beam) would touch her box there, and for every frame the longest time a
// path through unmarked cells, at most one finger step a frame, lasts from that cell. A move whose
// first step lands where every way on is cut short is a trap even when the move itself, flown
// straight on, looks clear; this is what keeps her out of closing corners and pockets.
#pragma once
#include <cstdint>
#include <vector>

#include "battle/AutopilotBody.h"
#include "engine/base/Types.h"

namespace autopilot {


class SafetyGrid {
public:
    struct Params {
        float cell = 8;   // points; a diagonal step of one cell stays within a finger step of 12
        int horizon = 24; // frames
        int radius = 26;  // cells on each side of her
        float inflate = 2; // points added to every threat's box
    };

    // A box to keep clear of; a bullet (radius > 0) also hits only that close to her centre.
    struct Threat {
        const Body* body;
        float radius = 0;
    };
    // `heroine` is the centre of her box (half size `half`), `bounds` where her centre may go.
    void build(const eng::Vec2& heroine, const eng::Vec2& half, const eng::Rect& bounds, const std::vector<Threat>& threats,
               const Params& p);
    void build(const eng::Vec2& heroine, const eng::Vec2& half, const eng::Rect& bounds, const std::vector<Threat>& threats) {
        build(heroine, half, bounds, threats, Params{});
    }
    // Frames she stays unhurt from point `p` at frame `frame` (1 = after this frame's move) when
    // she then moves as well as she can: the horizon when some path lasts the whole look-ahead,
    // frame - 1 when p itself is hit then. Points off the grid count as the horizon (unknown).
    int depth(const eng::Vec2& p, int frame) const;
    int horizon() const { return params_.horizon; }

private:
    int index(int t, int i, int j) const { return (t * size_ + j) * size_ + i; }

    Params params_;
    eng::Vec2 origin_; // world point of cell (0, 0)
    int size_ = 0;     // cells a side
    std::vector<uint8_t> blocked_; // [t][j][i], t = 1 .. horizon
    std::vector<uint8_t> depth_;   // [t][j][i]
};

} // namespace autopilot
