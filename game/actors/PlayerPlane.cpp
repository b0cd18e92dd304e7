/*
 * Runs the heroine of a battle: her data and fire sets, steering, damage, death and revive, and
 * her element shots and skills. init or initData takes a heroine from the profile and loads hit
 * points, picture, parsers and damages, and update then counts frames and fires the lines that are
 * due. Hits go through SubHp, past the shields and bats, to BlowUp and GameOver, and ContinueGame
 * brings her back. Status effects and lasers hang on the picture and are found again by tag, while
 * lasers and bats are ended by keyed timers that count ticks.
 */
#include "actors/PlayerPlane.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "actors/Bullet.h"
#include "actors/BulletPatterns.h"
#include "actors/CircleMove.h"
#include "actors/EffectTextIds.h"
#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/BulletData.h"
#include "data/GameData.h"
#include "data/PlaneData.h"
#include "data/PropsData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"
#include "ui/Util.h"

PlayerPlane* PlayerPlane::instance_ = nullptr;

namespace {

constexpr int kWudiBlinkTag = 1113; // the invincibility blink on the picture
constexpr float kLaserTick = 0.05f;
constexpr float kRadToDeg = 57.29578f;
// Keys of the timers: schedule and unschedule have to name the same one, and separate keys let one
// effect stop without the others.
const char* const kWoodTimer = "player.woodLaser";
const char* const kLaserTimer = "player.skillLaser";
const char* const kBatTimer = "player.bats";
const char* const kWudiTimer = "player.wudi";

void playSound(int id) {
    if (SoundManager* s = SoundManager::getInstance()) s->playEffect(id, false);
}

// Falls back to a do-nothing battle, so callers can use the reference without a null check.
PlayerBattle& battle() {
    static PlayerBattle quiet; // every call does nothing
    PlayerBattle* b = PlayerBattle::get();
    return b ? *b : quiet;
}

// Layout names are given as the battle code names them ("hudun1.csb"); the folder comes from the
// file kind, and a name that already carries it ("csb/jizhong.csb") keeps it.
std::string layoutPath(const std::string& name) {
    const std::string folder = "csb/";
    return Util::getFullPathByPath(name.compare(0, folder.size(), folder) == 0 ? name.substr(folder.size()) : name);
}

// A layout with its timeline playing from frame 0; `onLastFrame` runs at the end of a single
// play (at once when the layout has no timeline). Null when the layout is missing: the loader
// logged it and the caller skips the effect.
eng::Node* playLayout(const std::string& name, bool loop, std::function<void()> onLastFrame = {}) {
    const std::string path = layoutPath(name);
    eng::Node* node = eng::CSLoader::createNode(path);
    if (!node) return nullptr;
    eng::Timeline* tl = eng::CSLoader::createTimeline(path);
    if (!tl) tl = eng::Timeline::create(); // an empty timeline ends on its first step
    eng::runTimeline(node, tl);
    if (onLastFrame) tl->setLastFrameCallFunc(std::move(onLastFrame));
    tl->gotoFrameAndPlay(0, loop);
    return node;
}

// Once-playing layout that removes itself at its last frame (after running `after`).
eng::Node* playOnceAndRemove(const std::string& name, std::function<void()> after = {}) {
    // The callback needs the node, so it is set after playLayout returns. getTimeline is not null
    // below because playLayout attaches an empty timeline when the layout has none.
    eng::Node* node = playLayout(name, false);
    if (!node) return nullptr;
    // The timeline goes with its node, so the callback never outlives it.
    eng::getTimeline(node)->setLastFrameCallFunc([node, after] {
        // Run before the removal, which can destroy the timeline and this callback with its
        // captures.
        if (after) after();
        node->removeFromParent();
    });
    return node;
}

// Pop-up above the plane: grows to `scale` with an elastic ease, stays, shrinks, goes.
void popAbove(eng::Node* picture, eng::Node* n, float realHeight, float scale) {
    // Anchored at its bottom centre, the pop-up grows upwards; a real height of 60 puts it at y 40
    // in the picture's space.
    n->setAnchorPoint(eng::Vec2(0.5f, 0));
    n->setPosition(eng::Vec2(0, realHeight / 2 + 10));
    n->setScale(0);
    picture->addChild(n, 1000);
    n->runAction(eng::Sequence::create(eng::EaseElasticOut::create(eng::ScaleTo::create(0.2f, scale)),
                                       eng::DelayTime::create(0.5f), eng::ScaleTo::create(0.1f, 0),
                                       eng::RemoveSelf::create()));
}

} // namespace

