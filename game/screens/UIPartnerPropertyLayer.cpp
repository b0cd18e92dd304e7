/*
 * Shows one partner in detail and carries out the upgrades, sale and deployment started from its
 * buttons. Opened from the handbook, id_ is a kind in the pet table and the page only displays;
 * otherwise id_ is the instance number of an owned partner. Each action finds that partner again
 * through getPet, so no pointer is kept from one touch to the next. Paid actions make sure the
 * growth table has the target level, then take the price, then raise the level and redraw. caller_
 * remembers where the page was opened from and steers the way back, except after a deployment,
 * which leads to partner selection.
 */
#include "screens/UIPartnerPropertyLayer.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "engine/core/Director.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/Text.h"
#include "screens/PageButtons.h"
#include "screens/PartnerLook.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIRechargeLayer.h"
#include "screens/UIHasPartnerLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

namespace {

// One table for what the one-click max level costs and what its board says, by star rank.
struct MaxLevelOffer {
    // One row per star rank that can be bought to the highest level; a rank without a row has no
    // offer.
    int stars;
    int diamonds;
};
constexpr MaxLevelOffer kMaxLevelOffers[] = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};

// What the upgrade and one-click buttons are made of; hidden together at the highest level.
const char* const kUpgradeParts[] = {"img_shengji", "img_yijianmanji"};
// The level labels, which give way to tab_max at the highest level.
const char* const kLevelParts[] = {"tab_lv", "tab_huobandengji1", "tab_huobandengji2"};

PetData* petTable() { return GameDataManger::getInstance()->getData<PetData>("PetData"); }

void closeBoard() {
    if (Scene* s = Director::getInstance()->getRunningScene()) s->removeChildByTag(Util::kBoardTag, true);
}

constexpr float kLevelGap = 2; // between the level and its "/maximum"

} // namespace

// Three stars give 30. A rank outside the table, such as 5, gives 0, which the callers read as not
// for sale and never as free.
int UIPartnerPropertyLayer::maxLevelPrice(int stars) {
    for (const MaxLevelOffer& o : kMaxLevelOffers)
        if (o.stars == stars) return o.diamonds;
    return 0;
}

std::string UIPartnerPropertyLayer::maxLevelText(int stars) {
    return "您需要花费" + std::to_string(maxLevelPrice(stars)) + "钻石购买一键满级功能，是否继续？";
}

// Both fields must be set before init, which reads them to decide what to show. A page whose
// partner or kind is not found fails init and is deleted here. A good one is autoreleased, so the
// receiver has to attach or retain it.
UIPartnerPropertyLayer* UIPartnerPropertyLayer::creat(int id, int caller) {
    auto* page = new UIPartnerPropertyLayer();
    page->id_ = id;
    page->caller_ = caller;
    if (page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

bool UIPartnerPropertyLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI(kLayout, true)) return false;
    // The bar is optional: bar finds it later by its tag, and the code that updates it copes with
    // null.
    if (UICurrencyLayer* currency = UICurrencyLayer::creat(screen::kPartnerProperty)) addChild(currency, 10);
    bindButtons();
    if (caller_ == FROM_HANDBOOK) {
        PetData* pets = petTable();
        pet_BaseData* kind = pets ? pets->getBaseDataById(id_) : nullptr;
        if (!kind) return false;
        showKind(*kind);
        setLevelText(kind->level, kind->maxLv);
        show("tab_max", false);
        // The buttons are bound by now, so hiding their holders is what keeps a mere kind from
        // being upgraded, sold or deployed. getPet backs this up by returning null for the
        // handbook.
        for (const char* p : {"img_anniu1", "img_anniu2", "img_anniu3", "img_anniu4", "img_shengji", "img_yijianmanji"})
            show(p, false);
        return true;
    }
    PET_DATA* pet = getPet();
    if (!pet) return false;
    showPartner(pet);
    return true;
}

// A handbook id numbers a kind and could equal some partner's instance number, so it is never
// searched for among the owned ones. Null also means the partner has gone since the page opened,
// hence the test in each action.
PET_DATA* UIPartnerPropertyLayer::getPet() const {
    if (caller_ == FROM_HANDBOOK) return nullptr;
    for (PET_DATA* p : BaseGameData::getInstance()->getAllPets())
        if (p && p->onlyid == id_) return p;
    return nullptr;
}

UICurrencyLayer* UIPartnerPropertyLayer::bar() const {
    return dynamic_cast<UICurrencyLayer*>(getChildByTag(screen::kCurrency));
}

void UIPartnerPropertyLayer::show(const char* name, bool visible) {
    if (Node* n = getUIbyName(name)) n->setVisible(visible);
}

