// What the battle asks of its HUD and of the result, revive and pause panels, at the moments its
// flow names. Every battle makes its own HUD (FightHud); the panels are installed with
// GameLayer::setPanels, and until then the defaults show nothing and a panel that is not built
// leaves the battle paused on its final state.
#pragma once
#include <cstdint>
#include <string>

#include "engine/base/Types.h"

namespace eng {
class Node;
}

class BattleHud {
public:
    virtual ~BattleHud() = default;
    // Builds the HUD on the battle's UI layer (once, from the battle's initialisation).
    virtual void createFightUI() = 0;
    virtual void changeScore(float score) = 0;
    virtual void changeStars(int stars) = 0;
    virtual void changeDis(float distance) = 0;
    // Per frame from addDis: the record line of an endless run.
    virtual void distanceStep(float step) = 0;
    // Per frame from the battle's update: the animated hit-point change.
    virtual void stepHpAnimation() = 0;
    virtual void changeHpPercnet(float percent, bool animate) = 0;
    virtual void showKillAnimation(int combo) = 0;
    virtual void delKillAnimation() = 0;
    virtual void showBossHP(bool show) = 0;
    virtual void changeBossHP(float percent) = 0;
    virtual void changeBossTime(int seconds, int stars) = 0;
    virtual void showBlackScreen() = 0;
    virtual void clearBlackScreen() = 0;
    // The segment evaluation board; the battle changes the map when it is done.
    virtual void showEvaluation(int stars, int score) = 0;
};

class BattlePanels {
public:
    virtual ~BattlePanels() = default;
    // Each returns the panel node (the battle adds it) or null when none is shown.
    virtual eng::Node* createVictory(int rating, int missionId) { return nullptr; }
    virtual eng::Node* createGameOver() { return nullptr; }
    virtual eng::Node* createDeadContinue() { return nullptr; }
    virtual eng::Node* createClearing() { return nullptr; }
    virtual eng::Node* createFail() { return nullptr; }
    virtual eng::Node* createPause() { return nullptr; }
    // Tutorial overlays: "GuideIntroduce" with a step, "GuideBallBoss", "GuideBallFull" with the
    // ball kind, "GuideStrong" with the result panel's kind; null when none is shown (one shows
    // already).
    virtual eng::Node* createGuide(const std::string& name, int step) { return nullptr; }
    // The drop tutorials ("GuideBall"): kind 1 a spirit ball dropped at `at` with its animation
    // layout, kind 2 an item.
    virtual eng::Node* createBallGuide(const eng::Vec2& at, const std::string& effect, int kind) { return nullptr; }
};

class GameLayer;

// Who follows each battle from outside it (the replay recorder and player). Told as a battle
// starts to build, before anything in it draws at random or reads the profile (the observer may
// replace the battle's seed: a replay flies the recorded one), when it finishes (victory, defeat,
// the tally), and when it goes (finished or not).
class BattleObserver {
public:
    virtual ~BattleObserver() = default;
    virtual void battleStarting(GameLayer& battle, uint64_t& seed) {}
    virtual void battleFinished(GameLayer& battle) {}
    virtual void battleGone(GameLayer& battle) {}
};
