// The HUD's boss bar (element, name picture, trailing bar), the boss countdown with its blink and
// rating stars, the darkening before a boss and the segment evaluation board.
#include <string>

#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "battle/EvaluationBoard.h"
#include "battle/FightHud.h"
#include "battle/GameLayer.h"
#include "data/EnemyData.h"
#include "data/GameData.h"
#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "engine/render/LayerColor.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Text.h"

using namespace eng;

namespace {

// changeBossTime takes exactly this value as the start of a fresh countdown and ends the blink
// only there, so showBossHP passes the same constant.
constexpr int kCountdownStart = 180;
constexpr int kBlinkFrom = 9; // seconds: the last ten blink
const Color3B kBlinkRed(215, 0, 0);
constexpr float kStarScale = 0.7f;
constexpr float kTrailSeconds = 0.5f;
constexpr uint8_t kDarkOpacity = 100;

// The element icon by the boss's element (water 1, fire 2, wood 3); none keeps the layout's.
const char* elementIcon(int element) {
    switch (element) {
    case 1: return "jg_19.png";
    case 2: return "jg_17.png";
    case 3: return "jg_18.png";
    default: return nullptr;
    }
}

// The name picture by the boss's picture layout.
const char* namePicture(const std::string& texture) {
    // Matched by the whole file name, so a boss whose layout is renamed needs its row changed too,
    // or its name picture stays hidden.
    static const struct {
        const char* texture;
        const char* picture;
    } kNames[] = {
        {"dragon.csb", "jg_11.png"},         {"meimo.csb", "jg_12.png"},
        {"boss3_wuyao.csb", "jg_13.png"},    {"emoqishi.csb", "jg_14.png"},
        {"duotianshiatmature.csb", "jg_15.png"}, {"boss4_sishen.csb", "jg_16.png"},
        {"boss7_xixiegui.csb", "jg_24.png"}, {"boss8_gulong.csb", "jg_25.png"},
    };
    for (const auto& n : kNames)
        if (texture == n.texture) return n.picture;
    return nullptr;
}

} // namespace

// ---- boss bar ----------------------------------------------------------------------------------

void FightHud::showBossHP(bool show) {
    // The bar's boss comes from two lookups: the stage script gives the boss's line, and that
    // line's enemyid finds the record in the enemy table. If either is missing, bar and countdown
    // both stay as they are.
    EnemyLayer* script = battle_.getEnemy_Layer();
    const enemy_script* line = script ? script->getBossScript() : nullptr;
    auto* enemies = GameDataManger::getInstance()->getData<EnemyData>("EnemyData");
    const enemy_data* boss = line && enemies ? enemies->getDataById(line->enemyid) : nullptr;
    if (!boss || !bossBar_) return;
    bossBar_->setVisible(show);
    if (show) {
        // A bounce still running from an earlier show would go on setting the scale, so it ends
        // before the bar starts again from 0.
        bossBar_->stopAllActions();
        bossBar_->setScale(0);
        bossBar_->runAction(EaseBounceOut::create(ScaleTo::create(0.5f, 1.0f)));
        showBossLook(boss->attribute, boss->texture);
    }
    if (!countdownPanel_) return;
    countdownPanel_->setVisible(show);
    // One call puts the digits back to the start, ends the last boss's blink and brings both
    // rating stars back.
    if (show) changeBossTime(kCountdownStart, 3);
}

void FightHud::showBossLook(int element, const std::string& texture) {
    // A boss without an element shows the layout's own icon, not the one of the boss before it.
    if (element_) {
        const char* icon = elementIcon(element);
        if (icon) element_->loadTexture(icon, ui::TextureResType::PLIST);
        else if (!layoutElement_.empty()) element_->loadTexture(layoutElement_, ui::TextureResType::PLIST);
    }
    if (bossName_) {
        const char* name = namePicture(texture);
        if (name) bossName_->loadTexture(name, ui::TextureResType::PLIST);
        bossName_->setVisible(name != nullptr); // no picture for this boss: no stale name
    }
    if (!bossHp_) return;
    bossHp_->setPercent(100);
    // Built for the first boss and kept for later ones. Without the picture it stays null,
    // changeBossHP moves the main bar alone, and the next boss tries again.
    if (!bossTrail_) {
        Sprite* picture = Sprite::createWithSpriteFrameName("jg_22.png");
        bossTrail_ = picture ? ProgressTimer::create(picture) : nullptr;
        if (!bossTrail_) return;
        bossTrail_->setType(ProgressTimer::Type::BAR);
        // Midpoint x 0 with a change rate of (1, 0) lets the bar shrink sideways only, towards its
        // left end.
        bossTrail_->setMidpoint(Vec2(0, 0.5f));
        bossTrail_->setBarChangeRate(Vec2(1, 0));
        const Size& s = bossHp_->getContentSize();
        bossTrail_->setPosition(Vec2(s.width / 2, s.height / 2));
        bossHp_->addChild(bossTrail_, -1, kTrailTag);
    }
    // A trail still running down for the last boss would pull the refilled bar down again.
    bossTrail_->stopAllActions();
    bossTrail_->setPercentage(100);
}

