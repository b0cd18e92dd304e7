// The synthetic player population of the server benchmarks: scores up to 5,000,000, distances up
// to 2,000,000, the same for every run (seeded).
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "storage.h"

namespace vk::server {

inline std::vector<PlayerRow> playerRows(size_t n) {
    std::mt19937_64 rng(7);
    std::vector<PlayerRow> rows;
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const auto id = static_cast<int64_t>(i + 1);
        rows.push_back({id, "玩家" + std::to_string(id), static_cast<int64_t>(rng() % 5'000'000) + 1,
                        static_cast<int64_t>(rng() % 2'000'000) + 1, static_cast<int64_t>(rng() % 200) + 1,
                        10001 + static_cast<int64_t>(rng() % 5), 1 + static_cast<int64_t>(rng() % 30),
                        static_cast<int64_t>(rng() % 1'000'000'000), static_cast<int64_t>(rng() % 1'000'000'000)});
    }
    return rows;
}

} // namespace vk::server
