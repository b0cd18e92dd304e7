#include "screens/UIHasPartnerLayer.h"

#include <algorithm>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/PetData.h"
#include "engine/ui/ScrollView.h"
#include "screens/PageButtons.h"
#include "screens/PartnerPages.h"
#include "screens/SinglePack.h"
#include "screens/UIExtractPartnerLayer.h"
#include "screens/UIPartnerPropertyLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace {

BaseUI* make() { return createAndInit<UIHasPartnerLayer>(); }

} // namespace

UIHasPartnerLayer* UIHasPartnerLayer::getInstance() {
    return static_cast<UIHasPartnerLayer*>(BaseUIFactory::singleInstance(screen::kHasPartner, &make));
}

bool UIHasPartnerLayer::init() {
    if (!BaseUI::init()) return false;
    setTag(screen::kHasPartner);
    if (!createUI(kLayout, true)) return false;
    view_ = dynamic_cast<ui::PageView*>(getUIbyName("pag_fanye"));
    bindButtons();
    return true;
}

void UIHasPartnerLayer::bindButtons() {
    pagebutton::bind(this, getUIbyName2("img_fanhui", "btn_close"), sfx::kBack,
                     [] { BaseUIFactory::ChangeLayer(screen::kHasPartner, screen::kPartnerChoose); }, "back");
    pagebutton::bind(this, getUIbyName2("img_chouqu", "btn_chouqu"), sfx::kButton, [this] {
        UIExtractPartnerLayer* machine = UIExtractPartnerLayer::creat(false);
        if (!machine) return;
        machine->setTag(screen::kExtractPartner);
        machine->setListReturn(side_);
        BaseUIFactory::ChangeLayer(screen::kHasPartner, machine);
    }, "draw");
    partnerpages::bindTurning(this, view_, getUIbyName("tab_fanyeshu1"), getUIbyName("tab_fanyeshu2"),
                              getUIbyName("btn_prev"), getUIbyName("btn_next"));
}

void UIHasPartnerLayer::onEnter() {
    BaseUI::onEnter();
    watch_.start([this] { updataList(BaseGameData::getInstance()->getAllPets()); });
}

void UIHasPartnerLayer::onExit() {
    watch_.stop();
    BaseUI::onExit();
}

void UIHasPartnerLayer::updataList(const std::vector<PET_DATA*>& partners) {
    BaseGameData* data = BaseGameData::getInstance();
    PET_DATA* left = data->getLeftPet();
    PET_DATA* right = data->getRightPet();
    listed_.clear();
    std::copy_if(partners.begin(), partners.end(), std::back_inserter(listed_),
                 [&](PET_DATA* p) { return p && p != left && p != right; });
    std::vector<Node*> items;
    for (size_t i = 0; i < listed_.size(); ++i) {
        PET_DATA* pet = listed_[i];
        SinglePack* item = SinglePack::create(
            pet,
            [this, pet] {
                if (!canClick) return;
                SoundManager::getInstance()->playEffect(sfx::kButton, false);
                openProperty(pet);
            },
            [this, i] {
                if (!canClick) return;
                SoundManager::getInstance()->playEffect(sfx::kButton, false);
                deploy(i);
            });
        if (item) items.push_back(item);
    }
    partnerpages::fill(view_, items, partnerpages::kFirstPlace);
    if (Node* empty = getUIbyName("tab_kong")) empty->setVisible(listed_.empty());
    showPageLabels();
}

void UIHasPartnerLayer::showPageLabels() {
    partnerpages::showPage(view_, getUIbyName("tab_fanyeshu1"), getUIbyName("tab_fanyeshu2"), getUIbyName("btn_prev"),
                           getUIbyName("btn_next"));
}

void UIHasPartnerLayer::deploy(size_t i) {
    if (i >= listed_.size()) return;
    BaseGameData* data = BaseGameData::getInstance();
    if (side_ == LEFT) data->addLeft(listed_[i]);
    else data->addRight(listed_[i]);
    BaseUIFactory::ChangeLayer(screen::kHasPartner, screen::kPartnerChoose);
}

void UIHasPartnerLayer::openProperty(PET_DATA* pet) {
    UIPartnerPropertyLayer* property = UIPartnerPropertyLayer::creat(pet->onlyid, UIPartnerPropertyLayer::FROM_LIST);
    if (!property) return;
    property->setTag(screen::kPartnerProperty);
    BaseUIFactory::ChangeLayer(screen::kHasPartner, property);
}
