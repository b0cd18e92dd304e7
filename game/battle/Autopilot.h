// The automatic pilot: a small bot that flies the heroine for tests and demos ("--autopilot").
//
// Every frame, before the battle moves anything, it looks at the battle as it stands (the
// heroine's hit box, every live enemy bullet with its per-frame speed, the enemy bodies, the
// items), predicts the next frames, scores a small fan of candidate moves and hands the best one to
// the heroine as a relative move through PlayerPlane::MoveTo, as a dragging finger would. Threats
// come first; when the way is clear it drifts under the nearest enemy (her fire goes straight up)
// or towards an item, and it keeps to the lower half of the screen. It has no randomness of its
// own: the same battle state always gives the same move, and it draws nothing from the game's
// random streams. See docs/autopilot.md.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "battle/AutopilotBody.h"
#include "engine/base/Types.h"

class GameLayer;
class EnemyPlane;

class Autopilot {
public:
    struct Settings {
        float maxStep = 16;      // points per frame at most: a quick flick of a finger, never a jump
        int horizon = 24;        // frames of prediction
        int commit = 8;          // frames a candidate keeps moving before it holds still
        float margin = 18;       // clearance beyond touching that still counts as a threat
        float relief = 1.0f;     // clearance granted per frame of look-ahead (later is less sure)
        float homeY = 220;       // preferred height of the heroine
        float topY = 480;        // the highest it goes on its own (the lower half)
        float standoff = 260;    // how far below its target enemy it likes to sit
        float bossStandoff = 480; // how far below a boss (whose fire is denser)
        float itemReach = 320;   // items closer than this are worth a detour
        float edge = 56;         // distance to a screen edge below which it feels cornered
        float sideRoom = 60;     // goals keep this far from the side walls
        float centrePull = 4;    // per threat, per point she stands off the middle (more corners her less)
    };

    // What the pilot sees: world coordinates (y up), half sizes of hit boxes, speeds per frame.
    using Body = autopilot::Body;
    struct Situation {
        eng::Vec2 heroine;             // centre of her hit box
        eng::Vec2 half;                // half of her hit box (Width x Height)
        float hitRadius = 0;           // enemy bullets hit only within this distance too (0: boxes only)
        eng::Rect bounds;              // where her centre may go (the clamp of MoveTo)
        std::vector<Body> bullets;     // enemy bullets that can hit
        std::vector<Body> enemies;     // enemy bodies that can ram her
        // What kills at a touch: obstacle tiles (boxes grown so that her box meets them where her
        // real box would) and turret beams.
        std::vector<Body> walls;
        float laneX = -1;              // the way through the obstacles ahead (-1: none)
        std::vector<eng::Vec2> targets; // enemies her fire can hurt (on screen)
        std::vector<eng::Vec2> bigTargets; // the big ones among them (a ball is worth them)
        std::vector<Body> items;
        // The boss that fights (not a turret): she stays well below it, under it.
        struct Boss {
            bool present = false;
            eng::Vec2 pos, half;
            int element = 0;
            bool bigAttack = false; // charging or firing its big attack
        } boss;
        bool laser = false; // her wood laser (or laser skill) burns: she keeps under her target
        float hpFraction = 1;
    };
    struct Decision {
        bool steer = false;
        eng::Vec2 move;          // the relative move chosen (length <= maxStep)
        float clearance = 0;     // the least predicted clearance of that move (negative: a hit)
        int threats = 0;         // bullets and bodies close enough to be scored
        enum Goal { NONE, HOME, ENEMY, ITEM } goal = NONE;
    };

    Autopilot();
    explicit Autopilot(const Settings& s);
    ~Autopilot();
    Autopilot(const Autopilot&) = delete;
    Autopilot& operator=(const Autopilot&) = delete;

    // Steps before every frame's updates (an engine system callback) until detach(). The
    // director's reset drops the callback with everything else: attach again after one.
    void attach();
    void detach();
    bool isAttached() const { return attached_; }

    // One frame: when the heroine of the running battle can be steered (a battle that runs, not
    // paused, she is alive and controllable), picks a move and applies it. True when it steered.
    bool step();

    // The best move for a situation (no battle needed).
    static Decision choose(const Situation& s, const Settings& settings);
    // The running battle as the pilot sees it; false when there is nothing to steer.
    bool capture(Situation& out);
    // The battle layer among the running scene's children (null: none).
    static GameLayer* findBattle();

    // Presses (skill, bomb, balls) made so far.
    long presses() const { return presses_; }
    const Settings& settings() const { return settings_; }
    const Decision& lastDecision() const { return last_; }
    long framesSteered() const { return steered_; }

    static constexpr const char* kScheduleKey = "autopilot";

private:
    // The skill, a bomb or a ball, when the situation calls for one (AutopilotTactics).
    void pressButtons(const Situation& s);

    Settings settings_;
    bool attached_ = false;
    Decision last_;
    long steered_ = 0;
    long presses_ = 0;
    long lastPress_ = -1000; // battle frame of the last press
    // Where each enemy was last frame (its speed is not stored anywhere: paths run as actions).
    const GameLayer* battle_ = nullptr;
    uint64_t battleSerial_ = 0;
    // Keyed by node serial, not address: a plane freed and a new one made at its address must
    // not inherit its speed (addresses are reused differently from run to run).
    std::unordered_map<uint64_t, eng::Vec2> lastEnemyPos_;
    std::unordered_map<uint64_t, eng::Vec2> lastItemPos_;
};
