// The heroine's layer: holds her plane and up to two partners, turns finger drags into relative
// movement (every finger counts) and adds the steering of keys or a pad each frame, updates the
// planes every frame and runs the heroine's entrance at the start of a battle and after a switch
// to the other heroine.
#pragma once
#include <functional>

#include "engine/core/Scene.h"

class GameLayer;
class PlaneParent;
class PlayerPlane;
class PET_DATA;
namespace eng {
class Touch;
class Event;
}

class PlayerLayer : public eng::Layer {
public:
    // Builds a partner's plane (left or right); the partner planes install it. Without one the
    // battle flies without partners.
    using PetFactory = std::function<PlaneParent*(PET_DATA* partner, bool left)>;
    static void setPetFactory(PetFactory f);
    // This frame's steering from keys or a pad, in points (the controls install it). The heroine
    // moves by it every frame as by a dragging finger.
    using SteeringInput = std::function<eng::Vec2()>;
    static void setSteeringInput(SteeringInput f);
    // The one installed (a replay recorder wraps it, a replay player stands in for it).
    static SteeringInput getSteeringInput();

    static PlayerLayer* create(bool withPartners);
    bool init(bool withPartners);
    ~PlayerLayer() override;

    // The battle the layer belongs to (it owns the layer); without one the entrance ends in
    // startFire and drags are never paused.
    void setBattle(GameLayer* battle) { battle_ = battle; }

    PlayerPlane* getPlayerPlane() const { return player_; }
    PlaneParent* getLeftPet() const { return leftPet_; }
    PlaneParent* getRightPet() const { return rightPet_; }

    // The heroine's entrance: up from below the screen, then the start of play.
    virtual void playerShow();
    // End of the entrance: distance runs, she is controllable, and fires where the script allows.
    virtual void startFire();
    virtual void showPet(bool visible);
    // Relay to the profile's other heroine; nothing without one.
    virtual void changePlayer();
    void update(float dt) override;

    bool onTouchBegan(eng::Touch* t, eng::Event* e);
    void onTouchMoved(eng::Touch* t, eng::Event* e);
    // Moves her by `delta` as a finger would (nothing while paused, dead or not controllable).
    void steer(const eng::Vec2& delta);

private:
    GameLayer* battle_ = nullptr;
    PlayerPlane* player_ = nullptr;
    PlaneParent* leftPet_ = nullptr;
    PlaneParent* rightPet_ = nullptr;
};
