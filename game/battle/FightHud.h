// The battle's head-up display: the layout "UI/zhandou.csb" on the battle's UI layer (z 4, tag
// 1234) with hit points, score, distance, stars, the combo panel, the record head and record line
// of an endless run, the boss bar and countdown, the pause, bomb and skill buttons and the buff
// icon row; and the short overlays of the battle: the darkening before a boss and the segment
// evaluation board (EvaluationBoard).
//
// The battle owns one and reaches it only through BattleHud; the HUD calls back into the battle
// for its buttons and for the map change after an evaluation. It keeps the layout's root alive
// itself, so its widgets stay valid after the battle clears its children for a result screen.
// Every call is safe before createFightUI and with a layout that lacks a widget.
#pragma once
#include <string>

#include "battle/BattleHooks.h"
#include "engine/base/Ref.h"

class GameLayer;
namespace eng {
class Node;
class ProgressTimer;
namespace ui {
class ImageView;
class LoadingBar;
class Text;
class TextAtlas;
}
}

class FightHud : public BattleHud {
public:
    static constexpr const char* kLayout = "UI/zhandou.csb";
    static constexpr int kLayoutZ = 4;
    static constexpr int kBlackLayerTag = 2126; // hidden black layer under the layout
    static constexpr int kDarkTag = 3234;       // the darkening before a boss, in the battle
    static constexpr int kDarkZ = 2;
    static constexpr int kRecordLineTag = 2124;
    static constexpr int kRecordLineZ = kLayoutZ - 1; // under the HUD's widgets and buttons
    static constexpr float kRecordMarkerX = 100;      // the line's portrait, right of the ball column
    static constexpr int kTrailTag = 100;       // the boss bar's trailing bar
    static constexpr int kBlinkTag = 2234;      // countdown blink, leaving rating stars
    static constexpr float kComboIn = 65, kComboOut = -100;
    static constexpr float kLeftBombX = 592, kLeftSkillX = 55; // with the left-hand setting
    static constexpr float kRecordLineAhead = 550;             // points before the record
    static constexpr int kHpAnimationFrames = 30;

    explicit FightHud(GameLayer& battle);
    ~FightHud() override;

    void createFightUI() override;
    void changeScore(float score) override;
    void changeStars(int stars) override;
    void changeDis(float distance) override;
    void distanceStep(float step) override;
    void stepHpAnimation() override;
    void changeHpPercnet(float percent, bool animate) override;
    void showKillAnimation(int combo) override;
    void delKillAnimation() override;
    void showBossHP(bool show) override;
    void changeBossHP(float percent) override;
    void changeBossTime(int seconds, int stars) override;
    void showBlackScreen() override;
    void clearBlackScreen() override;
    void showEvaluation(int stars, int score) override;

    // What the counters show: points as km with two decimals ("%0.2f"), a time as mm:ss.
    static std::string kmText(float points);
    static std::string countdownText(int seconds);

    // The layout's root (null before createFightUI or without the layout).
    eng::Node* getLayout() const { return root_.get(); }
    eng::Node* getRecordLine() const { return recordLine_.get(); }
    bool getRecordPassed() const { return recordPassed_; }

private:
    struct HpAnimation {
        eng::ui::LoadingBar* bar = nullptr;
        float target = 0;
        float step = 0;
    };

    void bindWidgets();
    void setUpRecordHead();
    void setUpButtons();
    void setUpSkillButton();
    void setUpHitPoints();
    void placeKm();
    // Best distance and score of the profile that drive the record marker (0: none).
    float bestDistance() const;
    void showNewScore(float score);
    void changeDistance(float distance);
    // The combo panel out of sight, ready to slide in again.
    void resetKillAnimation();
    void showLine(float y);
    void setBar(eng::ui::LoadingBar* bar, float percent, bool animate);
    void starLeaves(eng::Node* star);
    void showBossLook(int element, const std::string& texture);

    GameLayer& battle_;
    eng::RefPtr<eng::Node> root_;
    eng::RefPtr<eng::Node> recordLine_;
    eng::ui::LoadingBar* hpBar_ = nullptr;
    eng::ui::LoadingBar* hpBar2_ = nullptr;
    eng::ui::TextAtlas* hpMark_ = nullptr;
    eng::ui::TextAtlas* score_ = nullptr;
    eng::ui::TextAtlas* distance_ = nullptr;
    eng::ui::TextAtlas* stars_ = nullptr;
    eng::Node* comboPanel_ = nullptr;
    eng::ui::TextAtlas* comboCount_ = nullptr;
    eng::Node* recordHead_ = nullptr;
    eng::ui::TextAtlas* recordLeft_ = nullptr;
    eng::Node* recordKm_ = nullptr;
    eng::Node* newBadge_ = nullptr;
    eng::Node* bossBar_ = nullptr;
    eng::ui::LoadingBar* bossHp_ = nullptr;
    eng::ProgressTimer* bossTrail_ = nullptr;
    eng::ui::ImageView* element_ = nullptr;
    eng::ui::ImageView* bossName_ = nullptr;
    eng::Node* countdownPanel_ = nullptr;
    eng::ui::Text* countdown_ = nullptr;
    eng::Node* star2_ = nullptr;
    eng::Node* star3_ = nullptr;
    std::string layoutElement_; // the element icon the layout shows (bosses without an element)
    HpAnimation hpAnimation_;
    bool endless_ = false;
    bool newScoreShown_ = false;
    bool recordPassed_ = false;
    bool blinking_ = false;
};
