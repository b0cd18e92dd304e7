/*
 * Draws the current plane and the two partner slots, and leads on to the pages that fill or
 * inspect them. Both slots share one set of methods: parts turns a slot number into its widgets
 * through a table of names, and binding and drawing start from that. The deployed partners live in
 * the profile and slotPartner asks for them anew each time, so the page holds no copy that could
 * go stale. A change to a slot therefore goes to the profile first, and showSlot then redraws from
 * it. The showcases are children of the page itself, not of the layout, and are found by tag.
 */
#include "screens/UIPartnerChooseLayer.h"

#include <string>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "engine/ui/Text.h"
#include "screens/PageButtons.h"
#include "screens/PartnerLook.h"
#include "screens/UIExtractPartnerLayer.h"
#include "screens/UIHasPartnerLayer.h"
#include "screens/UIPartnerPropertyLayer.h"
#include "screens/UIPlane.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"
#include "tutorials/Guides.h"

using namespace eng;

// The widgets of one slot as found in the layout; a name that is not there leaves its pointer
// null. The struct is filled for each use and not stored. All but the level text are direct
// children of the panel, and that text sits inside the level box.
struct UIPartnerChooseLayer::SlotParts {
    Node* panel = nullptr;
    Node* cancel = nullptr;
    Node* choose = nullptr;
    Node* picture = nullptr;
    Node* frame = nullptr;
    Node* attack = nullptr;
    Node* attackTitle = nullptr;
    Node* name = nullptr;
    Node* levelBox = nullptr;
    Node* level = nullptr;
    int showcaseTag = 0;
};

namespace {

// The widget names of a slot; the right slot's level box is the page's third.
struct SlotNames {
    const char *panel, *cancel, *choose, *picture, *frame, *attack, *attackTitle, *name, *levelBox, *level;
    int showcaseTag;
};
// Entry 0 is the left slot and entry 1 the right, while the slot numbers are 1 and 2; parts does
// the mapping. The strings must follow the field order of SlotNames: they all have the same type,
// so a swapped pair would still compile and bind the wrong widget.
const SlotNames kSlots[] = {
    {"img_banleft", "btn_quxia1", "btn_xuanzehuoban1", "img_huoban1", "img_pinzhi1", "lab_gongjili1", "lab_gongji1",
     "lab_mingzi1", "img_dengji1", "lab_dengji1", UIPartnerChooseLayer::kLeftShowcaseTag},
    {"img_banright", "btn_quxia2", "btn_xuanzehuoban2", "img_huoban2", "img_pinzhi2", "lab_gongjili2", "lab_gongji2",
     "lab_mingzi2", "img_dengji3", "lab_dengji3", UIPartnerChooseLayer::kRightShowcaseTag},
};

void setText(Node* n, const std::string& s) {
    if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
}

// Nodes that are not widgets, and null, are passed over.
void setTouch(Node* n, bool on) {
    if (auto* w = dynamic_cast<ui::Widget*>(n)) w->setTouchEnabled(on);
}

} // namespace

UIPartnerChooseLayer* UIPartnerChooseLayer::create() { return createAndInit<UIPartnerChooseLayer>(); }

void UIPartnerChooseLayer::ChangeClick() {
    BaseUI::ChangeClick();
    guides::startOnPage(this);
}

bool UIPartnerChooseLayer::init() {
    if (!BaseUI::init()) return false;
    setTag(screen::kPartnerChoose);
    if (!createUI(kLayout, true)) return false;
    bindButtons();
    showHeroine();
    showSlot(LEFT);
    showSlot(RIGHT);
    return true;
}

