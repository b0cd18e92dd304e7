// Menus: a tagged container of items that claims a touch landing on an enabled, visible item,
// follows the finger (the item under it is shown selected) and activates the item when the finger
// is lifted on it. A menu swallows the touches it claims. Items are ordinary nodes (tag, opacity,
// scale, actions) with a callback that receives the item.
#pragma once
#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"

namespace eng {

class Label;

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;
    static MenuItem* create(Callback cb = nullptr);
    MenuItem();
    void setCallback(Callback cb) { callback_ = std::move(cb); }
    bool hasCallback() const { return callback_ != nullptr; }
    virtual void activate();
    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    bool isSelected() const { return selected_; }
    virtual void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    // The item's box in its own space.
    Rect rect() const;

protected:
    Callback callback_;
    bool selected_ = false;
    bool enabled_ = true;
};

// Normal / selected / disabled nodes; only the one matching the state is shown.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Callback cb = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Callback cb);
    void setNormalImage(Node* n);
    void setSelectedImage(Node* n);
    void setDisabledImage(Node* n);
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return selectedImage_; }
    Node* getDisabledImage() const { return disabled_; }
    void selected() override;
    void unselected() override;
    void setEnabled(bool e) override;

protected:
    void replace(Node*& slot, Node* n);
    void updateImages();
    Node* normal_ = nullptr;
    Node* selectedImage_ = nullptr;
    Node* disabled_ = nullptr;
};

// Two pictures, each a file or, when no file has that name, a sprite-sheet frame.
class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create(const std::string& normal, const std::string& selected, Callback cb = nullptr);
    static MenuItemImage* create(const std::string& normal, const std::string& selected, const std::string& disabled,
                                 Callback cb);
};

// A label as the item; the label is darkened while pressed.
class MenuItemLabel : public MenuItem {
public:
    static MenuItemLabel* create(Node* label, Callback cb = nullptr);
    Node* getLabel() const { return label_; }
    void setLabel(Node* label);
    void selected() override;
    void unselected() override;

private:
    Node* label_ = nullptr;
    Color3B normalColor_;
};

class Menu : public Node {
public:
    static Menu* create();
    template <class... Items>
    static Menu* create(MenuItem* first, Items*... rest) {
        Menu* m = create();
        if (m) {
            m->addChild(first);
            (m->addChild(rest), ...);
        }
        return m;
    }
    Menu();
    ~Menu() override;
    bool init() override;
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    void alignItemsVertically(float padding = 5);
    void alignItemsHorizontally(float padding = 5);
    void onEnter() override;
    // The item a touch at the world point would land on (null: none), and whether the menu would
    // take such a touch now.
    MenuItem* itemAt(const Vec2& worldPoint) const { return itemForTouch(worldPoint); }
    bool wouldTakeTouchAt(const Vec2& worldPoint) const;

private:
    MenuItem* itemForTouch(const Vec2& worldPoint) const;
    bool began(Touch* t);
    void moved(Touch* t);
    void ended(Touch* t);
    void cancelled(Touch* t);
    RefPtr<EventListenerTouchOneByOne> listener_;
    RefPtr<MenuItem> selected_;
    int touchId_ = -1;
    bool enabled_ = true;
};

} // namespace eng
