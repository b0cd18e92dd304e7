// A pick-up in battle: dropped by killed enemies, laid out on item and obstacle stages, or left by
// enemy bullets under the lollipop skill. It pops out in an arc, drifts down with the map, is
// pulled towards the heroine once she is close enough (much farther while the magnet is on), and
// applies its effect when the collision pass finds it touching her (showFunction, then the stage
// script removes it). Items live in the stage-script layer's item list, which updates them.
#pragma once
#include "engine/base/Types.h"
#include "engine/core/Node.h"

struct props_Data;

class Item : public eng::Node {
public:
    // Item kinds (ids of the prop table) the battle knows.
    enum : int {
        SPRINT = 30002,
        ONCE_HUDUN = 30005,
        MAGNET = 30007,
        FIRE_X5 = 30008,
        FIRE_MAX = 30009,
        HEAL = 30010,
        HUDUN = 30011,
        BALL_FIRE = 30012,
        BALL_WATER = 30013,
        BALL_WOOD = 30014,
        STAR = 30015,
        STAR5 = 30016,
        STAR10 = 30017,
        SPRINT2 = 30018,
        LOLLIPOP = 30019,
    };
    static constexpr int kPullSpeed = 25;
    static constexpr int kMagnetRange = 640;
    static constexpr int kNormalRange = 150;
    // A pull while the heroine is dead: the item just sinks.
    static constexpr float kDeadSink = 5;
    // Action tag of the pop-out arc.
    static constexpr int kArcActionTag = 3601;

    // Null when the prop table has no record with this id.
    static Item* create(int id);

    Item();
    ~Item() override;

    virtual bool init(int id);
    virtual props_Data* getItemData() const { return data_; }

    int getItemId() const { return id_; }
    bool getIsFalling() const { return falling_; }
    float getFallSpeed() const { return fallSpeed_; }
    bool getIsLanded() const { return landed_; }
    int getPullSpeed() const { return pullSpeed_; }
    int getMagnetRange() const { return magnetRange_; }
    int getNormalRange() const { return normalRange_; }
    // The pull range used in the last update (0 before the first, or while not tested).
    int getCurrentRange() const { return currentRange_; }
    // The layout shown (null when it could not be loaded).
    eng::Node* getPicture() const { return picture_; }

    // The pop-out arc from `from`: a lollipop (`land`) settles 50 points below its start and then
    // flies to the heroine; any other item falls off the bottom of the screen and is lost.
    void startDrop(const eng::Vec2& from, bool land);
    // The same arc with the drawn numbers given: sideways offset `a`, height `h` and the speed
    // divisor `pace` (points per second).
    void startDrop(const eng::Vec2& from, bool land, int a, int h, int pace);
    // Falls with the map at `mapSpeed` points per frame, or at the map's current speed when 0.
    void drop(float mapSpeed);
    // The pick-up effect of this kind.
    void showFunction();
    // Takes the item out of the scene.
    void releaseItem();

    void update(float dt) override;
    void onExit() override;

private:
    void arcEnded(bool land);
    // The heroine's position in this item's parent space; false without a heroine.
    bool heroineTarget(eng::Vec2& out) const;

    int id_ = 0;
    props_Data* data_ = nullptr; // owned by the prop table
    bool falling_ = false;
    float fallSpeed_ = 0;
    bool landed_ = false;
    int pullSpeed_ = kPullSpeed;
    int magnetRange_ = kMagnetRange;
    int normalRange_ = kNormalRange;
    int currentRange_ = 0;
    eng::Node* picture_ = nullptr; // child
};
