// The currency exchange page (tag 10016): the offers of the exchange table in one of two modes.
// In the gold mode the player trades diamonds for gold (too few diamonds open the currency bar's
// diamond offer); in the diamond mode the offers grant diamonds (this build grants, it does not
// sell). Closing returns to the page that opened it, rebuilt as that page needs.
//
// Pages open it with `open` (their own page, the mode) or, when a price is short, with
// `openForShortage` (gold short: the gold mode, diamonds short: the diamond mode). The switch is
// made at the start of the next frame, so a page may call either from inside its own handlers.
#pragma once
#include <vector>

#include "engine/ui/ScrollView.h"
#include "ui/BaseUI.h"

struct recharge_Data;
class UICurrencyLayer;

class UIRechargeLayer : public BaseUI {
public:
    enum Mode { DIAMOND_MODE = 0, GOLD_MODE = 1 };

    // `mode`: 1 the gold mode, any other value the diamond mode; `openingPageId` the page that
    // closing returns to; `cameFromBag` handed back to the capsule machine on return.
    static UIRechargeLayer* creat(int mode, int openingPageId, bool cameFromBag);
    bool init() override;

    // Opens the page over `opener` (a page of the menu root, found by its tag), replacing an
    // exchange page already there. Returns the page, or null without a menu root.
    static UIRechargeLayer* open(int mode, BaseUI* opener, bool cameFromBag = false);
    // A price the opener could not pay: the gold mode when gold was short, else the diamond mode.
    static UIRechargeLayer* openForShortage(bool goldShort, BaseUI* opener, bool cameFromBag = false);

    // What the opening page needs to be rebuilt on return: the partner property page its partner
    // (instance number) and caller, the props page its fighting type and return page, the capsule
    // machine the side of the owned-partners list it fills.
    void setPartner(int instance, int slot);
    void setPropsPage(int fightingType, int returnPage);
    void setListReturn(int side) { listSide_ = side; }

    // One offer item (`index` in table order); its button passes touches to the list.
    eng::Node* createItem(int mode, recharge_Data* record, int index);
    void selectedItemEvent(eng::Ref* sender, eng::ui::ListView::EventType type);
    // Chooses the offer at `index`, as a tap on it does.
    void choose(int index);
    void showResult(int n);
    void backCallback(eng::Ref* sender, TouchEventType type);

    int getMode() const { return mode_; }
    bool isGoldMode() const { return mode_ == GOLD_MODE; }
    int getOpeningPage() const { return openingPage_; }
    bool getCameFromBag() const { return cameFromBag_; }
    eng::ui::ListView* getList() const { return list_; }
    UICurrencyLayer* getCurrency() const { return currency_; }

private:
    void buildList();
    void refreshBar();
    BaseUI* returnPage() const;

    UICurrencyLayer* currency_ = nullptr;
    int petInstance_ = 0;
    int petSlot_ = 0;
    int mode_ = DIAMOND_MODE;
    bool cameFromBag_ = false;
    int openingPage_ = 0;
    eng::ui::ListView* list_ = nullptr;
    std::vector<recharge_Data*> offers_;
    std::vector<eng::Node*> items_;
    // The props page's own arguments: a stage props page goes back to the mission map.
    int propsFighting_ = 0;
    int propsReturn_ = 0;
    int listSide_ = 0;
    bool leaving_ = false;
};
