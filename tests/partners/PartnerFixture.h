// The partner pages driven as a player meets them, on the menus' harness: owned partners made
// straight in the profile, pages opened in the menu root, prompts and boards read off the screen.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "MenuHarness.h"

class PET_DATA;
class UIBoardLayer;

namespace partnertest {

class PartnerTest : public menutest::MenuTest {
protected:
    // A new owned partner of that kind and level (its kind becomes known).
    PET_DATA* own(int kind, int level = 1);
    // The menu root showing page `id`, with its entrance over.
    eng::Node* openPage(int id);
    // Steps `frames` frames and returns every prompt text seen meanwhile.
    std::set<std::string> promptsDuring(int frames);
    // The dialog board on screen, or null.
    UIBoardLayer* board() const;
    // Waits for the board's pop-in, then taps its confirm (or single) button.
    void confirmBoard();
    // A visible widget by its path below a page's layout.
    eng::Node* at(eng::Node* page, const std::string& path) const;
    // Text of a text widget ("" when it is not one).
    static std::string textOf(eng::Node* n);
};

} // namespace partnertest
