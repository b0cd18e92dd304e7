/*
 * Carries one enemy plane from its spawn order to its death. A spawn order and its table row
 * become a plane in createWithData; a path bound afterwards moves its picture, while update fires
 * the due bullet lines and steers a plane that follows or drops. Every new bullet passes through
 * adopt, which puts it in the plane's own list and hands it to the battle. Calls to the
 * stage-script layer, the battle and the sound go through EnemyBattle::get(), so the plane itself
 * holds no pointer to them. Damage enters at SubHp and an explosion at BlowUp, where a boss
 * branches off into a timed chain of explosions that ends in ChangeDead.
 */
#include "actors/EnemyPlane.h"

#include <algorithm>
#include <set>
#include <string>

#include "actors/Bullet.h"
#include "actors/BulletML.h"
#include "actors/BulletPatterns.h"
#include "actors/CircleMove.h"
#include "actors/PlayerPlane.h"
#include "actors/StageBattle.h"
#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "bosses/BossLogic.h"
#include "data/EnemyData.h"
#include "data/GameData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/render/DrawNode.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Sprite.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"
#include "ui/Util.h"

using namespace eng;

namespace {

// The set lives as long as the program and insert reports true only for a new text, so a message
// raised on every shot or spawn reaches the log once.
void logOnce(const std::string& what) {
    static std::set<std::string> logged;
    if (logged.insert(what).second) log("EnemyPlane: %s", what.c_str());
}

// A layout node, or null (logged once per name) when it cannot be loaded.
Node* loadLayout(const std::string& file) {
    Node* node = CSLoader::createNode(Util::getFullPathByPath(file));
    if (!node) logOnce("no layout \"" + file + "\"");
    return node;
}

// Plays the layout's own timeline on `node` from frame 0. `onEnd` runs at the last frame of a
// single play, or at once when the layout has no timeline.
void playLayout(Node* node, const std::string& file, bool loop, std::function<void()> onEnd) {
    // Calling onEnd even without a timeline matters: the boss's death waits for it and would
    // otherwise never finish. The callback may remove `node`, so callers must not touch the node
    // after this returns.
    Timeline* tl = CSLoader::createTimeline(Util::getFullPathByPath(file));
    if (!tl) {
        if (onEnd) onEnd();
        return;
    }
    runTimeline(node, tl);
    if (onEnd) tl->setLastFrameCallFunc(std::move(onEnd));
    tl->gotoFrameAndPlay(0, loop);
}

// The stage-script layer an enemy belongs to: its parent, or the battle's.
EnemyLayer* layerOf(EnemyPlane* e) {
    // A null plane, or one not yet added to a layer, falls through to the battle's layer. That can
    // be null too, so each caller tests the result.
    if (e)
        if (auto* l = dynamic_cast<EnemyLayer*>(e->getParent())) return l;
    return StageBattle::get()->getEnemy_Layer();
}

// The layer rolls the drops once it has them.
template <class Layer>
void layerDropItem(Layer* layer, EnemyPlane* e) {
    // The test is made at compile time. It has to sit in a template, because only there is the
    // branch that isn't taken left uncompiled when the layer type has no dropItem.
    if constexpr (requires { layer->dropItem(e); }) {
        layer->dropItem(e);
    } else {
        (void)layer;
        (void)e;
        logOnce("the stage-script layer has no drops yet");
    }
}

// Stands in whenever no current_ is set, so get() never returns null and its callers don't test
// for it.
EnemyBattle g_defaultBattle;

} // namespace

// ---- EnemyBattle: the default forwards to the layer and the battle -----------------------------------

EnemyBattle* EnemyBattle::get() { return current_ ? current_ : &g_defaultBattle; }

void EnemyBattle::addBullet(EnemyPlane* e, Bullet* b) {
    if (!b) return;
    if (EnemyLayer* l = layerOf(e)) {
        l->addBullet(b);
    } else if (e) {
        // No stage-script layer: the plane holds the node so that it is drawn and freed.
        logOnce("enemy bullets without a stage-script layer");
        e->addChild(b, 100);
    }
}

void EnemyBattle::removeBullet(EnemyPlane* e, Bullet* b) {
    if (!b) return;
    if (EnemyLayer* l = layerOf(e)) {
        l->removeBullet(b);
        return;
    }
    // Forgetting and detaching the bullet may each release a reference; this one keeps it alive
    // until both are done.
    RefPtr<Bullet> keep(b);
    if (PlaneParent* owner = b->getOwner()) owner->RemoveBullet(b);
    b->removeFromParent();
}

void EnemyBattle::dropItem(EnemyPlane* e) {
    if (EnemyLayer* l = layerOf(e)) layerDropItem(l, e);
}

void EnemyBattle::startBossTime(EnemyPlane* e) {
    // The timer sits on the layer, not on the plane, and ticks once a second. The key has the same
    // text as EnemyLayer::kBossTimeKey, and the two must stay equal.
    if (EnemyLayer* l = layerOf(e)) l->schedule([l](float dt) { l->updateBossTime(dt); }, 1.0f, "updateBossTime");
}

void EnemyBattle::stopBossTime(EnemyPlane* e) {
    if (EnemyLayer* l = layerOf(e)) l->stopBossTime();
}

