// What the automatic pilot sees of an obstacle segment besides bullets and bodies: the blocking
// tiles of the scrolling obstacle map (each run of them in a row one box, grown so that the
// heroine's hit box meets it exactly where the obstacle test's corners of her real box would) and
// the beams of the laser turrets, with the frames in which they are on; and the lane, the x of the
// way through the tiles ahead of her that stays open the longest.
#pragma once
#include "battle/Autopilot.h"

class EnemyLayer;
class EnemyPlane;

namespace autopilot {

// Adds the tiles and beams that can matter to `s.walls` and sets `s.laneX`. `mapSpeed` is how far
// the obstacle map and the turrets fall per frame; `realPad` how far her real box reaches past
// her hit box on each side. Nothing is added outside obstacle segments.
void captureTerrain(EnemyLayer* layer, float mapSpeed, const eng::Vec2& realPad, Autopilot::Situation& s);

// An obstacle that swings sideways (its spawn order's direction 1 or 2) goes back and forth on a
// known stretch: `body` (seen at `pos`, moving by `vel` the last frame) gets that swing.
void predictSwing(const EnemyPlane* e, const eng::Vec2& pos, const eng::Vec2& vel, Autopilot::Body& body);

} // namespace autopilot
