// The battle tutorial of a boss fight's start: spirit balls of the element that beats the boss's
// hit it critically, the others are resisted; the element chart shows which beats which. Any tap
// dismisses it, clears its flag and saves the profile.
#pragma once
#include "tutorials/GuideLayer.h"

class GuideBallBoss : public GuideLayer {
public:
    static constexpr const char* kText = "利用精灵球[c 0xffd201][b 0x2f2f2f]克制BOSS属性[c 0x334E79][b 0xafcbf8]"
                                         "可以打出暴击，如果精灵球属性被克，则威力大减。";
    static GuideBallBoss* create();
    void dosth() override;

protected:
    void start() override;

private:
    bool done_ = false;
};
