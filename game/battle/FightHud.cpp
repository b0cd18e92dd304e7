// Building the HUD, the counters, hit points, the combo panel and the record marker of an endless
// run. The boss bar, the countdown and the overlays are in FightHudBoss.cpp.
#include "battle/FightHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "battle/Buffs.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/PlaneData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/LayerColor.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "ui/Util.h"

using namespace eng;

namespace {

constexpr int kSkillOverlayZ = 100;
constexpr const char* kRecordCaption = "当前最远距离";
constexpr const char* kHpMarkText = ".1"; // the mark's "." glyph is the multiplication sign
// The record line's number.
constexpr const char* kLineDigits = "UI/shuzi3.png";
constexpr int kLineDigitW = 22, kLineDigitH = 32;
constexpr int kLineDashes = 7; // each dash picture holds a run of dashes: seven span the screen
constexpr float kDesignWidth = 640;
constexpr float kLineScale = 0.8f, kLinePortraitScale = 0.9f, kLineRemoveY = -50;
constexpr float kComboSlide = 0.1f, kComboEaseRate = 10;

// Finds a widget by name and checks its class. Null comes back when it is absent or of another
// class, and the log line tells the two apart, so the result has to be tested before use.
template <class T>
T* widget(Node* root, const char* name) {
    Node* n = ui::findDescendantByName(root, name);
    T* w = dynamic_cast<T*>(n);
    if (!w) log("FightHud: the layout has no %s \"%s\"", n ? "usable" : "widget", name);
    return w;
}

void setAtlas(ui::TextAtlas* atlas, const std::string& text) {
    if (atlas) atlas->setString(text);
}

void setVisible(Node* n, bool v) {
    if (n) n->setVisible(v);
}

// Heroine ids start at 10001 and pictures at 1: id 10003 gives "pm_touxiang3.png".
std::string portraitFrame(int heroineId) { return "pm_touxiang" + std::to_string(heroineId - 10000) + ".png"; }

// The plane in battle comes first, then the profile's current plane; with neither, 10001 still
// gives a usable picture name.
int heroineId() {
    PlayerPlane* p = PlayerPlane::peekInstance();
    PLANE_DATA* d = p && p->getData() ? p->getData() : BaseGameData::getInstance()->getCurPlane();
    return d ? d->base.id : 10001;
}

// The combo panel out of sight at the left, ready to slide in.
void parkCombo(Node* panel) {
    panel->setPositionX(FightHud::kComboOut);
    panel->setVisible(false);
}

bool doubleHp() {
    PlayerPlane* p = PlayerPlane::peekInstance();
    return p && p->getDoubleHpBuff();
}

} // namespace

FightHud::FightHud(GameLayer& battle) : battle_(battle) {}

FightHud::~FightHud() = default;

// Thousands with two decimals: 12500 points read "12.50".
std::string FightHud::kmText(float points) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0.2f", points / 1000.0f);
    return buf;
}

