// One shot: a sprite that moves a fixed (speedX, speedY) every frame and may run a BulletML
// pattern through its BulletCommand. Units: design pixels per frame; directions in degrees,
// 0 = up, clockwise. See docs/bulletml.md for how pattern values map to these.
//
// A battle steps thousands of these a frame and makes and drops hundreds, so the class is built
// for it: what a step of a plain bullet reads and writes (the position included: the node keeps
// it here) sits in one cache line at the start of the object, the step of a plain bullet is
// inline, and the memory of dropped bullets is kept for the next ones (up to a cap).
#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/render/Sprite.h"

class PlaneParent;
class BulletCommand;
class BulletMLParser;
class BulletMLState;
struct bullet_data;

class Bullet final : public eng::Sprite {
public:
    // A pattern emitter running the parser's top actions. Null when the parser or the data is
    // missing.
    static Bullet* addBullet(PlaneParent* owner, bullet_data* data, BulletMLParser* parser, bool spin);
    // A bullet running a sub-pattern. Takes the state: it goes to the runner, or is deleted when
    // the bullet cannot be made.
    static Bullet* addBullet(PlaneParent* owner, bullet_data* data, BulletMLState* state, bool spin);
    // A plain bullet without a runner.
    static Bullet* addBullet(PlaneParent* owner, bullet_data* data, double direction, double speed, bool isPlayer,
                             bool spin);

    Bullet();
    ~Bullet() override;

    // The memory of dropped bullets is reused; at most kSpareCap blocks wait for reuse, the rest
    // go back to the heap.
    static void* operator new(std::size_t size, std::align_val_t align);
    static void operator delete(void* p, std::align_val_t align);
    static constexpr size_t kSpareCap = 4096;
    static size_t spareCount();

    // Picture from the record (its alternate frame when `alternate` is nonzero), at the owner's
    // position; false without a record.
    virtual bool init(int alternate, bool spin);

    virtual bool getIsWipe() const { return isWipe_; }
    virtual void setIsWipe(bool v) { isWipe_ = v; }
    virtual float getDamage() const { return damage_; }
    virtual void setDamage(float v) { damage_ = v; }
    virtual bool getIsPlayer() const { return isPlayer_; }
    virtual void setIsPlayer(bool v) { isPlayer_ = v; }
    virtual bullet_data* getBulletdata() const { return data_; }
    virtual int getTurn() const { return turn_; }
    virtual void setTurn(int v) { turn_ = v; }
    virtual bool getIsCanCollision() const { return canCollide_; }
    virtual void setIsCanCollision(bool v) { canCollide_ = v; }
    virtual PlaneParent* getOwner() const { return owner_; }
    virtual void setOwner(PlaneParent* p) {
        owner_ = p;
        hasOwner_ = p != nullptr;
    }
    virtual PlaneParent* getTarget() const { return target_; }
    virtual void setTarget(PlaneParent* p) { target_ = p; }
    virtual int getAttribute() const { return attribute_; }
    virtual void setAttribute(int v) { attribute_ = v; }
    virtual float getHight() const { return hight_; }
    virtual void setHight(float v) {
        hight_ = v;
        top_ = v;
    }
    virtual bool getIsHaveAction() const { return haveAction_; }

    // One step: the pattern, then the move; off the kill area the bullet dies where it stands.
    void update(float) override {
        ++turn_;
        if (flags_.command) {
            stepWithCommand();
            return;
        }
        if (flags_.standing) return;
        move();
    }
    // A bullet list's frame: every bullet in the list's order is stepped (update), or handed to
    // leave(b, i) when it is dead; leave must take list[i] out by moving the last bullet into
    // its place, which is then visited next. Bullets the steps add to the list are stepped in the
    // same frame.
    template <class Leave> static void stepAll(const eng::RefVector<Bullet>& list, float dt, Leave&& leave);

