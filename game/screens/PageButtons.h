// Wiring of page buttons: a handler runs on a finished tap only, only while its page takes input,
// and plays the button's press sound first. The page's main button may breathe a glow behind it.
#pragma once
#include <functional>

#include "ui/BaseUI.h"

namespace pagebutton {

// Binds a tap on `widget` (a ui::Widget). False, with a log line naming `what`, when the layout
// lacks it.
bool bind(BaseUI* page, eng::Node* widget, int sound, std::function<void()> action, const char* what);

// A soft glow ("an_huxiguang.png", sheet UI/anniutexiao) that swells and fades behind `button`,
// drawing the eye to the page's main action. Nothing when the button has no parent or the sheet
// is not loaded.
void glow(eng::Node* button);

} // namespace pagebutton