void UIPartnerPropertyLayer::setText(const char* name, const std::string& text) {
    if (auto* t = dynamic_cast<ui::Text*>(getUIbyName(name))) t->setString(text);
}

// "5/20": the maximum follows the level's own width (placed for two digits, a one-digit level
// left a gap before the slash).
void UIPartnerPropertyLayer::setLevelText(int level, int maxLevel) {
    // The level is written before its box is measured, because the box follows the new text. If
    // the box spans 100 to 112, the maximum is placed at 114. The box is in the parent's space, so
    // the two labels must share a parent.
    setText("tab_huobandengji1", std::to_string(level));
    setText("tab_huobandengji2", "/" + std::to_string(maxLevel));
    Node* current = getUIbyName("tab_huobandengji1");
    Node* maximum = getUIbyName("tab_huobandengji2");
    if (!current || !maximum) return;
    const Rect box = current->getBoundingBox();
    maximum->setPositionX(box.getMaxX() + kLevelGap);
}

// Table of buttons with the method each one runs; a new button needs a row here and, if a kind
// must not offer it, its holder in the list init hides.
void UIPartnerPropertyLayer::bindButtons() {
    struct Button {
        const char *holder, *name;
        int sound;
        void (UIPartnerPropertyLayer::*action)();
    };
    const Button buttons[] = {
        {"img_anniu1", "btn_chushou", sfx::kButton, &UIPartnerPropertyLayer::sell},
        {"img_anniu2", "btn_xiuxi", sfx::kButton, &UIPartnerPropertyLayer::rest},
        {"img_anniu3", "btn_zuochuzhan", sfx::kButton, &UIPartnerPropertyLayer::deployLeft},
        {"img_anniu4", "btn_youchuzhan", sfx::kButton, &UIPartnerPropertyLayer::deployRight},
        {"img_shengji", "btn_jiage", sfx::kLevelUp, &UIPartnerPropertyLayer::upgrade},
        {"img_yijianmanji", "btn_yijianmanji", sfx::kButton, &UIPartnerPropertyLayer::offerMaxLevel},
        {"img_close", "btn_close", sfx::kBack, &UIPartnerPropertyLayer::back},
    };
    for (const Button& b : buttons) {
        // Copied out of the row because the table is local to this method and gone by the time of
        // a click; the lambda must not refer to it.
        auto action = b.action;
        pagebutton::bind(this, getUIbyName2(b.holder, b.name), b.sound, [this, action] { (this->*action)(); }, b.name);
    }
}

// ---- what the page shows ---------------------------------------------------------------------

void UIPartnerPropertyLayer::showKind(const pet_BaseData& base) {
    // The part common to both uses of the page, filled from the kind's data alone. For an owned
    // partner some of it is overwritten afterwards.
    partnerlook::showPicture(getUIbyName("img_huoban"), base.imageId);
    partnerlook::showQuality(getUIbyName("img_pinjie"), getUI(), base.stars);
    setText("tab_huobanname", base.name);
    setText("tab_gongji_1", std::to_string(base.attack));
    setText("tab_jianjie", base.introdution);
    setText("tab_chushou", std::to_string(base.salePrice));
    showSkill(base.skill);
}

// showKind has to run first: it writes the kind's sale price, which the partner's own price then
// replaces.
void UIPartnerPropertyLayer::showPartner(PET_DATA* pet) {
    showKind(pet->base);
    setText("tab_chushou", std::to_string(pet->salePrice));
    showLevel(pet);
    showSlotButtons(pet);
}

// Redraws what a change of level affects, so the upgrades call this and not the whole of
// showPartner. A level at or above the maximum counts as full: at 20 of 20 the level labels and
// upgrade buttons vanish and tab_max appears.
void UIPartnerPropertyLayer::showLevel(PET_DATA* pet) {
    const bool atMax = pet->level >= pet->base.maxLv;
    setText("tab_gongji_1", std::to_string(pet->base.attack));
    setText("tab_chushou", std::to_string(pet->salePrice));
    setLevelText(pet->level, pet->base.maxLv);
    // The price shown is costNum, the same value upgrade takes.
    if (auto* price = dynamic_cast<ui::Text*>(ui::findChildByPath(getUI(), "img_shengji/btn_jiage/tab_shuliang")))
        price->setString(std::to_string(pet->costNum));
    for (const char* p : kLevelParts) show(p, !atMax);
    for (const char* p : kUpgradeParts) show(p, !atMax);
    show("tab_max", atMax);
}