// A value other than LEFT is treated as the right slot. Without the panel the result has null
// pointers and tag 0, which is why showSlot tests the panel before it uses the tag.
UIPartnerChooseLayer::SlotParts UIPartnerChooseLayer::parts(int slot) const {
    const SlotNames& n = kSlots[slot == LEFT ? 0 : 1];
    SlotParts p;
    p.panel = getUIbyName(n.panel);
    if (!p.panel) return p;
    p.cancel = p.panel->getChildByName(n.cancel);
    p.choose = p.panel->getChildByName(n.choose);
    p.picture = p.panel->getChildByName(n.picture);
    p.frame = p.panel->getChildByName(n.frame);
    p.attack = p.panel->getChildByName(n.attack);
    p.attackTitle = p.panel->getChildByName(n.attackTitle);
    p.name = p.panel->getChildByName(n.name);
    p.levelBox = p.panel->getChildByName(n.levelBox);
    p.level = p.levelBox ? p.levelBox->getChildByName(n.level) : nullptr;
    p.showcaseTag = n.showcaseTag;
    return p;
}

void UIPartnerChooseLayer::bindButtons() {
    pagebutton::bind(this, getUIbyName2("img_fanhui", "btn_close"), sfx::kBack,
                     [] { BaseUIFactory::ChangeLayer(screen::kPartnerChoose, screen::kMain); }, "back");
    pagebutton::bind(this, getUIbyName2("img_anniu2", "btn_beibao"), sfx::kButton,
                     [] { BaseUIFactory::ChangeLayer(screen::kPartnerChoose, screen::kPartnerBag); }, "bag");
    pagebutton::bind(this, getUIbyName2("img_anniu1", "btn_chouqu"), sfx::kButton, [] {
        // creat takes an argument, so the page is built and tagged here instead of being opened by
        // its id. If it cannot be made, the player stays on this page.
        UIExtractPartnerLayer* machine = UIExtractPartnerLayer::creat(false);
        if (!machine) return;
        machine->setTag(screen::kExtractPartner);
        BaseUIFactory::ChangeLayer(screen::kPartnerChoose, machine);
    }, "draw");
    bindSlot(LEFT);
    bindSlot(RIGHT);
}

// The handlers capture the slot number, not the partner, so they act on whoever holds the slot
// when the click comes and need no new binding after a change. The panel and the choose button do
// the same thing.
void UIPartnerChooseLayer::bindSlot(int slot) {
    SlotParts p = parts(slot);
    pagebutton::bind(this, p.panel, sfx::kButton, [this, slot] { choose(slot); }, "slot panel");
    pagebutton::bind(this, p.choose, sfx::kButton, [this, slot] { choose(slot); }, "choose");
    pagebutton::bind(this, p.cancel, sfx::kButton, [this, slot] { cancel(slot); }, "cancel");
    // The portrait serves as a button here, so it needs touch switched on.
    setTouch(p.picture, true);
    pagebutton::bind(this, p.picture, sfx::kButton, [this, slot] { openProperty(slot); }, "slot picture");
}

PET_DATA* UIPartnerChooseLayer::slotPartner(int slot) const {
    BaseGameData* data = BaseGameData::getInstance();
    return slot == LEFT ? data->getLeftPet() : data->getRightPet();
}

// Null while the slot is empty or when its showcase could not be created.
Node* UIPartnerChooseLayer::getShowcase(int slot) const {
    return getChildByTag(slot == LEFT ? kLeftShowcaseTag : kRightShowcaseTag);
}

// Takes the centre of the node through world space into this page's space. For a node of 100 by 40
// the local point is (50, 20); an offset of (0, 60) then puts the result 60 above it. The offset
// is added after the conversion, so the node's own scale does not stretch it. With no node the
// offset alone is the position.
Vec2 UIPartnerChooseLayer::placeOf(Node* n, const Vec2& offset) const {
    if (!n) return offset;
    const Size s = n->getContentSize();
    return convertToNodeSpace(n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2))) + offset;
}

