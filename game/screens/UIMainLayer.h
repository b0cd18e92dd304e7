// The main menu (page 10002), the hub between battles: quick battle and stage mode, a bottom row
// and a side column of round items leading to the other pages, the currency bar, and badges that
// tell the player something can be claimed. Rebuilt on every visit, so badges are always fresh.
#pragma once
#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "ui/BaseUI.h"

namespace eng::ui {
class Layout;
class ListView;
}
class UICurrencyLayer;

class UIMainLayer : public BaseUI {
public:
    // Item pictures, which are also how a script or a test finds an item.
    static constexpr const char* kCharacters = "tu_jiaose.png";
    static constexpr const char* kPartners = "tu_huoban.png";
    static constexpr const char* kShop = "tu_shangcheng.png";
    static constexpr const char* kLeaderboard = "tu_paihang.png";
    static constexpr const char* kOther = "tu_qita.png";
    static constexpr const char* kInviteCode = "tu_yaoqingma.png";
    static constexpr const char* kGift = "tu_libao.png";
    static constexpr const char* kAchievements = "tu_chengjiu.png";
    static constexpr int kNewPlayerPack = 90001;

    static UIMainLayer* create();
    bool init() override;
    // Input on, then the first tutorial that is due.
    void ChangeClick() override;
    // A copy of the bottom row's items (each retained by the copy).
    virtual eng::RefVector<eng::ui::Layout> getVec_di();

    // A round item: the picture as a button at scale 1.4 in a layout of its size, the shadow
    // "yingzi" under it and the red point "redpoint" on its upper edge.
    eng::ui::Layout* createItem(const std::string& picture, std::function<void()> handler);
    // True when an achievement is reached but not claimed.
    bool achieveIsFinish();
    // True when the gift offered by the menu has been taken: a pack listed before the first
    // one-time pack (the new-player pack) is in the finished list.
    bool giftsIsGet();

    // Counter badges: unclaimed type-2 packs, and unbought shop records other than type 4.
    static int giftCount();
    static int shopCount();

    eng::ui::ListView* getBottomList() const { return bottom_; }
    eng::ui::ListView* getSideList() const { return side_; }
    // The item whose button shows `picture`, in either list, or null.
    eng::ui::Layout* itemFor(const std::string& picture) const;
    UICurrencyLayer* getCurrency() const { return currency_; }

    // After the new-player gift was claimed elsewhere: the gift item stops calling for attention.
    void stopGiftAttention();

private:
    void bindModes();
    // The current heroine on the heroine panel, which opens the character screen.
    void showHeroine();
    void buildLists();
    void showBadges();
    void openingAnimation();
    void openOther();
    void openInviteCode();
    void openGift();
    void startGuide();
    static void attention(eng::ui::Layout* item);
    static void fillCounter(eng::Node* point, int count);
    static void fitList(eng::ui::ListView* list);

    UICurrencyLayer* currency_ = nullptr;
    eng::ui::ListView* bottom_ = nullptr;
    eng::ui::ListView* side_ = nullptr;
    eng::RefVector<eng::ui::Layout> bottomItems_;
    eng::RefVector<eng::ui::Layout> sideItems_;
    bool giftsGet_ = false;
};
