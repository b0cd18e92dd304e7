/*
 * Makes a single change to a node or calls a function, all of it inside update(), which ignores
 * its time argument. Each call to update() applies the effect again, so whoever runs these actions
 * must call it once per run; Sequence and Spawn track this with their Fired state. create()
 * returns autoreleased objects, and clone() builds a new one from the stored parameters.
 */
#include "engine/actions/InstantActions.h"

#include "engine/base/Log.h"
#include "engine/core/Node.h"

namespace eng {

namespace {
template <class T>
T* make() {
    T* a = new T();
    a->autorelease();
    return a;
}
} // namespace

Show* Show::create() { return make<Show>(); }
Show* Show::clone() const { return create(); }
// The visibility before Show ran is not remembered, so the reverse hides even a node that was
// visible all along.
ActionInstant* Show::reverse() const { return Hide::create(); }
void Show::update(float) {
    if (target_) target_->setVisible(true);
}

Hide* Hide::create() { return make<Hide>(); }
Hide* Hide::clone() const { return create(); }
ActionInstant* Hide::reverse() const { return Show::create(); }
void Hide::update(float) {
    if (target_) target_->setVisible(false);
}

ToggleVisibility* ToggleVisibility::create() { return make<ToggleVisibility>(); }
ToggleVisibility* ToggleVisibility::clone() const { return create(); }
// A second toggle undoes the first, so the reverse is the same action.
ToggleVisibility* ToggleVisibility::reverse() const { return create(); }
void ToggleVisibility::update(float) {
    if (target_) target_->setVisible(!target_->isVisible());
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    RemoveSelf* a = make<RemoveSelf>();
    a->cleanup_ = cleanup;
    return a;
}
RemoveSelf* RemoveSelf::clone() const { return create(cleanup_); }
RemoveSelf* RemoveSelf::reverse() const { return clone(); }
void RemoveSelf::update(float) {
    if (target_) target_->removeFromParentAndCleanup(cleanup_);
}

Place* Place::create(const Vec2& p) {
    Place* a = make<Place>();
    a->position_ = p;
    return a;
}
Place* Place::clone() const { return create(position_); }
void Place::update(float) {
    if (target_) target_->setPosition(position_);
}

CallFunc* CallFunc::create(std::function<void()> fn) {
    if (!fn) {
        log("CallFunc: empty function");
        return nullptr;
    }
    CallFunc* a = make<CallFunc>();
    a->fn_ = std::move(fn);
    return a;
}
// Copying a std::function copies its captures, so state captured by value is separate in each
// clone.
CallFunc* CallFunc::clone() const { return create(fn_); }
CallFunc* CallFunc::reverse() const { return clone(); }
void CallFunc::update(float) {
    // The function may stop this action and drop its last reference.
    RefPtr<CallFunc> keep(this);
    fn_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    if (!fn) {
        log("CallFuncN: empty function");
        return nullptr;
    }
    CallFuncN* a = make<CallFuncN>();
    a->fn_ = std::move(fn);
    return a;
}
CallFuncN* CallFuncN::clone() const { return create(fn_); }
CallFuncN* CallFuncN::reverse() const { return clone(); }
void CallFuncN::update(float) {
    RefPtr<CallFuncN> keep(this);
    // Keeps the node valid for the whole call, even if the function removes it from its parent and
    // drops other references.
    RefPtr<Node> node(target_);
    fn_(node.get());
}

} // namespace eng