void UIPartnerPropertyLayer::showSkill(int skillId) {
    auto* planes = GameDataManger::getInstance()->getData<PlaneData>("PlaneData");
    // Skill id 0 means no skill and skips the search. An id the table does not know ends the same
    // way, with the icon hidden and the description blank.
    plane_SkillData* skill = planes && skillId ? planes->getSkillDataByID(skillId) : nullptr;
    show("img_jineng", skill != nullptr);
    if (!skill) {
        setText("tab_jinengname", "无技能");
        setText("tab_shuoming", "");
        return;
    }
    setText("tab_jinengname", skill->name);
    setText("tab_shuoming", partnerlook::skillText(skill->description, skill->num));
    partnerlook::showPicture(getUIbyName("img_jineng"), skill->skillIcon);
}

// A partner in the left slot gets the rest button and the right deploy button; one in neither slot
// gets both deploy buttons and no rest button.
void UIPartnerPropertyLayer::showSlotButtons(PET_DATA* pet) {
    BaseGameData* data = BaseGameData::getInstance();
    const bool left = data->getLeftPet() == pet, right = data->getRightPet() == pet;
    show("img_anniu2", left || right);
    show("img_anniu3", !left);
    show("img_anniu4", !right);
}

// ---- upgrades --------------------------------------------------------------------------------

void UIPartnerPropertyLayer::upgrade() {
    // Each check comes before the payment and the payment before the level, so a refusal at some
    // step leaves the partner as it was.
    PET_DATA* pet = getPet();
    if (!pet || pet->level >= pet->base.maxLv) return;
    PetData* pets = petTable();
    if (!pets || !pets->getGrowthData(pet->base.stars, pet->level + 1)) {
        Util::showPrompt("操作错误！"); // the table ends early: nothing is taken
        return;
    }
    if (!BaseGameData::getInstance()->removeGold(pet->costNum)) {
        // The exchange page in gold mode; it comes back to this partner's page.
        if (UIRechargeLayer* exchange = UIRechargeLayer::openForShortage(true, this)) exchange->setPartner(id_, caller_);
        return;
    }
    // From here the gold is paid. The level goes up before showLevel, which reads the new attack,
    // prices and level from the partner.
    pet->levelUp(pet->level + 1);
    showLevel(pet);
    playUpgradeParticle();
    if (UICurrencyLayer* b = bar()) b->changeGoldNum();
}

// The burst is added to the scene, above the page, so the button's centre is converted to world
// space, with kParticleAbove added to its height. If the button, the scene or the effect is
// missing, the upgrade simply goes without it.
void UIPartnerPropertyLayer::playUpgradeParticle() {
    Node* button = ui::findChildByPath(getUI(), "img_shengji/btn_jiage");
    Scene* scene = Director::getInstance()->getRunningScene();
    ParticleSystem* burst = button && scene ? ParticleSystem::create(kUpgradeParticle) : nullptr;
    if (!burst) return;
    const Size s = button->getContentSize();
    burst->setName("btn_lizi");
    burst->setPosition(button->convertToWorldSpace(Vec2(s.width / 2, s.height / 2)) + Vec2(0, kParticleAbove));
    scene->addChild(burst, 1000);
}

// Only asks; the diamonds are taken in confirmMaxLevel. A partner already at its maximum gets no
// question, and a rank without a price gets the error prompt.
void UIPartnerPropertyLayer::offerMaxLevel() {
    PET_DATA* pet = getPet();
    if (!pet || pet->level >= pet->base.maxLv) return;
    if (maxLevelPrice(pet->base.stars) <= 0) {
        Util::showPrompt("操作错误！");
        return;
    }
    Util::showBoard(UIBoardLayer::TWO_BUTTONS, this, boardHandler(&UIPartnerPropertyLayer::confirmMaxLevel), nullptr,
                    UIBoardLayer::WENZI_GOUMAI, UIBoardLayer::WENZI_QUXIAO, maxLevelText(pet->base.stars));
}

void UIPartnerPropertyLayer::confirmMaxLevel(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED) return;
    // Holds a reference until the handler returns, so the page cannot be destroyed under it while
    // the board is taken down.
    RefPtr<UIPartnerPropertyLayer> keep(this);
    closeBoard();
    PET_DATA* pet = getPet();
    if (!pet) return;
    SoundManager::getInstance()->playEffect(sfx::kLevelUp, false);
    // The partner was looked up again and the price comes from the table again, not from the text
    // of the board.
    const int price = maxLevelPrice(pet->base.stars);
    PetData* pets = petTable();
    // The table must have a row for the top level before any diamonds are taken, just as upgrade
    // asks for the next level's row.
    if (price <= 0 || !pets || !pets->getGrowthData(pet->base.stars, pet->base.maxLv)) {
        Util::showPrompt("操作错误！");
        return;
    }
    if (!BaseGameData::getInstance()->removeDiamond(price)) {
        Util::showPrompt("钱不够了，去充点儿吧！");
        return;
    }
    // Goes to the top in a single call. The price depends on the star rank alone, so going from 5
    // to 20 costs the same as going from 19 to 20.
    pet->levelUp(pet->base.maxLv);
    showLevel(pet);
    if (UICurrencyLayer* b = bar()) b->changeDianmondNum();
}

