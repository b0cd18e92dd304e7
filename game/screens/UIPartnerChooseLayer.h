// Partner selection (page 10003): the heroine who flies next with her showcase, and the two battle
// slots beside her. A filled slot shows its partner (level, attack, portrait, quality frame) with
// a showcase of it firing; an empty one offers to choose a partner from the owned-partners list.
// The bag and the capsule machine open from here.
#pragma once
#include "ui/BaseUI.h"

class PET_DATA;

class UIPartnerChooseLayer : public BaseUI {
public:
    enum Slot { LEFT = 1, RIGHT = 2 };
    static constexpr const char* kLayout = "UI/huobanchoose.csb";
    // Showcase tags, places and kill heights.
    static constexpr int kHeroineTag = 10101;
    static constexpr int kLeftShowcaseTag = 10201;
    static constexpr int kRightShowcaseTag = 10202;
    static constexpr float kHeroineAbove = 100;
    static constexpr float kHeroineBulletHeight = 180;
    static constexpr float kHeroineScale = 0.8f;
    static constexpr float kPartnerAbove = 60;
    static constexpr float kPartnerBulletHeight = 220;
    static constexpr float kPartnerScale = 1.25f;

    static UIPartnerChooseLayer* create();
    bool init() override;
    // Input on, then the free draw's or the first battle's tutorial step while its flags are set.
    void ChangeClick() override;

    // Shows a slot as the profile has it.
    void showSlot(int slot);
    PET_DATA* slotPartner(int slot) const;
    eng::Node* getShowcase(int slot) const;

private:
    struct SlotParts;
    SlotParts parts(int slot) const;
    void bindButtons();
    void bindSlot(int slot);
    void showHeroine();
    void addShowcase(int slot, PET_DATA* pet);
    void choose(int slot);
    void cancel(int slot);
    void openProperty(int slot);
    // A point of a layout node in this page's space.
    eng::Vec2 placeOf(eng::Node* n, const eng::Vec2& offset) const;
};
