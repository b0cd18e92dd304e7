#include "battle/Autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "actors/Bullet.h"
#include "actors/EnemyLayer.h"
#include "actors/EnemyPlane.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "battle/AutopilotSafety.h"
#include "battle/AutopilotTactics.h"
#include "battle/AutopilotTerrain.h"
#include "bosses/BossLogic.h"
#include "bosses/ObstacleLogic.h"
#include "data/EnemyData.h"
#include "battle/BattleInput.h"
#include "battle/GameLayer.h"
#include "battle/PlayerLayer.h"
#include "data/PlaneData.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"

using namespace eng;

namespace {

constexpr int kDirections = 16;
constexpr std::array<float, 3> kStepFractions{1.0f, 0.5f, 0.25f};
// Cost of a predicted hit: far above anything a near miss or a goal can add, sooner is worse.
constexpr float kHitCost = 100000;
constexpr float kGoalWeight = 3;    // per point of distance left after the first frame
constexpr float kEdgeWeight = 0.3f; // per squared point inside the edge band
constexpr float kCeilingWeight = 1;  // per squared point above the top of the lower half
constexpr float kBodyMargin = 2;    // enemy bodies count as threats this many margins away
constexpr float kWallWeight = 10;   // a wall or a beam kills at a touch
constexpr float kBigEnemyWidth = 130; // enemies this wide are worth a ball
constexpr long kPressPause = 30;    // frames between two presses (a finger is not that fast)
constexpr float kCornered = -10;    // least eased clearance of the best move that means a sure hit
constexpr float kDepthCost = 20000; // per frame a first step's best way on falls short of the look-ahead

Vec2 clampTo(const Rect& r, const Vec2& p) {
    return Vec2(std::clamp(p.x, r.getMinX(), std::max(r.getMinX(), r.getMaxX())),
                std::clamp(p.y, r.getMinY(), std::max(r.getMinY(), r.getMaxY())));
}

// Gap between two boxes given by centre and half size: the larger of the axis gaps, so it is
// negative exactly when they overlap.
float boxGap(const Vec2& a, const Vec2& ha, const Vec2& b, const Vec2& hb) {
    return std::max(std::fabs(a.x - b.x) - (ha.x + hb.x), std::fabs(a.y - b.y) - (ha.y + hb.y));
}

struct Threat {
    const Autopilot::Body* body;
    float margin;
    float weight; // how much a touch costs, relative to a bullet's
    float radius; // a bullet hits only within this distance of her centre too (0: boxes only)
};

// Gap between her box and a threat's: a bullet must also come within the hit radius, so its gap
// is the larger of the box gap and how far it stays outside that circle.
float threatGap(const Vec2& at, const Vec2& half, const Threat& t, const Vec2& q) {
    const float box = boxGap(at, half, q, t.body->half);
    return t.radius > 0 ? std::max(box, at.distance(q) - t.radius) : box;
}

// Threats that could come within their margin of her during the look-ahead, whatever she does.
std::vector<Threat> nearThreats(const Autopilot::Situation& s, const Autopilot::Settings& st) {
    std::vector<Threat> out;
    auto consider = [&](const Autopilot::Body& b, float margin, float weight, float radius) {
        const float slack = margin + st.relief * float(st.horizon);
        for (int k = std::max(0, b.from); k <= std::min(st.horizon, b.until); ++k) {
            const float travel = st.maxStep * float(k);
            const Vec2 q = b.at(k);
            if (boxGap(s.heroine, s.half, q, b.half) - travel < slack) {
                out.push_back({&b, margin, weight, radius});
                return;
            }
        }
    };
    for (const auto& b : s.bullets) consider(b, st.margin, 1, s.hitRadius);
    for (const auto& e : s.enemies) consider(e, st.margin * kBodyMargin, 1, 0);
    for (const auto& w : s.walls) consider(w, st.margin, kWallWeight, 0);
    return out;
}

// Where the pilot would like to be when nothing threatens her.
Vec2 goalPoint(const Autopilot::Situation& s, const Autopilot::Settings& st, Autopilot::Decision::Goal& goal) {
    // Goals keep clear of the side walls: a heroine pressed against one has half the ways out.
    const float side = std::clamp(st.sideRoom, 0.0f, s.bounds.size.width / 2);
    const Rect r(s.bounds.getMinX() + side, s.bounds.getMinY(), std::max(0.0f, s.bounds.size.width - 2 * side), s.bounds.size.height);
    auto reachable = [&](const Vec2& p) { return p.x > r.getMinX() - 50 && p.x < r.getMaxX() + 50; };
    const float low = std::min(r.getMinY() + 80, r.getMaxY());
    const float high = std::max(low, std::min(st.topY, r.getMaxY()));
    // An item nearby, in the lower part of the screen, where it will be in a few frames.
    const Autopilot::Body* item = nullptr;
    float best = st.itemReach;
    for (const auto& i : s.items) {
        const Vec2 p = i.pos + i.vel * float(st.commit);
        if (p.y < r.getMinY() || p.y > high + 120 || !reachable(p)) continue;
        const float d = p.distance(s.heroine);
        if (d < best) {
            best = d;
            item = &i;
        }
    }
    // Through the obstacles: the opening ahead that stays open the longest.
    if (s.laneX >= 0) {
        goal = Autopilot::Decision::HOME;
        return clampTo(s.bounds, Vec2(s.laneX, std::clamp(st.homeY, low, high)));
    }
    // A boss: right under it, as far below as the lower half allows (its fire is dense); while her
    // laser burns she keeps exactly under it. Items wait.
    if (s.boss.present) {
        goal = Autopilot::Decision::ENEMY;
        return clampTo(r, Vec2(s.boss.pos.x, std::clamp(s.boss.pos.y - st.bossStandoff, low, high)));
    }
    if (s.laser && !s.bigTargets.empty()) {
        const Vec2* t = &s.bigTargets.front();
        for (const Vec2& b : s.bigTargets)
            if (b.y > s.heroine.y && std::fabs(b.x - s.heroine.x) < std::fabs(t->x - s.heroine.x)) t = &b;
        goal = Autopilot::Decision::ENEMY;
        return clampTo(r, Vec2(t->x, std::clamp(t->y - st.standoff, low, high)));
    }
    if (item) {
        // Items fall: she waits for the high ones in the lower half.
        goal = Autopilot::Decision::ITEM;
        const Vec2 p = item->pos + item->vel * float(st.commit);
        return clampTo(r, Vec2(p.x, std::min(p.y, high)));
    }
    // Under the nearest enemy her fire can reach, well below it.
    const Vec2* enemy = nullptr;
    best = std::numeric_limits<float>::max();
    for (const auto& e : s.targets) {
        if (e.y < s.heroine.y + 40) continue; // her fire goes up only
        if (!reachable(e)) continue;          // coming in from a side: wait for it
        if (e.y - st.standoff < low - 40) continue; // too low to sit under: keep out of its way
        const float d = e.distance(s.heroine);
        if (d < best) {
            best = d;
            enemy = &e;
        }
    }
    if (enemy) {
        goal = Autopilot::Decision::ENEMY;
        return clampTo(r, Vec2(enemy->x, std::clamp(enemy->y - st.standoff, low, high)));
    }
    goal = Autopilot::Decision::HOME;
    // An enemy body down in the lower half: wait on her side of it, out of its way.
    const Autopilot::Body* intruder = nullptr;
    best = std::numeric_limits<float>::max();
    for (const auto& e : s.enemies) {
        if (e.pos.y > high + e.half.y || e.pos.y < r.getMinY() - e.half.y) continue;
        const float d = e.pos.distance(s.heroine);
        if (d < best) {
            best = d;
            intruder = &e;
        }
    }
    float x = r.getMidX();
    if (intruder) {
        const float side = std::min(r.size.width / 2, intruder->half.x + s.half.x + st.edge + st.margin);
        x = s.heroine.x < intruder->pos.x ? r.getMinX() + side : r.getMaxX() - side;
        x = s.heroine.x < intruder->pos.x ? std::min(x, intruder->pos.x - side) : std::max(x, intruder->pos.x + side);
    }
    return clampTo(r, Vec2(x, std::clamp(st.homeY, low, high)));
}

// Cost of moving by `m` per frame for `hold` frames and then holding still: predicted hits and
// near misses over the look-ahead, the edges, and the distance left to the goal after one frame.
// `least` gets the smallest eased clearance (very large without threats).
float planCost(const Autopilot::Situation& s, const Autopilot::Settings& st, const std::vector<Threat>& threats,
               const Vec2& m, int hold, const Vec2& target, float& least) {
    float cost = 0;
    least = std::numeric_limits<float>::max();
    for (int k = 1; k <= st.horizon; ++k) {
        const Vec2 at = clampTo(s.bounds, s.heroine + m * float(std::min(k, hold)));
        for (const Threat& t : threats) {
            if (k < t.body->from || k > t.body->until) continue;
            const float gap = threatGap(at, s.half, t, t.body->at(k));
            const float eased = gap + st.relief * float(k - 1);
            least = std::min(least, eased);
            if (eased < 0) cost += t.weight * (kHitCost / float(k) + 100 * -eased);
            else if (eased < t.margin) cost += t.weight * (t.margin - eased) * (t.margin - eased) / float(k);
        }
    }
    // Room to dodge: the edges of the screen are walls.
    const Vec2 held = clampTo(s.bounds, s.heroine + m * float(hold));
    const std::array<float, 4> room{held.x - s.bounds.getMinX(), s.bounds.getMaxX() - held.x,
                                    held.y - s.bounds.getMinY(), s.bounds.getMaxY() - held.y};
    for (float d : room)
        if (d < st.edge) cost += (st.edge - d) * (st.edge - d) * kEdgeWeight;
    // The upper half is where enemies come from: she goes there only to get out of a hit.
    if (held.y > st.topY) cost += (held.y - st.topY) * (held.y - st.topY) * kCeilingWeight;
    // The more that threatens her, the more she keeps to the middle, where every way out is open
    // (pressed to a side she is soon cornered); between obstacles the lane decides instead.
    if (s.laneX < 0) cost += st.centrePull * float(threats.size()) * std::fabs(held.x - s.bounds.getMidX());
    return cost + clampTo(s.bounds, s.heroine + m).distance(target) * kGoalWeight;
}

} // namespace

