/*
 * Lays the owned partners out on pages and lets the player open one, sell a ticked batch or go on
 * to the capsule machine. upDataList is where the items are built; it ends in setSellMode, so a
 * rebuild also empties the selection. Ticks are kept as instance numbers, not pointers, and
 * confirmSale looks each one up again, since the profile can change while the question is on
 * screen. The profile watcher is started in onEnter and stopped in onExit, and selling_ holds its
 * rebuild off while a sale removes partners one by one.
 */
#include "screens/UIPartnerBagLayer.h"

#include <algorithm>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/PetData.h"
#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/PageButtons.h"
#include "screens/PartnerPages.h"
#include "screens/SinglePack.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIRechargeLayer.h"
#include "screens/UIExtractPartnerLayer.h"
#include "screens/UIPartnerPropertyLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

namespace {

BaseUI* make() { return createAndInit<UIPartnerBagLayer>(); }

// A null node or one that is no Text fails the cast and is skipped, so lookups can be passed in
// unchecked.
void setText(Node* n, const std::string& s) {
    if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
}

void pop(Node* n) {
    if (!n) return;
    n->stopAllActions();
    n->setScale(1.0f);
    n->runAction(Sequence::create(ScaleTo::create(0.2f, 1.5f), ScaleTo::create(0.5f, 1.0f)));
}

void closeBoard() {
    if (Scene* s = Director::getInstance()->getRunningScene()) s->removeChildByTag(Util::kBoardTag, true);
}

// Null means the number is no longer owned, which confirmSale takes as a reason to leave it out.
PET_DATA* ownedById(int onlyid) {
    for (PET_DATA* p : BaseGameData::getInstance()->getAllPets())
        if (p && p->onlyid == onlyid) return p;
    return nullptr;
}

} // namespace

// The cast is unchecked and relies on make, the creator given for this screen id, building exactly
// this class.
UIPartnerBagLayer* UIPartnerBagLayer::getInstance() {
    return static_cast<UIPartnerBagLayer*>(BaseUIFactory::singleInstance(screen::kPartnerBag, &make));
}

bool UIPartnerBagLayer::init() {
    if (!BaseUI::init()) return false;
    setTag(screen::kPartnerBag);
    if (!createUI(kLayout, true)) return false;
    view_ = dynamic_cast<ui::PageView*>(getUIbyName("pag_fanye"));
    setText(getUIbyName("tab_shangxian1"), std::to_string(kCapacity));
    bindButtons();
    return true;
}

// The draw button has one handler for both modes; drawOrConfirm picks the meaning at the moment of
// the click, so a mode change needs no new binding.
void UIPartnerBagLayer::bindButtons() {
    pagebutton::bind(this, getUIbyName2("img_fanhui", "btn_close"), sfx::kBack,
                     [] { BaseUIFactory::ChangeLayer(screen::kPartnerBag, screen::kPartnerChoose); }, "back");
    pagebutton::bind(this, getUIbyName("btn_tujian"), sfx::kButton,
                     [] { BaseUIFactory::ChangeLayer(screen::kPartnerBag, screen::kHandBook); }, "handbook tab");
    pagebutton::bind(this, getUIbyName("btn_zhujiemian"), sfx::kButton, [this] { setSellMode(true); }, "sell");
    pagebutton::bind(this, getUIbyName("btn_zhujiemian1"), sfx::kButton, [this] { setSellMode(false); }, "cancel sell");
    pagebutton::bind(this, getUIbyName2("img_chouqu", "btn_chouqu"), sfx::kButton, [this] { drawOrConfirm(); }, "draw");
    // The plus buttons open the exchange page, which comes back to the bag.
    pagebutton::bind(this, getUIbyName2("img_zuo", "btn_jia1"), sfx::kButton,
                     [this] { UIRechargeLayer::open(UIRechargeLayer::GOLD_MODE, this, true); }, "gold plus");
    pagebutton::bind(this, getUIbyName2("img_you", "btn_jia2"), sfx::kButton,
                     [this] { UIRechargeLayer::open(UIRechargeLayer::DIAMOND_MODE, this, true); }, "diamond plus");
    partnerpages::bindTurning(this, view_, getUIbyName("tab_fanyeshu1"), getUIbyName("tab_fanyeshu2"),
                              getUIbyName("btn_prev"), getUIbyName("btn_next"));
}

// The one instance is shown again and again, so the mode left from last time is dropped before the
// watcher starts; a rebuild it triggers then passes normal mode on to the new items.
void UIPartnerBagLayer::onEnter() {
    BaseUI::onEnter();
    sellMode_ = false;
    // A sale refreshes the list itself once every partner sold is gone.
    watch_.start([this] {
        if (!selling_) upDataList(BaseGameData::getInstance()->getAllPets());
    });
    showCurrency(false, false);
}