// Both parts are padded to two digits: 125 seconds give "02:05", 605 give "10:05".
std::string FightHud::countdownText(int seconds) {
    const int m = seconds / 60, s = seconds % 60;
    return (m < 10 ? "0" : "") + std::to_string(m) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

// ---- building ----------------------------------------------------------------------------------

void FightHud::createFightUI() {
    Layer* ui = battle_.getUILayer();
    // A second call does nothing once the layout is in place.
    if (!ui || root_) return;
    // Has to be set before the counters are filled below, because changeScore, changeDis and
    // bestDistance all depend on it.
    endless_ = battle_.getStageType() == GameLayer::ENDLESS;
    const Size visible = Director::getInstance()->getVisibleSize();
    // Added hidden and ahead of the layout, so it is there under its tag even when the layout
    // fails to load.
    if (LayerColor* black = LayerColor::create(Color4B(0, 0, 0, 180), visible.width, visible.height)) {
        black->setVisible(false);
        ui->addChild(black, 0, kBlackLayerTag);
    }
    root_ = CSLoader::createNode(kLayout);
    if (!root_) {
        log("FightHud: no layout %s; the battle runs without its HUD", kLayout);
        return;
    }
    root_->setPosition(root_->getPosition() + Util::getOffset());
    ui->addChild(root_.get(), kLayoutZ, GameLayer::kHudTag);
    // The widget pointers must be bound before anything below, as the counters and set-up steps
    // write through them and skip the null ones.
    bindWidgets();

    changeDis(battle_.getDistance());
    changeScore(battle_.getRawScore());
    changeStars(battle_.getStars());
    resetKillAnimation();
    setVisible(bossBar_, false);
    setVisible(countdownPanel_, false);
    setVisible(newBadge_, false);
    setUpRecordHead();
    setUpButtons();
    setUpSkillButton();
    setUpHitPoints();
    if (auto* row = widget<ui::ListView>(root_.get(), "ListView_1")) battle_.getBuffs().setIconList(row);
}

void FightHud::bindWidgets() {
    Node* r = root_.get();
    hpBar_ = widget<ui::LoadingBar>(r, "log_xuetiao");
    hpBar2_ = widget<ui::LoadingBar>(r, "log_xuetiao1");
    hpMark_ = widget<ui::TextAtlas>(r, "atl_shuzi");
    score_ = widget<ui::TextAtlas>(r, "atl_fenshu");
    distance_ = widget<ui::TextAtlas>(r, "atl_juli");
    stars_ = widget<ui::TextAtlas>(r, "atl_shuliang");
    comboPanel_ = widget<Node>(r, "img_liansha");
    comboCount_ = widget<ui::TextAtlas>(r, "atl_lianshashu");
    recordHead_ = widget<Node>(r, "img_touxiang");
    recordLeft_ = widget<ui::TextAtlas>(r, "atl_juli1");
    recordKm_ = widget<Node>(r, "img_km");
    newBadge_ = widget<Node>(r, "img_new");
    bossBar_ = widget<Node>(r, "img_bossxuetiao");
    bossHp_ = widget<ui::LoadingBar>(r, "log_bossxuetiao");
    element_ = widget<ui::ImageView>(r, "img_yuansu");
    // Notes the picture the layout came with, before another one can replace it.
    if (element_) layoutElement_ = element_->getTextureName();
    bossName_ = widget<ui::ImageView>(r, "img_bossname");
    countdownPanel_ = widget<Node>(r, "pnl_cengrong");
    countdown_ = widget<ui::Text>(r, "tab_daojishi");
    star2_ = widget<Node>(r, "img_xing2");
    star3_ = widget<Node>(r, "img_xing3");
}

// Zero stands for "no record to chase". It is also the answer outside an endless run, which is
// what switches off the portrait, the countdown to the record and the record line there.
float FightHud::bestDistance() const {
    BaseGameData* profile = BaseGameData::getInstance();
    return endless_ && profile ? float(profile->getallFlyDistance()) : 0.0f;
}

void FightHud::setUpRecordHead() {
    const float best = bestDistance();
    if (best <= 0) {
        setVisible(recordHead_, false);
        return;
    }
    // The head is bound as a plain node so that it can be hidden whatever its class is; only an
    // image view can take the portrait.
    if (auto* portrait = dynamic_cast<ui::ImageView*>(recordHead_))
        portrait->loadTexture(portraitFrame(heroineId()), ui::TextureResType::PLIST);
    if (auto* caption = widget<ui::Text>(root_.get(), "tab_name")) caption->setString(kRecordCaption);
    setAtlas(recordLeft_, kmText(best));
    placeKm();
}

// Keeps the unit picture behind the number. The number's width changes with its digits, so this
// has to follow each new text: a number at x 100 that is 120 wide puts the unit at 200.
void FightHud::placeKm() {
    if (!recordLeft_ || !recordKm_) return;
    recordKm_->setPosition(recordLeft_->getPosition() + Vec2(recordLeft_->getContentSize().width - 20, 0));
}

void FightHud::setUpButtons() {
    // The listeners capture the battle and not this object, so the battle must outlive the widgets
    // that hold them.
    GameLayer* battle = &battle_;
    if (auto* pause = widget<ui::Widget>(root_.get(), "img_zanting")) {
        pause->setTouchEnabled(true);
        pause->addTouchEventListener([battle](Ref* s, ui::TouchEventType t) { battle->PauseCallBack(s, t); });
    }
    if (auto* bomb = widget<ui::Widget>(root_.get(), "btn_bisha"))
        bomb->addTouchEventListener([battle](Ref* s, ui::TouchEventType t) { battle->useBoom(s, t); });
    setAtlas(widget<ui::TextAtlas>(root_.get(), "atl_shizi"), std::to_string(battle_.getBombNum()));

    Node* board = ui::findDescendantByName(root_.get(), "img_bishaban");
    Node* skill = ui::findDescendantByName(root_.get(), "img_jineng");
    BaseGameData* profile = BaseGameData::getInstance();
    // Play with the left hand moves the bomb board and the skill button to their other positions.
    if (profile && profile->getIsPlayWithLeft()) {
        if (board) board->setPositionX(kLeftBombX);
        if (skill) skill->setPositionX(kLeftSkillX);
    }
    EnemyLayer* script = battle_.getEnemy_Layer();
    // An obstacle stage has neither bomb nor skill on screen, and the early return leaves out the
    // balls too.
    if (script && script->getStageType() == EnemyLayer::OBSTACLE) {
        setVisible(board, false);
        setVisible(skill, false);
        return;
    }
    battle_.showBalls();
}

void FightHud::setUpSkillButton() {
    auto* button = widget<ui::ImageView>(root_.get(), "img_jineng");
    if (!button) return;
    GameLayer* battle = &battle_;
    button->setTouchEnabled(true);
    button->addTouchEventListener([battle](Ref* s, ui::TouchEventType t) { battle->useSkill(s, t); });
    PlayerPlane* p = PlayerPlane::peekInstance();
    PLANE_DATA* heroine = p && p->getData() ? p->getData() : BaseGameData::getInstance()->getCurPlane();
    if (heroine && heroine->skill1 && !heroine->skill1->skillIcon.empty())
        button->loadTexture(heroine->skill1->skillIcon, ui::TextureResType::PLIST);
    Sprite* ring = Sprite::createWithSpriteFrameName("kuang.png");
    ProgressTimer* overlay = ring ? ProgressTimer::create(ring) : nullptr;
    if (!overlay) {
        log("FightHud: no cooldown picture kuang.png");
        return;
    }
    // The cooldown overlay starts full but hidden, and is attached under a tag by which it can be
    // found from the button later.
    overlay->setType(ProgressTimer::Type::RADIAL);
    overlay->setReverseDirection(true); // counter-clockwise
    overlay->setMidpoint(Vec2(0.5f, 0.5f));
    overlay->setPercentage(100);
    // Read after the icon is loaded, so the overlay is centred on the button as it finally stands.
    const Size& s = button->getContentSize();
    overlay->setPosition(Vec2(s.width / 2, s.height / 2));
    overlay->setVisible(false);
    button->addChild(overlay, kSkillOverlayZ, GameLayer::kSkillOverlayTag);
}

// With the double hit point buff the second bar starts full and its mark is shown; without it the
// bar is empty and the mark hidden. The first bar is left as it is.
void FightHud::setUpHitPoints() {
    setAtlas(hpMark_, kHpMarkText);
    const bool two = doubleHp();
    if (hpBar2_) hpBar2_->setPercent(two ? 100 : 0);
    setVisible(hpMark_, two);
}

// ---- counters ----------------------------------------------------------------------------------

void FightHud::changeScore(float score) {
    setAtlas(score_, std::to_string(long(score)));
    if (endless_) showNewScore(score);
}

// Shows the badge at most once, and only when the score is above the stored best; equalling it is
// not enough. A best of 0 means there is nothing to beat, so a first run gets no badge.
void FightHud::showNewScore(float score) {
    if (newScoreShown_ || !newBadge_) return;
    BaseGameData* profile = BaseGameData::getInstance();
    const int best = profile ? profile->getallScore() : 0;
    if (best == 0 || score <= float(best)) return;
    newScoreShown_ = true;
    newBadge_->setVisible(true);
    newBadge_->runAction(RepeatForever::create(Sequence::create(ScaleTo::create(0.3f, 1.2f), ScaleTo::create(0.7f, 1.0f))));
}

void FightHud::changeStars(int stars) { setAtlas(stars_, std::to_string(stars)); }

void FightHud::changeDis(float distance) {
    setAtlas(distance_, kmText(distance));
    if (endless_ && !recordPassed_) changeDistance(distance);
}

// Counts down to the record. With a best of 5000 and 4200 flown the head shows "0.80"; at exactly
// 5000 nothing is left, the head disappears and recordPassed_ stops further updates.
void FightHud::changeDistance(float distance) {
    const float best = bestDistance();
    if (best <= 0) return;
    const float left = best - distance;
    if (left > 0) {
        setAtlas(recordLeft_, kmText(left));
        placeKm();
        return;
    }
    recordPassed_ = true;
    setVisible(recordHead_, false);
}

// Moves the record line down by the given step, or makes it once the record is near enough. The
// line is looked at before recordPassed_, because changeDistance sets that flag when the record is
// reached, while a line still on screen has to go on scrolling until it is at or below
// kLineRemoveY.
void FightHud::distanceStep(float step) {
    if (recordLine_) {
        recordLine_->setPositionY(recordLine_->getPositionY() - step);
        if (recordLine_->getPositionY() <= kLineRemoveY) {
            recordLine_->removeFromParent();
            recordLine_ = nullptr;
            recordPassed_ = true; // the line has gone by: it is never made again
        }
        return;
    }
    const float best = bestDistance();
    if (best <= 0 || recordPassed_) return;
    const float left = best - battle_.getDistance();
    // The line starts 480 above the distance left: with 300 to go it is placed at 780. If the
    // steps add up to the distance flown, it stands at 480 when the record is met.
    if (left <= kRecordLineAhead) showLine(left + 480);
}

void FightHud::showLine(float y) {
    Layer* ui = battle_.getUILayer();
    Sprite* frame = Sprite::createWithSpriteFrameName("pm_kuang.png");
    if (!ui || !frame) {
        if (!frame) log("FightHud: no record line frame pm_kuang.png");
        // Marks the record as passed so that distanceStep does not try again, and log again, on
        // each step.
        recordPassed_ = true;
        return;
    }
    Node* line = Node::create();
    // The dashes run across the whole screen; the portrait and the number stand clear of the
    // spirit-ball column on the left (the column moves right for the left-handed, which leaves
    // the left edge free).
    const float width = kDesignWidth / kLineScale;
    const float markerX = kRecordMarkerX / kLineScale;
    const Size fs = frame->getContentSize();
    frame->setAnchorPoint(Vec2::ZERO);
    frame->setPosition(Vec2(markerX, 0));
    line->addChild(frame, 1);
    if (Sprite* face = Sprite::createWithSpriteFrameName(portraitFrame(heroineId()))) {
        face->setPosition(Vec2(fs.width / 2, fs.height / 2));
        face->setScale(kLinePortraitScale);
        frame->addChild(face);
    }
    // The pictures are laid end to end at the middle of the frame's height, on a lower z than the
    // frame and the number so that both cover them.
    for (int i = 0; i < kLineDashes; ++i) {
        Sprite* dash = Sprite::createWithSpriteFrameName("zd_xuxian.png");
        if (!dash) break;
        dash->setAnchorPoint(Vec2(0, 0.5f));
        dash->setPosition(Vec2(float(i) * dash->getContentSize().width, fs.height / 2));
        line->addChild(dash, 0);
    }
    // The character map begins at '.', and the digits follow it in ASCII order after '/', so it
    // covers what kmText writes for a distance.
    if (Label* number = Label::createWithCharMap(kLineDigits, kLineDigitW, kLineDigitH, '.')) {
        number->setString(kmText(bestDistance()));
        number->setAnchorPoint(Vec2::ZERO);
        number->setPosition(Vec2(markerX + fs.width + 5, 0));
        line->addChild(number, 2);
        // Measured after the text is set, since the unit picture is placed behind the number's
        // last digit.
        const Size ns = number->getContentSize();
        if (Sprite* km = Sprite::createWithSpriteFrameName("zd_km.png")) {
            km->setAnchorPoint(Vec2(0, 0.5f));
            km->setPosition(Vec2(number->getPositionX() + ns.width + 2, ns.height / 2));
            line->addChild(km, 2);
        }
    }
    line->setContentSize(Size(width, fs.height));
    // Anchored at half its height, where the dashes run, so y is the height of the dashes
    // themselves.
    line->setAnchorPoint(Vec2(0, 0.5f));
    line->setPosition(Vec2(0, y));
    line->setScale(kLineScale);
    // Under the HUD: the buttons it passes stay on top of it.
    ui->addChild(line, kRecordLineZ, kRecordLineTag);
    // From here on distanceStep moves this line instead of making another.
    recordLine_ = line;
}

// ---- hit points --------------------------------------------------------------------------------

void FightHud::changeHpPercnet(float percent, bool animate) {
    // Values outside 0 to 100 are cut off, so the bar arithmetic below stays in range.
    const float p = std::clamp(percent, 0.0f, 100.0f);
    if (!doubleHp()) {
        setBar(hpBar_, p, animate);
        return;
    }
    // The two bars share the range: the second holds the upper half, twice as fine.
    if (p >= 50) {
        const float second = (p - 50) * 2;
        setBar(hpBar_, 100, false);
        setVisible(hpMark_, second > 0); // running down to 0 hides the mark at the start
        setBar(hpBar2_, second, animate);
    } else {
        setBar(hpBar2_, 0, false);
        setVisible(hpMark_, false);
        setBar(hpBar_, p * 2, animate);
    }
}

// There is one animation slot for both bars. An animated change takes it over from whatever was
// running, starting at the percentage now shown. A direct change frees the slot only if it belongs
// to the same bar; otherwise stepHpAnimation would pull the bar back to the old target.
void FightHud::setBar(ui::LoadingBar* bar, float percent, bool animate) {
    if (!bar) return;
    if (!animate) {
        if (hpAnimation_.bar == bar) hpAnimation_ = HpAnimation{};
        bar->setPercent(percent);
        return;
    }
    hpAnimation_.bar = bar;
    hpAnimation_.target = percent;
    // The step is fixed here, so a large and a small change take the same number of frames: a drop
    // of 30 points moves 30 / kHpAnimationFrames each time.
    hpAnimation_.step = std::fabs(bar->getPercent() - percent) / float(kHpAnimationFrames);
}

// Advances the running change by one step per call and does nothing when the slot is empty.
void FightHud::stepHpAnimation() {
    ui::LoadingBar* bar = hpAnimation_.bar;
    if (!bar) return;
    const float now = bar->getPercent(), target = hpAnimation_.target;
    // Clamping to the target prevents overshoot and makes the last value equal to it exactly,
    // which the comparison below relies on. A step of 0, when the bar already stood at its target,
    // ends the animation as well.
    const float next = now < target ? std::min(target, now + hpAnimation_.step) : std::max(target, now - hpAnimation_.step);
    bar->setPercent(next);
    if (next == target || hpAnimation_.step <= 0) {
        bar->setPercent(target);
        hpAnimation_ = HpAnimation{};
    }
}

// ---- combo -------------------------------------------------------------------------------------

void FightHud::showKillAnimation(int combo) {
    if (!comboPanel_) return;
    // Slides in only from the parked state. The exact comparison works because parkCombo sets this
    // very value; while the panel is on screen, further kills only change and bump the number.
    if (!comboPanel_->isVisible() && comboPanel_->getPositionX() == kComboOut) {
        comboPanel_->setVisible(true);
        comboPanel_->runAction(EaseInOut::create(MoveTo::create(kComboSlide, Vec2(kComboIn, comboPanel_->getPositionY())), kComboEaseRate));
    }
    if (!comboCount_) return;
    comboCount_->setString(std::to_string(combo));
    // Drops a bump still in progress and restores the scale, so that quick kills each start the
    // bump from 1.
    comboCount_->stopAllActions();
    comboCount_->setScale(1);
    comboCount_->runAction(Sequence::create(ScaleTo::create(0.1f, 1.4f), ScaleTo::create(0.1f, 1.0f)));
}

void FightHud::delKillAnimation() {
    if (!comboPanel_) return;
    Node* panel = comboPanel_;
    // Ends a slide-in that may still be running, which would otherwise pull against the slide-out.
    panel->stopAllActions();
    panel->runAction(Sequence::create(
        EaseInOut::create(MoveTo::create(kComboSlide, Vec2(kComboOut, panel->getPositionY())), kComboEaseRate),
        CallFunc::create([panel] { parkCombo(panel); })));
}

// Parks the panel at once, without a slide; createFightUI uses it so that the panel does not show
// where the layout placed it.
void FightHud::resetKillAnimation() {
    if (comboPanel_) parkCombo(comboPanel_);
}
