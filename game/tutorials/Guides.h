// Which tutorial overlay starts where. A page that opens (its ChangeClick, once it takes taps)
// asks for the one its flags call for; the battle asks for its overlays by name at the moments
// they belong to (one at a time: a second one waits for a later moment, its flag still set).
#pragma once
#include <string>

#include "engine/base/Types.h"

class BaseUI;
class GameLayer;
class GuideLayer;
namespace eng {
class Node;
}

namespace guides {

// The tag of an overlay on its page or battle.
constexpr int kGuideTag = 4200;

// The tutorial due on this page (by its tag and the profile's flags), added at z 1000; null when
// none is due or one is shown already.
GuideLayer* startOnPage(BaseUI* page);
// The capsule machine's reveal of the free partner: the last step of the free draw.
GuideLayer* startFreeDrawReveal(BaseUI* machine);

// The battle's overlays: "GuideIntroduce" (1 bomb, 2 supply), "GuideBallBoss", "GuideBallFull"
// (the ball kind whose skill is ready), "GuideStrong" (1 victory, 2 defeat panel). Null when the
// battle shows one already. Those that paused the battle resume it when they go; the ball skill's
// also throws the balls the dismissing tap was on.
eng::Node* createBattleGuide(GameLayer* battle, const std::string& name, int step);
// "GuideBall": kind 1 for a spirit ball dropped at `at` (its animation `effect`), 2 for an item.
eng::Node* createBallGuide(GameLayer* battle, const eng::Vec2& at, const std::string& effect, int kind);

} // namespace guides
