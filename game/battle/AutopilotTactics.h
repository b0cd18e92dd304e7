// What the automatic pilot presses besides steering: the heroine's skill, a bomb and the spirit
// balls. A pure choice from a small view of the battle (decide), so that it can be tested without
// one, and the presses themselves (press), which go through the battle's own button handlers as a
// finger on the HUD would.
//
// The rules, in order: when she is cornered (every move she can make is predicted to be hit) or
// hurt and crowded, the skill if it is ready, else a bomb; a full wood ball (the laser, which has no
// element and so is never resisted) under a boss or a big enemy; against a boss, a full ball whose
// element beats the boss's (water beats fire, fire beats wood, wood beats water), or any ball on a
// boss without an element; without a boss, a full fire ball into a crowd or at a big enemy, a full
// water ball at a big enemy; and the skill as soon as it is ready when the screen is busy or a boss
// fights. A ball the boss would resist is kept.
#pragma once
#include "engine/base/Types.h"

class GameLayer;

namespace autopilot {

// Spirit-ball kinds, as the battle counts them.
enum BallKind { WATER = 0, WOOD = 1, FIRE = 2 };
// Elements of attacks and bosses.
enum Element { NO_ELEMENT = 0, ELEMENT_WATER = 1, ELEMENT_FIRE = 2, ELEMENT_WOOD = 3 };

struct TacticsView {
    bool skillReady = false;
    int bombs = 0;
    int balls[3] = {0, 0, 0}; // charges by kind, 3 is full
    bool bossUp = false;      // a boss (not a turret) fights on screen
    int bossElement = NO_ELEMENT;
    bool underBoss = false;   // her fire reaches the boss
    bool bossBigAttack = false; // the boss is charging or firing its big attack
    bool underBigEnemy = false; // a big enemy (or a crowd) is above her, in reach of a ball
    int enemiesAbove = 0;     // enemies on screen above her
    int threats = 0;          // bullets and bodies close enough to matter
    bool cornered = false;    // no move escapes a predicted hit
    float hpFraction = 1;
};

enum class Press { NONE, SKILL, BOMB, BALL_WATER, BALL_WOOD, BALL_FIRE };

// True when an attack of element `attack` beats a boss of element `boss` (the battle's rule).
bool beats(int attack, int boss);
// The element of a ball kind's throw (the wood laser has none).
int ballElement(int kind);

// The one press for this frame (NONE most of the time).
Press decide(const TacticsView& v);

// Presses it on the battle; false when the battle refused (nothing to press).
bool press(GameLayer* battle, Press p);

} // namespace autopilot