// A line needs a parser, a bullet and a damage, so the shortest list decides: sizes 3, 3 and 2
// give 2 lines.
size_t PlayerPlane::FireSet::lines() const { return std::min({parsers.size(), bullets.size(), damages.size()}); }

// Builds the plane on first use. instance_ holds no reference of its own and the plane is
// autoreleased, so a caller has to add it to a parent or retain it. The destructor clears
// instance_, and the next call then builds a new plane.
PlayerPlane* PlayerPlane::getInstance() {
    if (instance_) return instance_;
    auto* p = new (std::nothrow) PlayerPlane();
    if (!p) return nullptr;
    if (!p->init()) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    instance_ = p;
    return p;
}

PlayerPlane::PlayerPlane() = default;

PlayerPlane::~PlayerPlane() {
    if (instance_ == this) instance_ = nullptr;
}

// Gives 0 unless the heroine's passive skill has exactly this type, so callers can add the result
// without a check. Types 10 and 13 are added below to attack and hp as plain amounts, while 11 and
// 12 serve as percentages.
int PlayerPlane::passiveBonus(const PLANE_DATA* data, int type) {
    return data && data->skill && data->skill->type == type ? data->skill->num : 0;
}

int PlayerPlane::currentPassiveBonus(int type) {
    BaseGameData* profile = BaseGameData::getInstance();
    return passiveBonus(profile ? profile->getCurPlane() : nullptr, type);
}

bool PlayerPlane::init() {
    if (!PlaneParent::init()) return false;
    fireType_ = FIRE_NORMAL;
    BaseGameData* profile = BaseGameData::getInstance();
    data_ = profile ? profile->getCurPlane() : nullptr;
    if (!data_) {
        eng::log("PlayerPlane: the profile has no current heroine; no plane");
        return false;
    }
    if (profile->getisUseDoubleHp()) {
        doubleHpBuff_ = true;
        profile->changePropsNum(prop::kDoubleHp, -1);
        profile->SaveData();
    }
    applyCharacter();
    // Has to follow applyCharacter, which would overwrite the doubled value: 1000 hp with a bonus
    // of 200 becomes 1200 and then 2400.
    if (doubleHpBuff_) {
        setMaxHp(getMaxHp() * 2);
        setHp(getMaxHp());
    }
    bindPicture();
    loadNormalParsers();
    waterParser_ = PatternParser::load("xml/ballblue.xml");

    // Hidden until SubHp flashes it. A missing picture costs the flash alone, since SubHp checks
    // for null.
    overlay_ = eng::Scale9Sprite::create("game/jizhong.png", eng::Rect(50, 50, 50, 50));
    if (overlay_) {
        overlay_->setAnchorPoint(eng::Vec2(0, 0));
        overlay_->setContentSize(eng::Size(640, 960));
        overlay_->setVisible(false);
        addChild(overlay_, 10, kHitOverlayTag);
    } else {
        eng::log("PlayerPlane: no hit overlay picture game/jizhong.png");
    }

    getBulletDamage();
    loadBulletData();
    return true;
}

void PlayerPlane::applyCharacter() {
    const plane_BaseData& b = data_->base;
    setMaxHp(data_->hp + passiveBonus(data_, 13));
    setHp(getMaxHp());
    setWidth(float(b.width));
    setHeight(float(b.height));
    setRealWidth(float(b.realwidth));
    setRealHeight(float(b.realheight));
}

void PlayerPlane::bindPicture() {
    bindPlaneTexture(data_->base.effectId.c_str());
    if (!picture_) return;
    picture_->setLocalZOrder(10);
    if (eng::Node* glow = playLayout("csb/jizhong.csb", true)) picture_->addChild(glow, 5);
}

void PlayerPlane::loadNormalParsers() {
    std::vector<std::string> names;
    // A null line still adds an empty name, so that parser i keeps matching bullet i and damage i.
    for (const bulletline_data* l : data_->bulletlines) names.push_back(l ? l->name : std::string());
    loadPatternParsers(names);
}

