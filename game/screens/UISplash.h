// The opening animation shown on the very first start; skippable, then the cover.
#pragma once
#include "ui/BaseUI.h"

class UISplash : public BaseUI {
public:
    static UISplash* create();
    bool init() override;
    void goCover();

private:
    bool leaving_ = false;
};
