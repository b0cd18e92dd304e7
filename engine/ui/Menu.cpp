/*
 * Routes one touch at a time to the item under it. A claimed touch is remembered by its id
 * together with the selected item; moving changes the selection, and lifting or cancelling
 * releases both, but only lifting can activate. Items react to selection by switching which child
 * is visible or by darkening their label. The touch listener is bound to the menu node, registered
 * again on entering if it has lost that node, and removed when the menu is destroyed.
 */
#include "engine/ui/Menu.h"

#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"

namespace eng {

// ---- MenuItem ----

MenuItem* MenuItem::create(Callback cb) {
    auto* m = createAndInit<MenuItem>();
    if (m) m->setCallback(std::move(cb));
    return m;
}

MenuItem::MenuItem() {
    anchor_ = Vec2::ANCHOR_MIDDLE;
    cascadeOpacity_ = true;
    cascadeColor_ = true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may release this item or replace callback_, so a reference and a copy of the
    // function hold both until the call returns.
    RefPtr<MenuItem> keep(this);
    auto cb = callback_;
    cb(this);
}

Rect MenuItem::rect() const {
    const Size& s = getContentSize();
    return Rect(0, 0, s.width, s.height);
}

// ---- MenuItemSprite ----

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Callback cb) {
    return create(normal, selected, nullptr, std::move(cb));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Callback cb) {
    auto* m = createAndInit<MenuItemSprite>();
    if (!m) return nullptr;
    m->setNormalImage(normal);
    m->setSelectedImage(selected);
    m->setDisabledImage(disabled);
    m->setCallback(std::move(cb));
    return m;
}

// slot refers to one of the three image members, so the new node is already in place when
// updateImages picks what to show. A null node just empties the slot.
void MenuItemSprite::replace(Node*& slot, Node* n) {
    if (slot == n) return;
    if (slot) removeChild(slot, true);
    slot = n;
    if (n) {
        // With anchor and position at zero, the image's lower-left corner sits on the item's,
        // where rect() also starts.
        n->setAnchorPoint(Vec2::ZERO);
        n->setPosition(Vec2::ZERO);
        addChild(n);
    }
    updateImages();
}

void MenuItemSprite::setNormalImage(Node* n) {
    replace(normal_, n);
    // Only the normal image sizes the item, and with it the touch box; the other two may differ in
    // size without changing it.
    if (n) setContentSize(n->getContentSize());
}
void MenuItemSprite::setSelectedImage(Node* n) { replace(selectedImage_, n); }
void MenuItemSprite::setDisabledImage(Node* n) { replace(disabled_, n); }

void MenuItemSprite::updateImages() {
    // The normal image is the fallback: a disabled item without a disabled image shows it, as does
    // a pressed item without a selected one.
    Node* show = normal_;
    if (!enabled_ && disabled_) show = disabled_;
    else if (enabled_ && selected_ && selectedImage_) show = selectedImage_;
    for (Node* n : {normal_, selectedImage_, disabled_})
        if (n) n->setVisible(n == show);
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImages();
}
void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImages();
}
void MenuItemSprite::setEnabled(bool e) {
    MenuItem::setEnabled(e);
    updateImages();
}

// ---- MenuItemImage ----

namespace {
Sprite* pictureNamed(const std::string& name) {
    // An empty name means no picture is wanted, so nothing is logged. The create overload without
    // a disabled picture relies on this.
    if (name.empty()) return nullptr;
    if (files().isFileExist(name)) return Sprite::create(name);
    if (SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) return Sprite::createWithSpriteFrameName(name);
    log("MenuItemImage: no picture file or frame named %s", name.c_str());
    return nullptr;
}
} // namespace

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected, Callback cb) {
    return create(normal, selected, "", std::move(cb));
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Callback cb) {
    auto* m = createAndInit<MenuItemImage>();
    if (!m) return nullptr;
    m->setNormalImage(pictureNamed(normal));
    m->setSelectedImage(pictureNamed(selected));
    m->setDisabledImage(pictureNamed(disabled));
    m->setCallback(std::move(cb));
    return m;
}

// ---- MenuItemLabel ----

MenuItemLabel* MenuItemLabel::create(Node* label, Callback cb) {
    auto* m = createAndInit<MenuItemLabel>();
    if (!m) return nullptr;
    m->setLabel(label);
    m->setCallback(std::move(cb));
    return m;
}

void MenuItemLabel::setLabel(Node* label) {
    if (label_) removeChild(label_, true);
    label_ = label;
    if (!label) return;
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(Vec2::ZERO);
    addChild(label);
    setContentSize(label->getContentSize());
    normalColor_ = label->getColor();
}

void MenuItemLabel::selected() {
    MenuItem::selected();
    if (label_) {
        // Read again at the press, so a colour given to the label after setLabel is the one
        // restored. A channel of 255 darkens to 178.
        normalColor_ = label_->getColor();
        const Color3B& c = normalColor_;
        label_->setColor(Color3B(uint8_t(c.r * 0.7f), uint8_t(c.g * 0.7f), uint8_t(c.b * 0.7f)));
    }
}

