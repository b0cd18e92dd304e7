/*
 * Builds the partner items shown in lists from one shared layout: a plain item, a bag item that
 * can be ticked for sale, and a handbook item for a kind. Loading the layout comes first in each,
 * because filling texts, showing parts and binding taps all look nodes up in it. Loading also
 * hides the optional markers, and each kind of item then shows the ones it needs. Taps are
 * reported through callbacks handed in at creation.
 */
#include "screens/SinglePack.h"

#include <string>

#include "data/PetData.h"
#include "engine/base/Log.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "screens/PartnerLook.h"
#include "ui/BaseUI.h"

using namespace eng;

namespace {

// A never-owned kind in the handbook.
const Color3B kUnownedTint(140, 140, 150);

// Accepts null, so a part the layout lacks is skipped without a check at each call.
void show(Node* n, bool visible) {
    if (n) n->setVisible(visible);
}

} // namespace

// ---- SinglePack ------------------------------------------------------------------------------

SinglePack* SinglePack::create(PET_DATA* pet, std::function<void()> onPicture, std::function<void()> onDeploy) {
    return createAndInit<SinglePack>(pet, std::move(onPicture), std::move(onDeploy));
}

bool SinglePack::load() {
    if (!Node::init()) return false;
    layout_ = CSLoader::createNode(kLayout);
    if (!layout_) {
        log("SinglePack: no item layout %s", kLayout);
        return false;
    }
    addChild(layout_);
    show(part("img_ban"), false);
    // The markers start hidden, so an item that never mentions them, such as the handbook's, does
    // not show them.
    for (const char* marker : {"tab_gongjili2", "tab_gongjili3", "img_zuo", "img_you"}) show(part(marker), false);
    return true;
}

Node* SinglePack::part(const char* path) const { return layout_ ? ui::findChildByPath(layout_, path) : nullptr; }

void SinglePack::setText(const char* path, const std::string& text) {
    // A missing node and a node that is not a text both end here without effect.
    if (auto* t = dynamic_cast<ui::Text*>(part(path))) t->setString(text);
}

void SinglePack::showKind(const pet_BaseData& base) {
    partnerlook::showPicture(part("img_huoban"), base.imageId);
    // The star pictures are looked up directly under the layout's root.
    partnerlook::showQuality(part("img_pinjie"), layout_, base.stars);
    setText("tab_name1", base.name);
}

void SinglePack::bindTap(const char* path, std::function<void()> action) {
    auto* w = dynamic_cast<ui::Widget*>(part(path));
    if (!w) return;
    // An empty action means the part is not a button here, so its touch is switched off; calling
    // an empty std::function would throw.
    if (!action) {
        w->setTouchEnabled(false);
        return;
    }
    w->setTouchEnabled(true);
    // Items scroll with their page: a drag turns the page instead of tapping.
    w->setPropagateTouchEvents(true);
    // Touches are left unswallowed, in line with the propagation set above, so the page view can
    // still follow a drag that begins on an item.
    w->setSwallowTouches(false);
    w->addTouchEventListener([action = std::move(action)](Ref*, TouchEventType t) {
        if (t == TouchEventType::ENDED) action();
    });
}

bool SinglePack::init(PET_DATA* pet, std::function<void()> onPicture, std::function<void()> onDeploy) {
    if (!pet || !load()) return false;
    // Held as a plain pointer, while level and attack are copied into texts once; a later level-up
    // needs a new item or new texts.
    pet_ = pet;
    showKind(pet->base);
    setText("tab_dengji1", std::to_string(pet->level));
    setText("tab_gongjili1", std::to_string(pet->base.attack));
    bindTap("img_huoban", std::move(onPicture));
    // Must come before the move below: once onDeploy has been moved from, its test for a handler
    // can no longer be relied on.
    show(part("btn_chuzhan"), bool(onDeploy));
    bindTap("btn_chuzhan", std::move(onDeploy));
    return true;
}

// ---- SinglePack_bag --------------------------------------------------------------------------

SinglePack_bag* SinglePack_bag::create(PET_DATA* pet, Deployed deployed, std::function<void()> onPicture,
                                       std::function<void(bool)> onTick) {
    return createAndInit<SinglePack_bag>(pet, deployed, std::move(onPicture), std::move(onTick));
}

bool SinglePack_bag::init(PET_DATA* pet, Deployed deployed, std::function<void()> onPicture,
                          std::function<void(bool)> onTick) {
    // Passing no deploy action hides the deploy button and switches off its touch.
    if (!SinglePack::init(pet, std::move(onPicture), nullptr)) return false;
    deployed_ = deployed;
    show(part("img_zuo"), deployed == LEFT);
    show(part("img_you"), deployed == RIGHT);
    // The box sits inside img_ban, which loading has hidden, so it appears only once sell mode
    // shows that panel.
    if (ui::CheckBox* box = getCheckBox()) {
        box->setPropagateTouchEvents(true);
        box->addEventListener([onTick = std::move(onTick)](Ref*, ui::CheckBox::EventType t) {
            if (onTick) onTick(t == ui::CheckBox::EventType::SELECTED);
        });
    }
    return true;
}

ui::CheckBox* SinglePack_bag::getCheckBox() const {
    return dynamic_cast<ui::CheckBox*>(part("img_ban/chk_xuankuang"));
}

// A missing box counts as not ticked, so a caller collecting partners to sell needs no check of
// its own.
bool SinglePack_bag::isTicked() const {
    ui::CheckBox* box = getCheckBox();
    return box && box->isVisible() && box->isSelected();
}

void SinglePack_bag::setSellMode(bool on) {
    // Only a partner in neither slot gets the tick panel. In sell mode one in the left slot shows
    // tab_gongjili2 instead, and one in the right slot tab_gongjili3.
    const bool sellable = on && deployed_ == NOT_DEPLOYED;
    show(part("img_ban"), sellable);
    // Cleared on entering and on leaving, so a tick from an earlier round of selling does not
    // carry over.
    if (ui::CheckBox* box = getCheckBox()) box->setSelected(false);
    show(part("tab_gongjili2"), on && deployed_ == LEFT);
    show(part("tab_gongjili3"), on && deployed_ == RIGHT);
}

// ---- SinglePack_handbook ---------------------------------------------------------------------

SinglePack_handbook* SinglePack_handbook::create(const pet_BaseData& kind, bool owned, std::function<void()> onTap) {
    return createAndInit<SinglePack_handbook>(kind, owned, std::move(onTap));
}

bool SinglePack_handbook::init(const pet_BaseData& kind, bool owned, std::function<void()> onTap) {
    if (!load()) return false;
    kind_ = kind.id;
    owned_ = owned;
    showKind(kind);
    // The level comes from the kind's record, as there is no partner instance behind a handbook
    // item.
    setText("tab_dengji1", std::to_string(kind.level));
    for (const char* p : {"tab_gongjili", "tab_gongjili1", "btn_chuzhan"}) show(part(p), false);
    // Bound before ownership is looked at, so a kind never owned can be tapped too.
    bindTap("img_huoban", std::move(onTap));
    if (!owned) {
        // The tint is set on the root only; cascading passes it on to the pictures and texts
        // below.
        layout_->setCascadeColorEnabled(true);
        layout_->setColor(kUnownedTint);
    }
    return true;
}