    // A live, moving bullet without a pattern takes its step here and true comes back; any other
    // is left to the list (dead ones go, the rest take update).
    bool stepIfPlain() { return stepIfPlain(killLow()); }
    void onEnter() override;
    void onExit() override;
    // High contrast: every enemy bullet that enters the scene gets a ring behind it (the frame
    // kOutlineFrame, scaled to the bullet). The battle sets it from the settings when it starts.
    static void setEnemyOutline(bool on) { enemyOutline_ = on; }
    static bool getEnemyOutline() { return enemyOutline_; }
    static constexpr const char* kOutlineFrame = "zidan_outline.png";
    static constexpr int kOutlineTag = 7301;
    // Inside diameter of the ring's clear centre at scale 1, in points of its 48-point frame.
    static constexpr float kOutlineInner = 28;
    // Keeps the step's copy of the flag in line with the node's.
    void setVisible(bool v) override;

    // Movement state. Patterns call these inside every step, so they are inline.
    void setDegrees(double d) { // also turns the picture
        setDirection(d * kDegToRad, d);
        // Same as setRotation (a bullet has no override of it), without the virtual call, and
        // only when the picture really turns.
        const float r = float(d);
        if (r != rotation_) {
            rotation_ = r;
            dirty_ = true;
        }
    }
    void setRadians(double r) { setDirection(r, r * kRadToDeg); } // the picture keeps its rotation
    void setSpeed(double s) { // speedX/speedY from the stored direction
        speed_ = s;
        if (!trigValid_) {
            double sn, cs;
            ::sincos(radians_, &sn, &cs);
            // One register each: read back as one 16-byte load, the two 8-byte results sincos
            // has just stored cannot come from the store buffer, and the step stalls on it.
            asm("" : "+x"(sn), "+x"(cs));
            sin_ = sn;
            cos_ = cs;
            trigValid_ = true;
        }
        speedX_ = s * sin_;
        speedY_ = s * cos_;
        noteStanding();
    }
    void setSpeedX(double v) {
        speedX_ = v;
        noteStanding();
    }
    void setSpeedY(double v) {
        speedY_ = v;
        noteStanding();
    }
    void setSpeedValueOnly(double s) { speed_ = s; } // speedX/speedY untouched
    double getDegrees() const { return degrees_; }
    double getRadians() const { return radians_; }
    double getSpeed() const { return speed_; }
    double getSpeedX() const { return speedX_; }
    double getSpeedY() const { return speedY_; }

    bool getIsDead() const { return flags_.dead; }
    void ChangeDead() { flags_.dead = true; }
    BulletCommand* getCommand() const { return flags_.command ? command() : nullptr; }

    // Turns the picture to the flight direction.
    void bindBulletBehavior();
    // Flight of a fire-element shot: halfway up the screen with a sine-in ease, then a
    // 350 x 350 blast there.
    void bindHuo(int i);

private:
    static inline bool enemyOutline_ = false;
    void addOutline();
    friend class BulletCommand; // its callbacks run inside every step: they use the fields directly

    static Bullet* make(PlaneParent* owner, bullet_data* data, bool spin);
    template <class Source> void startCommand(Source source);
    void dropCommand();
    void stepWithCommand();
    // Both speeds are 0 (either sign): one test on their bits.
    void noteStanding() {
        flags_.standing = ((std::bit_cast<uint64_t>(speedX_) | std::bit_cast<uint64_t>(speedY_)) << 1) == 0;
    }
    // The position plus the velocity, in doubles, kept in floats; a position that would leave
    // the kill area (or is not a number) kills the bullet where it stands. Both lanes at once
    // where the processor has them, with the same roundings as one by one.
#if defined(__SSE2__)
    using KillLow = __m128d; // the kill area's low corner, in both lanes
    static KillLow killLow() {
        __m128d low = _mm_set1_pd(-kMargin);
        asm("" : "+x"(low)); // kept in a register through a walk, not built again per bullet
        return low;
    }
#else
    struct KillLow {};
    static KillLow killLow() { return {}; }
#endif
    bool stepIfPlain(KillLow low) {
        uint32_t offPlain;
        static_assert(sizeof(offPlain) == sizeof(flags_));
        std::memcpy(&offPlain, &flags_, sizeof(offPlain));
        if (offPlain != 0) return false;
        ++turn_;
        move(low);
        return true;
    }
    void move() { move(killLow()); }
    void move([[maybe_unused]] KillLow low) {
#if defined(__SSE2__)
        const __m128d next = _mm_add_pd(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&at_)))),
                                        _mm_loadu_pd(&speedX_));
        const __m128d inside = _mm_and_pd(_mm_cmple_pd(low, next), _mm_cmple_pd(next, _mm_loadu_pd(&right_)));
        if (__builtin_expect(_mm_movemask_pd(inside) != 3, 0)) {
            flags_.dead = true;
            return;
        }
        // A plain float store (not the intrinsic's, which may alias anything and makes the
        // bullet list reload itself after every bullet).
        at_ = std::bit_cast<eng::Vec2>(_mm_cvtsi128_si64(_mm_castps_si128(_mm_cvtpd_ps(next))));
