/*
 * Creates bullets, recycles their memory and runs the steps that the inline path in the header
 * leaves out. The addBullet functions fill in owner and record before init, which reads both, and
 * the two pattern versions then build a BulletCommand inside the bullet's own storage. From there
 * update goes through stepWithCommand, which runs the pattern, then moves the bullet or keeps it
 * standing. Death is only a flag here: the bullet list takes the object out later.
 */
#include "actors/Bullet.h"

#include <exception>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "actors/BulletCommand.h"
#include "actors/PlaneParent.h"
#include "data/BulletData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/resources/SpriteFrameCache.h"

namespace {
// Names are logged once each; a pattern firing one missing frame would otherwise fill the log.
void logMissingFrame(const std::string& name) {
    static std::set<std::string> logged;
    if (logged.insert(name).second) eng::log("Bullet: no sprite frame \"%s\"", name.c_str());
}

// The frame cached under `name`. A battle makes hundreds of bullets a frame from a few records:
// the last few names looked up are remembered while the frame cache does not change.
eng::SpriteFrame* frameNamed(const std::string& name) {
    struct Recent {
        std::string name;
        eng::SpriteFrame* frame = nullptr;
    };
    static Recent recent[4];
    static unsigned next = 0;
    static uint64_t generation = ~uint64_t(0);
    eng::SpriteFrameCache* cache = eng::SpriteFrameCache::getInstance();
    // The remembered frames are bare pointers, so they must be forgotten as soon as the cache
    // changes.
    if (cache->getGeneration() != generation) {
        for (Recent& r : recent) r = Recent();
        generation = cache->getGeneration();
    }
    for (const Recent& r : recent)
        if (r.frame && r.name == name) return r.frame;
    eng::SpriteFrame* frame = cache->getSpriteFrameByName(name);
    // Misses are not remembered, so a frame loaded later is found. The slots are filled in turn, 0
    // to 3 and round again: a fifth name replaces the first.
    if (frame) {
        recent[next] = {name, frame};
        next = (next + 1) % std::size(recent);
    }
    return frame;
}
// Blocks of dropped bullets waiting for the next ones (main thread only, like the scene graph).
// Never destroyed: the blocks stay reachable to the end of the process.
std::vector<void*>& spares() {
    static auto* blocks = new std::vector<void*>();
    return *blocks;
}
} // namespace

void* Bullet::operator new(std::size_t size, std::align_val_t align) {
    std::vector<void*>& free = spares();
    if (size == sizeof(Bullet) && !free.empty()) {
        void* p = free.back();
        free.pop_back();
        return p;
    }
    return ::operator new(size, align);
}

void Bullet::operator delete(void* p, std::align_val_t align) {
    std::vector<void*>& free = spares();
    if (free.size() < kSpareCap) {
        // Room for the full cap is taken at the first drop, so later push_back calls never
        // allocate.
        if (free.capacity() == 0) free.reserve(kSpareCap);
        free.push_back(p);
        return;
    }
    ::operator delete(p, align);
}

size_t Bullet::spareCount() { return spares().size(); }

Bullet::Bullet() {
    static_assert(sizeof(BulletCommand) <= sizeof(commandStorage_) && alignof(BulletCommand) <= 8,
                  "the runner no longer fits its place in the bullet");
    keepPositionIn(&at_);
}

// The runner lives in raw storage, so its destructor must be called by hand.
Bullet::~Bullet() { dropCommand(); }

BulletCommand* Bullet::command() const {
    return std::launder(reinterpret_cast<BulletCommand*>(const_cast<unsigned char*>(commandStorage_)));
}

template <class Source> void Bullet::startCommand(Source source) {
    dropCommand();
    new (commandStorage_) BulletCommand(source, this);
    // Set after construction, so a constructor that throws leaves no runner to destroy.
    flags_.command = true;
}

void Bullet::dropCommand() {
    if (!flags_.command) return;
    flags_.command = false;
    command()->~BulletCommand();
}

Bullet* Bullet::make(PlaneParent* owner, bullet_data* data, bool spin) {
    auto* b = new Bullet();
    b->owner_ = owner;
    b->hasOwner_ = owner != nullptr;
    b->data_ = data;
    if (!b->init(0, spin)) {
        delete b;
        return nullptr;
    }
    b->autorelease();
    return b;
}

Bullet* Bullet::addBullet(PlaneParent* owner, bullet_data* data, BulletMLParser* parser, bool spin) {
    if (!parser) return nullptr;
    Bullet* b = make(owner, data, spin);
    if (b) b->startCommand(parser);
    return b;
}

Bullet* Bullet::addBullet(PlaneParent* owner, bullet_data* data, BulletMLState* state, bool spin) {
    if (!state) return nullptr;
    Bullet* b = make(owner, data, spin);
    if (!b) {
        delete state;
        return nullptr;
    }
    b->startCommand(state); // the runner takes the state
    return b;
}

