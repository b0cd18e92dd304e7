// The achievement page (page 10014): one goal of each chain of the achievement table (goals of one
// trigger type in a row; the next shows once the one before is claimed), reached goals first, each
// with its progress bar and reward. Tapping a reached goal claims its reward, unless the list
// moved under the finger (4 units or more between touch-down and release).
#pragma once
#include <vector>

#include "ui/BaseUI.h"

namespace eng::ui {
class ListView;
}
struct achievement_Data;

class UIAchievementLayer : public BaseUI {
public:
    static constexpr float kScrollGuard = 4; // units an item may move under a tap that claims

    static UIAchievementLayer* create();
    bool init() override;

    // The goals the list shows, in list order: the first unclaimed goal of each chain, the
    // reached ones before the others (the last reached first).
    static std::vector<achievement_Data*> shownGoals();
    // Rebuilds the list from the profile and scrolls it to the top.
    void refreshList();
    // A tap on the goal's item: its position at touch-down and at release, in the page's space.
    void claim(achievement_Data* goal, float downY, float upY);

    eng::ui::ListView* getList() const { return list_; }
    // The goal of each item, in list order.
    const std::vector<achievement_Data*>& getGoals() const { return goals_; }

private:
    eng::Node* createItem(achievement_Data* goal);
    void fillItem(eng::Node* area, achievement_Data* goal);
    static void grantReward(const achievement_Data& goal);

    eng::ui::ListView* list_ = nullptr;
    std::vector<achievement_Data*> goals_;
};