// Swaps the plane to the profile's current or other heroine. data_ is replaced after the check, so
// a failed call leaves the old heroine untouched. Parsers, damages and fire sets are reloaded
// together, because fireSingle pairs them by index.
bool PlayerPlane::initData(bool current) {
    BaseGameData* profile = BaseGameData::getInstance();
    PLANE_DATA* next = !profile ? nullptr : current ? profile->getCurPlane() : profile->getAnotherPlane();
    if (!next) {
        eng::log("PlayerPlane: the profile has no %s heroine", current ? "current" : "other");
        return false;
    }
    data_ = next;
    applyCharacter();
    // The effects on the old picture go with it.
    shieldOnce_ = false;
    // The sparks would have lowered the count from their last frame callbacks, which go with the
    // old picture, so it is reset by hand.
    kickCount_ = 0;
    bats_.clear();
    bindPicture();
    setPosition(eng::Vec2(320, -200));
    loadNormalParsers();
    getBulletDamage();
    loadBulletData();
    return true;
}

void PlayerPlane::onExit() { PlaneParent::onExit(); }

// Damage per shot is period x attack x r, with r drawn once per line between 0.8 and 1.4. The
// period is also the cadence in isLineDue, so slow lines hit harder: attack 50 and r 1 give 500
// every 10 frames or 250 every 5.
void PlayerPlane::getBulletDamage() {
    damages_.clear();
    if (!data_) return;
    const int attack = data_->attack + passiveBonus(data_, 10);
    for (const bullet_data* b : data_->bullets) {
        const float r = eng::Random::game().floatRange(0.8f, 1.4f);
        damages_.push_back(float(b->speed) * float(attack) * r);
    }
}

// Reads the FIRE_X5 and FIRE_MAX sets from the growth rows one and two above maxLevel. The bonus
// is a percentage here, in whole numbers: attack 55 with bonus 15 gives 55 * 115 / 100 = 63. A
// missing row leaves its set empty, and that fire type then shoots nothing.
void PlayerPlane::loadBulletData() {
    set1_ = FireSet();
    set2_ = FireSet();
    if (!data_ || !data_->table) return;
    BulletData* shots = GameDataManger::getInstance()->getData<BulletData>("BulletData");
    auto fill = [&](FireSet& set, int level, int bonusType) {
        const plane_GrowthData* row = data_->table->getGrowthDataByIDLevel(data_->base.id, level);
        if (!row || !shots) return;
        const int attack = data_->attack * (passiveBonus(data_, bonusType) + 100) / 100;
        for (size_t i = 0; i < row->bulletId.size(); ++i) {
            if (bullet_data* b = shots->getDataById(row->bulletId[i])) {
                const float r = eng::Random::game().floatRange(0.8f, 1.4f);
                set.bullets.push_back(b);
                set.damages.push_back(float(attack) * float(b->speed) * r);
            }
            if (i < row->bulletlineId.size())
                if (bulletline_data* l = shots->getLineDataById(row->bulletlineId[i]))
                    set.parsers.push_back(PatternParser::load("xml/" + l->name));
        }
    };
    fill(set1_, data_->base.maxLevel + 1, 11);
    fill(set2_, data_->base.maxLevel + 2, 12);
}

PlayerPlane::FireSet PlayerPlane::getFireSet(FIRETYPE t) const {
    if (t == FIRE_X5) return set1_;
    if (t == FIRE_MAX) return set2_;
    FireSet normal;
    normal.parsers = parsers_;
    if (data_) normal.bullets = data_->bullets;
    normal.damages = damages_;
    return normal;
}

// ---- firing ----------------------------------------------------------------------------------

void PlayerPlane::fireLine(PatternParser* parser, bullet_data* data, float damage) {
    Bullet* b = Bullet::addBullet(this, data, parser, false);
    if (!b) return;
    b->setDamage(damage);
    adoptPlayerShot(b);
}

void PlayerPlane::fireSingle() {
    // Refers to the active lists in place, where getFireSet would copy three vectors on a firing
    // frame. Without heroine data there are no bullets for the normal set.
    const FireSet* set = fireType_ == FIRE_X5 ? &set1_ : fireType_ == FIRE_MAX ? &set2_ : nullptr;
    const std::vector<PatternParser*>& parsers = set ? set->parsers : parsers_;
    const std::vector<float>& damages = set ? set->damages : damages_;
    const std::vector<bullet_data*>* bullets = set ? &set->bullets : data_ ? &data_->bullets : nullptr;
    if (!bullets) return;
    const size_t n = std::min({parsers.size(), bullets->size(), damages.size()});
    for (size_t i = 0; i < n; ++i) {
        // Null bullets and periods below 1 are skipped here too. update raises the count before
        // this call, so after StartFire a period of 6 first fires on the sixth frame.
        if (!isLineDue((*bullets)[i], getCount())) continue;
        fireLine(parsers[i], (*bullets)[i], damages[i]);
    }
}

