// Common base of every flying actor with hit points that fires bullets: the heroine, enemies and
// bosses, partners. The node itself stays where it was added; its picture carries the position,
// so getPosition/setPosition (and everything built on them) work on the picture.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/core/Node.h"

class Bullet;
class BulletMLState;
class PatternParser;
struct bullet_data;

// What planes and bullets ask of the running battle: the sweeps of lasers and fire shots. The
// battle layer installs itself while a battle exists; without one the sweeps do nothing.
class BattleSweeps {
public:
    virtual ~BattleSweeps() = default;
    virtual void clearAllEnemyInRect(const eng::Rect& rect, int damage, int kind, bool flag) = 0;
    virtual void clearAllBulletInRect(const eng::Rect& rect) = 0;

    static BattleSweeps* get() { return current_; }
    static void set(BattleSweeps* s) { current_ = s; }

private:
    static inline BattleSweeps* current_ = nullptr;
};

class PlaneParent : public eng::Node {
public:
    PlaneParent();
    ~PlaneParent() override;

    bool init() override;
    void setPosition(const eng::Vec2& p) override;
    const eng::Vec2& getPosition() const override;
    void onEnter() override;
    void onExit() override;
    // Advances the own bullets: removes the dead ones, steps the others.
    void update(float dt) override;

    virtual float getRealWidth() const { return realWidth_; }
    virtual void setRealWidth(float v) { realWidth_ = v; }
    virtual float getRealHeight() const { return realHeight_; }
    virtual void setRealHeight(float v) { realHeight_ = v; }
    virtual float getWidth() const { return width_; }
    virtual void setWidth(float v);
    virtual float getHeight() const { return height_; }
    virtual void setHeight(float v);
    virtual int getTime() const { return time_; }
    virtual void setTime(int v) { time_ = v; }
    virtual int getSpeed() const { return speed_; }
    virtual void setSpeed(int v) { speed_ = v; }
    virtual int getHp() const { return hp_; }
    virtual void setHp(int v) { hp_ = v; }
    virtual int getMaxHp() const { return maxHp_; }
    virtual void setMaxHp(int v) { maxHp_ = v; }
    virtual bool getIsDead() const { return isDead_; }
    virtual void setIsDead(bool v) { isDead_ = v; }
    virtual bool getIsDeadState() const { return isDeadState_; }
    virtual void setIsDeadState(bool v) { isDeadState_ = v; }
    virtual bool getIsFire() const { return isFire_; }
    virtual void setIsFire(bool v) { isFire_ = v; }
    virtual int getCount() const { return count_; }
    virtual void setCount(int v) { count_ = v; }
    virtual float getMissionRank() const { return missionRank_; }
    virtual void setMissionRank(float v) { missionRank_ = v; }

    // Takes b out of the plane's children and swap-pops it from the bullet list.
    virtual void RemoveBullet(Bullet* b);
    // Removes every own bullet (last to first) and empties the list.
    virtual void clearBullet();
    // Starts the small explosion; ChangeDead runs at its end.
    virtual void BlowUp();
    // Hp -= damage; BlowUp at 0 or below; never above MaxHp (a negative damage heals).
    virtual void SubHp(int damage);
    // Fills the bullet damages, one per pattern parser. The base has none.
    virtual void getBulletDamage() {}
    // One volley with every pattern parser. The base fires nothing.
    virtual void fireSimple() {}
    // What a running pattern asks for. The base fires nothing; each plane class says where its
    // bullets go (see docs/bulletml.md).
    virtual void fire(bullet_data* data, float damage, double direction, double speed) {}
    virtual void fire(bullet_data* data, float damage, BulletMLState* state, double direction, double speed);
    virtual void fire(Bullet* parent, double direction, double speed) {}
    virtual void fire(Bullet* parent, BulletMLState* state, double direction, double speed);

    // Loads a layout as the picture (z 5) and loops its timeline from frame 0.
    void bindPlaneTexture(const char* file);
    eng::Node* getPlaneTexture() const { return picture_; }

    eng::Rect getBoundingBox() const override;
    // The hit box (RealWidth x RealHeight) around the picture, in world space.
    eng::Rect getRealBoundingBox() const;
    // Corners of the hit box: upper left, upper right, lower left, lower right.
    std::array<eng::Vec2, 4> getPoints() const;
    // The picture lies on the 640 x 960 design screen (edges included).
    bool getIsInVisible() const;

    void StartFire();
    void StopFire();
    // Vertical beam of `width` from the plane to the top of the screen.
    void clearWithLaser(float width, float damage, bool clearBullets);

    const eng::RefVector<Bullet>& getAllBullet() const { return bullets_; }
    // Adds a bullet to the own list (the caller decides whose child it is).
    void addOwnBullet(Bullet* b);
    // Player-side shots (the heroine's and the partners'): player bullets without a target,
    // children of the plane and in its own list. Children of a pattern start at their parent,
    // with its damage and element. Nothing is fired while the plane is dead.
    void adoptPlayerShot(Bullet* b);
    void firePlayerShot(bullet_data* data, float damage, double direction, double speed);
    void firePlayerShot(bullet_data* data, float damage, BulletMLState* state, double direction, double speed);
    void firePlayerChild(Bullet* parent, double direction, double speed);
    void firePlayerChild(Bullet* parent, BulletMLState* state, double direction, double speed);
    const std::vector<PatternParser*>& getPatternParsers() const { return parsers_; }
    const std::vector<float>& getBulletDamages() const { return damages_; }

    // Fire cadence: line `data` fires on frames whose counter is a multiple of its period (a
    // period below 1 never fires).
    static bool isLineDue(const bullet_data* data, int count);

    // Dying is over: dead, and the node hidden; the owning layer removes it later.
    void ChangeDead();

protected:
    // Rebuilds the parsers from pattern file names under "xml/" (a refused or missing document
    // leaves a null entry, so line i keeps its index and fires nothing).
    void loadPatternParsers(const std::vector<std::string>& names);

    eng::Node* picture_ = nullptr; // child of the plane
    eng::RefVector<Bullet> bullets_;
    std::vector<PatternParser*> parsers_; // shared per document (PatternParser::load)
    std::vector<float> damages_;

private:
    float realWidth_ = 0, realHeight_ = 0, width_ = 0, height_ = 0;
    int time_ = 0, speed_ = 0, hp_ = 0, maxHp_ = 0;
    bool isDead_ = false, isDeadState_ = false, isFire_ = false;
    int count_ = 0;
    float missionRank_ = 0;

    eng::Vec2 loosePosition_; // position given before a picture is bound
    size_t walkIndex_ = 0;    // where the bullet walk removes a dead bullet (speeds up RemoveBullet)
};
