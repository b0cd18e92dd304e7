// The currency bar (tag 10027) at the top of every page that deals with money: the player's gold
// and diamonds, each with a plus button that offers a free top-up on a confirmation board.
#pragma once
#include "ui/BaseUI.h"

namespace eng::ui {
class Text;
}

class UICurrencyLayer : public BaseUI {
public:
    static constexpr int kGoldOffer = 20000;
    static constexpr int kDiamondOffer = 120;

    // `ownerTag`: the screen id of the page that shows the bar (its refreshes go to that page's bar).
    static UICurrencyLayer* creat(int ownerTag);
    bool init() override;

    // Reload a label from the profile and pop its icon.
    void changeGoldNum();
    void changeDianmondNum();

    // The two offers (plus buttons); other pages open them the same way when a price is short.
    void buyGold(eng::Ref* sender, TouchEventType type);
    void buyDiamond(eng::Ref* sender, TouchEventType type);
    // Board handlers: grant, refresh the owner's bar, save.
    void confirmGold(eng::Ref* sender, TouchEventType type);
    void confirmDiamond(eng::Ref* sender, TouchEventType type);

    int getOwnerTag() const { return ownerTag_; }
    // The bar of the page with screen id `ownerTag` in the menu root, or null.
    static UICurrencyLayer* ofPage(int ownerTag);

private:
    static void pop(eng::Node* icon);

    int ownerTag_ = 0;
    eng::ui::Text* gold_ = nullptr;
    eng::ui::Text* diamond_ = nullptr;
    eng::Node* goldIcon_ = nullptr;
    eng::Node* diamondIcon_ = nullptr;
};
