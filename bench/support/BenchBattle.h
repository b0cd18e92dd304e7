// An endless battle of the real game for benchmarks, headless on the built assets: the host and
// services come up as in the game, every endless segment's stage script is replaced by one quiet
// script holding a single far-off enemy object, the profile is past the tutorials, and the battle
// runs until it counts distance.
// Nothing then comes but what the benchmark puts in. Teardown removes the temporary folders.
#pragma once

#include <string>

#include "app/AppDelegate.h"

class GameLayer;

namespace bench {

// The quiet script's one enemy object: its group type, its height on the map (far above or
// below the screen, so it never shows) and the properties of the object.
struct QuietScript {
    int groupType = 0;
    long y = -1000000;
    std::string objectProperties;
};

class BenchBattle {
public:
    BenchBattle(const std::string& tag, const QuietScript& script);
    ~BenchBattle();
    BenchBattle(const BenchBattle&) = delete;
    BenchBattle& operator=(const BenchBattle&) = delete;

    // Null when the battle could not be built.
    GameLayer* battle() const { return battle_; }
    void frame(bool draw) { app_.stepAndDraw(draw); }

private:
    bool start(const QuietScript& script);

    AppDelegate app_;
    std::string base_;
    GameLayer* battle_ = nullptr;
};

} // namespace bench