int EnemyBattle::getStageType(EnemyPlane* e) {
    EnemyLayer* l = layerOf(e);
    // Without a layer the stage counts as NORMAL.
    return l ? l->getStageType() : EnemyLayer::NORMAL;
}

void EnemyBattle::addKill() {
    StageBattle::get()->addKill();
}

void EnemyBattle::addKillScore(int score) {
    StageBattle::get()->addKillScore(score);
}

void EnemyBattle::changeBossHP(float percent) {
    StageBattle::get()->changeBossHP(percent);
}

void EnemyBattle::showBossHP(bool show) {
    StageBattle::get()->showBossHP(show);
}

void EnemyBattle::setSpeedNormal(bool on) {
    StageBattle::get()->setSpeedNormal(on);
}

void EnemyBattle::beginShitBoss() {
    StageBattle::get()->beginShitBoss();
}

void EnemyBattle::shakeMap(float seconds, float strength) {
    StageBattle::get()->shakeMap(seconds, strength);
}

void EnemyBattle::clearAllEnemyInRect(const Rect& rect, int damage, int element, bool showEffect) {
    if (BattleSweeps* sweeps = BattleSweeps::get()) sweeps->clearAllEnemyInRect(rect, damage, element, showEffect);
}

void EnemyBattle::clearPlaneInRect(const Rect& rect, int damage, bool flag) {
    StageBattle::get()->clearPlaneInRect(rect, damage, flag);
}

int EnemyBattle::passiveBonus(int type) { return PlayerPlane::currentPassiveBonus(type); }

// followStep takes a null result as "nothing to follow" and leaves the plane where it is.
PlaneParent* EnemyBattle::getTarget() { return PlayerPlane::peekInstance(); }

void EnemyBattle::playEffect(int soundId) { SoundManager::getInstance()->playEffect(soundId, false); }

// ---- creation --------------------------------------------------------------------------------

EnemyPlane* EnemyPlane::createByData(const enemy_script& script) {
    // A missing table and an unknown id end the same way: the spawn is logged and skipped, and the
    // caller gets null.
    auto* table = GameDataManger::getInstance()->getData<EnemyData>("EnemyData");
    enemy_data* data = table ? table->getDataById(script.enemyid) : nullptr;
    if (!data) {
        log("EnemyPlane: no enemy %d; spawn skipped", script.enemyid);
        return nullptr;
    }
    return createWithData(data, script);
}

