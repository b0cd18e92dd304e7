// The gift list (page 10020): the one-time gift packs (type 2) not yet claimed, each opening its
// details pop-up, whose confirm claims the pack; a hint stands in for an empty list. The main
// menu's gift item leads here once the new-player pack has been taken.
#pragma once
#include <vector>

#include "ui/BaseUI.h"

namespace eng::ui {
class ListView;
}
struct shop_Data;

class UIGiftsLayer : public BaseUI {
public:
    static constexpr int kGiftPackType = 2;
    static constexpr const char* kEmptyHint = "暂无礼包可以领取！";

    static UIGiftsLayer* create();
    bool init() override;

    // The packs of the list, in table order: type 2 and not in the finished list.
    static std::vector<shop_Data*> packsToClaim();
    // The details pop-up of a listed pack.
    void openPack(int packId);
    // What the pop-up's confirm does: grants the pack, marks it finished, takes it off the list.
    void claim(int packId);

    eng::ui::ListView* getList() const { return list_; }
    // The pack id of each item, in list order.
    const std::vector<int>& getListedPacks() const { return listed_; }

private:
    void buildList();
    eng::Node* createItem(shop_Data* pack);
    void refreshHint();

    eng::ui::ListView* list_ = nullptr;
    std::vector<int> listed_;
};
