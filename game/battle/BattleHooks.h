// What the battle asks of the HUD and of the result, revive and pause panels. The battle calls
// these at the moments its flow names; until the HUD layout and the panel pages are installed
// (GameLayer::setHud / setPanels) the defaults show nothing, and a panel that is not built leaves
// the battle paused on its final state.
#pragma once
#include <string>

namespace eng {
class Node;
}
class GameLayer;

class BattleHud {
public:
    virtual ~BattleHud() = default;
    virtual void createFightUI(GameLayer* battle) {}
    virtual void changeScore(float score) {}
    virtual void changeStars(int stars) {}
    virtual void changeDis(float distance) {}
    // Per-frame from addDis: the record line of an endless run.
    virtual void distanceStep(float step) {}
    virtual void stepHpAnimation() {}
    virtual void changeHpPercnet(float percent, bool animate) {}
    virtual void showKillAnimation(int combo) {}
    virtual void delKillAnimation() {}
    virtual void showBossHP(bool show) {}
    virtual void changeBossHP(float percent) {}
    virtual void changeBossTime(int seconds, int stars) {}
    virtual void showBlackScreen() {}
    virtual void clearBlackScreen() {}
    // The segment evaluation board; it calls battle->changeMap() when it is done.
    virtual void showEvaluation(GameLayer* battle, int stars, int score);
    // A buff icon; an icon with a time calls GameLayer::removeEffectIcon(tag) when it runs out.
    virtual void showEffectIcon(const std::string& picture, float seconds, int tag) {}
    // Takes the icon away (nothing else).
    virtual void removeEffectIcon(int tag) {}
    // False while no icon row exists: the battle then times the revive dash itself.
    virtual bool timesIcons() const { return false; }
    // Fill of the sprint icon 10004, 0 to 100.
    virtual void setSprintIconPercent(float percent) {}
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
    // Tutorial overlays: "GuideIntroduce" with a step, "GuideBallBoss".
    virtual eng::Node* createGuide(const std::string& name, int step) { return nullptr; }
};
