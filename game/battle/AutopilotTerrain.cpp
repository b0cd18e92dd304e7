#include "battle/AutopilotTerrain.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "actors/EnemyLayer.h"
#include "actors/EnemyPlane.h"
#include "bosses/ObstacleLogic.h"
#include "engine/tilemap/TMXTiledMap.h"

using namespace eng;

namespace autopilot {

namespace {

constexpr int kLaneRows = 14;      // rows ahead of her the lane looks through (about a screen)
constexpr int kLaneAim = 2;        // the row ahead whose opening she heads for
constexpr float kBelow = 100;      // rows this far below the screen are still walls she may back into
constexpr float kAbove = 260;      // and this far above it
constexpr float kBeamPad = 4;
constexpr float kBodyGap = 8;      // room kept between her hit box and an obstacle in the lane

struct Span {
    float lo, hi; // where her centre may be
};

class Tiles {
public:
    Tiles(TMXTiledMap* map, TMXLayer* layer) : map_(map), layer_(layer) {
        size_ = map->getMapSize();
        tile_ = map->getTileSize();
    }
    int rows() const { return int(size_.height); }
    int columns() const { return int(size_.width); }
    const Size& tile() const { return tile_; }
    // Rows count from the top of the map; the map node moves down as the segment scrolls.
    float rowBottom(int r) const { return map_->getPositionY() + float(rows() - r - 1) * tile_.height; }
    int rowAt(float y) const { return rows() - 1 - int(std::floor((y - map_->getPositionY()) / tile_.height)); }
    bool blocked(int c, int r) {
        if (c < 0 || r < 0 || c >= columns() || r >= rows()) return false;
        const uint32_t gid = layer_->getTileGIDAt(Vec2(float(c), float(r)));
        if (gid == 0) return false;
        auto it = cache_.find(gid);
        if (it == cache_.end()) {
            const ValueMap props = map_->getPropertiesForGID(gid);
            auto p = props.find("collision");
            it = cache_.emplace(gid, p != props.end() && p->second.asString() == "true").first;
        }
        return it->second;
    }
    // Obstacles in the way (their boxes, a bobbing one over all its bob) and how far her hit box
    // reaches past her centre.
    void setBlockers(std::vector<Rect> boxes, float reach) {
        blockers_ = std::move(boxes);
        bodyReach_ = reach;
    }
    // The stretches of a row where her centre fits, given how far her real box reaches.
    std::vector<Span> openings(int r, float reach, float width) {
        std::vector<Span> raw = tileOpenings(r, reach, width);
        const float y0 = rowBottom(r), y1 = y0 + tile_.height;
        for (const Rect& b : blockers_) {
            if (b.getMaxY() < y0 || b.getMinY() > y1) continue;
            const float lo = b.getMinX() - bodyReach_, hi = b.getMaxX() + bodyReach_;
            std::vector<Span> cut;
            for (const Span& o : raw) {
                if (hi < o.lo || lo > o.hi) {
                    cut.push_back(o);
                    continue;
                }
                if (lo > o.lo) cut.push_back({o.lo, lo});
                if (hi < o.hi) cut.push_back({hi, o.hi});
            }
            raw.swap(cut);
        }
        return raw;
    }

private:
    std::vector<Span> tileOpenings(int r, float reach, float width) {
        std::vector<Span> out;
        int c = 0;
        while (c < columns()) {
            while (c < columns() && blocked(c, r)) ++c;
            const int start = c;
            while (c < columns() && !blocked(c, r)) ++c;
            if (c == start) continue;
            const float lo = start == 0 ? reach : float(start) * tile_.width + reach;
            const float hi = c == columns() ? width - reach : float(c) * tile_.width - reach;
            if (lo <= hi) out.push_back({lo, hi});
        }
        return out;
    }

