#include "plausibility.h"

#include <algorithm>
#include <limits>

namespace vk::server::plausibility {

int64_t maxStage(int64_t distance) { return 1 + std::max<int64_t>(distance, 0) / kPointsPerStage; }

int64_t maxScore(int64_t distance, int64_t stage) {
    const double d = static_cast<double>(std::max<int64_t>(distance, 0));
    const double n = static_cast<double>(std::max<int64_t>(stage, 1));
    const double frames = d * kFramesPerPoint;
    const double perFlight = d * kDistanceScore + frames * (kGrazeScore + kItemStarScore);
    const double perStage = static_cast<double>(kKillScorePerStage) + kBossScore * kBossStarsFactor +
                            static_cast<double>((kStarItemsPerStage + kKillsPerStage * kDropsPerKill) * kStarsPerItem * 2);
    // The longest chain is every kill of the run. Its k-th kill pays at most
    // 20k (1 + 15 (k - 1) / 1000); summed over k = 1 .. K that is 10 K (K + 1) + 0.1 (K - 1) K (K + 1).
    const double kills = n * static_cast<double>(kKillsPerStage);
    const double combos = 10.0 * kills * (kills + 1) + 0.1 * (kills - 1) * kills * (kills + 1);
    const double bound = kMargin * kMaxSkillBonus * (perFlight + n * perStage + combos);
    if (bound >= static_cast<double>(std::numeric_limits<int64_t>::max() / 2)) return std::numeric_limits<int64_t>::max() / 2;
    return static_cast<int64_t>(bound);
}

}  // namespace vk::server::plausibility
