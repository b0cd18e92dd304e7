// Wiring of page buttons: a handler runs on a finished tap only, only while its page takes input,
// and plays the button's press sound first.
#pragma once
#include <functional>

#include "ui/BaseUI.h"

namespace pagebutton {

// Binds a tap on `widget` (a ui::Widget). False, with a log line naming `what`, when the layout
// lacks it.
bool bind(BaseUI* page, eng::Node* widget, int sound, std::function<void()> action, const char* what);

} // namespace pagebutton
