// What the result, revive and pause panels share: the reward rules of a finished run (gold, star
// and distance scores, in the precision the game has always used, so results do not drift between
// versions), the detail row of the result lists, and the small pieces of panel behaviour (a
// backdrop stretched over the screen, the countdown pulse, the bomb restock).
#pragma once
#include <string>

#include "actors/EffectTextIds.h"

namespace eng {
class Node;
}
class BaseUI;

namespace results {

// Skill types whose "num" is a percent bonus on a result (plane_SkillData "type").
constexpr int kSkillGold = 2;
constexpr int kSkillDistance = 7;
constexpr int kSkillStars = 8;
// The revive and restock numbers of the panels.
constexpr int kRestockBombs = 2;
constexpr int kRefillDiamonds = 10;
constexpr int kRefillHp = 10000;
constexpr int kRefillEffectText = effect_text::kHeal;

// Gold for `stars` pickups: trunc(single(p * 0.15 * goldBonus / 100) * (100 + skill) / 100), the
// first product in double precision, the rest in single precision.
int rewardGold(int stars, int goldBonus, int skillGoldBonus);
// ((100 + skill) * (stars * 2)) / 100 in whole numbers.
int starScore(int stars, int skillStarBonus);
// trunc(distance * 0.3 * (100 + skill) / 100) in single precision.
int distanceScore(float distance, int skillDistanceBonus);
// "飞行距离(1.23km)" for 1234.5 points.
std::string distanceLabel(float distance);

// A 420 x 50 row of a result list: the left text, the right text, a separator below.
eng::Node* createDetailRow(const std::string& left, const std::string& right);

// Scales a node to cover the visible screen.
void stretchToScreen(eng::Node* node);
// A full-screen dim backing: stretched, and moved back by the screen offset the panel got, so it
// covers the screen whatever the offset.
void coverScreen(eng::Node* backing);
// The countdown pulse: to 1.2 in 0.1 s and back in 0.1 s.
void pulse(eng::Node* node);

// A button handler that acts on release only, while the page takes taps.
bool released(int touchType, const BaseUI* page);

// The restock button of the pause and revive panels: two bombs into the profile and into the
// battle, saved; the prompt "游戏已经结束了！" when the battle is gone.
void restockBombs();

} // namespace results