void PlayerPlane::fireSimple() {
    const FireSet set = getFireSet(fireType_);
    for (size_t i = 0; i < set.lines(); ++i) fireLine(set.parsers[i], set.bullets[i], set.damages[i]);
}

void PlayerPlane::fire(bullet_data* data, float damage, double direction, double speed) {
    firePlayerShot(data, damage, direction, speed);
}

void PlayerPlane::fire(bullet_data* data, float damage, BulletMLState* state, double direction, double speed) {
    firePlayerShot(data, damage, state, direction, speed);
}

void PlayerPlane::fire(Bullet* parent, double direction, double speed) { firePlayerChild(parent, direction, speed); }

void PlayerPlane::fire(Bullet* parent, BulletMLState* state, double direction, double speed) {
    firePlayerChild(parent, state, direction, speed);
}

void PlayerPlane::update(float dt) {
    if (!getIsDead() && !getIsDeadState()) {
        if (getIsFire()) {
            setCount(getCount() + 1);
            fireSingle();
        }
        // The invincibility blink owns the picture's visibility while it runs.
        if (picture_ && !picture_->isVisible() && !picture_->getActionByTag(kWudiBlinkTag)) picture_->setVisible(true);
    }
    // Outside the dead check, so shots already in the air keep flying after her death.
    PlaneParent::update(dt);
}

// ---- steering --------------------------------------------------------------------------------

void PlayerPlane::MoveTo(const eng::Vec2& p) {
    if (getIsDead() || getIsDeadState() || !canControl_ || battle().getIsPause() || !data_) return;
    const float w = float(data_->base.width), h = float(data_->base.height);
    const eng::Size win = eng::Director::getInstance()->getVisibleSize();
    // The plane stays whole on the screen: width 100 on a 640 screen limits x to 50 to 590.
    // std::max keeps the upper limit from falling below the lower one on a very small screen,
    // which std::clamp does not allow.
    const float x = std::clamp(p.x, w / 2, std::max(w / 2, win.width - w / 2));
    const float y = std::clamp(p.y, h / 2 + 10, std::max(h / 2 + 10, win.height - h / 2));
    setPosition(eng::Vec2(x, y));
}

// ---- damage, death, revive -------------------------------------------------------------------

int PlayerPlane::hpPercent() const { return getMaxHp() > 0 ? getHp() * 100 / getMaxHp() : 0; }

// The protections are asked in a fixed order, and the first one that applies ends the hit with hp
// untouched: the battle's shield, then sprint, invincibility or lost control, then the one-hit
// shield, then a bat. So the one-hit shield is spent before the bats.
void PlayerPlane::SubHp(int damage) {
    PlayerBattle& b = battle();
    if (b.getIsHudun()) return;
    if (b.getIsSprint() || isWudi_ || !canControl_) return;
    if (shieldOnce_) {
        stopEffect(kEffectOnceHudun);
        b.stopOnceHudun();
        return;
    }
    if (batAbsortDamage()) return;

    playSound(sfx::kHeroineHit);
    b.shakeMap(0.5f, 20);
    if (overlay_) {
        overlay_->stopActionByTag(kHitBlinkActionTag);
        overlay_->setOpacity(0);
        auto* blink = softHitFlash_
                          ? eng::Sequence::create(eng::Show::create(), eng::FadeTo::create(0.15f, kSoftFlashOpacity),
                                                  eng::FadeTo::create(0.6f, 0), eng::Hide::create())
                          : eng::Sequence::create(eng::Show::create(), eng::FadeIn::create(0.05f), eng::Blink::create(1.0f, 4),
                                                  eng::FadeOut::create(0.05f), eng::Hide::create());
        blink->setTag(kHitBlinkActionTag);
        overlay_->runAction(blink);
    }
    // At 0 or below this calls BlowUp of this class, so the lines after it also run for a fatal
    // hit.
    PlaneParent::SubHp(damage);
    const int percent = hpPercent();
    if (percent <= 40) playSound(sfx::kDanger);
    b.changeHpPercnet(percent, true);
}

