/*
 * Builds a plane from the data tables and fires its bullet lines frame by frame. init hands over
 * to one of two readers, which look up the records, fill the line sets and bind the picture; a
 * missing row makes creation fail. From then on update drives everything from one frame counter,
 * which selects the phase, the line set and the lines due. Whether a shot comes from here or
 * through a fire override, its route ends in boundNewShots, which limits how high it may climb.
 */
#include "screens/UIPlane.h"

#include <string>

#include "actors/BulletPatterns.h"
#include "data/BulletData.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "engine/base/Log.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"

namespace {

BulletData* bulletTable() { return GameDataManger::getInstance()->getData<BulletData>("BulletData"); }

// The partner pictures are battle art; the menus bring their sheet in when a showcase needs it.
void ensurePartnerSheet() {
    // The sheet is loaded once and shared through the cache. A failed load is only logged, so the
    // partner is still built.
    eng::SpriteFrameCache* cache = eng::SpriteFrameCache::getInstance();
    const std::string plist = std::string(UIPlane::kPartnerSheet) + ".plist";
    if (cache->isSpriteFramesWithFileLoaded(plist)) return;
    if (!cache->addSpriteFramesWithFile(plist, std::string(UIPlane::kPartnerSheet) + ".png"))
        eng::log("UIPlane: the partner sheet %s is missing", UIPlane::kPartnerSheet);
}

} // namespace

UIPlane* UIPlane::createWithIDLevel(int id, int level, int type, bool showcase) {
    return eng::createAndInit<UIPlane>(id, level, type, showcase);
}

bool UIPlane::init(int id, int level, int type, bool showcase) {
    if (!PlaneParent::init()) return false;
    // Any type other than PARTNER counts as a heroine. A partner drops the showcase flag, so it
    // stays on its own lines for good.
    type_ = type == PARTNER ? PARTNER : HEROINE;
    showcase_ = showcase && type_ == HEROINE;
    if (!(type_ == HEROINE ? readHeroine(id, level) : readPartner(id, level))) return false;
    scheduleUpdate();
    return true;
}

// An unknown bullet adds nothing, while an unknown line adds a null parser. Both vectors therefore
// grow together and keep their shared index.
void UIPlane::addLine(Lines& lines, int bulletId, int lineId) {
    BulletData* bullets = bulletTable();
    bullet_data* shot = bullets ? bullets->getDataById(bulletId) : nullptr;
    if (!shot) return;
    bulletline_data* line = bullets->getLineDataById(lineId);
    lines.shots.push_back(shot);
    lines.parsers.push_back(line ? PatternParser::load("xml/" + line->name) : nullptr);
}

bool UIPlane::readHeroine(int id, int level) {
    auto* planes = GameDataManger::getInstance()->getData<PlaneData>("PlaneData");
    plane_BaseData* base = planes ? planes->getBaseDataById(id) : nullptr;
    plane_GrowthData* row = base ? planes->getGrowthDataByIDLevel(id, level) : nullptr;
    if (!row) {
        eng::log("UIPlane: no heroine %d at level %d", id, level);
        return false;
    }
    for (size_t i = 0; i < row->bulletId.size(); ++i)
        addLine(own_, row->bulletId[i], i < row->bulletlineId.size() ? row->bulletlineId[i] : 0);
    bindPlaneTexture(base->effectId.c_str());
    if (!showcase_) return true;
    if (plane_GrowthData* top = planes->getGrowthDataByIDLevel(id, base->maxLevel)) {
        for (size_t i = 0; i < top->bulletId.size(); ++i)
            addLine(top_, top->bulletId[i], i < top->bulletlineId.size() ? top->bulletlineId[i] : 0);
    }
    fullPower_ = eng::CSLoader::createNode(kFullPowerLayout);
    if (fullPower_ && picture_) {
        fullPower_->setVisible(false);
        picture_->addChild(fullPower_, kFullPowerZ);
    } else {
        eng::log("UIPlane: no full-power animation %s", kFullPowerLayout);
        fullPower_ = nullptr;
    }
    return true;
}

