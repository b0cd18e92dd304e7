/*
 * Feeds steering and the skill, bomb and ball commands into the GameLayer handlers made for touch
 * and menu events, so both ways in share one set of rules. A single listener, kept for the whole
 * program, hears of each step before it is carried out.
 */
#include "battle/BattleInput.h"

#include "actors/PlayerPlane.h"
#include "battle/BallSkill.h"
#include "battle/GameLayer.h"
#include "battle/PlayerLayer.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Widget.h"

namespace battleinput {

namespace {
Listener& listener() {
    static Listener l;
    return l;
}
} // namespace

void setListener(Listener l) { listener() = std::move(l); }

void steer(PlayerPlane& plane, const eng::Vec2& delta) {
    if (listener().steered) listener().steered(delta);
    plane.MoveTo(plane.getPosition() + delta);
}

// Does nothing while there is no battle, player layer or plane; the listener is not told then.
void steerHeroine(const eng::Vec2& delta) {
    GameLayer* battle = GameLayer::getInstance();
    PlayerLayer* layer = battle ? battle->getPlayer_layer() : nullptr;
    if (PlayerPlane* plane = layer ? layer->getPlayerPlane() : nullptr) steer(*plane, delta);
}

// The listener hears refused commands too; the result says whether the command was passed on. The
// handlers return nothing, so their conditions are tested here first.
bool press(GameLayer& battle, Command command) {
    if (listener().pressed) listener().pressed(command);
    switch (command) {
    case Command::Skill:
        if (battle.getSkillCDLeft() > 0) return false;
        battle.useSkill(nullptr, eng::ui::TouchEventType::ENDED);
        return true;
    case Command::Bomb:
        if (battle.getBombNum() < 1) return false;
        battle.useBoom(nullptr, eng::ui::TouchEventType::ENDED);
        return true;
    case Command::BallWater:
    case Command::BallWood:
    case Command::BallFire: {
        const int kind = command == Command::BallWater ? combat::BALL_WATER
                         : command == Command::BallWood ? combat::BALL_WOOD
                                                        : combat::BALL_FIRE;
        // useBall reads the kind from its sender's tag, so the real button is needed.
        eng::MenuItem* button = battle.getBallButton(kind);
        if (!button || battle.getBallNum(kind) < combat::kBallFull) return false;
        battle.useBall(button);
        return true;
    }
    }
    return false;
}

} // namespace battleinput