// Healing is a negative damage to the base version, which skips the shields and the hit flash and
// caps at MaxHp. The fraction is dropped: 12.9 heals 12.
void PlayerPlane::addPlayerHP(float x) {
    PlaneParent::SubHp(-int(x));
    battle().changeHpPercnet(hpPercent(), true);
}

// Unlike the base version, this sets isDead at once, which blocks steering, firing and a second
// death while the animation plays. Partners are hidden and lasers and bats stopped; ContinueGame
// undoes the hiding and the pause of the picture. GameOver follows the animation, or comes at once
// without its layout.
void PlayerPlane::BlowUp() {
    if (!getIsDead()) {
        if (BaseGameData* profile = BaseGameData::getInstance()) profile->setDeadNum(profile->getDeadNum() + 1);
        playSound(sfx::kHeroineDies);
        setIsDead(true);
        setIsDeadState(true);
        canControl_ = false;
        if (picture_) {
            picture_->pause();
            picture_->setVisible(false);
        }
        battle().showPet(false);
        closeMu();
        closeLaser();
        stopBat();
        eng::Node* death = playLayout("siwang.csb", false);
        if (death) {
            addChild(death, 100);
            death->setPosition(getPosition());
            eng::getTimeline(death)->setLastFrameCallFunc([this, death] {
                death->removeFromParent();
                GameOver();
            });
        } else {
            GameOver(); // nothing to wait for
        }
    }
    battle().setSpeedNormal(true);
}

void PlayerPlane::GameOver() {
    setIsFire(false);
    battle().playerDead();
}

// Lasers and bats are closed first, so no old timer runs on into the new life. Hp is then filled
// from MaxHp, and firing resumes if the battle allows it.
void PlayerPlane::resetPlayerDate() {
    closeMu();
    closeLaser();
    stopBat();
    setIsDead(false);
    setIsDeadState(false);
    doubleHpBuff_ = false;
    canControl_ = true;
    setIsFire(battle().getIsCanFire());
    setHp(getMaxHp());
    showWuDi();
    battle().startOnceHudun();
    battle().changeHpPercnet(100, true);
}

void PlayerPlane::ContinueGame() {
    BaseGameData* profile = BaseGameData::getInstance();
    // A heroine chosen since the death is loaded first, because resetPlayerDate fills hp from
    // MaxHp and blinks the picture, and both must be the new ones. initData leaves her at y -200,
    // below the screen, hence the move; otherwise the position is kept.
    if (profile && profile->getCurPlane() && profile->getCurPlane() != data_ && initData(true))
        setPosition(eng::Vec2(320, 200));
    resetPlayerDate();
    if (picture_) {
        picture_->resume();
        picture_->setVisible(true);
    }
    setVisible(true);
    battle().showPet(true);
}

// The timer, not the blink, ends the state, so it works without a picture as well. The old blink
// is stopped first, so two do not run together; 90 blinks in 3 seconds are 30 a second.
void PlayerPlane::showWuDi() {
    isWudi_ = true;
    if (picture_) {
        picture_->stopActionByTag(kWudiBlinkTag);
        eng::Action* blink = eng::Blink::create(3.0f, 90);
        blink->setTag(kWudiBlinkTag);
        picture_->runAction(blink);
    }
    scheduleOnce([this](float dt) { updateWudi(dt); }, 3.0f, kWudiTimer);
}

void PlayerPlane::updateWudi(float) {
    isWudi_ = false;
    if (picture_) {
        picture_->stopActionByTag(kWudiBlinkTag);
        // The blink may have been stopped while the picture was hidden.
        picture_->setVisible(true);
    }
}

// ---- status effects --------------------------------------------------------------------------

void PlayerPlane::showEffect(int id) {
    if (!picture_) return;
    // The one-hit shield is armed even when its layout cannot be shown.
    if (id == kEffectOnceHudun) shieldOnce_ = true;
    // The id is also the child's tag, so an effect that is already on the picture is not stacked.
    if (picture_->getChildByTag(id)) return;
    const char* name = nullptr;
    bool loop = true;
    switch (id) {
    case kEffectHudun: name = "hudun1.csb"; break;
    case kEffectOnceHudun: name = "hudun2.csb"; break;
    case kEffectMagnet: name = "cili.csb"; break;
    case kEffectWudi: name = "wudi.csb"; break;
    case kEffectSprint: name = "chusheng.csb"; break;
    case kEffectEatFire: name = "sfx_chihuo.csb"; loop = false; break;
    case kEffectEatWater: name = "sfx_chishui.csb"; loop = false; break;
    case kEffectEatWood: name = "sfx_chimu.csb"; loop = false; break;
    default: return;
    }
    // Looping effects stay until stopEffect; the single plays remove themselves, after which the
    // same id can be shown again.
    eng::Node* fx = loop ? playLayout(name, true) : playOnceAndRemove(name);
    if (!fx) return;
    if (id == kEffectWudi) fx->setPosition(eng::Vec2(0, 40));
    picture_->addChild(fx, 100, id);
}