void MenuItemLabel::unselected() {
    // This must run before the base call, which clears selected_. An item that was not pressed
    // keeps its label colour untouched.
    if (selected_ && label_) label_->setColor(normalColor_);
    MenuItem::unselected();
}

// ---- Menu ----

Menu* Menu::create() { return createAndInit<Menu>(); }

Menu::Menu() {
    ignoreAnchor_ = true;
    anchor_ = Vec2::ANCHOR_MIDDLE;
    cascadeOpacity_ = true;
    cascadeColor_ = true;
}

Menu::~Menu() {
    // The listener's functions capture this menu, so it must leave the dispatcher before the menu
    // is gone.
    if (listener_) Director::getInstance()->getEventDispatcher()->removeEventListener(listener_.get());
}

bool Menu::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    listener_ = EventListenerTouchOneByOne::create();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* t, Event*) { return began(t); };
    listener_->onTouchMoved = [this](Touch* t, Event*) { moved(t); };
    listener_->onTouchEnded = [this](Touch* t, Event*) { ended(t); };
    listener_->onTouchCancelled = [this](Touch* t, Event*) { cancelled(t); };
    listener_->claimsAt = [this](const Vec2& p) { return wouldTakeTouchAt(p); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
    return true;
}

void Menu::onEnter() {
    // init has already registered the listener once; testing for a node avoids adding it a second
    // time.
    if (listener_ && !listener_->getAssociatedNode())
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
    Node::onEnter();
}

MenuItem* Menu::itemForTouch(const Vec2& worldPoint) const {
    // Topmost first: the last drawn child wins.
    for (auto it = getChildren().rbegin(); it != getChildren().rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        // Hidden and disabled items are passed over, so a touch can reach an item lying beneath
        // them.
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        Vec2 p = item->convertToNodeSpace(worldPoint);
        if (item->rect().containsPoint(p)) return item;
    }
    return nullptr;
}

// Applies the tests of began without claiming the touch or changing the selection.
bool Menu::wouldTakeTouchAt(const Vec2& p) const {
    if (!enabled_ || touchId_ != -1 || !visible_) return false;
    for (Node* n = parent_; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return itemForTouch(p) != nullptr;
}

bool Menu::began(Touch* t) {
    // touchId_ is -1 while no touch is held, so a second finger is refused until the first is
    // lifted or cancelled.
    if (!enabled_ || touchId_ != -1 || !visible_) return false;
    // A hidden ancestor refuses the touch even when the menu's own flag says visible.
    for (Node* n = parent_; n; n = n->getParent())
        if (!n->isVisible()) return false;
    // The hit test walks the children backwards, so they must be in drawing order first or a
    // covered item could win.
    sortAllChildren();
    MenuItem* item = itemForTouch(t->getLocation());
    if (!item) return false;
    touchId_ = t->getId();
    selected_ = item;
    item->selected();
    return true;
}

void Menu::moved(Touch* t) {
    if (t->getId() != touchId_) return;
    MenuItem* item = itemForTouch(t->getLocation());
    // item is null once the finger slides off every item. The touch stays claimed, so sliding back
    // onto an item selects it again.
    if (item == selected_.get()) return;
    if (selected_) selected_->unselected();
    selected_ = item;
    if (item) item->selected();
}

void Menu::ended(Touch* t) {
    if (t->getId() != touchId_) return;
    // The touch state is cleared before item code runs, so the menu is ready for a new touch
    // during the callback. The local references keep menu and item alive if the callback removes
    // them.
    touchId_ = -1;
    RefPtr<Menu> keep(this);
    RefPtr<MenuItem> item = selected_;
    selected_.reset();
    if (!item) return;
    item->unselected();
    // Activation only when the finger is lifted on the item it is over.
    if (itemForTouch(t->getLocation()) == item.get()) item->activate();
}

void Menu::cancelled(Touch* t) {
    if (t->getId() != touchId_) return;
    touchId_ = -1;
    if (selected_) selected_->unselected();
    selected_.reset();
}

void Menu::alignItemsVertically(float padding) {
    // Starting at -padding cancels the extra gap the loop adds. Two children 40 high with padding
    // 5 give h = -5 + 45 + 45 = 85; y starts at 42.5 and the centres land at 22.5 and -22.5.
    float h = -padding;
    for (Node* c : getChildren()) h += c->getContentSize().height * c->getScaleY() + padding;
    float y = h / 2;
    for (Node* c : getChildren()) {
        float ch = c->getContentSize().height * c->getScaleY();
        c->setPosition(0, y - ch / 2);
        y -= ch + padding;
    }
}

void Menu::alignItemsHorizontally(float padding) {
    // Runs left to right around x = 0: widths 60 and 40 with padding 10 give w = 110, a start at
    // -55 and centres at -25 and 35.
    float w = -padding;
    for (Node* c : getChildren()) w += c->getContentSize().width * c->getScaleX() + padding;
    float x = -w / 2;
    for (Node* c : getChildren()) {
        float cw = c->getContentSize().width * c->getScaleX();
        c->setPosition(x + cw / 2, 0);
        x += cw + padding;
    }
}

} // namespace eng
