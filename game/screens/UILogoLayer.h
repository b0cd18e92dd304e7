// The first page: the logo on a yellow field for two seconds, then the splash (first game) or
// the cover page.
#pragma once
#include "ui/BaseUI.h"

class UILogoLayer : public BaseUI {
public:
    static UILogoLayer* create();
    bool init() override;
    void goNext();
    static constexpr float kShowSeconds = 2.0f;
};