Autopilot::Autopilot() : Autopilot(Settings{}) {}

Autopilot::Autopilot(const Settings& s) : settings_(s) {
    settings_.maxStep = std::max(0.0f, settings_.maxStep);
    settings_.horizon = std::max(1, settings_.horizon);
    settings_.commit = std::clamp(settings_.commit, 1, settings_.horizon);
}

Autopilot::~Autopilot() { detach(); }

void Autopilot::attach() {
    Director::getInstance()->getScheduler()->unscheduleSystem(kScheduleKey);
    Director::getInstance()->getScheduler()->scheduleSystem([this](float) { step(); }, kScheduleKey,
                                                            Scheduler::kInputOrder);
    attached_ = true;
}

void Autopilot::detach() {
    if (!attached_) return;
    Director::getInstance()->getScheduler()->unscheduleSystem(kScheduleKey);
    attached_ = false;
}

Autopilot::Decision Autopilot::choose(const Situation& s, const Settings& st) {
    Decision best;
    best.steer = true;
    const std::vector<Threat> threats = nearThreats(s, st);
    best.threats = int(threats.size());
    Decision::Goal goal = Decision::NONE;
    const Vec2 target = goalPoint(s, st, goal);
    best.goal = goal;

    // Candidates: staying, then a fan of directions at three speeds (first best wins a tie).
    std::vector<Vec2> moves{Vec2::ZERO};
    for (float f : kStepFractions)
        for (int i = 0; i < kDirections; ++i) {
            const float a = 2 * kPi * float(i) / float(kDirections);
            moves.emplace_back(std::sin(a) * st.maxStep * f, std::cos(a) * st.maxStep * f);
        }

    // How long each first step can last at best, whatever she does after it (traps).
    autopilot::SafetyGrid grid;
    const bool useGrid = !threats.empty();
    if (useGrid) {
        std::vector<autopilot::SafetyGrid::Threat> boxes;
        boxes.reserve(threats.size());
        for (const Threat& t : threats) boxes.push_back({t.body, t.radius});
        autopilot::SafetyGrid::Params gp;
        gp.horizon = st.horizon;
        // One cell a frame, diagonals included, is as fast as she moves.
        gp.cell = std::max(4.0f, st.maxStep / std::sqrt(2.0f));
        gp.radius = int(std::ceil(208.0f / gp.cell));
        grid.build(s.heroine, s.half, s.bounds, boxes, gp);
    }

    // Each move is followed for the whole look-ahead in two plans: it stops after `commit`
    // frames, or it keeps going (the way out of a big body's path may be a long one).
    float bestCost = std::numeric_limits<float>::max();
    for (const Vec2& m : moves)
        for (int hold : {st.commit, st.horizon}) {
            if (hold != st.commit && m == Vec2::ZERO) continue;
            float least = 0;
            float cost = planCost(s, st, threats, m, hold, target, least);
            if (useGrid) cost += kDepthCost * float(grid.horizon() - grid.depth(clampTo(s.bounds, s.heroine + m), 1));
            if (cost < bestCost) {
                bestCost = cost;
                best.move = clampTo(s.bounds, s.heroine + m) - s.heroine;
                best.clearance = least;
            }
            if (st.commit == st.horizon) break;
        }
    return best;
}

