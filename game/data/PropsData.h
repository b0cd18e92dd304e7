// Props ("json/item.json", ids from 30001): pre-battle props, drop items and reward items.
#pragma once
#include <string>
#include <vector>

#include "data/GameData.h"

// Prop ids the game counts in the profile (the battle's pick-up kinds are Item's).
namespace prop {
constexpr int kDice = 30001;
constexpr int kStartDash = 30002; // the sprint offered at the start of a run
constexpr int kBomb = 30003;
constexpr int kRelay = 30004;     // another heroine takes over at a death
constexpr int kShield = 30005;    // one-hit shield at the start of an endless run
constexpr int kReviveDash = 30006;
constexpr int kDoubleHp = 30020;
} // namespace prop

struct props_Data {
    int id = -1;
    std::string name;
    std::string image;
    std::string effect; // layout of the animated drop item
    int ownMax = -1;
    int overlayMax = 999;
    std::string description;
    int trigger = -1;
    int gain = -1;      // 1: offered before an endless run
    int priceType = -1; // 1 gold, otherwise diamonds
    int priceNum = -1;
    int width = 0, height = 0; // drop item size in battle
    int isSelectable = -1;     // 1: the prop screen offers its check box
};

class PropsData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<props_Data*> getAllPropsData() { return props_.all(); }
    props_Data* getDataById(int id) const;

private:
    RecordList<props_Data> props_;
};
