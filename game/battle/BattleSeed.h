// Every battle draws from random streams of its own, seeded as it starts from the player's id
// and a nonce (drawn from the game stream, or given by a replay): what happened before the battle
// (the menus, earlier battles) cannot change it, and a recorded battle can be flown again from its
// nonce. The player's id is part of the seed so that a recorded run cannot be passed off as
// another player's: under another id the same input flies a different battle.
#pragma once
#include <cstdint>

// splitmix64 over the two: any change of either gives an unrelated seed.
inline uint64_t battleSeed(int64_t player, uint64_t nonce) {
    uint64_t z = nonce ^ (uint64_t(player) * 0xD1B54A32D192ED03ULL);
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