GameLayer* Autopilot::findBattle() {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    for (Node* child : scene->getChildren())
        if (auto* battle = dynamic_cast<GameLayer*>(child)) return battle;
    return nullptr;
}

bool Autopilot::capture(Situation& s) {
    GameLayer* battle = findBattle();
    const uint64_t serial = battle ? battle->getSerial() : 0;
    if (battle != battle_ || serial != battleSerial_) {
        battle_ = battle;
        battleSerial_ = serial;
        lastEnemyPos_.clear();
        lastItemPos_.clear();
    }
    if (!battle || !battle->isRunning() || battle->isEnded() || battle->getIsPause()) return false;
    PlayerLayer* layer = battle->getPlayer_layer();
    PlayerPlane* plane = layer ? layer->getPlayerPlane() : nullptr;
    if (!plane || !plane->getData() || plane->getIsDead() || plane->getIsDeadState() || !plane->getIsCanControl())
        return false;
    const bool frozen = battle->getIsFrozen(); // nothing hostile moves

    s = Situation{};
    s.hpFraction = plane->getMaxHp() > 0 ? float(plane->getHp()) / float(plane->getMaxHp()) : 1;
    s.hitRadius = plane->getRealWidth() / 2; // enemy bullets hit only this close to her centre
    s.laser = plane->getWoodLaserTicks() < plane->getWoodLaserLimit() ||
              plane->getSkillLaserTicks() < plane->getSkillLaserLimit();
    const Rect body = plane->getBoundingBox();
    s.heroine = body.getCenter();
    s.half = Vec2(body.size.width / 2, body.size.height / 2);
    // The clamp of MoveTo, taken to world space.
    const float w = float(plane->getData()->base.width), h = float(plane->getData()->base.height);
    const Size win = Director::getInstance()->getVisibleSize();
    const Vec2 offset = plane->Node::getPosition();
    const Affine toWorld = plane->getParent() ? plane->getParent()->getNodeToWorldTransform() : Affine::IDENTITY;
    const Rect local(w / 2, h / 2 + 10, std::max(0.0f, win.width - w), std::max(0.0f, win.height - h - 10));
    s.bounds = toWorld.applyRect(Rect(local.origin + offset, local.size));

    EnemyLayer* enemies = battle->getEnemy_Layer();
    if (enemies) {
        const Affine layerToWorld = enemies->getNodeToWorldTransform();
        for (Bullet* b : enemies->getAllEnemyBullets()) {
            if (b->getIsDead() || !b->getIsCanCollision() || !b->isVisible()) continue;
            const Vec2 p = layerToWorld.apply(b->getPosition());
            const Rect box = layerToWorld.applyRect(b->getBoundingBox());
            const Vec2 v = frozen ? Vec2::ZERO
                                  : layerToWorld.apply(b->getPosition() + Vec2(float(b->getSpeedX()), float(b->getSpeedY()))) - p;
            s.bullets.push_back({p, v, Vec2(box.size.width / 2, box.size.height / 2)});
        }
        std::unordered_map<uint64_t, Vec2> seen;
        for (EnemyPlane* e : enemies->getAllEnemyPlane()) {
            if (e->getIsDead() || e->getIsDeadState()) continue;
            const Rect box = e->getBoundingBox();
            const Vec2 p = box.getCenter();
            auto last = lastEnemyPos_.find(e->getSerial());
            const Vec2 v = frozen || last == lastEnemyPos_.end() ? Vec2::ZERO : p - last->second;
            seen[e->getSerial()] = p;
            s.enemies.push_back({p, v, Vec2(box.size.width / 2, box.size.height / 2)});
            if (!frozen) autopilot::predictSwing(e, p, v, s.enemies.back());
            if (e->getHp() > 0 && e->getIsCollision() && e->getIsInVisible()) {
                s.targets.push_back(p);
                if (box.size.width >= kBigEnemyWidth || e->getIsBoss()) s.bigTargets.push_back(p);
            }
            BossLogic* logic = e->getBossLogic();
            if (e->getIsBoss() && logic && !dynamic_cast<ObstacleLogic*>(logic) && e->getIsInVisible()) {
                s.boss.present = true;
                s.boss.pos = p;
                s.boss.half = Vec2(box.size.width / 2, box.size.height / 2);
                s.boss.element = e->getenemyData() ? e->getenemyData()->attribute : 0;
                s.boss.bigAttack = logic->getState() == BossLogic::CHARGE || logic->getState() == BossLogic::FIRING;
            }
        }
        lastEnemyPos_.swap(seen);
        std::unordered_map<uint64_t, Vec2> items;
        for (Item* i : enemies->getAllItem()) {
            const Vec2 p = layerToWorld.apply(i->getPosition());
            auto last = lastItemPos_.find(i->getSerial());
            const Vec2 v = last == lastItemPos_.end() ? Vec2::ZERO : p - last->second;
            items[i->getSerial()] = p;
            s.items.push_back({p, v, Vec2::ZERO});
        }
        lastItemPos_.swap(items);
        const PLANE_DATA* d = plane->getData();
        const Vec2 realPad(std::max(0.0f, float(d->base.realwidth - d->base.width) / 2),
                           std::max(0.0f, float(d->base.realheight - d->base.height) / 2));
        const float mapSpeed = frozen || !battle->getIsAddDis() ? 0.0f : battle->getMapSpeed();
        autopilot::captureTerrain(enemies, mapSpeed, realPad, s);
    }
    return true;
}

