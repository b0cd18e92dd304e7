// Partner property (page 10008): one partner's portrait, quality, stats, skill and introduction,
// with its upgrade (gold), one-click max level (diamonds by star rank), sale, rest and deployment
// into either slot. Opened from the handbook it shows the kind's record only. The page keeps the
// partner's instance number, never a pointer, so a partner sold or gone cannot be reached.
#pragma once
#include <string>

#include "ui/BaseUI.h"

class PET_DATA;
struct pet_BaseData;
class UICurrencyLayer;

class UIPartnerPropertyLayer : public BaseUI {
public:
    enum Caller { FROM_BAG = 1, FROM_CHOOSE = 2, FROM_HANDBOOK = 3, FROM_LIST = 4 };
    static constexpr const char* kLayout = "UI/partnerproperty.csb";
    static constexpr const char* kUpgradeParticle = "particle/ui_anniutx3.plist";
    static constexpr float kParticleAbove = 10;

    // One-click max level: the diamonds it costs by star rank; 0 when the rank has no offer.
    static int maxLevelPrice(int stars);
    // The board's question for a rank with an offer.
    static std::string maxLevelText(int stars);

    // `id`: the partner's instance number, or a kind id for the handbook (caller 3).
    static UIPartnerPropertyLayer* creat(int id, int caller);
    bool init() override;

    int getCaller() const { return caller_; }
    int getId() const { return id_; }
    // The owned partner shown (null from the handbook or once it is gone).
    PET_DATA* getPet() const;

    void upgrade();
    void offerMaxLevel();
    void sell();
    void rest();
    void deployLeft();
    void deployRight();
    void back();

    // Board handlers.
    void confirmMaxLevel(eng::Ref* sender, TouchEventType type);
    void confirmSell(eng::Ref* sender, TouchEventType type);

private:
    void bindButtons();
    void showKind(const pet_BaseData& base);
    void showPartner(PET_DATA* pet);
    void showLevel(PET_DATA* pet);
    void showSkill(int skillId);
    void showSlotButtons(PET_DATA* pet);
    void deploy(bool left);
    void playUpgradeParticle();
    void leaveTo(int caller);
    UICurrencyLayer* bar() const;
    void show(const char* name, bool visible);
    void setText(const char* name, const std::string& text);
    void setLevelText(int level, int maxLevel);

    int id_ = 0;
    int caller_ = FROM_BAG;
};
