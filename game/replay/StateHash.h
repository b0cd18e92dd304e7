// A fingerprint of where a battle stands, taken every second of a recording and again when it is
// played back: the counters and the flow (distance, score, kills, stars, bombs, balls, revives,
// segment, pause, freeze, skill), the game's random stream, the heroine and her partners, every
// enemy, enemy bullet, item and heroine bullet with its position and hit points. Floats are taken
// bit for bit, so the smallest divergence shows at the next check. Nothing that only changes the
// look (effects, HUD animations) is in it.
#pragma once
#include <cstdint>

class GameLayer;

namespace replay {

uint64_t battleStateHash(const GameLayer& battle);

} // namespace replay
