/*
 * Keeps two separate streams, each pairing a Mersenne Twister with a 48-bit linear generator set
 * from the same seed; the range helpers draw from the Twister.
 */
#include "engine/base/Random.h"

namespace eng {

Random& Random::game() {
    static Random r;
    return r;
}

Random& Random::effects() {
    static Random r;
    return r;
}

void Random::seedAll(uint64_t s) {
    game().seed(s);
    effects().seed(s * 6364136223846793005ULL + 1442695040888963407ULL);
}

void Random::seedAllFromSystem() {
    std::random_device rd;
    seedAll((uint64_t(rd()) << 32) ^ rd());
}

void Random::seed(uint64_t s) {
    seed_ = s;
    lcg_.seed48(s);
    // Folds the upper half in, so seeds differing only there still give different Twister seeds.
    mt_.seed(uint32_t(s ^ (s >> 32)));
}

uint64_t Random::stateHash() const {
    std::mt19937 probe = mt_; // a copy: the stream itself does not move
    uint64_t h = lcg_.state() * 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 4; ++i) h = (h ^ uint64_t(probe())) * 0x100000001B3ULL;
    return h;
}

int Random::intRange(int lo, int hi) {
    // The distribution requires lo <= hi.
    if (hi < lo) std::swap(lo, hi);
    std::uniform_int_distribution<int> d(lo, hi);
    return d(mt_);
}

float Random::floatRange(float lo, float hi) {
    if (hi <= lo) return lo;
    double u = uniform01();
    float v = float(lo + (hi - lo) * u);
    // Rounding to float can land on hi, which the half-open range excludes.
    return v < hi ? v : lo;
}

double Random::uniform01() {
    // 53 random bits -> [0, 1); never returns 1.0.
    uint64_t hi = mt_() >> 5, lo = mt_() >> 6;
    // 27 high bits shifted up by 26, plus 26 low bits, over 2^53.
    return double(hi * 67108864ULL + lo) / 9007199254740992.0;
}

} // namespace eng
