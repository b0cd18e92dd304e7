// The gift details pop-up (tag 10028): the contents of one gift pack, two lines to a row, with a
// confirm and a cancel button. Kind 1 offers a pack to buy, kind 2 a pack to claim, kind 3 a pack
// to claim that cannot be declined (the redeem mode, for a pack that a gift code brought). The
// opener hands in what confirming does (the shop's grant, the gift list's claim); without it the
// pop-up grants the pack itself and refreshes the menus' currency bars.
#pragma once
#include <functional>
#include <string>

#include "ui/BaseUI.h"

namespace eng::ui {
class ListView;
}
struct shop_Data;

class UIGiftsDetailsLayer : public BaseUI {
public:
    enum Kind { BUY = 1, CLAIM = 2, REDEEM = 3 };
    // The opener's confirm action, given the pack id; it runs before the pop-up closes.
    using ConfirmAction = std::function<void(int packId)>;

    // Null when the pack is not in the gift table. The caller adds the pop-up (tag 10028).
    static UIGiftsDetailsLayer* creat(int kind, int packId, ConfirmAction confirm = nullptr);
    // The redeem mode: the pop-up of a pack, opened on the running scene at z 5 with tag 10028
    // (one at a time); confirming grants the pack. Null when the pack is unknown.
    static UIGiftsDetailsLayer* openRedeem(int packId);
    bool init() override;

    int getKind() const { return kind_; }
    int getPackId() const { return packId_; }
    eng::ui::ListView* getList() const { return list_; }

    // What confirming does without an opener's action: every line granted, the bought list, the
    // new-player pack's finished mark, the currency bars and the main menu's gift item.
    static void grantPack(shop_Data* pack);

    // The picture, name and amount text of one content line.
    struct Line {
        std::string picture;
        std::string name;
        std::string amount;
        bool framed = false; // a partner or heroine portrait, shown in the portrait frame
    };
    static Line describeLine(int kind, int item, int num);

private:
    void fillList(shop_Data* pack);
    void fitToRows();
    eng::Node* createRow(const Line* left, const Line* right);
    void showKind();
    void confirm();
    void close();

    int kind_ = BUY;
    int packId_ = 0;
    ConfirmAction confirm_;
    eng::ui::ListView* list_ = nullptr;
    bool done_ = false;
};
