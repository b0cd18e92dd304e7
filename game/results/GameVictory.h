// The panel of a won stage mission: the star rating with its animation, the score, the gold
// reward (paid into the profile here), four detail rows, the mission's stars recorded (and saved
// when they improved), and the way back to the mission map, or to the main menu while the
// upgrade tutorial runs.
#pragma once
#include "ui/BaseUI.h"

class GameVictory : public BaseUI {
public:
    // Rating 1 to 3 for the mission id; null when the layout cannot be loaded.
    static GameVictory* create(int stars, int missionId);
    bool init(int stars, int missionId);
    void BackToMainCallBack(eng::Ref* sender, TouchEventType type);

    int getGold() const { return gold_; }
    int getRating() const { return rating_; }

private:
    void showScore();
    void payGold();
    void fillDetails();
    void playStars();
    void recordMission(int missionId);

    int rating_ = 1;
    int gold_ = 0;
    bool leaving_ = false;
};
