// Turns screen ids into pages and swaps pages inside the menu root with their entrance animations.
#pragma once
#include "ui/BaseUI.h"
#include "ui/ScreenIds.h"

class BaseUIFactory {
public:
    static constexpr int kFirstId = screen::kFirst;
    static constexpr int kLastId = screen::kLast;
    static constexpr int kMainMenuRequest = 10000;

    // The page of a screen id, tagged with the id; null for 10018 and ids outside 10001..10029.
    static BaseUI* createUIByType(int id, int arg);
    static void ChangeLayer(int fromId, int toId);
    static void ChangeLayer(int fromId, BaseUI* page);
    // True when the id has a page of its own (not a bare tagged page).
    static bool hasRealPage(int id);

    // The one page of an id whose page exists once (the same object on every call), made with
    // `make` the first time. It is not moved: the factory takes it out of its old place itself.
    static BaseUI* singleInstance(int id, BaseUI* (*make)());

private:
    static void enter(BaseUI* page, bool backdropForMain, bool popIn);
};
