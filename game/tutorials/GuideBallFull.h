// The battle tutorial of a spirit-ball skill that has become ready: its button is highlighted and a
// text box says what it does. Only a tap on the button dismisses it (the same tap throws the
// balls, through the dismiss hook), clears its flag and saves the profile.
#pragma once
#include "tutorials/GuideLayer.h"

class GuideBallFull : public GuideLayer {
public:
    static constexpr const char* kText = "[c 0xffd201][b 0x2f2f2f]精灵球技能[c 0x334E79][b 0xafcbf8]已被激活，此技能不但杀伤力惊人，"
                                         "还可利用[c 0xffd201][b 0x2f2f2f]属性相克[c 0x334E79][b 0xafcbf8]对付BOSS，还等啥，点击触发吧！";
    // The button's centre on screen and its size.
    static GuideBallFull* create(const eng::Vec2& position, float width, float height);
    void dosth() override;

protected:
    void start() override;

private:
    eng::Rect button_;
    bool done_ = false;
};
