// The loading screen between the menus and a battle: frees what is no longer used, loads the
// pictures and sprite sheets of what comes next (one piece per tick, sheets asynchronously) and
// then creates the battle or the menu root. The first load also builds the tables and the profile.
#pragma once
#include <string>
#include <vector>

#include "ui/BaseUI.h"

namespace eng {
class Texture;
namespace ui {
class LoadingBar;
class Text;
}
}

class LoadingLayer : public BaseUI {
public:
    enum Mode { BATTLE = 1, MENUS = 2 };
    // The last three steps of a menu load build the partner list pages, after the last sheet.
    static constexpr int kMenuSteps = 30;
    static constexpr int kHandBookStep = kMenuSteps - 3;
    static constexpr int kPartnerBagStep = kMenuSteps - 2;
    static constexpr int kHasPartnerStep = kMenuSteps - 1;
    static const std::vector<std::string>& battleSheets();
    static const std::vector<std::string>& menuSheets();

    static LoadingLayer* create(int mode, int target, bool firstLoad, int previousStageType = -1);
    // Removes the old layer and shows the loading page over the running scene.
    static void ChangeLayerWithLoading(eng::Node* oldLayer, int mode, int target, bool firstLoad);

    bool init() override;
    void updateLoad(float dt);
    void loading();
    void goonLoad(bool advanceSheet);
    void plistImageAsyncCallback(eng::Texture* texture);

    int getStep() const { return step_; }
    int getMode() const { return mode_; }
    int getTarget() const { return target_; }
    // The stage type of the battle this load leaves (-1 when it leaves the menus).
    int getPreviousStageType() const { return previousStageType_; }
    int getTotalSteps() const { return total_; }
    bool isBusy() const { return busy_; }
    const std::string& getTipText() const { return tipText_; }

private:
    void finish();
    void loadTextures(const std::vector<std::string>& names);
    void loadNextSheet();

    int mode_ = MENUS;
    int target_ = 0;
    int previousStageType_ = -1;
    bool firstLoad_ = false;
    int step_ = 0;
    int total_ = 100;
    int sheet_ = 0;
    bool busy_ = false;
    bool finished_ = false;
    std::string tipText_;
    std::string pendingSheet_;
    eng::ui::LoadingBar* bar_ = nullptr;
    eng::ui::Text* percent_ = nullptr;
    eng::Node* cursor_ = nullptr;
    float cursorStartX_ = 0;
};