bool UIPlane::readPartner(int id, int level) {
    auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
    pet_BaseData* base = pets ? pets->getBaseDataById(id) : nullptr;
    // Growth rows are found by star rank and level, so partners of equal rank share them. The
    // level changes the line, while the bullet comes from the partner's own record.
    Pet_GrowthData* row = base ? pets->getGrowthData(base->stars, level) : nullptr;
    if (!row) {
        eng::log("UIPlane: no partner %d at level %d", id, level);
        return false;
    }
    addLine(own_, base->bullet, row->bulletline);
    ensurePartnerSheet();
    bindPlaneTexture(base->effectId.c_str());
    return true;
}

// The remainder must exceed 180: frames 181 to 359 are high, and frame 360 wraps to 0 and is low
// again.
bool UIPlane::inHighPhase() const { return showcase_ && frames_ % kPhaseFrames > kPhaseFrames / 2; }

void UIPlane::update(float dt) {
    ++frames_;
    setCount(frames_);
    const bool high = inHighPhase();
    // `highStarted_` holds the previous frame's phase, so the animation starts once per high
    // phase, at frames 181, 541 and so on.
    if (high && !highStarted_) showFullPower();
    highStarted_ = high;
    fireSimple();
    PlaneParent::update(dt);
}

void UIPlane::showFullPower() {
    if (!fullPower_) return;
    fullPower_->setVisible(true);
    eng::Timeline* tl = eng::getTimeline(fullPower_);
    if (!tl) {
        tl = eng::CSLoader::createTimeline(kFullPowerLayout);
        if (!tl) return;
        eng::runTimeline(fullPower_, tl);
        eng::Node* node = fullPower_;
        // Playback does not loop, so the last frame hides the node until the next high phase.
        tl->setLastFrameCallFunc([node] { node->setVisible(false); });
    }
    tl->gotoFrameAndPlay(0, false);
}

void UIPlane::fireSimple() { fireLines(inHighPhase() ? top_ : own_); }

void UIPlane::fireLines(const Lines& lines) {
    for (size_t i = 0; i < lines.shots.size(); ++i) {
        if (!isLineDue(lines.shots[i], frames_) || !lines.parsers[i]) continue;
        const size_t before = bullets_.size();
        Bullet* b = Bullet::addBullet(this, lines.shots[i], lines.parsers[i], false);
        if (!b) continue;
        b->setDamage(1);
        adoptPlayerShot(b);
        boundNewShots(before);
    }
}

// The limit is fixed when the shot is fired: with `hight_` 300 and the plane at y 200 it is 500.
// New bullets must sit at the end of `bullets_`, from index `before` on.
void UIPlane::boundNewShots(size_t before) {
    const float top = hight_ + getPosition().y;
    for (size_t i = before; i < bullets_.size(); ++i) bullets_.at(i)->setHight(top);
}

void UIPlane::fire(bullet_data* data, float damage, double direction, double speed) {
    const size_t before = bullets_.size();
    firePlayerShot(data, damage, direction, speed);
    boundNewShots(before);
}

void UIPlane::fire(bullet_data* data, float damage, BulletMLState* state, double direction, double speed) {
    const size_t before = bullets_.size();
    firePlayerShot(data, damage, state, direction, speed);
    boundNewShots(before);
}

// A child shot is limited from the plane's position, not from its parent bullet's.
void UIPlane::fire(Bullet* parent, double direction, double speed) {
    const size_t before = bullets_.size();
    firePlayerChild(parent, direction, speed);
    boundNewShots(before);
}

void UIPlane::fire(Bullet* parent, BulletMLState* state, double direction, double speed) {
    const size_t before = bullets_.size();
    firePlayerChild(parent, state, direction, speed);
    boundNewShots(before);
}