void UIPartnerChooseLayer::showHeroine() {
    // The old showcase goes first, so a repeated call replaces it and never stacks a second one
    // under the same tag.
    removeChildByTag(kHeroineTag, true);
    PLANE_DATA* plane = BaseGameData::getInstance()->getCurPlane();
    Node* box = getUIbyName("img_dengji2");
    setText(box ? box->getChildByName("lab_dengji2") : nullptr, plane ? partnerlook::levelText(plane->level) : "");
    if (!plane) return;
    UIPlane* showcase = UIPlane::createWithIDLevel(plane->base.id, plane->level, UIPlane::HEROINE, false);
    if (!showcase) return;
    showcase->setPosition(placeOf(box, Vec2(0, kHeroineAbove)));
    // Only the plane's picture is scaled, not the showcase node that holds it.
    if (Node* picture = showcase->getPlaneTexture()) picture->setScale(kHeroineScale);
    showcase->setHight(kHeroineBulletHeight);
    addChild(showcase, 1, kHeroineTag);
}

// The showcase is removed before the profile is asked, so a slot that has just been emptied loses
// it as well, and a filled one gets a fresh one at the end.
void UIPartnerChooseLayer::showSlot(int slot) {
    SlotParts p = parts(slot);
    if (!p.panel) return;
    removeChildByTag(p.showcaseTag, true);
    PET_DATA* pet = slotPartner(slot);
    const bool filled = pet != nullptr;
    for (Node* n : {p.picture, p.frame, p.cancel, p.attack, p.attackTitle, p.name, p.levelBox})
        if (n) n->setVisible(filled);
    if (p.choose) p.choose->setVisible(!filled);
    // The panel takes touches only while the slot is empty. In a filled slot the portrait and the
    // cancel button are the targets, and a tap beside them must not open the list.
    setTouch(p.panel, !filled);
    if (!filled) return;
    setText(p.level, partnerlook::levelText(pet->level));
    setText(p.attack, std::to_string(pet->base.attack));
    setText(p.name, pet->getName());
    partnerlook::showPicture(p.picture, pet->base.imageId);
    partnerlook::showQuality(p.frame, nullptr, pet->base.stars);
    addShowcase(slot, pet);
}

// Expects the previous showcase of this tag to be gone already; showSlot sees to that. The
// showcase is made from pet->id, not from onlyid, which tells owned partners apart.
void UIPartnerChooseLayer::addShowcase(int slot, PET_DATA* pet) {
    SlotParts p = parts(slot);
    UIPlane* showcase = UIPlane::createWithIDLevel(pet->id, pet->level, UIPlane::PARTNER, false);
    if (!showcase) return;
    showcase->setPosition(placeOf(p.levelBox, Vec2(0, kPartnerAbove)));
    if (Node* picture = showcase->getPlaneTexture()) picture->setScale(kPartnerScale);
    showcase->setHight(kPartnerBulletHeight);
    addChild(showcase, 1, p.showcaseTag);
}

// A filled slot is left alone. The list is a shared instance, so it has to be told which slot it
// fills before it is shown.
void UIPartnerChooseLayer::choose(int slot) {
    if (slotPartner(slot)) return;
    UIHasPartnerLayer* list = UIHasPartnerLayer::getInstance();
    list->setSide(slot == LEFT ? UIHasPartnerLayer::LEFT : UIHasPartnerLayer::RIGHT);
    BaseUIFactory::ChangeLayer(screen::kPartnerChoose, screen::kHasPartner);
}

// The profile changes first because showSlot reads the slot back from it; the other slot is
// untouched and not redrawn.
void UIPartnerChooseLayer::cancel(int slot) {
    BaseGameData* data = BaseGameData::getInstance();
    if (slot == LEFT) data->returnLeft();
    else data->returnRight();
    showSlot(slot);
}

void UIPartnerChooseLayer::openProperty(int slot) {
    PET_DATA* pet = slotPartner(slot);
    if (!pet) return;
    // Passes the instance number for the lookup, and FROM_CHOOSE so that the back button returns
    // here.
    UIPartnerPropertyLayer* property = UIPartnerPropertyLayer::creat(pet->onlyid, UIPartnerPropertyLayer::FROM_CHOOSE);
    if (!property) return;
    property->setTag(screen::kPartnerProperty);
    BaseUIFactory::ChangeLayer(screen::kPartnerChoose, property);
}