// The watcher's callback captures this page, and it must not rebuild the list while the page is
// off the stage. onEnter starts it again.
void UIPartnerBagLayer::onExit() {
    watch_.stop();
    BaseUI::onExit();
}

// ---- the places ------------------------------------------------------------------------------

void UIPartnerBagLayer::upDataList(const std::vector<PET_DATA*>& partners) {
    // Deployed partners lead, left before right, and the rest keep their given order. With A, B,
    // C, D owned, C on the left and A on the right, the places read C, A, B, D. A deployed partner
    // missing from the given list is not added.
    BaseGameData* data = BaseGameData::getInstance();
    PET_DATA* left = data->getLeftPet();
    PET_DATA* right = data->getRightPet();
    std::vector<PET_DATA*> order;
    for (PET_DATA* d : {left, right})
        if (d && std::find(partners.begin(), partners.end(), d) != partners.end()) order.push_back(d);
    for (PET_DATA* p : partners)
        if (p && p != left && p != right) order.push_back(p);
    // The cut comes after the ordering, so the deployed partners survive it: of 60 partners the
    // last six get no item.
    if (order.size() > size_t(kCapacity)) order.resize(size_t(kCapacity));

    items_.clear();
    std::vector<Node*> nodes;
    for (PET_DATA* pet : order) {
        const auto deployed = pet == left ? SinglePack_bag::LEFT : pet == right ? SinglePack_bag::RIGHT
                                                                                : SinglePack_bag::NOT_DEPLOYED;
        // Both callbacks hold the raw partner pointer, so the items have to be rebuilt once a
        // partner is destroyed; confirmSale does this straight after its loop.
        SinglePack_bag* item = SinglePack_bag::create(
            pet, deployed, [this, pet] { openProperty(pet); }, [this, pet](bool on) { tick(pet, on); });
        if (!item) continue;
        items_.push_back(item);
        nodes.push_back(item);
    }
    partnerpages::fill(view_, nodes, partnerpages::kFirstPlace, kPages);
    // Counts the list as given, not the items made from it, so it can read more than the capacity.
    setText(getUIbyName("tab_dangqian1"), std::to_string(partners.size()));
    partnerpages::showPage(view_, getUIbyName("tab_fanyeshu1"), getUIbyName("tab_fanyeshu2"), getUIbyName("btn_prev"),
                           getUIbyName("btn_next"));
    // New items know nothing of the mode yet. Passing the current value applies it to them and
    // clears the ticks that belonged to the old boxes.
    setSellMode(sellMode_);
}

std::vector<PET_DATA*> UIPartnerBagLayer::getShown() const {
    std::vector<PET_DATA*> shown;
    for (SinglePack_bag* item : items_) shown.push_back(item->getPet());
    return shown;
}

SinglePack_bag* UIPartnerBagLayer::itemOf(PET_DATA* pet) const {
    for (SinglePack_bag* item : items_)
        if (item->getPet() == pet) return item;
    return nullptr;
}

void UIPartnerBagLayer::openProperty(PET_DATA* pet) {
    if (!canClick) return;
    if (sellMode_) {
        // In sell mode a picture ticks its box.
        if (SinglePack_bag* item = itemOf(pet); item && item->getCheckBox() && item->getCheckBox()->isVisible()) {
            // The box is flipped by hand and the new state reported to tick. tick ignores a state
            // it already has, so a repeated report would not count the partner twice.
            const bool on = !item->getCheckBox()->isSelected();
            item->getCheckBox()->setSelected(on);
            tick(pet, on);
        }
        return;
    }
    // This click arrives through the item's callback, not through pagebutton::bind, which is given
    // the sound for the other buttons.
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    UIPartnerPropertyLayer* property = UIPartnerPropertyLayer::creat(pet->onlyid, UIPartnerPropertyLayer::FROM_BAG);
    if (!property) return;
    property->setTag(screen::kPartnerProperty);
    BaseUIFactory::ChangeLayer(screen::kPartnerBag, property);
}

// ---- sell mode -------------------------------------------------------------------------------

void UIPartnerBagLayer::setSellMode(bool on) {
    // Entering and leaving both drop the ticks, and calling it with the present mode works as a
    // plain reset. The flag is set before showSellButtons, which reads it.
    sellMode_ = on;
    selected_.clear();
    selectedCount_ = 0;
    selectedTotal_ = 0;
    for (SinglePack_bag* item : items_) item->setSellMode(on);
    showSellButtons();
    showCounters();
}

