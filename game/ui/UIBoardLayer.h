// The modal dialog board: a message with one button or two (confirm and cancel), tag 10018.
#pragma once
#include <string>

#include "ui/BaseUI.h"

// A member function of the board's target, taking the pressed widget and the touch event.
using BoardHandler = void (eng::Ref::*)(eng::Ref* sender, TouchEventType type);

template <class T>
BoardHandler boardHandler(void (T::*fn)(eng::Ref*, TouchEventType)) {
    return static_cast<BoardHandler>(fn);
}

class UIBoardLayer : public BaseUI {
public:
    enum BUTTONTYPE { ONE_BUTTON = 1, TWO_BUTTONS = 2 };
    enum WENZITYPE {
        WENZI_DEFAULT = 0,
        WENZI_QUEDING = 1,  // confirm
        WENZI_QUXIAO = 2,   // cancel
        WENZI_ZAIWANHUI = 3, // play on
        WENZI_BUWANLE = 4,  // quit
        WENZI_CHONGZHI = 5, // top up
        WENZI_LINGQU = 6,   // claim
        WENZI_GOUMAI = 7,   // buy
    };
    // Picture of a label type ("" for 0 and unknown types).
    static std::string labelPicture(int wenzi);

    static UIBoardLayer* creat(int buttonType, eng::Ref* target, BoardHandler confirmHandler,
                               BoardHandler cancelHandler, int confirmLabel, int cancelLabel, const std::string& text);
    bool init() override;
    void backCallback(eng::Ref* sender, TouchEventType type);

    int getButtonType() const { return buttonType_; }
    const std::string& getText() const { return text_; }

private:

    int buttonType_ = ONE_BUTTON;
    eng::Ref* target_ = nullptr;
    BoardHandler confirm_ = nullptr;
    BoardHandler cancel_ = nullptr;
    int confirmLabel_ = 0;
    int cancelLabel_ = 0;
    std::string text_;
};
