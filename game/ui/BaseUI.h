// Base of every page: loads one layout as its child with tag 1000, finds widgets by name and
// owns the canClick flag that every button handler checks.
#pragma once
#include <string>

#include "engine/core/Scene.h"
#include "engine/ui/Widget.h"

using TouchEventType = eng::ui::TouchEventType;

class BaseUI : public eng::Layer {
public:
    static BaseUI* create();
    ~BaseUI() override;
    void onExit() override;
    bool init() override;
    virtual void ChangeClick();

    // Loads the layout, adds it as child 1000 and plays its timeline from frame 0.
    eng::Node* createUI(const std::string& layoutPath, bool loop);
    eng::Node* getUI() const;
    eng::Node* getUIbyName(const std::string& name) const;
    eng::Node* getUIbyName2(const std::string& name, const std::string& childName) const;
    eng::Node* getUIbyTag(int tag) const;
    template <class T> T* getUIbyName(const std::string& name) const { return dynamic_cast<T*>(getUIbyName(name)); }
    template <class T> T* getUIbyName2(const std::string& a, const std::string& b) const {
        return dynamic_cast<T*>(getUIbyName2(a, b));
    }
    void closeUI();

    bool getCanClick() const { return canClick; }
    void setCanClick(bool c) { canClick = c; }

    static constexpr int kLayoutTag = 1000;

protected:
    bool canClick = false;
};
