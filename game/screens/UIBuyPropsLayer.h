// The pre-battle props page (tag 10010): the props on sale for the coming battle with their
// prices and owned counts, the use check boxes of the switchable ones, the random score-or-gold
// bonus of an endless run (the dice), and the start button that loads the battle.
#pragma once
#include <vector>

#include "engine/ui/CheckBox.h"
#include "ui/BaseUI.h"

namespace eng::ui {
class ListView;
class Text;
}
struct props_Data;

class UIBuyPropsLayer : public BaseUI {
public:
    enum FightingType { ENDLESS = 0, STAGE = 1 };

    static UIBuyPropsLayer* creat(int fightingType, int returnPage);
    bool init() override;
    void ChangeClick() override;

    int getFightingType() const { return fightingType_; }
    // Values below 1 count as an endless run.
    void setFightingType(int type) { fightingType_ = type < 1 ? ENDLESS : STAGE; }
    int getReturnPage() const { return returnPage_; }
    // The props listed, in list order.
    const std::vector<props_Data*>& getListedProps() const { return props_; }
    eng::ui::ListView* getList() const { return list_; }
    bool getLastBuySucceeded() const { return lastBuyOk_; }

    void buyCallback(eng::Ref* sender, TouchEventType type);
    void selectCallback(eng::Ref* sender, eng::ui::CheckBox::EventType type);
    void startCallback(eng::Ref* sender, TouchEventType type);
    void backCallback(eng::Ref* sender, TouchEventType type);
    void mainCallback(eng::Ref* sender, TouchEventType type);

    // Owned count of a listed prop (0 for the bonus prop, which is not kept).
    static int ownedCount(int propId);
    // The battle switch a check box sets; false for props without one.
    static bool useSwitch(int propId);
    static void setUseSwitch(int propId, bool on);

private:
    void initBonusTitle();
    void bindButtons();
    void buildList();
    eng::Node* createItem(props_Data* prop);
    void refreshItem(eng::Node* item, props_Data* prop);
    bool pay(props_Data* prop);
    // The currency bar's label after a payment, and the exchange page when the balance is short.
    void refreshCurrency(bool gold);
    void offerCurrency(bool gold);
    void drawBonus();
    void showBonusText();
    void flyBonus(eng::Node* item);
    eng::Node* itemPart(eng::Node* item, const char* name) const;
    props_Data* propOf(eng::Node* item) const;

    int fightingType_ = ENDLESS;
    int returnPage_ = 0;
    std::vector<props_Data*> props_;
    std::vector<eng::Node*> items_; // list items, in the order of props_
    eng::ui::ListView* list_ = nullptr;
    eng::Node* start_ = nullptr;
    eng::Node* bonusTitle_ = nullptr;
    eng::ui::Text* bonusLabel_ = nullptr;
    bool lastBuyOk_ = false;
    bool starting_ = false;
};
