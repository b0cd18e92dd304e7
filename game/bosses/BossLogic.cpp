/*
 * Runs the attack cycle by pairing each state with a frame range and, outside idle, a callback at
 * the range's last frame. changeState stores the state, installs the callback and starts playback;
 * the callbacks then lead from charge to firing and from fire over to idle. The step from firing
 * to fire over comes from run instead, since it depends on the bullets and not on the animation.
 */
#include "bosses/BossLogic.h"

#include "actors/EnemyPlane.h"
#include "data/EnemyData.h"
#include "engine/ui/Timeline.h"

BossLogic::BossLogic(EnemyPlane* boss, const Ranges& ranges) : boss_(boss), ranges_(ranges) {}

BossLogic::~BossLogic() {
    // The callbacks point at this behaviour; the picture may outlive it by a step.
    clearLastFun();
}

eng::Node* BossLogic::picture() const { return boss_ ? boss_->getPlaneTexture() : nullptr; }

eng::Timeline* BossLogic::timeline() const {
    eng::Node* p = picture();
    eng::Timeline* tl = p ? eng::getTimeline(p) : nullptr;
    // A layout without a timeline section still gets an empty one of no frames and no tracks.
    if (tl && tl->getDuration() == 0 && tl->getTracks().empty()) return nullptr;
    return tl;
}

int BossLogic::lineCount() const { return boss_ ? int(boss_->getPatternParsers().size()) : 0; }

// Also returns 0 for missing plane data or a null first bullet, so callers must check the result
// before dividing by it.
int BossLogic::firePeriod() const {
    const enemy_data* d = boss_ ? boss_->getenemyData() : nullptr;
    if (!d || d->bullet.empty() || !d->bullet.front()) return 0;
    return d->bullet.front()->speed;
}

void BossLogic::fireLine(int line, const eng::Vec2& offset, int damage, bool spin) {
    if (boss_ && line >= 0) boss_->fireOnce(unsigned(line), offset, damage, spin);
}

void BossLogic::run() {
    ++frameCount_;
    // With a mark of 300, frame 305 still waits and 306 is the first that can pass.
    if (state_ == FIRING && boss_ && boss_->isFireOver() && frameCount_ - attackMark_ > 5) {
        attackMark_ = 0;
        changeState(FIRE_OVER);
    }
}

void BossLogic::changeState(int s) {
    if (s > FIRE_OVER) return;
    state_ = s;
    eng::Timeline* tl = timeline();
    if (!tl) return;
    switch (s) {
    case IDLE:
        tl->gotoFrameAndPlay(ranges_.idle.first, ranges_.idle.second, true);
        break;
    case CHARGE:
        tl->setLastFrameCallFunc([this] { PerFireEnd(); });
        tl->gotoFrameAndPlay(ranges_.charge.first, ranges_.charge.second, false);
        break;
    case FIRING:
        tl->setLastFrameCallFunc([this] { FireEnd(); });
        tl->gotoFrameAndPlay(ranges_.firing.first, ranges_.firing.second, true);
        break;
    case FIRE_OVER:
        tl->setLastFrameCallFunc([this] { FireOverEnd(); });
        tl->gotoFrameAndPlay(ranges_.fireOver.first, ranges_.fireOver.second, false);
        break;
    default:
        break; // a negative state is stored and plays nothing
    }
}

void BossLogic::PerFireEnd() {
    // Cleared first, because changeState installs the next state's callback and a later clear
    // would remove it.
    clearLastFun();
    changeState(FIRING);
}

void BossLogic::FireEnd() { clearLastFun(); }

void BossLogic::FireOverEnd() {
    clearLastFun();
    changeState(IDLE);
}

void BossLogic::start() {
    running_ = true;
    bindBossBehavior();
}

// Asks the picture directly because timeline() reports an empty timeline as null, and a callback
// there must be dropped too.
void BossLogic::clearLastFun() {
    eng::Node* p = picture();
    if (eng::Timeline* tl = p ? eng::getTimeline(p) : nullptr) tl->clearLastFrameCallFunc();
}
