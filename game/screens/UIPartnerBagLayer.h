// The partner bag (page 10009, one instance): every owned partner in 54 places over six pages, the
// deployed ones first; the sell mode, where the undeployed partners get check boxes and the
// ticked ones are sold together after a confirmation; the way to the handbook and the capsule
// machine. The bag follows the profile's partner set while it is shown and is rebuilt whenever
// it is shown again (which also ends a sell mode left open).
#pragma once
#include <vector>

#include "screens/PartnerPages.h"
#include "ui/BaseUI.h"

class PET_DATA;
class SinglePack_bag;
namespace eng::ui {
class PageView;
}

class UIPartnerBagLayer : public BaseUI {
public:
    static constexpr int kPages = 6;
    static constexpr int kCapacity = 54;
    static constexpr const char* kLayout = "UI/huobanlist.csb";

    static UIPartnerBagLayer* getInstance();
    bool init() override;
    void onEnter() override;
    void onExit() override;

    // Rebuilds the places from the given owned partners (the deployed ones first).
    void upDataList(const std::vector<PET_DATA*>& partners);
    eng::ui::PageView* getPageView() const { return view_; }
    // The partners shown, in place order.
    std::vector<PET_DATA*> getShown() const;
    SinglePack_bag* itemOf(PET_DATA* pet) const;

    bool isSellMode() const { return sellMode_; }
    void setSellMode(bool on);
    int getSelectedCount() const { return selectedCount_; }
    int getSelectedTotal() const { return selectedTotal_; }
    // A sale box ticked (true) or unticked (false).
    void tick(PET_DATA* pet, bool on);
    // The draw button: the capsule machine, or in sell mode the sale's confirmation.
    void drawOrConfirm();
    void confirmSale(eng::Ref* sender, TouchEventType type);

private:
    void bindButtons();
    void openProperty(PET_DATA* pet);
    void showCounters();
    void showCurrency(bool popGold, bool popDiamond);
    void showSellButtons();

    eng::ui::PageView* view_ = nullptr;
    std::vector<SinglePack_bag*> items_; // children of the pages
    bool sellMode_ = false;
    std::vector<int> selected_; // instance numbers of the ticked partners
    int selectedCount_ = 0;
    int selectedTotal_ = 0;
    bool selling_ = false; // the sale removes partners: one rebuild at its end
    partnerpages::ListWatch watch_;
};