void PlayerPlane::stopEffect(int id) {
    if (id == kEffectOnceHudun) shieldOnce_ = false;
    if (!picture_) return;
    if (eng::Node* fx = picture_->getChildByTag(id)) fx->removeFromParent();
}

// Growing adds 150 to the hit box height and gives the result to both boxes: 60 becomes 210. Going
// back reads the heroine's data again instead of subtracting.
void PlayerPlane::changeSize(bool big) {
    if (big) {
        setRealWidth(500);
        setWidth(500);
        const float h = getRealHeight() + 150;
        setRealHeight(h);
        setHeight(h);
    } else if (data_) {
        setWidth(float(data_->base.width));
        setHeight(float(data_->base.height));
        setRealWidth(float(data_->base.realwidth));
        setRealHeight(float(data_->base.realheight));
    }
}

void PlayerPlane::ShowKickEffect(int kind, const eng::Vec2& at) {
    if (!picture_ || kickCount_ >= kMaxKickEffects) return;
    const char* name = kind == 2 ? "xuanwo.csb" : kind == 3 ? "huolimax.csb" : "xiaoxingxing.csb";
    eng::Node* spark = playOnceAndRemove(name, [this] { --kickCount_; });
    if (!spark) return;
    ++kickCount_;
    // (-100, -100) is a marker for the middle of the plane; any other point is converted from
    // world space to the picture's.
    const bool onPlane = at.x == -100 && at.y == -100;
    spark->setPosition(onPlane ? eng::Vec2(0, 0) : picture_->convertToNodeSpace(at));
    picture_->addChild(spark, 100);
}

void PlayerPlane::showEffectText(int id) {
    if (!picture_) return;
    eng::SpriteFrame* frame =
        eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(std::to_string(id) + ".png");
    if (!frame) return;
    if (eng::Sprite* s = eng::Sprite::createWithSpriteFrame(frame)) popAbove(picture_, s, getRealHeight(), 1.0f);
}

void PlayerPlane::wipeBullet() {
    if (!picture_) return;
    eng::Label* text = eng::Label::createWithCharMap("UI/shuzi1.png", 65, 86, '.');
    if (!text) return;
    text->setString("/300");
    popAbove(picture_, text, getRealHeight(), 0.5f);
}

// ---- element shots ---------------------------------------------------------------------------

void PlayerPlane::showShui() {
    showEffectText(effect_text::kWaterShot);
    BulletData* shots = GameDataManger::getInstance()->getData<BulletData>("BulletData");
    bullet_data* data = shots ? shots->getDataById(63002) : nullptr;
    Bullet* b = Bullet::addBullet(this, data, waterParser_, false);
    if (!b) {
        eng::log("PlayerPlane: no water shot (bullet 63002 or xml/ballblue.xml missing)");
        return;
    }
    b->setDamage(50000);
    b->setAttribute(1);
    adoptPlayerShot(b);
}

void PlayerPlane::showHuo() {
    playSound(sfx::kMissile);
    showEffectText(effect_text::kFireMissiles);
    BulletData* shots = GameDataManger::getInstance()->getData<BulletData>("BulletData");
    bullet_data* data = shots ? shots->getDataById(63001) : nullptr;
    static const eng::Vec2 kOffsets[3] = {eng::Vec2(-120, -20), eng::Vec2(0, -20), eng::Vec2(120, -20)};
    for (int i = 0; i < 3; ++i) {
        Bullet* b = Bullet::addBullet(this, data, 0, 0, true, false);
        if (!b) {
            eng::log("PlayerPlane: no fire missile (bullet 63001 missing)");
            return;
        }
        b->setDamage(200000);
        b->setIsCanCollision(false);
        b->setAttribute(2);
        b->setScale(2);
        // The picture's position and the bullets share the plane's space, so the offsets add
        // directly: from (320, 200) the missiles start at (200, 180), (320, 180) and (440, 180).
        b->setPosition(getPosition() + kOffsets[i]);
        adoptPlayerShot(b);
        b->bindHuo(i);
    }
}