    TMXTiledMap* map_;
    TMXLayer* layer_;
    Size size_, tile_;
    std::unordered_map<uint32_t, bool> cache_;
    std::vector<Rect> blockers_;
    float bodyReach_ = 0;
};

void addTiles(Tiles& tiles, float mapSpeed, const Vec2& pad, float top, Autopilot::Situation& s) {
    const int rFirst = std::max(0, tiles.rowAt(top + kAbove));
    const int rLast = std::min(tiles.rows() - 1, tiles.rowAt(-kBelow));
    const Size& t = tiles.tile();
    for (int r = rFirst; r <= rLast; ++r) {
        const float y = tiles.rowBottom(r) + t.height / 2;
        int c = 0;
        while (c < tiles.columns()) {
            if (!tiles.blocked(c, r)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < tiles.columns() && tiles.blocked(c, r)) ++c;
            const float w = float(c - start) * t.width;
            Autopilot::Body b;
            b.pos = Vec2(float(start) * t.width + w / 2, y);
            b.vel = Vec2(0, -mapSpeed);
            b.half = Vec2(w / 2 + pad.x, t.height / 2 + pad.y);
            s.walls.push_back(b);
        }
    }
}

// The x to head for: through the openings of the rows ahead, the one that stays open the
// farthest, nearest to her when several do; `rowsOpen` gets how many rows ahead it stays open.
float laneX(Tiles& tiles, float reach, float width, const Vec2& heroine, int& rowsOpen) {
    rowsOpen = -1;
    const int here = tiles.rowAt(heroine.y);
    struct Node {
        Span span;
        int parent;
    };
    std::vector<std::vector<Node>> rows;
    // The row she is in: the opening she is in, or the nearest.
    std::vector<Span> first = tiles.openings(here, reach, width);
    if (first.empty()) return -1;
    size_t at = 0;
    float best = 1e9f;
    for (size_t i = 0; i < first.size(); ++i) {
        const float d = heroine.x < first[i].lo ? first[i].lo - heroine.x : heroine.x > first[i].hi ? heroine.x - first[i].hi : 0;
        if (d < best) best = d, at = i;
    }
    rows.push_back({{first[at], -1}});
    for (int k = 1; k <= kLaneRows; ++k) {
        std::vector<Node> next;
        for (const Span& o : tiles.openings(here - k, reach, width))
            for (size_t p = 0; p < rows.back().size(); ++p) {
                const Span& from = rows.back()[p].span;
                if (o.hi >= from.lo && o.lo <= from.hi) {
                    next.push_back({o, int(p)});
                    break;
                }
            }
        if (next.empty()) break;
        rows.push_back(std::move(next));
    }
    // From the farthest row reached, back to the row she aims at.
    rowsOpen = int(rows.size()) - 1;
    const std::vector<Node>& last = rows.back();
    int pick = 0;
    best = 1e9f;
    for (size_t i = 0; i < last.size(); ++i) {
        const float d = std::fabs((last[i].span.lo + last[i].span.hi) / 2 - heroine.x);
        if (d < best) best = d, pick = int(i);
    }
    for (int k = int(rows.size()) - 1; k > std::min(kLaneAim, int(rows.size()) - 1); --k) pick = rows[size_t(k)][size_t(pick)].parent;
    const Span& aim = rows[size_t(std::min(kLaneAim, int(rows.size()) - 1))][size_t(pick)].span;
    return (aim.lo + aim.hi) / 2;
}

void addBeams(EnemyLayer* layer, float mapSpeed, const Affine& toWorld, Autopilot::Situation& s) {
    for (EnemyPlane* e : layer->getAllEnemyPlane()) {
        auto* turret = dynamic_cast<ObstacleLogic*>(e->getBossLogic());
        if (!turret || e->getIsDead() || e->getIsDeadState() || !turret->getisRun()) continue;
        const int on = turret->framesUntilBeam();
        if (on < 0) continue;
        const Rect r = toWorld.applyRect(turret->beamRect());
        if (r.size.width <= 0 || r.size.height <= 0) continue;
        Autopilot::Body b;
        b.pos = Vec2(r.getMidX(), r.getMidY());
        b.half = Vec2(r.size.width / 2 + kBeamPad, r.size.height / 2 + kBeamPad);
        b.vel = Vec2(0, e->getIsDrop() ? -mapSpeed : 0);
        b.from = on;
        const int off = turret->framesUntilBeamOff();
        if (on == 0 && off > 0) b.until = off;
        s.walls.push_back(b);
    }
}

} // namespace

void predictSwing(const EnemyPlane* e, const Vec2& pos, const Vec2& vel, Autopilot::Body& body) {
    if (!e->getIsDrop() || e->getBossLogic()) return;
    const enemy_script& sc = e->getScript();
    if ((sc.direction != EnemyPlane::SWING_LEFT && sc.direction != EnemyPlane::SWING_RIGHT) || sc.linedelta <= 0 ||
        sc.time <= 0)
        return;
    const float d = float(sc.linedelta);
    body.axis = 0;
    body.lo = sc.direction == EnemyPlane::SWING_LEFT ? sc.x - d : sc.x;
    body.hi = body.lo + d;
    const float speed = d / (sc.time * 60);
    // Which way it goes: as it went the last frame, else away from where it started.
    const float sign = vel.x > 0.01f ? 1.0f : vel.x < -0.01f ? -1.0f : sc.direction == EnemyPlane::SWING_LEFT ? -1.0f : 1.0f;
    body.vel = Vec2(sign * speed, 0);
    body.drift = Vec2(0, vel.y);
    body.pos = pos;
}

void captureTerrain(EnemyLayer* layer, float mapSpeed, const Vec2& realPad, Autopilot::Situation& s) {
    if (!layer || layer->getStageType() != EnemyLayer::OBSTACLE) return;
    addBeams(layer, mapSpeed, layer->getNodeToWorldTransform(), s);
    TMXTiledMap* map = layer->getObstacleMap();
    TMXLayer* tiles = map ? map->getLayer("obstacle") : nullptr;
    if (!tiles || map->getTileSize().width <= 0 || map->getTileSize().height <= 0) return;
    Tiles t(map, tiles);
    const float width = float(t.columns()) * t.tile().width;
    // Obstacles that bob in place block all of their bob; those that swing sideways leave an opening
    // at one end of their swing or the other: the lane is looked for with them at either end, and
    // she waits where the longer way opens.
    std::vector<Rect> atLo, atHi;
    for (EnemyPlane* e : layer->getAllEnemyPlane()) {
        if (!e->getIsDrop() || e->getBossLogic() || e->getIsDead() || e->getIsDeadState()) continue;
        Rect box = e->getBoundingBox();
        Rect other = box;
        const enemy_script& sc = e->getScript();
        const float d = float(sc.linedelta);
        if ((sc.direction == EnemyPlane::SWING_UP || sc.direction == EnemyPlane::SWING_DOWN) && d > 0) {
            box.origin.y -= d;
            box.size.height += 2 * d;
            other = box;
        } else if ((sc.direction == EnemyPlane::SWING_LEFT || sc.direction == EnemyPlane::SWING_RIGHT) && d > 0) {
            const float lo = sc.direction == EnemyPlane::SWING_LEFT ? sc.x - d : sc.x;
            box.origin.x = lo - box.size.width / 2;
            other.origin.x = lo + d - other.size.width / 2;
        }
        atLo.push_back(box);
        atHi.push_back(other);
    }
    addTiles(t, mapSpeed, realPad, s.bounds.getMaxY(), s);
    const float reach = s.half.x + realPad.x;
    int openLo = -1, openHi = -1;
    t.setBlockers(atLo, s.half.x + kBodyGap);
    const float xLo = laneX(t, reach, width, s.heroine, openLo);
    t.setBlockers(atHi, s.half.x + kBodyGap);
    const float xHi = laneX(t, reach, width, s.heroine, openHi);
    if (openLo > openHi || (openLo == openHi && std::fabs(xLo - s.heroine.x) <= std::fabs(xHi - s.heroine.x)))
        s.laneX = xLo;
    else
        s.laneX = xHi;
}

} // namespace autopilot