// The main bar jumps to the new value at once and the trail follows within half a second. Each hit
// restarts the trail from where it stands: hit to 80, it has come from 100 to 90 after 0.25 s; a
// hit to 60 then takes it from 90 to 60 in a fresh half second.
void FightHud::changeBossHP(float percent) {
    if (bossHp_) bossHp_->setPercent(percent);
    if (!bossTrail_) return;
    bossTrail_->stopAllActions();
    bossTrail_->runAction(ProgressTo::create(kTrailSeconds, percent));
}

// ---- countdown ---------------------------------------------------------------------------------

void FightHud::changeBossTime(int seconds, int stars) {
    // A negative time changes neither the digits nor the stars.
    if (seconds < 0) return;
    if (countdown_) {
        countdown_->setString(countdownText(seconds));
        // Calls for 8, 7 and so on find blinking_ set and leave the blink of second 9 running,
        // instead of stacking another endless action on the text.
        if (seconds < 60 && seconds <= kBlinkFrom && !blinking_) {
            blinking_ = true;
            Action* blink = RepeatForever::create(
                Sequence::create(TintTo::create(0.25f, kBlinkRed), TintTo::create(0.25f, Color3B::WHITE)));
            blink->setTag(kBlinkTag);
            countdown_->runAction(blink);
        } else if (seconds == kCountdownStart) {
            blinking_ = false;
            countdown_->stopActionByTag(kBlinkTag);
            countdown_->setColor(Color3B::WHITE);
        }
    }
    // Three stars is a reset: a star that has left is hidden at scale 0, and one just leaving
    // still has its action, so action, visibility and scale are all put back. With 2 only star3_
    // leaves, with 1 or 0 star2_ goes as well.
    if (stars >= 3) {
        for (Node* star : {star2_, star3_}) {
            if (!star) continue;
            star->stopActionByTag(kBlinkTag);
            star->setVisible(true);
            star->setScale(kStarScale);
        }
        return;
    }
    starLeaves(star3_);
    if (stars < 2) starLeaves(star2_);
}

void FightHud::starLeaves(Node* star) {
    // changeBossTime asks again with every call below three stars. A hidden star has gone already
    // and a tagged action means it is on its way, so the 0.7 s exit plays once and does not
    // restart.
    if (!star || !star->isVisible() || star->getActionByTag(kBlinkTag)) return;
    Action* leave = Sequence::create(ScaleTo::create(0.5f, 1.2f), ScaleTo::create(0.2f, 0.0f), Hide::create());
    leave->setTag(kBlinkTag);
    star->runAction(leave);
}

// ---- overlays ----------------------------------------------------------------------------------

void FightHud::showBlackScreen() {
    // Removing an older darkening first keeps a single one under the tag, which is how
    // clearBlackScreen finds it.
    battle_.removeChildByTag(kDarkTag);
    const Size visible = Director::getInstance()->getVisibleSize();
    LayerColor* dark = LayerColor::create(Color4B(0, 0, 0, 0), visible.width, visible.height);
    if (!dark) return;
    battle_.addChild(dark, kDarkZ, kDarkTag);
    dark->runAction(FadeTo::create(0.5f, kDarkOpacity));
}

void FightHud::clearBlackScreen() {
    Node* dark = battle_.getChildByTag(kDarkTag);
    if (!dark) return;
    // The darkening may still be fading in; two fades at once would both set the opacity.
    dark->stopAllActions();
    dark->runAction(Sequence::create(FadeOut::create(0.2f), RemoveSelf::create()));
}

void FightHud::showEvaluation(int stars, int score) {
    clearBlackScreen();
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->StopFire();
    GameLayer* battle = &battle_;
    // An endless run goes on only through this call: changeMap starts the map's change, and
    // BossDead loads the next stage script when the map reports it passed.
    auto changeMap = [battle] { battle->changeMap(); };
    Layer* ui = battle_.getUILayer();
    Node* board = ui ? EvaluationBoard::create(battle_.getCurMission(), stars, score, changeMap) : nullptr;
    if (!board) {
        changeMap(); // without a board the run goes straight on
        return;
    }
    ui->addChild(board, EvaluationBoard::kZ);
}
