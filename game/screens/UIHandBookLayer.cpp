#include "screens/UIHandBookLayer.h"

#include <algorithm>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/PageButtons.h"
#include "screens/PartnerPages.h"
#include "screens/SinglePack.h"
#include "screens/UIPartnerPropertyLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace {

BaseUI* make() { return createAndInit<UIHandBookLayer>(); }

} // namespace

UIHandBookLayer* UIHandBookLayer::getInstance() {
    return static_cast<UIHandBookLayer*>(BaseUIFactory::singleInstance(screen::kHandBook, &make));
}

bool UIHandBookLayer::init() {
    if (!BaseUI::init()) return false;
    setTag(screen::kHandBook);
    if (!createUI(kLayout, true)) return false;
    view_ = dynamic_cast<ui::PageView*>(getUIbyName("pag_fanye"));
    bindButtons();
    return true;
}

void UIHandBookLayer::bindButtons() {
    pagebutton::bind(this, getUIbyName2("img_fanhui", "btn_close"), sfx::kBack,
                     [] { BaseUIFactory::ChangeLayer(screen::kHandBook, screen::kPartnerBag); }, "back");
    pagebutton::bind(this, getUIbyName("btn_beibao"), sfx::kButton,
                     [] { BaseUIFactory::ChangeLayer(screen::kHandBook, screen::kPartnerBag); }, "bag tab");
    partnerpages::bindTurning(this, view_, getUIbyName("tab_fanyeshu1"), getUIbyName("tab_fanyeshu2"),
                              getUIbyName("btn_prev"), getUIbyName("btn_next"));
}

void UIHandBookLayer::onEnter() {
    BaseUI::onEnter();
    watch_.start([this] { updataList(BaseGameData::getInstance()->getHavePetID()); });
}

void UIHandBookLayer::onExit() {
    watch_.stop();
    BaseUI::onExit();
}

void UIHandBookLayer::updataList(const std::vector<int>& knownKinds) {
    kinds_.clear();
    std::vector<Node*> items;
    auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
    for (pet_BaseData* kind : pets ? pets->getAllPetBaseData() : std::vector<pet_BaseData*>{}) {
        if (!kind) continue;
        const bool owned = std::find(knownKinds.begin(), knownKinds.end(), kind->id) != knownKinds.end();
        const int id = kind->id;
        SinglePack_handbook* item = SinglePack_handbook::create(*kind, owned, [this, id] {
            if (!canClick) return;
            SoundManager::getInstance()->playEffect(sfx::kButton, false);
            openKind(id);
        });
        if (!item) continue;
        kinds_.push_back(id);
        items.push_back(item);
    }
    partnerpages::fill(view_, items, partnerpages::kFirstPlace);
    const long owned = std::count_if(kinds_.begin(), kinds_.end(), [&](int k) {
        return std::find(knownKinds.begin(), knownKinds.end(), k) != knownKinds.end();
    });
    if (auto* t = dynamic_cast<ui::Text*>(getUIbyName("tab_shouji")))
        t->setString(std::to_string(owned) + "/" + std::to_string(kinds_.size()));
    partnerpages::showPage(view_, getUIbyName("tab_fanyeshu1"), getUIbyName("tab_fanyeshu2"), getUIbyName("btn_prev"),
                           getUIbyName("btn_next"));
}

void UIHandBookLayer::openKind(int kind) {
    UIPartnerPropertyLayer* property = UIPartnerPropertyLayer::creat(kind, UIPartnerPropertyLayer::FROM_HANDBOOK);
    if (!property) return;
    property->setTag(screen::kPartnerProperty);
    BaseUIFactory::ChangeLayer(screen::kHandBook, property);
}