// ---- sale and slots --------------------------------------------------------------------------

void UIPartnerPropertyLayer::sell() {
    // A deployed partner gets a notice with one button and no handler, so nothing can follow from
    // it. Others get the question, and only its confirming button leads to confirmSell.
    PET_DATA* pet = getPet();
    if (!pet) return;
    BaseGameData* data = BaseGameData::getInstance();
    if (data->getLeftPet() == pet || data->getRightPet() == pet) {
        Util::showBoard(UIBoardLayer::ONE_BUTTON, this, nullptr, nullptr, UIBoardLayer::WENZI_QUEDING, 0,
                        "宠物正在出战，不能出售！");
        return;
    }
    Util::showBoard(UIBoardLayer::TWO_BUTTONS, this, boardHandler(&UIPartnerPropertyLayer::confirmSell), nullptr,
                    UIBoardLayer::WENZI_QUEDING, UIBoardLayer::WENZI_QUXIAO, "您确定要出售 " + pet->getName() + " 吗？");
}

void UIPartnerPropertyLayer::confirmSell(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED) return;
    // leaveTo replaces this page while the handler is still running; the reference keeps it alive
    // until the end.
    RefPtr<UIPartnerPropertyLayer> keep(this);
    closeBoard();
    PET_DATA* pet = getPet();
    BaseGameData* data = BaseGameData::getInstance();
    // Checked again: the partner may have been deployed since the board opened.
    if (!pet || data->getLeftPet() == pet || data->getRightPet() == pet) return;
    // Copied now because the partner no longer exists when the gold is added.
    const int price = pet->salePrice;
    data->removePet(pet); // destroys it
    data->addGold(price);
    if (caller_ == FROM_HANDBOOK) return;
    // The list is a shared instance that works for one slot at a time; after a sale it opens for
    // the left one, whichever side it served before.
    if (caller_ == FROM_LIST) UIHasPartnerLayer::getInstance()->setSide(UIHasPartnerLayer::LEFT);
    leaveTo(caller_);
}

// Tests both slots on their own and stays on the page, so only the slot buttons need to change.
void UIPartnerPropertyLayer::rest() {
    PET_DATA* pet = getPet();
    if (!pet) return;
    BaseGameData* data = BaseGameData::getInstance();
    if (data->getLeftPet() == pet) data->returnLeft();
    if (data->getRightPet() == pet) data->returnRight();
    showSlotButtons(pet);
}

void UIPartnerPropertyLayer::deployLeft() { deploy(true); }
void UIPartnerPropertyLayer::deployRight() { deploy(false); }

// The partner is first taken out of the opposite slot, so it never stands in both: one on the left
// sent to the right goes through returnLeft and then addRight. The page then closes towards
// partner selection, whatever caller_ says.
void UIPartnerPropertyLayer::deploy(bool left) {
    PET_DATA* pet = getPet();
    if (!pet) return;
    BaseGameData* data = BaseGameData::getInstance();
    if (left) {
        if (data->getRightPet() == pet) data->returnRight();
        data->addLeft(pet);
    } else {
        if (data->getLeftPet() == pet) data->returnLeft();
        data->addRight(pet);
    }
    BaseUIFactory::ChangeLayer(screen::kPartnerProperty, screen::kPartnerChoose);
}

void UIPartnerPropertyLayer::back() { leaveTo(caller_); }

// Callers without a case of their own, the bag among them, end up in the bag.
void UIPartnerPropertyLayer::leaveTo(int caller) {
    switch (caller) {
    case FROM_CHOOSE: BaseUIFactory::ChangeLayer(screen::kPartnerProperty, screen::kPartnerChoose); break;
    case FROM_HANDBOOK: BaseUIFactory::ChangeLayer(screen::kPartnerProperty, screen::kHandBook); break;
    case FROM_LIST: BaseUIFactory::ChangeLayer(screen::kPartnerProperty, screen::kHasPartner); break;
    default: BaseUIFactory::ChangeLayer(screen::kPartnerProperty, screen::kPartnerBag); break;
    }
}
