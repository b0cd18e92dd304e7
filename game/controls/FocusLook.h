// How the keyboard and pad focus looks on the menus: a rounded frame in the UI's gold on a navy rim,
// breathing gently, a little outside the focused button.
#pragma once
#include "engine/base/Types.h"

namespace eng {
class DrawNode;
}

void paintFocusMark(eng::DrawNode* mark, const eng::Rect& box, int frame);
