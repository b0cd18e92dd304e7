// The title page: the animated cover and its version label, waiting for one tap to start the
// first load.
#pragma once
#include "data/GameVersion.h"
#include "ui/BaseUI.h"

class UICover : public BaseUI {
public:
    static UICover* create();
    bool init() override;
    void onEnterTransitionDidFinish() override;
    bool isStarted() const { return started_; }
    static constexpr const char* kVersion = kGameVersion;

private:
    void start();
    bool started_ = false;
};
