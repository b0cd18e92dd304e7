// The reward details pop-up (tag 10024) over the page that opened it: a reward's picture on a
// turning halo, its name, amount and description, with fireworks. A claimed reward titles it
// "received" and its button moves on (from the sign-in page to the gift offer); a described one
// only closes.
#pragma once
#include <string>

#include "ui/BaseUI.h"

class UIRewardDetailsLayer : public BaseUI {
public:
    static constexpr const char* kTallPicture = "mr_tu5.png"; // shown 40 points taller

    static UIRewardDetailsLayer* creat(int page, const std::string& picture, const std::string& name,
                                       const std::string& amountLabel, const std::string& description, int amount,
                                       bool claimed, int nextPage);
    bool init() override;
    bool isClaimed() const { return claimed_; }

private:
    void fill();
    void fireworks();
    void burst();
    void next();

    int page_ = 0;
    std::string picture_, name_, amountLabel_, description_;
    int amount_ = 0;
    bool claimed_ = false;
    int nextPage_ = 0;
};
