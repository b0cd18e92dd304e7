#include "battle/AutopilotTactics.h"

#include "battle/BattleInput.h"
#include "battle/GameLayer.h"
#include "engine/ui/Menu.h"

namespace autopilot {

namespace {

constexpr int kFull = 3;
constexpr float kHurt = 0.35f;      // hit points left below which a crowd is an emergency
constexpr int kCrowd = 12;          // threats that make a hurt heroine reach for help
constexpr int kBusy = 30;           // threats that make the skill worth its long cooldown
constexpr int kCrowdForFire = 4;    // enemies above her that a fire ball's blast is worth

bool full(const TacticsView& v, int kind) { return v.balls[kind] >= kFull; }

} // namespace

bool beats(int attack, int boss) { return attack != NO_ELEMENT && boss != NO_ELEMENT && (attack == boss - 1 || attack == boss + 2); }

int ballElement(int kind) {
    switch (kind) {
    case WATER: return ELEMENT_WATER;
    case FIRE: return ELEMENT_FIRE;
    default: return NO_ELEMENT; // the wood laser
    }
}

Press decide(const TacticsView& v) {
    if (v.cornered || (v.hpFraction < kHurt && v.threats >= kCrowd)) {
        if (v.skillReady) return Press::SKILL;
        if (v.bombs > 0) return Press::BOMB;
    }
    if (full(v, WOOD) && (v.bossUp ? v.underBoss : v.underBigEnemy)) return Press::BALL_WOOD;
    if (v.bossUp) {
        if (v.underBoss)
            for (int kind : {FIRE, WATER})
                if (full(v, kind) && (v.bossElement == NO_ELEMENT || beats(ballElement(kind), v.bossElement)))
                    return kind == FIRE ? Press::BALL_FIRE : Press::BALL_WATER;
    } else {
        if (full(v, FIRE) && (v.underBigEnemy || v.enemiesAbove >= kCrowdForFire)) return Press::BALL_FIRE;
        if (full(v, WATER) && v.underBigEnemy) return Press::BALL_WATER;
    }
    if (v.skillReady && (v.threats >= kBusy || (v.bossUp && v.bossBigAttack))) return Press::SKILL;
    return Press::NONE;
}

bool press(GameLayer* battle, Press p) {
    if (!battle) return false;
    // Through the bot's hand, so that a replay records the press and gives it back.
    using battleinput::Command;
    switch (p) {
    case Press::SKILL: return battleinput::press(*battle, Command::Skill);
    case Press::BOMB: return battleinput::press(*battle, Command::Bomb);
    case Press::BALL_WATER: return battleinput::press(*battle, Command::BallWater);
    case Press::BALL_WOOD: return battleinput::press(*battle, Command::BallWood);
    case Press::BALL_FIRE: return battleinput::press(*battle, Command::BallFire);
    default: return false;
    }
}

} // namespace autopilot
