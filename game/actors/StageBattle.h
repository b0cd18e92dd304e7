// What the stage-script layer, its enemies and its pick-ups ask of the battle around them. The
// battle layer implements it (the calls carry the names they have on the battle, so it answers
// them itself) and installs itself with StageBattle::set(this) while it exists, set(nullptr) when
// it goes. Every call has a quiet default, so a stage script, an enemy or an item without a
// battle (tests, tools) runs on its own: no distance travelled, a still map, nothing counted.
//
// It also holds the mission being played, which the mission map or the battle sets before the
// stage-script layer is built from it.
#pragma once
#include <string>

#include "engine/base/Types.h"

struct mission_Data;
class EnemyLayer;

class StageBattle {
public:
    // Kinds of battle.
    enum { ENDLESS = 0, STAGE = 1 };

    // The mission being played (set by the mission map, or by the battle in an endless run).
    static inline mission_Data* curMissionData = nullptr;

    virtual ~StageBattle() = default;

    // ---- the run ----
    virtual float getDistance() const { return 0; }
    virtual int getStageType() const { return ENDLESS; }
    virtual bool getIsAddDis() const { return false; } // the flight has begun (distance grows)
    virtual float getMapSpeed() const { return 0; }    // points per frame the map scrolls
    virtual bool getIsMagnetic() const { return false; }
    // The stage-script layer of the battle (items that leave the screen leave its list).
    virtual EnemyLayer* getEnemy_Layer() const { return nullptr; }

    // ---- the segment's flow ----
    virtual void showNextMission(bool /*withDelay*/) {}
    virtual void showBossComing() {}
    // The boss of an endless segment is dead: its evaluation board.
    virtual void showEvaluation(int /*stars*/, int /*score*/) {}
    // Every second of the boss timer, and when it is reset.
    virtual void changeBossTime(int /*seconds*/, int /*stars*/) {}
    // A tutorial overlay by name with a step: the battle pauses while it shows.
    virtual void showGuide(const std::string& /*name*/, int /*step*/) {}
    // The drop tutorials: kind 1 a spirit ball dropped at `at` (its animation layout `effect`),
    // kind 2 an item. The battle pauses while it shows.
    virtual void showBallGuide(const eng::Vec2& /*at*/, const std::string& /*effect*/, int /*kind*/) {}

    // ---- counters ----
    virtual void addKill() {}
    virtual void addKillScore(int /*score*/) {}
    virtual void addStars(int /*n*/) {}

    // ---- the boss and the map ----
    virtual void changeBossHP(float /*percent*/) {}
    virtual void showBossHP(bool /*show*/) {}
    virtual void beginShitBoss() {} // the boss entrance is over
    virtual void setSpeedNormal(bool /*on*/) {}
    virtual void shakeMap(float /*duration*/, float /*strength*/) {}
    // The heroine loses `damage` when she is alive and her box meets the rectangle (turret beams).
    virtual void clearPlaneInRect(const eng::Rect& /*rect*/, int /*damage*/, bool /*flag*/) {}

    // ---- what pick-ups start ----
    virtual void startSprint(bool /*on*/, int /*type*/, float /*seconds*/) {}
    virtual void startMagnetic() {}
    virtual void startOnceHudun() {}
    virtual void startHudun() {}
    virtual void playerFireX5() {}
    virtual void playerFireMax() {}
    virtual void addPlayerHp() {}
    // One spirit-ball charge: 0 water, 1 wood, 2 fire.
    virtual void addBall(int /*kind*/) {}

    // The battle that runs, or the quiet default: never null.
    static StageBattle* get() { return current_ ? current_ : &quiet(); }
    static StageBattle* current() { return current_; }
    static void set(StageBattle* b) { current_ = b; }

private:
    static StageBattle& quiet() {
        static StageBattle q;
        return q;
    }
    static inline StageBattle* current_ = nullptr;
};
