// The tutorials as a new player meets them, on the menus' harness: a profile made as a first run
// makes it (tutorials armed), pages opened in the menu root, taps at design points, and the
// overlay on a page read back (its kind, mode, highlight and texts).
#pragma once
#include <string>
#include <vector>

#include "MenuHarness.h"
#include "engine/base/Types.h"

class GuideLayer;
class GameLayer;

namespace guidetest {

class GuideTest : public menutest::MenuTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Throws the profile away and makes a first-run one, with the tutorials armed as for a player
    // who has never played.
    void newPlayer();
    // The tutorial overlay on a node (a page, a panel, the battle), or null.
    static GuideLayer* guideOn(eng::Node* n);
    // A finger down and up at a design point, then one frame.
    void tapAt(const eng::Vec2& p);
    // The centre of a node's box on screen.
    static eng::Vec2 centreOf(eng::Node* n);
    // The texts an overlay shows, in drawing order (rich-text labels read back from their markup).
    static std::vector<std::string> textsOf(GuideLayer* g);
    // A visible node named `name` anywhere under `root`, the overlay itself skipped.
    static eng::Node* widget(eng::Node* root, const std::string& name);
    // The battle on the running scene for a stage type and mission, with the battle sheets loaded.
    GameLayer* startBattle(int stageType, int missionId = 11001);
    // Steps until the heroine's entrance is over; false after `limit` frames.
    bool runEntrance(GameLayer* battle, int limit = 900);
    // Writes the screen as a PNG under the test artifacts.
    void shot(const std::string& name);
};

} // namespace guidetest
