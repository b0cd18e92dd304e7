// The tally that closes an endless run: the score and the stage reached, the gold reward (paid
// into the profile here), five detail rows, the active score and gold bonuses, new personal bests
// of distance, stage and score (stored in the profile, announced, and sent to the leaderboard when
// the player is registered), and the ways on: back to the main menu or another run. A player
// without a server id gets the nickname page over the tally.
#pragma once
#include <string>

#include "platform/HttpClient.h"
#include "ui/BaseUI.h"

class GameClearing : public BaseUI {
public:
    static constexpr const char* kLayout = "UI/jieguo.csb";
    static constexpr const char* kNewBestTitle = "jg_04.png";
    static constexpr int kNickNameZ = 100;

    // Null when the layout cannot be loaded.
    static GameClearing* create();
    bool init() override;

    void BackToMainCallBack(eng::Ref* sender, TouchEventType type);
    void NextCallBack(eng::Ref* sender, TouchEventType type);
    // Completion of a leaderboard upload; touches only the profile, so it may run after the
    // panel has gone.
    void updataCallback(eng::Node* node, const platform::HttpResponse& response);

    int getGold() const { return gold_; }
    bool isNewBest() const { return newBest_; }

    // "积分加成 20%" and / or "金币加成 50%" (one per line) for bonuses other than 100.
    static std::string bonusText(int scoreBonus, int goldBonus);

private:
    void wireButtons();
    void openNickName();
    void recordBests();
    void showNewBest();
    void showStage();
    void payGold();
    void fillDetails();
    void showBonus();
    void leaveTo(int page);

    int gold_ = 0;
    bool newBest_ = false;
    bool leaving_ = false;
};
