#include "actors/BulletCommand.h"

#include <cmath>

#include "actors/Bullet.h"
#include "actors/PlaneParent.h"
#include "data/BulletData.h"
#include "engine/base/Random.h"

namespace {
constexpr double kRadToDeg = 57.295780181884766;

double wrap360(double d) {
    if (d >= 0 && d < 360) return d;
    d = std::fmod(d, 360.0);
    if (d < 0) d += 360;
    return std::isfinite(d) ? d : 0;
}
} // namespace

BulletCommand::BulletCommand(BulletMLParser* parser, Bullet* bullet) : BulletMLRunner(parser), bullet_(bullet) {}

BulletCommand::BulletCommand(BulletMLState* state, Bullet* bullet) : BulletMLRunner(state), bullet_(bullet) {}

namespace {
// Reaches the runner's stack of open repeats, a protected member of libbulletml's runner.
struct OpenRepeats : BulletMLRunnerImpl {
    static void free(BulletMLRunnerImpl* impl) {
        RepeatStack& stack = impl->*(&OpenRepeats::repeatStack_);
        while (!stack.empty()) {
            delete stack.top();
            stack.pop();
        }
    }
};
} // namespace

BulletCommand::~BulletCommand() {
    for (BulletMLRunnerImpl* impl : impl_)
        if (impl) OpenRepeats::free(impl);
}

// The callbacks below run inside every bullet step: they read the bullet's fields directly
// rather than through its virtual accessors.
double BulletCommand::toGame(double direction) const { return bullet_->isPlayer_ ? direction : 180.0 - direction; }

bool BulletCommand::ownerCanFire() const {
    PlaneParent* owner = bullet_->owner_;
    return owner && !owner->getIsDead() && !owner->getIsDeadState();
}

// The bullet's direction in the pattern's own terms (the inverse of toGame), so that relative
// fires and direction changes turn from where the bullet really heads.
double BulletCommand::getBulletDirection() {
    return wrap360(bullet_->isPlayer_ ? bullet_->degrees_ : 180.0 - bullet_->degrees_);
}

double BulletCommand::getAimDirection() {
    PlaneParent* target = bullet_->target_;
    const bool player = bullet_->isPlayer_;
    if (!target) return player ? 0 : 180;
    // From the bullet towards its target (the other way round would aim every shot away from it).
    eng::Vec2 n = (target->getPosition() - bullet_->getPosition()).getNormalized();
    if (player) return 90.0 - std::atan2(n.y, n.x) * kRadToDeg;
    double theta = std::atan2(n.y, -n.x) * kRadToDeg;
    return 270.0 - theta;
}

double BulletCommand::getBulletSpeed() { return bullet_->speed_; }

double BulletCommand::getDefaultSpeed() {
    bullet_data* d = bullet_->data_;
    return d ? d->flightSpeed : 1.2;
}

double BulletCommand::getRank() {
    PlaneParent* owner = bullet_->owner_;
    if (!owner || bullet_->isPlayer_) return 0.5;
    return owner->getMissionRank();
}

void BulletCommand::createSimpleBullet(double direction, double speed) {
    if (!ownerCanFire()) return;
    bullet_->owner_->fire(bullet_, toGame(direction), 6.0 * speed);
}

void BulletCommand::createBullet(BulletMLState* state, double direction, double speed) {
    if (!ownerCanFire()) {
        delete state;
        return;
    }
    bullet_->owner_->fire(bullet_, state, toGame(direction), 6.0 * speed);
}

int BulletCommand::getTurn() { return bullet_->turn_; }

void BulletCommand::doVanish() { bullet_->ChangeDead(); }

void BulletCommand::doChangeDirection(double direction) {
    bullet_->setDegrees(toGame(direction));
    bullet_->setSpeed(bullet_->speed_);
}

void BulletCommand::doChangeSpeed(double speed) { bullet_->setSpeed(6.0 * speed); }

void BulletCommand::doAccelX(double speedX) {
    bullet_->setSpeedX(6.0 * speedX);
    bullet_->speed_ = std::hypot(bullet_->speedX_, bullet_->speedY_);
}

void BulletCommand::doAccelY(double speedY) {
    bullet_->setSpeedY(6.0 * speedY);
    bullet_->speed_ = std::hypot(bullet_->speedX_, bullet_->speedY_);
}

double BulletCommand::getBulletSpeedX() { return bullet_->speedX_; }

double BulletCommand::getBulletSpeedY() { return bullet_->speedY_; }

double BulletCommand::getRand() { return double(eng::Random::game().lrand48()) / 2147483648.0; }

bool BulletCommand::isDead() const { return bullet_->getIsDead() || isEnd(); }
