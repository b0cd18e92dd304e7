// The shop (page 10019): five gift packs, two of them one-time value packs (a heroine, a
// partner). Confirming an offer grants the pack line by line through buyGift, which the other
// pages that grant packs use as well.
#pragma once
#include "ui/BaseUI.h"

struct shop_Data;

class UIShopLayer : public BaseUI {
public:
    static constexpr int kPlanePack = 91004;
    static constexpr int kPetPack = 91005;
    static constexpr int kLuxuryPack = 91001;
    static constexpr int kClassicPack = 91002;
    static constexpr int kNewPlayerPack = 90001;

    static UIShopLayer* create();
    bool init() override;

    // Grants every content line of a pack, then plays the gift sound, prompts and records the
    // pack as bought.
    static void buyGift(shop_Data* pack);
    // Grants every content line of a pack, nothing else (the gift list claims packs this way).
    static void grantLines(shop_Data* pack);
    // The pack record of the gift table, or null.
    static shop_Data* findPack(int packId);

    // The offer of a pack: a prompt for a one-time pack already granted, else a confirmation board
    // (the heroine and partner packs) or the pack's details pop-up (tag 10028, the gift packs).
    void offer(int packId);
    // Grants a pack as the confirmed offer does (finished list, bought plane, save, bar).
    void grant(int packId);
    int getPendingPack() const { return pending_; }

    void confirmCallback(eng::Ref* sender, TouchEventType type);
    void BackCallback(eng::Ref* sender, TouchEventType type);

private:
    void bindOffers();
    void fillLabels();
    static bool isOneTime(int packId);
    static void grantLine(int kind, int item, int num, int level);
    void refreshCurrency();

    int pending_ = 0;
};