EnemyPlane* EnemyPlane::createWithData(enemy_data* data, const enemy_script& script) {
    if (!data) return nullptr;
    auto* p = new EnemyPlane();
    // The record, speed, boss flag and line are set before init, because init refuses a plane
    // without a record and uses the boss flag to choose between a behaviour and an HP bar.
    p->data_ = data;
    p->script_ = script;
    // Zero in the order means "use the table": order 0 with table 180 gives 180, order 240 gives
    // 240.
    p->setSpeed(script.speed != 0 ? script.speed : data->speed);
    p->isBoss_ = script.isBoss == 1;
    p->defaultLine_ = script.line == LINE_DEFAULT ? data->line : script.line;
    if (!p->init()) {
        log("EnemyPlane: enemy %d could not be made", data->id);
        // A plain delete is right here, as the plane has not been handed to the autorelease pool
        // yet. After autorelease the caller must add or retain it to keep it.
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

EnemyPlane::EnemyPlane() = default;

EnemyPlane::~EnemyPlane() {
    // The behaviour reaches into the picture; let it go while the picture is still there.
    bossLogic_.reset();
}

bool EnemyPlane::init() {
    if (!PlaneParent::init() || !data_) return false;
    setIsFire(false);
    setMissionRank(0.5f);
    firePoint_ = Vec2(-100, -100);
    lastEmitter_ = nullptr;

    // The hit points and sizes come before the HP bar is made, which reads both for its percentage
    // and its place under the plane.
    setHp(data_->hp);
    setMaxHp(data_->hp);
    setRealWidth(float(data_->realwidth));
    setRealHeight(float(data_->realheight));
    setWidth(float(data_->width));
    setHeight(float(data_->height));

    bindPlaneTexture(data_->texture.c_str());
    // No children and no timeline together are taken as the sign that the layout did not load.
    if (picture_->getChildrenCount() == 0 && !getTimeline(picture_)) {
        // The layout is missing: a plain box of the plane's size keeps the enemy visible.
        auto* box = DrawNode::create();
        const Vec2 half(getWidth() / 2, getHeight() / 2);
        box->drawSolidRect(-half, half, Color4F(0.55f, 0.1f, 0.15f, 0.85f));
        box->drawRect(-half, half, Color4F(1, 0.85f, 0.3f, 1));
        picture_->addChild(box);
    }
    picture_->setCascadeColorEnabled(true); // the red flash tints the whole picture
    // A boss shows its health through changeBossHP, so it gets no bar of its own. Neither does a
    // plane with 0 hit points, which SubHp blows up on its first hit.
    if (isBoss_) bindBossLogic();
    if (!isBoss_ && data_->hp > 0) createHpBar();

    // A null line still takes a slot, so the names after it keep the index of their line.
    std::vector<std::string> names;
    for (const bulletline_data* line : data_->bulletline) names.push_back(line ? line->name : std::string());
    loadPatternParsers(names);
    if (!data_->bulletline.empty()) setIsFire(true);
    // Despite its name this fills damages_. Without it update would find zero usable lines, since
    // it stops at the shortest of three lists.
    getBulletDamage();
    return true;
}

void EnemyPlane::onExit() { PlaneParent::onExit(); }

// Pixels per second where paths use it: straight flights divide a distance by it and followStep
// divides it by 60. It is 0 only when both the plane's speed and the record's are 0.
int EnemyPlane::pathSpeed() const { return getSpeed() != 0 ? getSpeed() : (data_ ? data_->speed : 0); }

// Builds a frame with the fill as its child, both invisible until showHpBar fades them in after a
// hit. hpBar_ is set only at the very end, so it stays null when a picture is missing and SubHp
// then skips the bar.
void EnemyPlane::createHpBar() {
    Sprite* back = Sprite::createWithSpriteFrameName("xuetiao_2.png");
    Sprite* fill = Sprite::createWithSpriteFrameName("xuetiao_1.png");
    ProgressTimer* bar = fill ? ProgressTimer::create(fill) : nullptr;
    if (!back || !bar) {
        logOnce("no HP bar pictures (\"xuetiao_2.png\", \"xuetiao_1.png\")");
        return;
    }
    // Anchored at its top centre, the frame hangs directly below the plane's real lower edge.
    back->setAnchorPoint(Vec2(0.5f, 1));
    back->setPosition(Vec2(0, -getRealHeight() / 2));
    back->setScale(0.6f);
    back->setOpacity(0);
    bar->setType(ProgressTimer::Type::BAR);
    // The fill is pinned at its left end and changes in width only: at 25 percent the left quarter
    // shows.
    bar->setMidpoint(Vec2(0, 0.5f));
    bar->setBarChangeRate(Vec2(1, 0));
    bar->setTag(kHpBarTag);
    bar->setPercentage(getMaxHp() > 0 ? float(getHp()) * 100.0f / float(getMaxHp()) : 0.0f);
    bar->setOpacity(0);
    const Size s = back->getContentSize();
    bar->setPosition(Vec2(s.width / 2, s.height / 2));
    back->addChild(bar);
    picture_->addChild(back, 10);
    hpBar_ = back;
}

void EnemyPlane::bindBossLogic() {
    if (!data_) return;
    // The behaviour is looked up by texture name and may be null. Such a boss fires on the timed
    // cadence and gets the plain patrol of openFire.
    bossLogic_ = createBossLogic(data_->texture, this);
    if (bossLogic_) bossLogic_->changeState(BossLogic::IDLE);
}

// ---- per frame -------------------------------------------------------------------------------

void EnemyPlane::update(float) {
    if (getIsDead() || getIsDeadState() || !data_) return;
    if (isBoss_ && bossLogic_) {
        // A boss with a behaviour fires only through it, never on the timed cadence.
        if (bossLogic_->getisRun()) bossLogic_->run();
    } else if (getIsFire()) {
        // The cadence counts updates, not seconds; isLineDue compares this count with the line's
        // record.
        setCount(getCount() + 1);
        // Index i is used in all three lists, so the shortest one sets the limit.
        const size_t lines = std::min({data_->bullet.size(), parsers_.size(), damages_.size()});
        for (size_t i = 0; i < lines; ++i)
            if (isLineDue(data_->bullet[i], getCount())) fireOnce(unsigned(i), Vec2(), int(damages_[i]), false);
    }
    // Firing may have ended the plane's life (a pattern never does, but a behaviour may).
    if (getIsDead() || getIsDeadState()) return;
    if (isFollow_) followStep();
    if (isDrop_) {
        Vec2 p = getPosition();
        p.y -= float(getSpeed());
        setPosition(p);
        // Leaving at the bottom goes straight to ChangeDead and skips BlowUp, so it brings no
        // drops and no score.
        if (p.y < -100) ChangeDead();
    }
}

void EnemyPlane::followStep() {
    PlaneParent* target = EnemyBattle::get()->getTarget();
    if (!target) return;
    // Whole-number division: speed 150 gives 2 pixels per frame, and anything below 60 gives 0,
    // which leaves the plane standing.
    const int step = pathSpeed() / 60; // pixels per frame
    if (step <= 0) return;
    const Vec2 at = getPosition();
    const Vec2 to = target->getPosition() - at;
    const float d = to.length();
    // Snapping to the target within one step prevents overshooting and also catches a distance of
    // 0, which the division below could not take. Farther away, with distance 10 and step 2, the
    // plane covers a fifth of the gap.
    if (d <= float(step)) setPosition(target->getPosition());
    else setPosition(at + to * (float(step) / d));
}

// ---- paths -----------------------------------------------------------------------------------

FiniteTimeAction* EnemyPlane::finish() {
    // The last step of paths that leave the screen: the plane ends without exploding, so nothing
    // is dropped or scored.
    return CallFunc::create([this] { ChangeDead(); });
}

// Paths run on the picture, not on the plane node. BossBoom can therefore freeze the flight by
// stopping the picture's actions, while the delays of the explosion run on the plane undisturbed.
void EnemyPlane::runPath(FiniteTimeAction* path) {
    if (!path || !picture_) return;
    // Only interval actions can run on their own; wrap a lone instant in a sequence.
    auto* interval = dynamic_cast<ActionInterval*>(path);
    picture_->runAction(interval ? interval : Sequence::create(path));
}

// The spawn position must be set before this call: straight and dropping paths start from it, and
// the visiting ones only use its x to choose the side they enter from. In the visit and circle
// cases a zero script field means "not given" and takes a default, so a script cannot ask for an
// actual 0 there.
void EnemyPlane::bindFlyLine(const enemy_script& script) {
    if (!picture_) return;
    const int line = script.line == LINE_DEFAULT ? defaultLine_ : script.line;
    const float speed = float(pathSpeed());
    const Vec2 p = getPosition();
    Random& rnd = Random::game();

    switch (line) {
    case LINE_STRAIGHT: {
        if (speed <= 0) {
            logOnce("enemy " + std::to_string(data_->id) + " has no speed for its path");
            return;
        }
        // Time is distance over speed: from y 960 at speed 212 it is 1060 / 212 = 5 seconds.
        // Easing changes the pace along the way, not this total. A plane already below -100 gets 0
        // instead of a negative time.
        ActionInterval* move = MoveTo::create(std::max(0.0f, (p.y + 100) / speed), Vec2(p.x, -100));
        if (script.speedtype == SPEED_EASE_IN) move = EaseSineIn::create(move);
        else if (script.speedtype == SPEED_EASE_OUT) move = EaseSineOut::create(move);
        runPath(Sequence::create(move, finish()));
        break;
    }
    case LINE_DROP_FOLLOW:
        // There is no finish() here: after the drop, update takes over through followStep.
        runPath(Sequence::create(MoveTo::create(rnd.floatRange(0.2f, 1.2f), Vec2(p.x, p.y - 100)),
                                 CallFunc::create([this] { isFollow_ = true; })));
        break;
    case LINE_DROP_WAIT: {
        const float drop = rnd.floatRange(200, 350);
        runPath(Sequence::create(MoveTo::create(0.5f, Vec2(p.x, p.y - drop)), DelayTime::create(10),
                                 MoveTo::create(2, Vec2(p.x, -100)), finish()));
        break;
    }
    case LINE_SWING_ACROSS: {
        const float y = rnd.floatRange(500, 750);
        const int n = rnd.intRange(3, 5);
        // The spawn point is discarded; this path always enters from the left at a random height.
        setPosition(Vec2(-100, y));
        // The leg time is read when the swings start, so the mission rank the stage script sets
        // right after binding the path is the one that counts.
        auto swings = CallFunc::create([this, y, n] {
            // A higher rank shortens the leg: 0.5, the value from init, gives 2.5 seconds, and
            // from 2 upwards it stays at 1. With n = 4 and rank 0.5 the swings last 4 * 2 * 2.5 =
            // 20 seconds.
            const float t = std::max(1.0f, 3.0f - getMissionRank());
            auto* leg = Sequence::create(MoveTo::create(t, Vec2(580, y)), MoveTo::create(t, Vec2(80, y)));
            runPath(Sequence::create(Repeat::create(leg, n), MoveTo::create(1, Vec2(-100, y)), finish()));
        });
        runPath(Sequence::create(MoveTo::create(0.5f, Vec2(80, y)), swings));
        break;
    }
    case LINE_SWING_UPDOWN: {
        const float x = p.x;
        const int n = rnd.intRange(3, 5);
        auto swings = CallFunc::create([this, x, n] {
            // Rank 0.5 gives 4.5 seconds per leg; the floor of 2 seconds is reached at rank 3.
            const float t = std::max(2.0f, 5.0f - getMissionRank());
            auto* leg = Sequence::create(MoveTo::create(t, Vec2(x, 150)), MoveTo::create(t, Vec2(x, 800)));
            runPath(Sequence::create(Repeat::create(leg, n), MoveTo::create(3, Vec2(x, -200)), finish()));
        });
        runPath(Sequence::create(MoveTo::create(0.5f, Vec2(x, 900)), swings));
        break;
    }
    case LINE_VISIT_CROSS: {
        const float inity = script.inity != 0 ? script.inity : float(rnd.intRange(600, 800));
        const float endx = script.endx != 0 ? script.endx : 320.0f;
        // The resting height follows the entry height: entering at 700 means stopping at 500.
        const float endy = script.endy != 0 ? script.endy : inity - 200;
        const float delay = script.delaytime != 0 ? script.delaytime : 3.0f;
        setPosition(Vec2(p.x < 320 ? -80.0f : 700.0f, inity));
        // The exit is always on the right, whichever side the plane came from. With the default
        // delay the visit takes 1.5 + 3 + 1.5 = 6 seconds.
        runPath(Sequence::create(EaseSineOut::create(MoveTo::create(1.5f, Vec2(endx, endy))),
                                 DelayTime::create(std::max(0.0f, delay)),
                                 EaseSineIn::create(MoveTo::create(1.5f, Vec2(700, endy))), finish()));
        break;
    }
    case LINE_VISIT_BACK: {
        const float endx = script.endx != 0 ? script.endx : float(rnd.intRange(320, 500));
        const float inity = script.inity != 0 ? script.inity : float(rnd.intRange(600, 800));
        const float endy = script.endy != 0 ? script.endy : inity - 150;
        // Kept in a variable because the plane leaves through the same point it came in by.
        const Vec2 entry(p.x < 320 ? -80.0f : 700.0f, inity);
        setPosition(entry);
        std::vector<FiniteTimeAction*> parts{EaseSineOut::create(MoveTo::create(2, Vec2(endx, endy)))};
        // Unlike the crossing visit, a missing delay has no default here: the plane turns back at
        // once.
        if (script.delaytime > 0) parts.push_back(DelayTime::create(script.delaytime));
        parts.push_back(EaseSineIn::create(MoveTo::create(2, entry)));
        parts.push_back(finish());
        runPath(Sequence::createWithActions(parts));
        break;
    }
    case LINE_CIRCLE: {
        const float inity = script.inity != 0 ? script.inity : float(rnd.intRange(600, 800));
        const float endx = script.endx != 0 ? script.endx : 320.0f;
        const float endy = script.endy != 0 ? script.endy : 480.0f;
        // This path gives script fields another meaning: linedelta is the radius, delaytime the
        // seconds per circle and time the number of turns.
        const float radius = script.linedelta != 0 ? float(script.linedelta) : 100.0f;
        const float circle = script.delaytime != 0 ? script.delaytime : 2.0f;
        const int turns = script.time != 0 ? int(script.time) : 2;
        setPosition(Vec2(p.x < 320 ? -60.0f : 700.0f, inity));
        // The approach ends at the top of the circle, by default at (320, 480 + 100).
        std::vector<FiniteTimeAction*> parts{EaseSineOut::create(MoveTo::create(2, Vec2(endx, endy + radius)))};
        // A time such as 0.5 is cut to 0 turns; the circle is then left out and the plane flies
        // straight on to the exit.
        if (turns > 0 && circle > 0)
            parts.push_back(Repeat::create(CircleMove::create(circle, Vec2(endx, endy), radius, 0, false), turns));
        parts.push_back(EaseSineIn::create(MoveTo::create(2, Vec2(700, 300))));
        parts.push_back(finish());
        runPath(Sequence::createWithActions(parts));
        break;
    }
    case LINE_BOSS_ENTRANCE: {
        const float top = Director::getInstance()->getVisibleSize().height;
        // Half the height plus 50 puts the whole picture above the screen: with a top of 960 and a
        // height of 200 the boss starts at y 1110.
        setPosition(Vec2(320, top + getHeight() / 2 + 50));
        // Fire and the battle's boss phase begin only on arrival. The end point (320, 700) is also
        // where the patrol in openFire closes its loop.
        runPath(Sequence::create(MoveTo::create(1, Vec2(320, 700)), CallFunc::create([this] {
                                     openFire();
                                     EnemyBattle::get()->beginShitBoss();
                                 })));
        break;
    }
    default:
        break; // LINE_STAY, 5 and the rest: the plane stays where it spawned
    }
}

void EnemyPlane::bindFlyLineMatrix(int kind, const Vec2& goal, float delay) {
    if (!picture_) return;
    // The plane's own line number is then read as a formation kind, so a value that matches no
    // case leaves the plane without a path.
    if (kind == MATRIX_DEFAULT) kind = defaultLine_;
    const float speed = float(pathSpeed());
    Random& rnd = Random::game();
    switch (kind) {
    case MATRIX_STRAIGHT: {
        if (speed <= 0) return;
        const Vec2 p = getPosition();
        runPath(Sequence::create(MoveTo::create(std::max(0.0f, (p.y + 100) / speed), Vec2(p.x, -100)), finish()));
        break;
    }
    case MATRIX_CURVE: {
        if (speed <= 0) return;
        Vec2 end = goal;
        // (-1, -1) stands for "no goal": the plane is moved to one of two opposite sides, upper
        // right or lower left, and crosses to the other.
        if (goal == Vec2(-1, -1)) {
            if (rnd.intRange(0, 1) == 0) {
                setPosition(Vec2(740, float(rnd.intRange(800, 900))));
                end = Vec2(-100, float(rnd.intRange(200, 400)));
            } else {
                setPosition(Vec2(-100, float(rnd.intRange(200, 400))));
                end = Vec2(740, float(rnd.intRange(800, 900)));
            }
        }
        // Read only now, since the branch above may have moved the plane.
        const Vec2 p = getPosition();
        BezierConfig curve{p, Vec2(std::abs(p.x - end.x) / 2, end.y), end};
        // The time is measured along the straight line: (740, 850) to (-100, 300) is about 1004
        // pixels, so roughly 5 seconds at speed 200.
        runPath(Sequence::create(DelayTime::create(std::max(0.0f, delay)),
                                 BezierTo::create(p.distance(end) / speed, curve), finish()));
        break;
    }
    case MATRIX_FOLLOW: {
        const Vec2 p = getPosition();
        runPath(Sequence::create(MoveTo::create(1, Vec2(p.x, p.y - 100)),
                                 CallFunc::create([this] { isFollow_ = true; })));
        break;
    }
    default:
        break;
    }
}

// Adds a swing on top of the path, or passes the order to a boss's behaviour and starts it.
// Direction, linedelta and time must all be non-zero, otherwise nothing happens.
void EnemyPlane::bind(const enemy_script& script) {
    if (script.direction == 0 || script.linedelta == 0 || script.time == 0 || !picture_) return;
    if (isBoss_ && bossLogic_) {
        bossLogic_->bindByScript(script);
        bossLogic_->start();
        return;
    }
    const float d = float(script.linedelta);
    Vec2 delta;
    switch (script.direction) {
    case SWING_LEFT: delta = Vec2(-d, 0); break;
    case SWING_RIGHT: delta = Vec2(d, 0); break;
    case SWING_UP: delta = Vec2(0, d); break;
    case SWING_DOWN: delta = Vec2(0, -d); break;
    default: return;
    }
    const float t = std::max(0.0f, script.time);
    // Relative moves there and back cancel out, so the swing does not shift the path beneath it.
    // SWING_LEFT with linedelta 50 and time 2 goes 50 left and returns, 4 seconds in all.
    picture_->runAction(
        RepeatForever::create(Sequence::create(MoveBy::create(t, delta), MoveBy::create(t, -delta))));
}

// Called when the boss entrance arrives. Obstacle stages do not start the boss timer.
void EnemyPlane::openFire() {
    EnemyBattle* battle = EnemyBattle::get();
    if (isBoss_ && battle->getStageType(this) != EnemyLayer::OBSTACLE) battle->startBossTime(this);
    StartFire();
    if (bossLogic_) {
        bossLogic_->start();
    } else if (picture_) {
        // One round of the patrol takes 3 + 2.5 + 5 + 2.5 = 13 seconds and ends at (320, 700),
        // where the next one waits.
        picture_->runAction(RepeatForever::create(Sequence::create(
            DelayTime::create(3), MoveTo::create(2.5f, Vec2(220, 700)), MoveTo::create(5, Vec2(420, 700)),
            MoveTo::create(2.5f, Vec2(320, 700)))));
    }
}

// ---- damage and death ------------------------------------------------------------------------

void EnemyPlane::SubHp(int damage) {
    // The dead state counts as well: a boss stays in the scene while it explodes, and hits during
    // that time must not touch it.
    if (getIsDead() || getIsDeadState()) return;
    PlaneParent::SubHp(damage);
    // A plane without maximum hit points goes at the first hit. This also keeps the division below
    // away from zero.
    if (getMaxHp() == 0) {
        BlowUp();
        return;
    }
    const float percent = float(getHp()) * 100.0f / float(getMaxHp());
    EnemyBattle* battle = EnemyBattle::get();
    battle->playEffect(sfx::kHit);
    if (isBoss_) battle->changeBossHP(percent);
    flash();
    if (hpBar_) showHpBar(percent);
}

void EnemyPlane::flash() {
    if (!picture_) return;
    // Only the flash is stopped, by its tag, so the path on the same picture goes on. White is
    // restored first because the old flash may have been cut off while red.
    picture_->stopActionByTag(kFlashActionTag);
    picture_->setColor(Color3B(255, 255, 255));
    auto* seq = Sequence::create(TintTo::create(0.1f, 255, 0, 0), TintTo::create(0.1f, 255, 255, 255));
    seq->setTag(kFlashActionTag);
    picture_->runAction(seq);
}

void EnemyPlane::showHpBar(float percent) {
    Node* bar = hpBar_->getChildByTag(kHpBarTag);
    hpBar_->stopAllActions();
    hpBar_->runAction(Sequence::create(FadeIn::create(0.1f), DelayTime::create(0.6f), FadeOut::create(0.3f)));
    if (!bar) return;
    bar->stopAllActions();
    // The fill fades on its own in step with the frame while it slides to the new value. The clamp
    // covers hit points that end up outside 0 to the maximum.
    bar->runAction(Spawn::create(Sequence::create(FadeIn::create(0.1f), DelayTime::create(0.6f), FadeOut::create(0.3f)),
                                 ProgressTo::create(0.2f, std::clamp(percent, 0.0f, 100.0f))));
}

void EnemyPlane::BlowUp() {
    // Once only: a second explosion would drop and score the enemy again.
    if (getIsDead() || getIsDeadState() || !data_) return;
    EnemyBattle* battle = EnemyBattle::get();
    // Drops are rolled first, before anything below marks the plane as dead or takes it away.
    battle->dropItem(this);
    // A boss returns from this branch early, so the kill count and kill score at the end are for
    // ordinary enemies only.
    if (isBoss_) {
        battle->setSpeedNormal(true);
        clearBullet();
        BossBoom();
        battle->stopBossTime(this);
        return;
    }
    if (data_->type == 1) {
        battle->playEffect(sfx::kSmallBoom);
    } else if (data_->type == 2 || data_->type == 3) {
        battle->playEffect(sfx::kMiddleBoom);
        battle->shakeMap(0.3f, 10);
    }
    PlaneParent::BlowUp();
    if (data_->id == kBombEnemyId) {
        // The sweep is 640 by 320 around the plane's middle: at (320, 500) it covers x 0 to 640
        // and y 340 to 660.
        const Rect box = getBoundingBox();
        battle->clearAllEnemyInRect(Rect(box.getMidX() - 320, box.getMidY() - 160, 640, 320), 50000, 0, true);
    }
    battle->addKill();
    const int bonus = battle->passiveBonus(4);
    // The bonus is a percentage on top of 100, and fractions are lost: bonus 20 on a score of 50
    // gives 60, bonus 5 on 10 gives 10.
    battle->addKillScore((bonus + 100) * data_->score / 100);
}

void EnemyPlane::BossBoom() {
    if (getIsDead()) return;
    // Only the dead state is set, not dead itself: the plane has to stay in the scene to carry the
    // explosions until ChangeDead.
    setIsDeadState(true);
    if (picture_) picture_->stopAllActions();
    Random& rnd = Random::game();
    const Vec2 c = getPosition(); // the explosions are children of the plane, like the picture
    const float w = getRealWidth(), h = getRealHeight();
    boomPoints_.clear();
    boomTicks_.clear();
    int tick = 0;
    // Each explosion lies 1 or 2 ticks after the one before, so draws of 1, 2, 1 give ticks 1, 3,
    // 4. The ticks strictly rise, which is why updateBoom can treat the last entry as the end of
    // the series.
    for (int i = 0; i < 3; ++i) {
        const float x = c.x - w / 2 + float(rnd.uniform01()) * w;
        const float y = c.y - h / 2 + float(rnd.uniform01()) * h;
        boomPoints_.emplace_back(x, y);
        tick += rnd.intRange(1, 2);
        boomTicks_.push_back(tick);
    }
    boomTick_ = 0;
    setCount(0);
    schedule([this](float dt) { updateBoom(dt); }, kBoomTick, "updateBoom");
}

void EnemyPlane::updateBoom(float) {
    ++boomTick_;
    for (size_t i = 0; i < boomTicks_.size(); ++i) {
        if (boomTicks_[i] != boomTick_) continue;
        const bool last = i + 1 == boomTicks_.size();
        if (last) unschedule("updateBoom");
        Node* boom = loadLayout("xiaobaozha.csb");
        if (!boom) {
            // A missing layout must not stall the death, so the last entry moves on even without a
            // picture.
            if (last) BossBoomEnd();
            continue;
        }
        addChild(boom, 100);
        boom->setPosition(boomPoints_[i]);
        // Earlier explosions remove themselves when played; the last one starts the closing stage
        // instead.
        if (last) playLayout(boom, "xiaobaozha.csb", false, [this] { BossBoomEnd(); });
        else playLayout(boom, "xiaobaozha.csb", false, [boom] { boom->removeFromParent(); });
    }
}

void EnemyPlane::BossBoomEnd() {
    // The sound, the hiding of the picture, the strong shake and the removal of the boss's HP
    // display share one callback, so they happen together 0.6 seconds later.
    auto* late = CallFunc::create([this] {
        EnemyBattle* battle = EnemyBattle::get();
        battle->playEffect(sfx::kBossBoom);
        if (picture_) picture_->setVisible(false);
        battle->shakeMap(0.8f, 25);
        battle->showBossHP(false);
    });
    Node* big = loadLayout("dabaozha.csb");
    if (!big) {
        // Without the big explosion the plane is finished once the late effects have run.
        runAction(Sequence::create(DelayTime::create(0.6f), late, finish()));
        return;
    }
    // Run on the plane, since BossBoom has stopped the picture's actions and the callback hides
    // the picture.
    runAction(Sequence::create(DelayTime::create(0.6f), late));
    big->setTag(kBigBoomTag);
    addChild(big, 100);
    big->setPosition(getPosition());
    playLayout(big, "dabaozha.csb", false, [this] {
        removeChildByTag(kBigBoomTag, true);
        ChangeDead();
    });
}

// ---- fire ------------------------------------------------------------------------------------

void EnemyPlane::getBulletDamage() {
    // Gives every bullet line the same constant damage; without a record the list is empty.
    damages_.assign(data_ ? data_->bulletline.size() : 0, float(kEnemyBulletDamage));
}

bool EnemyPlane::canFire() const { return getIsFire() && !getIsDead() && !getIsDeadState(); }

// True only for a parent that turns by its emitter's spin. A turning parent whose record has
// rotate 1 and rotatetime 2 gives false; with rotate 0 it gives true.
bool EnemyPlane::childSpin(const Bullet* parent) const {
    // The record's own turning is applied by every bullet of that record; what is left is the
    // spin the emitter was given.
    const bullet_data* d = parent->getBulletdata();
    const bool recordTurns = d && d->rotate == 1 && d->rotatetime > 0;
    return parent->getIsHaveAction() && !recordTurns;
}

// The common end of every shot. Callers set damage and position first, so the bullet is complete
// when it enters the scene. It joins the plane's list before the battle's, which lets clearBullet
// and clearOwner find it later.
void EnemyPlane::adopt(Bullet* b) {
    b->setIsPlayer(false);
    b->setTarget(EnemyBattle::get()->getTarget());
    addOwnBullet(b);
    EnemyBattle::get()->addBullet(this, b);
}

void EnemyPlane::fireOnce(unsigned line, const Vec2& offset, int damage, bool spin) {
    if (!getIsFire() || !data_ || line >= parsers_.size() || line >= data_->bullet.size()) return;
    PatternParser* parser = parsers_[line];
    if (!parser) return; // the line's document is missing or refused (logged when loaded)
    if (isBoss_) EnemyBattle::get()->playEffect(sfx::kBossShot);
    // Remembered beyond this shot: the fire overloads that take no parent bullet start from this
    // point.
    firePoint_ = getPosition() + offset;
    Bullet* b = Bullet::addBullet(this, data_->bullet[line], parser, spin);
    if (!b) return;
    b->setDamage(float(damage));
    b->setPosition(firePoint_);
    adopt(b);
}

void EnemyPlane::fireSimple() {
    if (!data_) return;
    const size_t lines = std::min(data_->bullet.size(), damages_.size());
    // Fires all lines at once, without asking isLineDue.
    for (size_t i = 0; i < lines; ++i) fireOnce(unsigned(i), Vec2(), int(damages_[i]), false);
}

void EnemyPlane::fire(bullet_data* data, float damage, double direction, double speed) {
    if (!canFire()) return;
    if (isBoss_) EnemyBattle::get()->playEffect(sfx::kBossShot);
    Bullet* b = Bullet::addBullet(this, data, direction, speed, false, false);
    if (!b) return;
    b->setDamage(damage);
    b->setPosition(firePoint_);
    adopt(b);
}

// Takes ownership of `state` in every case, so a refused shot has to delete it here.
void EnemyPlane::fire(bullet_data* data, float damage, BulletMLState* state, double direction, double speed) {
    if (!canFire()) {
        delete state;
        return;
    }
    if (isBoss_) EnemyBattle::get()->playEffect(sfx::kBossShot);
    // With bullets in the list, the shot leaves from the last one and that bullet becomes the
    // emitter; with none, the stored fire point is used as it is.
    if (!bullets_.empty()) {
        Bullet* newest = bullets_.back();
        firePoint_ = newest->getPosition();
        lastEmitter_ = newest;
    }
    Bullet* b = Bullet::addBullet(this, data, state, false); // takes the state
    if (!b) return;
    b->setDegrees(direction);
    b->setSpeed(speed);
    b->setDamage(damage);
    b->setPosition(firePoint_);
    adopt(b);
}

// The child takes its record, damage and position from the parent; only direction and speed are
// its own.
void EnemyPlane::fire(Bullet* parent, double direction, double speed) {
    if (!canFire() || !parent) return;
    if (isBoss_) EnemyBattle::get()->playEffect(sfx::kBossShot);
    lastEmitter_ = parent;
    Bullet* b = Bullet::addBullet(this, parent->getBulletdata(), direction, speed, false, childSpin(parent));
    if (!b) return;
    b->setDamage(parent->getDamage());
    b->setPosition(parent->getPosition());
    adopt(b);
}

void EnemyPlane::fire(Bullet* parent, BulletMLState* state, double direction, double speed) {
    if (!canFire() || !parent) {
        // As in the other overload with a state, refusing the shot means freeing it.
        delete state;
        return;
    }
    if (isBoss_) EnemyBattle::get()->playEffect(sfx::kBossShot);
    lastEmitter_ = parent;
    Bullet* b = Bullet::addBullet(this, parent->getBulletdata(), state, childSpin(parent));
    if (!b) return;
    b->setDegrees(direction);
    b->setSpeed(speed);
    b->setDamage(parent->getDamage());
    b->setPosition(parent->getPosition());
    adopt(b);
}

// Drops the plane's references only and leaves the scene alone; EnemyBattle::removeBullet does the
// detaching. The emitter is cleared as well, so it cannot point to a bullet that is gone.
void EnemyPlane::RemoveBullet(Bullet* b) {
    if (!b) return;
    if (lastEmitter_ == b) lastEmitter_ = nullptr;
    const long i = bullets_.getIndex(b);
    if (i >= 0) bullets_.swapRemove(size_t(i));
}

void EnemyPlane::clearBullet() {
    // removeBullet comes back through RemoveBullet, which changes the list: walk a copy.
    std::vector<RefPtr<Bullet>> mine(bullets_.begin(), bullets_.end());
    EnemyBattle* battle = EnemyBattle::get();
    for (const RefPtr<Bullet>& b : mine) battle->removeBullet(this, b.get());
    for (Bullet* b : bullets_) b->removeFromParent(); // any the layer did not know
    bullets_.clear();
    lastEmitter_ = nullptr;
}

// For a plane that goes while its bullets fly on: they must not call back to it. Bullets whose
// owner is someone else by now are left untouched, and the list itself is not emptied.
void EnemyPlane::clearOwner() {
    for (Bullet* b : bullets_)
        if (b->getOwner() == this) b->setOwner(nullptr);
}
