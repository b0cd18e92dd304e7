// The capsule machine (page 10012): the gold draw, the diamond draw (free once in the tutorial) and
// the five-in-a-row draw, each played as the capsule animation and a reveal of the partner with
// its quality frame and stars; "again" repeats the last kind of draw. A drawn partner goes into
// the profile at once and into an empty battle slot on its own.
#pragma once
#include <string>
#include <vector>

#include "screens/PartnerDraw.h"
#include "ui/BaseUI.h"

class PET_DATA;
class UICurrencyLayer;

class UIExtractPartnerLayer : public BaseUI {
public:
    enum DrawKind { NONE = 0, GOLD = 1, DIAMOND = 2, FIVE = 3 };
    static constexpr int kGoldPrice = 2000;
    static constexpr int kDiamondPrice = 40;
    static constexpr int kFiveCount = 5;
    // Five diamond draws at once cost what five single ones do.
    static constexpr int kFivePrice = kFiveCount * kDiamondPrice;
    static constexpr float kFiveInterval = 1.8f;
    static constexpr int kBlackTag = 3234;
    static constexpr int kBlackZ = 2;
    static constexpr int kBlackAlpha = 100;
    static constexpr int kAnimationZ = 10000;
    static constexpr const char* kAnimation = "niudandonghua.csb";
    static constexpr const char* kFreeText = "免费";
    static constexpr int kFiveSequenceTag = 3235;
    static constexpr int kPromptSequenceTag = 3236;
    static constexpr float kPromptGap = 1.0f;

    // `fromBag`: leaving returns to the partner bag.
    static UIExtractPartnerLayer* creat(bool fromBag);
    bool init() override;
    // Input on, then the free draw's tutorial while its flags are set.
    void ChangeClick() override;

    // Leaving returns to the owned-partners list, handing back the side it was filling.
    void setListReturn(int side) { listSide_ = side; }
    int getListReturn() const { return listSide_; }
    bool isFromBag() const { return fromBag_; }
    int getLastKind() const { return lastKind_; }
    bool isRevealing() const { return revealing_ > 0; }
    bool isResultShown() const;
    // The last reveal came from the tutorial's free draw.
    bool isFreeDrawShown() const { return freeShown_; }
    // The partners of the last five-in-a-row draw, in draw order.
    std::vector<PET_DATA*> getFiveList() const;
    // Price shown on a draw panel (the label read back as a number; "免费" reads as 0).
    int goldPrice() const;
    int diamondPrice() const;

    // The draws as their buttons make them.
    void goldDraw();
    void diamondDraw();
    void fiveDraw();
    void again();
    void back();

    void showPetComing(const partnerdraw::Received& drawn);
    void showFivePetComing();
    void showAgainPrice();
    void showPet(const partnerdraw::Received& drawn, eng::Node* animation);
    void showBlackScreen();
    void clearBlackScreen();

private:
    void bindButtons();
    // A draw button: any touch marks the coming partner new, a finished tap runs `action`.
    void bindDraw(const char* path, void (UIExtractPartnerLayer::*action)());
    void showDrawView();
    void showResultView();
    void hideResult();
    void showQuality(PET_DATA* pet);
    void afterReveal(const partnerdraw::Received& drawn);
    void showPrompts(const std::vector<std::string>& prompts);
    void freeDraw();
    // Takes a price; a short balance opens the currency bar's offer and gives false.
    bool pay(bool gold, int price);
    void refund(bool gold, int price);
    void refreshBar(bool gold);
    UICurrencyLayer* bar() const;
    eng::Node* part(const char* path) const;

    bool fromBag_ = false;
    int listSide_ = 0; // 0: not opened from the owned-partners list
    std::vector<partnerdraw::Received> five_;
    int lastKind_ = NONE;
    bool freeShown_ = false;
    int revealing_ = 0; // reveals started and not yet shown
};