Bullet* Bullet::addBullet(PlaneParent* owner, bullet_data* data, double direction, double speed, bool isPlayer,
                          bool spin) {
    auto* b = new Bullet();
    b->owner_ = owner;
    b->hasOwner_ = owner != nullptr;
    b->data_ = data;
    // Direction first: setSpeed works out speedX and speedY from it. Direction 90 and speed 5 give
    // speedX 5 and speedY about 0.
    b->setDegrees(direction);
    b->setSpeed(speed);
    if (!b->init(0, spin)) {
        delete b;
        return nullptr;
    }
    // Has to follow init, which resets the flag to false.
    b->isPlayer_ = isPlayer;
    b->autorelease();
    return b;
}

bool Bullet::init(int alternate, bool spin) {
    if (!data_) return false;
    const std::string& frameName = alternate ? data_->bulletType1 : data_->bulletType;
    eng::SpriteFrame* frame = frameNamed(frameName);
    if (frame) {
        if (!initWithSpriteFrame(frame)) return false;
    } else {
        // Without its frame the bullet still flies and runs its pattern, only with no picture.
        if (!Sprite::init()) return false;
        logMissingFrame(frameName);
    }
    isPlayer_ = false;
    damage_ = 1000;
    if (owner_) Node::setPosition(owner_->getPosition());
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    // A visible area of 640 x 960 puts the top kill line at 1060 and the right one at 740.
    hight_ = visible.height + float(kMargin);
    top_ = hight_;
    right_ = double(visible.width) + kMargin;
    if (data_->rotate == 1 && data_->rotatetime > 0) {
        runAction(eng::RepeatForever::create(eng::RotateBy::create(data_->rotatetime, 90)));
        haveAction_ = true;
    }
    if (spin) {
        runAction(eng::RepeatForever::create(eng::RotateBy::create(0.08f, 90)));
        haveAction_ = true;
    }
    shown_ = isVisible();
    return true;
}

void Bullet::setVisible(bool v) {
    Sprite::setVisible(v);
    shown_ = v;
}

void Bullet::stepWithCommand() {
    const bool hadOwner = hasOwner_;
    // A bullet that has lost its owner no longer runs its pattern, but a moving one flies on.
    if (hadOwner) {
        try {
            command()->run();
        } catch (const std::exception& e) { // validated documents do not get here
            eng::log("Bullet: pattern stopped: %s", e.what());
            dropCommand();
            flags_.dead = true;
            // The runner is gone, so the isEnd call below must not be reached.
            return;
        }
    }
    // Read after the run, as the pattern may just have changed the speed.
    if (flags_.standing) {
        // A standing emitter is hidden; one that lost its plane can never fire or move again.
        if (!hadOwner) flags_.dead = true;
        if (shown_) Bullet::setVisible(false);
        if (command()->isEnd()) flags_.dead = true;
        return;
    }
    if (!shown_) Bullet::setVisible(true);
    move();
}

void Bullet::onEnter() {
    Sprite::onEnter();
    // The side is read on entering the scene, so setIsPlayer has to come before that. The tag
    // check keeps a bullet that enters again from getting a second ring.
    if (enemyOutline_ && !isPlayer_ && !getChildByTag(kOutlineTag)) addOutline();
}

void Bullet::addOutline() {
    eng::Sprite* ring = eng::Sprite::createWithSpriteFrameName(kOutlineFrame);
    if (!ring) {
        static bool logged = false;
        if (!logged) eng::log("Bullet: no %s for high-contrast bullets", kOutlineFrame);
        logged = true;
        return;
    }
    // Just around the shot's visible body (about three quarters of its frame), following its shape.
    const eng::Size s = getContentSize();
    if (s.width <= 0 || s.height <= 0) return;
    // For a 40 x 40 frame this is (30 + 4) / 28, about 1.21: the clear centre becomes 34 wide, 2
    // more than the 30-wide body on each side.
    ring->setScaleX((s.width * 0.75f + 4) / kOutlineInner);
    ring->setScaleY((s.height * 0.75f + 4) / kOutlineInner);
    ring->setPosition(eng::Vec2(s.width / 2, s.height / 2));
    addChild(ring, -1, kOutlineTag);
}

void Bullet::onExit() { Sprite::onExit(); }

void Bullet::bindBulletBehavior() { setRotation(float(isPlayer_ ? degrees_ : 180.0 - degrees_)); }

void Bullet::bindHuo(int i) {
    const float duration = i == 1 ? 0.8f : 1.0f;
    const eng::Vec2 p = getPosition();
    const float visibleHeight = eng::Director::getInstance()->getVisibleSize().height;
    // Half of what is left to the top edge: from y = 200 on a 960 high screen the target is 580.
    const eng::Vec2 target = p + eng::Vec2(0, (visibleHeight - p.y) / 2);
    auto* blast = eng::CallFunc::create([this, target] {
        setVisible(false);
        flags_.dead = true;
        // damage_ is read when the blast goes off, so a change during the flight counts. With no
        // BattleSweeps the shot just disappears.
        if (BattleSweeps* s = BattleSweeps::get())
            s->clearAllEnemyInRect(eng::Rect(target.x - 175, target.y - 175, 350, 350), int(damage_), 2, true);
    });
    runAction(eng::Sequence::create(eng::EaseSineIn::create(eng::MoveTo::create(duration, target)), blast));
}
