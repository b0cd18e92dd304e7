// The notice board (tag 10006), used two ways: the gift offer that grants the new-player pack
// (after a claimed daily reward, and from the main menu's gift item), and the contact card with the
// customer-service details (from the "more" menu). Both lead back to the main menu.
#pragma once
#include "ui/BaseUI.h"

class UIAnnouncementLayer : public BaseUI {
public:
    static constexpr int kGiftOffer = 10002;
    static constexpr int kContactCard = 10005;
    static constexpr int kNewPlayerPack = 90001;

    // `kind`: kGiftOffer, kContactCard; any other kind shows the layout as it is.
    static UIAnnouncementLayer* creat(int kind);
    bool init() override;
    int getKind() const { return kind_; }
    // The contact card's text.
    static std::string contactText();

private:
    void showOffer();
    void showContact();
    void claimOffer();
    static void toMainMenu();

    int kind_ = 0;
    eng::Node* picture_ = nullptr;
};
