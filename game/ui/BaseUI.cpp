/*
 * Loads a page's layout under a fixed tag, and the widget lookups all start from that tagged
 * child. They return null when the layout or a widget is absent, so callers must check. The
 * canClick flag is set at init, may be cleared while a page enters, and is set again by
 * ChangeClick().
 */
#include "ui/BaseUI.h"

#include "engine/base/Log.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"

BaseUI* BaseUI::create() { return eng::createAndInit<BaseUI>(); }

BaseUI::~BaseUI() = default;

void BaseUI::onExit() {
    eng::Layer::onExit();
    // A page taken away in the middle of its entrance would otherwise keep its taps locked, which
    // matters if the same object is shown again.
    canClick = true;
}

bool BaseUI::init() {
    if (!eng::Layer::init()) return false;
    canClick = true;
    return true;
}

void BaseUI::ChangeClick() { canClick = true; }

eng::Node* BaseUI::createUI(const std::string& layoutPath, bool loop) {
    eng::Node* node = eng::CSLoader::createNode(layoutPath);
    if (!node) {
        eng::log("BaseUI: cannot load the layout %s", layoutPath.c_str());
        return nullptr;
    }
    addChild(node, 0, kLayoutTag);
    // The timeline is optional: a layout without one is still added and returned.
    if (eng::Timeline* tl = eng::CSLoader::createTimeline(layoutPath)) {
        eng::runTimeline(node, tl);
        tl->gotoFrameAndPlay(0, loop);
    }
    return node;
}

eng::Node* BaseUI::getUI() const { return getChildByTag(kLayoutTag); }

eng::Node* BaseUI::getUIbyName(const std::string& name) const {
    eng::Node* ui = getUI();
    return ui ? ui->getChildByName(name) : nullptr;
}

eng::Node* BaseUI::getUIbyName2(const std::string& name, const std::string& childName) const {
    eng::Node* first = getUIbyName(name);
    return first ? first->getChildByName(childName) : nullptr;
}

eng::Node* BaseUI::getUIbyTag(int tag) const {
    eng::Node* ui = getUI();
    return ui ? ui->getChildByTag(tag) : nullptr;
}

void BaseUI::closeUI() { removeFromParent(); }
