// The daily sign-in page (10017): the seven-day cycle of "RewardData". Claimed days are grey, the
// day to claim is highlighted; claiming grants the day's reward, moves the cycle on (or ends it
// after the seventh day) and shows the reward in the details pop-up. Menus open on this page on a
// day the player has not signed in yet.
#pragma once
#include <vector>

#include "ui/BaseUI.h"

struct reward_Data;

class UIRewardLayer : public BaseUI {
public:
    static constexpr int kDays = 7;
    static constexpr int kCycleOver = -10; // last sign-in once the seventh reward is claimed

    static UIRewardLayer* create();
    bool init() override;

    // The claim button's work: grant day d, move the cycle, save, show the details pop-up.
    void claim();
    bool hasClaimed() const { return claimed_; }

private:
    void fillPanels();
    void bindPictures();
    void showDetails(int index);
    reward_Data* record(int index) const;

    std::vector<reward_Data*> rewards_;
    bool claimed_ = false;
};