void PlayerPlane::showMu() {
    showEffectText(effect_text::kWoodLaser);
    if (!picture_) return;
    eng::Node* laser = picture_->getChildByTag(kWoodLaserTag);
    // closeMu hides the laser and keeps it, so a later call finds it here, stops a shrink still
    // running and starts the timeline over.
    if (laser) {
        laser->stopActionByTag(kWoodLaserTag);
        laser->setVisible(true);
        if (eng::Timeline* tl = eng::getTimeline(laser)) tl->gotoFrameAndPlay(0, true);
    } else if ((laser = playLayout("sfx_laser.csb", true))) {
        laser->setPosition(eng::Vec2(0, -10));
        picture_->addChild(laser, -1, kWoodLaserTag);
    }
    woodTicks_ = 0;
    woodLimit_ = 60;
    if (laser) {
        laser->setScale(0);
        laser->runAction(eng::ScaleTo::create(0.2f, 1.5f));
    }
    PlayerBattle& b = battle();
    for (PlaneParent* pet : {b.getLeftPet(), b.getRightPet()})
        if (auto* l = dynamic_cast<PartnerLaser*>(pet)) l->showLaser();
    schedule(
        [this](float) {
            // The sweep starts from the plane's position at that tick, so the beam follows her
            // movement. It does not depend on the laser node: a missing layout costs the picture
            // and not the damage. 60 ticks of 0.05 make 3 seconds.
            clearWithLaser(60, 50000, false);
            PlayerBattle& bt = battle();
            for (PlaneParent* pet : {bt.getLeftPet(), bt.getRightPet()})
                if (pet) pet->clearWithLaser(60, 50000, false);
            if (++woodTicks_ >= woodLimit_) closeMu();
        },
        kLaserTick, kWoodTimer);
}

void PlayerPlane::closeMu() {
    unschedule(kWoodTimer);
    woodTicks_ = 0;
    woodLimit_ = 0;
    if (eng::Node* laser = picture_ ? picture_->getChildByTag(kWoodLaserTag) : nullptr) {
        laser->stopActionByTag(kWoodLaserTag);
        // Narrows the beam to nothing at its present height, then hides it. The tag lets showMu
        // stop the shrink, which would otherwise hide a laser opened again within 0.3 seconds.
        auto* shrink = eng::Sequence::create(eng::ScaleTo::create(0.3f, 0, laser->getScaleY()), eng::Hide::create());
        shrink->setTag(kWoodLaserTag);
        laser->runAction(shrink);
    }
    PlayerBattle& b = battle();
    for (PlaneParent* pet : {b.getLeftPet(), b.getRightPet()})
        if (auto* l = dynamic_cast<PartnerLaser*>(pet)) l->closeLaser();
}

// ---- active skill ----------------------------------------------------------------------------

void PlayerPlane::useSkill() {
    if (!data_ || !data_->skill1) return;
    switch (data_->skill1->id) {
    case 70004: showLollipop(); break;
    case 70005: showBlackHole(); break;
    case 70006: showBat(); break;
    case 70007: showFrozenTime(); break;
    case 70008: showLaser(); break;
    default: break;
    }
}

void PlayerPlane::showLollipop() {
    PlayerBattle& b = battle();
    if (!b.hasEnemyLayer()) return;
    b.shakeMap(1.5f, 10);
    if (picture_) {
        if (eng::Node* wave = playLayout("chongjibo.csb", false)) {
            picture_->addChild(wave, -1);
            wave->runAction(eng::Sequence::create(eng::ScaleTo::create(1.0f, 2.0f), eng::RemoveSelf::create()));
        }
    }
    b.showLollipop();
}

void PlayerPlane::showBlackHole() { battle().clearAllEnemy2(); }

void PlayerPlane::showFrozenTime() { battle().FrozenTime(6); }

