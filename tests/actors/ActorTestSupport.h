// A plane that puts every bullet its patterns fire into its own list and children, the way the
// player-side planes do, plus helpers to build patterns from text.
#pragma once
#include <memory>
#include <string>

#include "actors/Bullet.h"
#include "actors/BulletPatterns.h"
#include "actors/PlaneParent.h"
#include "data/BulletData.h"

namespace vktest {

class TestPlane : public PlaneParent {
public:
    static TestPlane* create(bool player) {
        auto* p = new TestPlane();
        p->player_ = player;
        p->init();
        p->bindPlaneTexture(nullptr);
        p->autorelease();
        return p;
    }
    using PlaneParent::fire;
    void fire(Bullet* parent, double direction, double speed) override {
        adopt(Bullet::addBullet(this, parent->getBulletdata(), direction, speed, player_, false), parent);
    }
    void fire(Bullet* parent, BulletMLState* state, double direction, double speed) override {
        Bullet* b = Bullet::addBullet(this, parent->getBulletdata(), state, false);
        if (!b) return;
        b->setDegrees(direction);
        b->setSpeed(speed);
        adopt(b, parent);
    }
    // An emitter of the pattern, as the planes fire one.
    Bullet* emit(BulletMLParser* parser) {
        Bullet* b = Bullet::addBullet(this, &data, parser, false);
        if (!b) return nullptr;
        b->setIsPlayer(player_);
        b->setTarget(target);
        addChild(b);
        addOwnBullet(b);
        return b;
    }
    bullet_data data{1, 3, "", "", 1.2f, 0, 0.5f};
    PlaneParent* target = nullptr;
    int fired = 0;

private:
    void adopt(Bullet* b, Bullet* parent) {
        if (!b) return;
        b->setIsPlayer(player_);
        b->setTarget(target);
        b->setDamage(parent->getDamage());
        b->setPosition(parent->getPosition());
        addChild(b);
        addOwnBullet(b);
        ++fired;
    }
    bool player_ = false;
};

inline std::string bulletml(const std::string& body) {
    return "<?xml version=\"1.0\" ?>\n<bulletml>\n" + body + "\n</bulletml>\n";
}

// Owns a parser built from text for the length of a test.
inline std::unique_ptr<PatternParser> parserFor(const std::string& body) {
    return std::unique_ptr<PatternParser>(PatternParser::createFromText("test.xml", bulletml(body)));
}

} // namespace vktest
