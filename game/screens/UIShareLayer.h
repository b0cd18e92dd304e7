// The share panel (tag 10025): three share channels. This build reaches no sharing service, so
// each channel only answers with its press sound. The panel slides in from the right over the
// node that opens it and slides out again when the same control is used once more.
#pragma once
#include "ui/BaseUI.h"

class UIShareLayer : public BaseUI {
public:
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kSlideOutSeconds = 0.25f;

    static UIShareLayer* create();
    bool init() override;

    // Opens the panel over `parent` (tag 10025), or closes the one open there. True when opened.
    static bool toggle(eng::Node* parent, int z = 50);
    // Slides the panel out and removes it.
    void close();
    bool isClosing() const { return closing_; }

private:
    void slideIn();
    bool closing_ = false;
};
