// How high a best score can be for a best distance and stage under the game's scoring rules.
//
// An endless run scores (every bonus is one heroine's passive skill, percent):
//   distance   0.4 per point flown (× the distance bonus);
//   kills      each enemy's table score (× the kill bonus), a boss's × 1.5 at three stars;
//   combos     for the k-th kill of a chain (k ≥ 4) 20k × (1 + ⌊15 (k − 1) / 1000⌋) (× the combo
//              bonus), 20 at k = 3;
//   stars      2 per star picked up (× the star bonus);
//   grazes     300 per enemy bullet passed closely, each bullet once;
// and the total is raised by the score skill. Distance and stage bound all of it:
//   - the map never scrolls slower than 2 points a frame while the battle runs (obstacle
//     segments; 3 otherwise), so a run lasts at most distance / 2 frames;
//   - a stage is one enemy segment and one reward segment from the endless table, whose scripts
//     fix the kills (formations are five planes), the boss and the star items they can give;
//   - bullets and the star items that some enemies drop on every hit come from patterns, not
//     tables: they get an allowance of one grazed bullet and one ten-star item per frame.
// docs/server.md derives the figures; a test checks them against the content tables.
#pragma once

#include <cstdint>

namespace vk::server::plausibility {

inline constexpr double kMaxSkillBonus = 1.6;       // the largest passive skill "num" is 60 %
inline constexpr double kMargin = 2.0;              // on top of every term
inline constexpr double kFramesPerPoint = 0.5;      // slowest positive map speed: 2 points a frame
inline constexpr double kDistanceScore = 0.4;       // per point flown
inline constexpr double kGrazeScore = 300;          // per grazed bullet, one per frame allowed
inline constexpr double kItemStarScore = 2 * 10;    // a ten-star item a frame allowed
inline constexpr int64_t kKillsPerStage = 132;      // most planes of an endless enemy segment, and its boss
inline constexpr int64_t kKillScorePerStage = 81'375;  // their table scores
inline constexpr int64_t kBossScore = 125'000;      // the highest score of any enemy
inline constexpr double kBossStarsFactor = 1.5;     // three-star boss kill in an endless run
inline constexpr int64_t kStarItemsPerStage = 405;  // most items placed in an enemy and a reward segment
inline constexpr int64_t kDropsPerKill = 21;        // most items one enemy drops
inline constexpr int64_t kStarsPerItem = 10;        // the largest star item
// The shortest enemy segment and the shortest reward segment together, halved.
inline constexpr int64_t kPointsPerStage = 4'000;

// The highest stage a best distance allows: stage n needs n - 1 stages flown.
int64_t maxStage(int64_t distance);

// The highest best score a best distance and stage allow, margin included.
int64_t maxScore(int64_t distance, int64_t stage);

}  // namespace vk::server::plausibility
