// The owned-partners list (page 10007, one instance): the owned partners that fly in neither
// slot, nine to a page; an item's picture opens its property page and its deploy button puts it
// into the side the selection page asked for. The list follows the profile's partner set while
// it is shown and is rebuilt from it whenever it is shown again.
#pragma once
#include <vector>

#include "screens/PartnerPages.h"
#include "ui/BaseUI.h"

class PET_DATA;
namespace eng::ui {
class PageView;
}

class UIHasPartnerLayer : public BaseUI {
public:
    enum Side { LEFT = 1, RIGHT = 2 }; // any value other than 1 fills the right slot
    static constexpr const char* kLayout = "UI/yiyouhuoban.csb";

    // The one page (created on first use; it stays where it is).
    static UIHasPartnerLayer* getInstance();
    bool init() override;
    void onEnter() override;
    void onExit() override;

    void setSide(int side) { side_ = side; }
    int getSide() const { return side_; }

    // Rebuilds the pages from the given owned partners, leaving out the two deployed ones.
    void updataList(const std::vector<PET_DATA*>& partners);
    // The partners listed, in list order.
    const std::vector<PET_DATA*>& getListed() const { return listed_; }
    eng::ui::PageView* getPageView() const { return view_; }

    // Puts listed partner i into the side, then switches to the selection page.
    void deploy(size_t i);

private:
    void bindButtons();
    void openProperty(PET_DATA* pet);
    void showPageLabels();

    int side_ = LEFT;
    std::vector<PET_DATA*> listed_; // owned by the profile
    eng::ui::PageView* view_ = nullptr;
    partnerpages::ListWatch watch_;
};