#else
        const double x = double(at_.x) + speedX_, y = double(at_.y) + speedY_;
        if (!(x >= -kMargin && x <= right_ && y >= -kMargin && y <= top_)) {
            flags_.dead = true;
            return;
        }
        at_ = eng::Vec2(float(x), float(y));
#endif
    }
    void setDirection(double radians, double degrees) {
        // The sine and cosine of the direction stay valid while it does not change, so a speed
        // change costs no sincos and a direction change costs one (in setSpeed).
        if (std::bit_cast<uint64_t>(radians) != std::bit_cast<uint64_t>(radians_)) trigValid_ = false;
        radians_ = radians;
        degrees_ = degrees;
    }

    static constexpr double kMargin = 100; // kill margin around the visible area
    static constexpr double kDegToRad = 0.01745329238474369;
    static constexpr double kRadToDeg = 57.295780181884766;
    BulletCommand* command() const;

public:
    // Warms what a step touches (the step's line and the runner's after it), so that large
    // lists do not wait on memory; the bullet list calls it some bullets ahead.
    void prefetchStep() const {
        __builtin_prefetch(&at_);
        __builtin_prefetch(commandStorage_ + sizeof(commandStorage_) - 1);
    }

private:
    // One cache line: everything the step of a plain bullet and the bullet list's check touch.
    // The node reads and writes its position here (the node's own slot stays unused). What a
    // pattern runner, a direction or a speed change needs comes in the next line.
    // The pairs (speedX_, speedY_) and (right_, top_) are read as one each.
    alignas(64) eng::Vec2 at_; // the position
    double speedX_ = 0;        // pixels per frame
    double speedY_ = 0;
    double right_ = 740; // right kill line: visible width + 100
    double top_ = 0;     // top kill line: hight_
    int turn_ = 0;
    // Any of these sends a step off the plain path (read as one word).
    struct StepFlags {
        bool dead = false;
        bool command = false;  // runs a pattern (the BulletCommand below is built)
        bool standing = true;  // speedX_ and speedY_ are both 0
        bool unused = false;
    } flags_;
    bool hasOwner_ = false; // owner_ is set
    bool shown_ = true;     // the node's visible flag
    bool isPlayer_ = false;
    bool trigValid_ = false; // sin_/cos_ belong to radians_
    // The BulletCommand (a vtable, the library's runner list and the bullet), built in place.
    alignas(8) unsigned char commandStorage_[40];

    double speed_ = 0, degrees_ = 0, radians_ = 0;
    double sin_ = 0, cos_ = 1;
    PlaneParent* owner_ = nullptr;

    bool isWipe_ = false;
    bool canCollide_ = true;
    bool haveAction_ = false;
    float damage_ = 1000;
    int attribute_ = 0;
    float hight_ = 0; // top kill line: visible height + 100
    bullet_data* data_ = nullptr;
    PlaneParent* target_ = nullptr;
};

template <class Leave> void Bullet::stepAll(const eng::RefVector<Bullet>& list, float dt, Leave&& leave) {
    constexpr size_t kAhead = 16; // how far ahead the prefetches run
    const KillLow low = killLow();
    // Only a bullet that leaves or fires changes the list: the walk reads it again after those.
    Bullet* const* at = list.data();
    size_t n = list.size();
    size_t ahead = n > kAhead ? n - kAhead : 0; // below this, bullet i + kAhead exists
    for (size_t i = 0;;) {
        if (i < ahead) at[i + kAhead]->prefetchStep();
        else if (i >= n) break;
        Bullet* b = at[i];
        if (b->stepIfPlain(low)) {
            ++i;
            continue;
        }
        if (b->getIsDead()) {
            leave(b, i);
        } else {
            b->update(dt);
            ++i;
        }
        at = list.data();
        n = list.size();
        ahead = n > kAhead ? n - kAhead : 0;
    }
}
