// A partner flying beside the heroine: up to two per battle, one on each side, created by the
// player layer from the profile's left and right partners. It trails the heroine five frames
// behind at a fixed offset, fires its own bullet line while she fires, and shows its beam while
// her wood laser runs (the beam's damage is applied by the heroine's plane).
#pragma once
#include <deque>

#include "actors/Bullet.h" // PlaneParent.h needs it complete (its bullet list)
#include "actors/PlaneParent.h"
#include "actors/PlayerPlaneBattle.h"

class PET_DATA;

class PetPlane : public PlaneParent, public PartnerLaser {
public:
    // Frames the partner lags behind the heroine.
    static constexpr size_t kTrailDelay = 5;
    // Tag of the beam node under the picture; its show/hide actions carry the same tag.
    static constexpr int kLaserTag = 1000;
    static constexpr float kLaserScale = 0.8f;

    // The left partner (left = true) or the right one; null without a partner record. The
    // partner record stays owned by the profile.
    static PetPlane* create(PET_DATA* data, bool left);

    using PlaneParent::init;
    // Side and offset, the picture of the kind's layout (a plain node when the layout is
    // missing), the parser of the first bullet line and the bullet damages.
    virtual bool init(PET_DATA* data, bool left);
    virtual PET_DATA* getData() const { return data_; }

    bool isLeft() const { return left_; }
    const eng::Vec2& getOffset() const { return offset_; }
    // Recent positions of the heroine, oldest first.
    const std::deque<eng::Vec2>& getTrail() const { return trail_; }

    // Trails the heroine, fires in step with her, then advances the own bullets.
    void update(float dt) override;
    // Leaving the scene forgets the trail, so a partner added again starts where it is placed.
    void onExit() override;

    // Damage of each line: period x 0.7 x attack x (0.8 + 0.6 u), u drawn once per line.
    void getBulletDamage() override;
    // One emitter of line 0 (bullet 0, parser 0, damage 0).
    void fireSimple() override;
    using PlaneParent::fire;
    void fire(bullet_data* data, float damage, double direction, double speed) override;
    void fire(bullet_data* data, float damage, BulletMLState* state, double direction, double speed) override;
    void fire(Bullet* parent, double direction, double speed) override;
    void fire(Bullet* parent, BulletMLState* state, double direction, double speed) override;

    // The beam under the picture: grows to kLaserScale in 0.2 s; closing shrinks its width to 0
    // in 0.3 s and hides it.
    void showLaser() override;
    void closeLaser() override;
    eng::Node* getLaser() const;

private:

    PET_DATA* data_ = nullptr; // not owned
    bool left_ = true;
    eng::Vec2 offset_;
    std::deque<eng::Vec2> trail_;
};
