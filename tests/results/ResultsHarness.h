// A real battle with the game's result panels installed, on quiet stage scripts (one boss far
// beyond any flight: nothing attacks), the built assets, a scratch profile and recording audio
// and analytics. Tests kill the heroine, win the mission and press the panels' buttons.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "battle/GameLayer.h"
#include "tests/support/GameHost.h"

class PlayerPlane;
class BaseUI;

namespace resultstest {

class ResultsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    GameLayer* startBattle(int stageType, int missionId = 11001);
    bool runEntrance(int limit = 600);
    void step(int frames = 1);
    // Kills the heroine and steps until the battle has answered her death.
    void killHeroine();
    // The panel on the battle at z 10000 of that class (null when there is none).
    template <class T> T* panel() const {
        if (!battle) return nullptr;
        for (eng::Node* c : battle->getChildren())
            if (auto* p = dynamic_cast<T*>(c)) return p;
        return nullptr;
    }
    // Releases a button of a page as a finger would (its touch handler's ENDED).
    void press(BaseUI* page, const std::string& holder, const std::string& name);
    bool playedEffect(int id) const;
    int countEffect(int id) const;
    PlayerPlane* heroine() const;

    GameLayer* battle = nullptr;
    gamehost::Services services;
};

} // namespace resultstest
