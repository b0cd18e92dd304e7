// Boss behaviour: a four-state attack cycle (0 idle, 1 charge, 2 firing, 3 fire over) bound to
// four frame ranges of the boss picture's timeline, driven by the plane's per-frame update and by
// the timeline's last-frame callbacks. Owned by its boss plane and deleted with it.
//
// This is the base behaviour. createBossLogic picks the behaviour by the boss picture; every
// known picture gets this base (with the frame ranges its layout carries) until the behaviours of
// the individual bosses exist. The base moves nothing and fires nothing on its own: it only runs
// the state cycle.
#pragma once
#include <memory>
#include <string>
#include <utility>

#include "actors/EnemyLayer.h" // enemy_script
#include "actors/EnemyPlane.h"
#include "engine/ui/Timeline.h"

class BossLogic {
public:
    enum { IDLE = 0, CHARGE = 1, FIRING = 2, FIRE_OVER = 3 };
    using Range = std::pair<int, int>; // first and last frame, both included

    BossLogic(EnemyPlane* boss, Range idle, Range charge, Range firing, Range fireOver)
        : boss_(boss), idle_(idle), charge_(charge), firing_(firing), fireOver_(fireOver) {}
    virtual ~BossLogic() {
        if (eng::Timeline* tl = timeline()) tl->clearLastFrameCallFunc();
    }
    BossLogic(const BossLogic&) = delete;
    BossLogic& operator=(const BossLogic&) = delete;

    // The spawn order of an obstacle boss; the base has no use for it.
    virtual void bindByScript(const enemy_script&) {}

    // One frame while running: in the firing state, once the boss's pattern bullets are done and
    // more than 5 frames have passed since the big attack, the fire-over animation starts.
    virtual void run() {
        ++frameCount_;
        if (state_ == FIRING && boss_ && boss_->isFireOver() && frameCount_ - attackMark_ > 5) {
            attackMark_ = 0;
            changeState(FIRE_OVER);
        }
    }

    // Enters a state and plays its range (states above 3 are ignored; a negative one is stored
    // and plays nothing). Without a timeline only the state changes.
    virtual void changeState(int s) {
        if (s > FIRE_OVER) return;
        state_ = s;
        eng::Timeline* tl = timeline();
        if (!tl) return;
        switch (s) {
        case IDLE:
            tl->gotoFrameAndPlay(idle_.first, idle_.second, true);
            break;
        case CHARGE:
            tl->setLastFrameCallFunc([this] { PerFireEnd(); });
            tl->gotoFrameAndPlay(charge_.first, charge_.second, false);
            break;
        case FIRING:
            tl->setLastFrameCallFunc([this] { FireEnd(); });
            tl->gotoFrameAndPlay(firing_.first, firing_.second, true);
            break;
        case FIRE_OVER:
            tl->setLastFrameCallFunc([this] { FireOverEnd(); });
            tl->gotoFrameAndPlay(fireOver_.first, fireOver_.second, false);
            break;
        default:
            break;
        }
    }

    virtual void doSomething() { changeState(CHARGE); }
    // End of the charge animation.
    virtual void PerFireEnd() {
        clearLastFun();
        changeState(FIRING);
    }
    // End of one loop of the firing animation.
    virtual void FireEnd() { clearLastFun(); }
    // End of the fire-over animation.
    virtual void FireOverEnd() {
        clearLastFun();
        changeState(IDLE);
    }
    // The movement between attacks; the base has none.
    virtual void bindBossBehavior() {}
    virtual bool getisRun() const { return running_; }

    void start() {
        running_ = true;
        bindBossBehavior();
    }
    // So that a last-frame callback fires once per state.
    void clearLastFun() {
        if (eng::Timeline* tl = timeline()) tl->clearLastFrameCallFunc();
    }

    int getState() const { return state_; }
    int getFrameCount() const { return frameCount_; }
    int getAttackMark() const { return attackMark_; }
    EnemyPlane* getBoss() const { return boss_; }

protected:
    eng::Timeline* timeline() const {
        eng::Node* picture = boss_ ? boss_->getPlaneTexture() : nullptr;
        return picture ? eng::getTimeline(picture) : nullptr;
    }

    bool running_ = false;
    int frameCount_ = 0;
    int attackMark_ = 0;
    EnemyPlane* boss_ = nullptr;
    Range idle_, charge_, firing_, fireOver_;
    int state_ = IDLE;
};

// The behaviour for a boss picture, or null for a picture that names none.
inline std::unique_ptr<BossLogic> createBossLogic(const std::string& texture, EnemyPlane* boss) {
    struct Known {
        const char* texture;
        BossLogic::Range idle, charge, firing, fireOver;
    };
    // The frame ranges the boss layouts carry for the four states.
    static const Known kKnown[] = {
        {"dragon.csb", {0, 40}, {40, 75}, {75, 100}, {100, 110}},
        {"meimo.csb", {0, 45}, {45, 75}, {75, 100}, {100, 110}},
        {"boss3_wuyao.csb", {0, 53}, {53, 90}, {90, 115}, {115, 130}},
        {"zhangai_fashe.csb", {66, 85}, {0, 50}, {50, 65}, {66, 85}},
        {"duotianshiatmature.csb", {0, 42}, {42, 68}, {68, 95}, {95, 110}},
        {"boss4_sishen.csb", {0, 45}, {45, 64}, {65, 85}, {85, 105}},
        {"emoqishi.csb", {0, 40}, {40, 60}, {60, 75}, {75, 90}},
        {"boss7_xixiegui.csb", {0, 75}, {75, 105}, {105, 145}, {145, 165}},
        {"boss8_gulong.csb", {0, 75}, {70, 95}, {95, 135}, {135, 145}},
    };
    for (const Known& k : kKnown)
        if (texture == k.texture) return std::make_unique<BossLogic>(boss, k.idle, k.charge, k.firing, k.fireOver);
    return nullptr;
}