// The draw button stays where it is in both modes and only swaps its caption picture, in step with
// the branch in drawOrConfirm.
void UIPartnerBagLayer::showSellButtons() {
    if (Node* n = getUIbyName("btn_zhujiemian")) n->setVisible(!sellMode_);
    if (Node* n = getUIbyName("btn_zhujiemian1")) n->setVisible(sellMode_);
    if (Node* n = getUIbyName("img_chushouBG")) n->setVisible(sellMode_);
    if (Node* n = ui::findChildByPath(getUI(), "img_chouqu/btn_chouqu/img_chouquwenzi")) n->setVisible(!sellMode_);
    if (Node* n = ui::findChildByPath(getUI(), "img_chouqu/btn_chouqu/img_chushouwenzi")) n->setVisible(sellMode_);
}

// Keeps the count equal to the size of selected_, and the total equal to the ticked prices.
// Ticking partners worth 300 and 500 gives 2 and 800; unticking the first leaves 1 and 500. The
// price is read again on unticking, so it must not change in between.
void UIPartnerBagLayer::tick(PET_DATA* pet, bool on) {
    if (!sellMode_ || !pet) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    auto at = std::find(selected_.begin(), selected_.end(), pet->onlyid);
    if (on && at == selected_.end()) {
        selected_.push_back(pet->onlyid);
        ++selectedCount_;
        selectedTotal_ += pet->salePrice;
    } else if (!on && at != selected_.end()) {
        selected_.erase(at);
        selectedCount_ = std::max(0, selectedCount_ - 1);
        selectedTotal_ -= pet->salePrice;
    }
    showCounters();
}

void UIPartnerBagLayer::showCounters() {
    Node* panel = getUIbyName("img_chushouBG");
    setText(panel ? panel->getChildByName("lab_chooseNum") : nullptr, std::to_string(selectedCount_));
    setText(panel ? panel->getChildByName("lab_saleAllNum") : nullptr, std::to_string(selectedTotal_));
}

void UIPartnerBagLayer::drawOrConfirm() {
    if (!sellMode_) {
        UIExtractPartnerLayer* machine = UIExtractPartnerLayer::creat(true);
        if (!machine) return;
        machine->setTag(screen::kExtractPartner);
        BaseUIFactory::ChangeLayer(screen::kPartnerBag, machine);
        return;
    }
    // With nothing ticked the total is 0 and no question is asked.
    if (selectedTotal_ == 0) return;
    // The cancel button gets no handler of its own. The figures in the text are those ticked so
    // far; the sum paid is worked out afresh in confirmSale.
    Util::showBoard(UIBoardLayer::TWO_BUTTONS, this, boardHandler(&UIPartnerBagLayer::confirmSale), nullptr,
                    UIBoardLayer::WENZI_QUEDING, UIBoardLayer::WENZI_QUXIAO,
                    "您一共要出售" + std::to_string(selectedCount_) + "只宠物，共计" + std::to_string(selectedTotal_) +
                        "金币，您确定要出售这些宠物吗？");
}

// The handler is called for the other touch phases too; only the release sells.
void UIPartnerBagLayer::confirmSale(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED) return;
    closeBoard();
    BaseGameData* data = BaseGameData::getInstance();
    int total = 0;
    // Without this flag a watcher call during the loop would rebuild the list, and that rebuild
    // clears selected_ while the loop is still walking through it.
    selling_ = true;
    for (int onlyid : selected_) {
        PET_DATA* pet = ownedById(onlyid);
        // A partner deployed or gone since it was ticked stays out of the sale.
        if (!pet || pet == data->getLeftPet() || pet == data->getRightPet()) continue;
        // The price is read before the removal, after which the pointer must not be used. If 300
        // and 500 were ticked and the second has been deployed since, only 300 is paid.
        total += pet->salePrice;
        data->removePet(pet);
    }
    selling_ = false;
    data->addGold(total);
    upDataList(data->getAllPets()); // clears the selection and both counters
    showCurrency(true, false);
}

// Both amounts are written each time; the flags only choose which label pops, so a sale pops gold
// alone.
void UIPartnerBagLayer::showCurrency(bool popGold, bool popDiamond) {
    BaseGameData* data = BaseGameData::getInstance();
    Node* gold = getUIbyName2("img_zuo", "lab_jinbi");
    Node* diamond = getUIbyName2("img_you", "lab_zuanshi");
    setText(gold, std::to_string(data->getGoldNum()));
    setText(diamond, std::to_string(data->getDiamondNum()));
    if (popGold) pop(gold);
    if (popDiamond) pop(diamond);
}

