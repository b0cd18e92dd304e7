// Leaving the main menu: the page that leaves moves the main-menu backdrop out of view itself
// (switching back to the main menu brings it back), then switches through the factory.
#pragma once

class BaseUI;

namespace menunav {

// Moves "spr_bg_main" of the menu root 1000 points to the right.
void slideMainBackdropOut();
// Backdrop out, then BaseUIFactory::ChangeLayer(main menu, toId).
void leaveMain(int toId);
// The same for a page the caller created and tagged; a null page only removes the main menu.
void leaveMain(BaseUI* page);

} // namespace menunav
