// The handbook (page 10011, one instance): every partner kind of the partner table, nine to a
// page; kinds never owned are tinted grey. A kind opens its record on the property page.
#pragma once
#include <vector>

#include "screens/PartnerPages.h"
#include "ui/BaseUI.h"

class PET_DATA;
namespace eng::ui {
class PageView;
}

class UIHandBookLayer : public BaseUI {
public:
    static constexpr const char* kLayout = "UI/tujian.csb";

    static UIHandBookLayer* getInstance();
    bool init() override;
    void onEnter() override;
    void onExit() override;

    // Rebuilds the pages from the partner table and the kinds the profile has ever owned.
    void updataList(const std::vector<int>& knownKinds);
    eng::ui::PageView* getPageView() const { return view_; }
    // Kind ids in page order.
    const std::vector<int>& getKinds() const { return kinds_; }

private:
    void bindButtons();
    void openKind(int kind);

    eng::ui::PageView* view_ = nullptr;
    std::vector<int> kinds_;
    partnerpages::ListWatch watch_;
};