void PlayerPlane::showBat() {
    PlayerBattle& b = battle();
    b.shakeMap(1.5f, 10);
    if (eng::Node* layer = b.getBattleLayer()) {
        if (eng::Node* swarm = playOnceAndRemove("dabianfu.csb")) {
            swarm->setPosition(eng::Vec2(320, 480));
            layer->addChild(swarm, 4);
        }
    }
    // A second use sends the remaining bats away first, so there are at most kBatCount guards. It
    // also stops the old countdown before the new one starts.
    stopBat();
    if (!picture_) return;
    for (int k = 0; k < kBatCount; ++k) {
        eng::Node* bat = playLayout("bianfu.csb", true);
        // A bat still guards when its picture is missing (the loader logged it).
        if (!bat) bat = eng::Node::create();
        picture_->addChild(bat, 100);
        bats_.pushBack(bat);
        bat->runAction(
            eng::RepeatForever::create(CircleMove::create(2.0f, eng::Vec2(0, 0), 150, 24.0f * float(k), true)));
    }
    b.showBatIcon(batDuration_);
    batTimeLeft_ = batDuration_;
    schedule(
        [this](float) {
            // With a duration of 3 the ticks see 3, 2 and 1, and the third one ends the guard, 3
            // seconds after the start.
            if (batTimeLeft_ <= 1) {
                batTimeLeft_ = 0;
                stopBat();
                unschedule(kBatTimer);
            } else {
                --batTimeLeft_;
            }
        },
        1.0f, kBatTimer);
}

// One bat pays for one hit. It leaves the list at once, so the next hit takes another, while it
// stays a child of the picture to fly to the middle, grow and remove itself.
bool PlayerPlane::batAbsortDamage() {
    if (bats_.size() == 0) return false;
    eng::RefPtr<eng::Node> bat(bats_[bats_.size() - 1]);
    bats_.popBack();
    bat->stopAllActions();
    bat->setRotation(0);
    bat->runAction(eng::Sequence::create(eng::MoveTo::create(0.4f, eng::Vec2(0, 0)), eng::ScaleTo::create(0.6f, 3),
                                         eng::Hide::create(), eng::RemoveSelf::create()));
    return true;
}

void PlayerPlane::stopBat() {
    const eng::Vec2 origin = picture_ ? picture_->getPosition() : eng::Vec2(0, 0);
    while (bats_.size() > 0) {
        eng::RefPtr<eng::Node> bat(bats_[bats_.size() - 1]);
        bats_.popBack();
        bat->stopAllActions();
        bat->setRotation(0);
        const eng::Vec2 p = bat->getPosition();
        // The clockwise angle from the direction of the picture's position to that of the bat,
        // through the cross and dot products. A bat at (150, 0) with the picture at (320, 320)
        // gives atan2(48000, 48000), 45 degrees, and flies to about (707, 707).
        const float a = std::atan2(p.x * origin.y - p.y * origin.x, p.x * origin.x + p.y * origin.y);
        bat->setRotation(a * kRadToDeg);
        bat->runAction(eng::Sequence::create(
            eng::MoveTo::create(0.8f, eng::Vec2(1000 * std::sin(a), 1000 * std::cos(a))), eng::Hide::create(),
            eng::RemoveSelf::create()));
    }
    unschedule(kBatTimer);
}

void PlayerPlane::showLaser() {
    if (!picture_) return;
    if (eng::Node* cannon = picture_->getChildByTag(kCannonTag)) {
        cannon->stopActionByTag(kWoodLaserTag);
        cannon->setVisible(true);
        unschedule(kLaserTimer);
    } else if (eng::Node* made = playLayout("dapao.csb", false, [this] { showLaserDamage(); })) {
        made->setPosition(eng::Vec2(0, 10));
        picture_->addChild(made, 0, kCannonTag);
    }
    showLaserDamage();
}

// A call sets the count back to 0, so calling it while the laser runs gives a fresh 100 ticks of
// 0.05, the same 5 seconds passed to the icon. showLaser calls it at once, and a new cannon calls
// it again on its last frame.
void PlayerPlane::showLaserDamage() {
    battle().showLaserIcon(5);
    laserTicks_ = 0;
    laserLimit_ = 100;
    schedule(
        [this](float) {
            clearWithLaser(170, 50000, true);
            if (++laserTicks_ >= laserLimit_) closeLaser();
        },
        kLaserTick, kLaserTimer);
}

// Removes the cannon instead of hiding it, so the next showLaser builds a new one that plays from
// frame 0.
void PlayerPlane::closeLaser() {
    laserTicks_ = 0;
    laserLimit_ = 0;
    unschedule(kLaserTimer);
    if (eng::Node* cannon = picture_ ? picture_->getChildByTag(kCannonTag) : nullptr) cannon->removeFromParent();
}
