// What reaches the battle as input besides touches and keys: a bot's hand. The automatic pilot
// drags the heroine and presses the HUD's commands (skill, bomb, the three balls) through here and
// nowhere else, so that a replay records these inputs as it records a finger and plays them back,
// at the same point of the frame, without the bot. Listeners (the replay recorder) see each input
// before it is applied.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/base/Types.h"

class GameLayer;
class PlayerPlane;

namespace battleinput {

enum class Command : uint8_t { Skill = 1, Bomb = 2, BallWater = 3, BallWood = 4, BallFire = 5 };
constexpr uint8_t kLastCommand = 5;

// Drags the heroine by `delta` (in her parent's space), as a finger's move does: her MoveTo
// clamps and refuses it as it does for a finger (dead, paused, not controllable).
void steer(PlayerPlane& plane, const eng::Vec2& delta);
// The same for the heroine of the running battle (nothing without one).
void steerHeroine(const eng::Vec2& delta);

// Presses a HUD command as its button does; false when it cannot be done now (the skill cooling
// down, no bomb left, the ball kind not full, no button for it).
bool press(GameLayer& battle, Command command);

// One listener at a time (null removes it); it sees the input before it is applied.
struct Listener {
    std::function<void(const eng::Vec2& delta)> steered;
    std::function<void(Command command)> pressed;
};
void setListener(Listener listener);

} // namespace battleinput
