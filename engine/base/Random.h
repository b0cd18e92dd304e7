// The one random service of the engine. Every draw that changes the game goes through the game
// stream; draws that only change the look (particles, clouds, sparks) use the effects stream, so
// effects can change without breaking replays. Both are seeded together.
#pragma once
#include <cstdint>
#include <random>

namespace eng {

// 48-bit linear congruential generator with the classic drand48 constants.
class Lcg48 {
public:
    explicit Lcg48(uint64_t seed = 0) { seed48(seed); }
    void seed48(uint64_t s) { state_ = ((s & 0xffffffffULL) << 16 | 0x330E) & mask(); }
    // Non-negative 31-bit result, like lrand48.
    long lrand() {
        state_ = (a() * state_ + 0xB) & mask();
        return long(state_ >> 17);
    }
    double drand() {
        state_ = (a() * state_ + 0xB) & mask();
        return double(state_) / double(1ULL << 48);
    }
    uint64_t state() const { return state_; }

private:
    static constexpr uint64_t a() { return 0x5DEECE66DULL; }
    static constexpr uint64_t mask() { return (1ULL << 48) - 1; }
    uint64_t state_ = 0;
};

class Random {
public:
    static Random& game();
    static Random& effects();
    // Seeds both streams (the effects stream from a derived seed).
    static void seedAll(uint64_t seed);
    static void seedAllFromSystem();

    void seed(uint64_t s);
    uint64_t getSeed() const { return seed_; }
    long lrand48() { return lcg_.lrand(); }
    std::mt19937& mt() { return mt_; }
    // Uniform integer in [lo, hi].
    int intRange(int lo, int hi);
    // Uniform real in [lo, hi).
    float floatRange(float lo, float hi);
    // Uniform real in [0, 1).
    double uniform01();
    // A fingerprint of where the stream stands (both generators), without drawing from it: two
    // streams that have drawn differently almost surely differ. For replays' state checks.
    uint64_t stateHash() const;
    // Uniform 32-bit value below 0xFFFFFFFF (the all-ones value is excluded, so v / 1431655765 < 3).
    uint32_t u32() {
        uint32_t v;
        do v = uint32_t(mt_());
        while (v == 0xFFFFFFFFu);
        return v;
    }

private:
    Lcg48 lcg_;
    std::mt19937 mt_;
    uint64_t seed_ = 0;
};

} // namespace eng