void Autopilot::pressButtons(const Situation& s) {
    GameLayer* battle = findBattle(); // the same battle capture() saw, to press on
    if (!battle || battle->getFrames() - lastPress_ < kPressPause) return;
    autopilot::TacticsView v;
    PlayerPlane* plane = battle->getPlayer_layer()->getPlayerPlane();
    v.skillReady = battle->getSkillCDLeft() == 0 && plane->getData() && plane->getData()->skill1;
    v.bombs = battle->getBombNum();
    for (int k = 0; k < 3; ++k) v.balls[k] = battle->getBallNum(k);
    v.bossUp = s.boss.present;
    v.bossElement = s.boss.element;
    v.underBoss = s.boss.present && std::fabs(s.heroine.x - s.boss.pos.x) < s.boss.half.x * 0.6f;
    v.bossBigAttack = s.boss.bigAttack;
    for (const Vec2& b : s.bigTargets)
        if (b.y > s.heroine.y && std::fabs(b.x - s.heroine.x) < 90) v.underBigEnemy = true;
    for (const Vec2& t : s.targets)
        if (t.y > s.heroine.y) ++v.enemiesAbove;
    v.threats = last_.threats;
    v.cornered = last_.threats > 0 && last_.clearance < kCornered;
    v.hpFraction = s.hpFraction;
    const autopilot::Press p = autopilot::decide(v);
    if (p != autopilot::Press::NONE && autopilot::press(battle, p)) {
        lastPress_ = battle->getFrames();
        ++presses_;
    }
}

bool Autopilot::step() {
    Situation s;
    if (!capture(s)) {
        last_ = Decision{};
        return false;
    }
    last_ = choose(s, settings_);
    pressButtons(s);
    if (last_.move != Vec2::ZERO) {
        // Back into the picture's space, relative to where she is: the path of a dragging finger.
        PlayerPlane* plane = battle_->getPlayer_layer()->getPlayerPlane();
        const Affine toWorld = plane->getParent() ? plane->getParent()->getNodeToWorldTransform() : Affine::IDENTITY;
        const Affine toLocal = toWorld.inverse();
        const Vec2 there = toLocal.apply(s.heroine + last_.move) - toLocal.apply(s.heroine);
        battleinput::steer(*plane, there);
    }
    ++steered_;
    return true;
}
