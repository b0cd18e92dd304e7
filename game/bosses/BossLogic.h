// Boss behaviour: a four-state attack cycle (0 idle, 1 charge, 2 firing, 3 fire over) bound to
// four frame ranges of the boss picture's timeline, driven by the plane's per-frame update and by
// the timeline's last-frame callbacks. Owned by its boss plane and deleted with it.
//
// The base runs the cycle and nothing else: the subclasses (one file each in this folder) move the
// boss between attacks, fire its idle shots, decide when it charges and fire its big attack.
// createBossLogic picks the class by the boss picture's layout name.
//
// A picture whose layout carries no timeline (an empty one of no frames counts as none) never
// reaches the end of a range: the behaviour stays in the state last set and only run() moves it.
#pragma once
#include <memory>
#include <string>
#include <utility>

#include "actors/EnemyLayer.h" // enemy_script
#include "engine/base/Types.h"

class EnemyPlane;
namespace eng {
class Timeline;
}

class BossLogic {
public:
    enum { IDLE = 0, CHARGE = 1, FIRING = 2, FIRE_OVER = 3 };
    using Range = std::pair<int, int>; // first and last frame, both included
    struct Ranges {
        Range idle, charge, firing, fireOver;
    };
    // The action tag of the movement between attacks, on the boss picture.
    static constexpr int kMoveTag = 1000;

    BossLogic(EnemyPlane* boss, const Ranges& ranges);
    virtual ~BossLogic();
    BossLogic(const BossLogic&) = delete;
    BossLogic& operator=(const BossLogic&) = delete;

    // ---- in slot order ----
    // The spawn order of an obstacle boss; the base has no use for it.
    virtual void bindByScript(const enemy_script&) {}
    // One frame while running: in the firing state, once the boss's pattern bullets are done and
    // more than 5 frames have passed since the big attack, the fire-over animation starts.
    virtual void run();
    // Enters a state and plays its range (states above 3 are ignored; a negative one is stored
    // and plays nothing).
    virtual void changeState(int s);
    // Enters the charge; nothing calls it.
    virtual void doSomething() { changeState(CHARGE); }
    // End of the charge animation: the firing state.
    virtual void PerFireEnd();
    // End of one loop of the firing animation.
    virtual void FireEnd();
    // End of the fire-over animation: back to idle.
    virtual void FireOverEnd();
    // The movement between attacks; the base has none.
    virtual void bindBossBehavior() {}
    virtual bool getisRun() const { return running_; }

    // Running from now on, and the movement starts.
    void start();
    // Drops the timeline's last-frame callback, so that a callback fires once per state.
    void clearLastFun();

    int getState() const { return state_; }
    int getFrameCount() const { return frameCount_; }
    int getAttackMark() const { return attackMark_; }
    EnemyPlane* getBoss() const { return boss_; }
    const Ranges& getRanges() const { return ranges_; }

protected:
    // The picture's timeline, or null when it has none.
    eng::Timeline* timeline() const;
    // What the behaviours use of their plane: the number of bullet lines (pattern parsers), the
    // fire period of the first line (0 when there is none) and one emitter of a line.
    int lineCount() const;
    int firePeriod() const;
    void fireLine(int line, const eng::Vec2& offset, int damage, bool spin);
    // The boss picture (null only for a plane that lost it).
    eng::Node* picture() const;

    bool running_ = false;
    int frameCount_ = 0;
    int attackMark_ = 0;
    EnemyPlane* boss_ = nullptr;
    Ranges ranges_;
    int state_ = IDLE;
};

// The behaviour for a boss picture, or null for a picture that names none.
std::unique_ptr<BossLogic> createBossLogic(const std::string& texture, EnemyPlane* boss);
