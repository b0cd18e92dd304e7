// The segment evaluation board of an endless run ("UI/tongguan.csb"): when an enemy segment's boss
// dies it shows the segment number, the boss's score and one to three stars for the boss time,
// then shrinks away and hands over to the map change. It lives on the battle's UI layer, so the
// battle's pause holds it.
#pragma once
#include <functional>

namespace eng {
class Node;
}

class EvaluationBoard {
public:
    static constexpr const char* kLayout = "UI/tongguan.csb";
    static constexpr int kZ = 5;
    static constexpr float kX = 320, kY = 550;

    // The board, scale 0, running its whole show: it waits 2 s, pops up, shows its stars and
    // after them removes itself and calls `done`. Null when the layout is missing.
    static eng::Node* create(int segment, int stars, int score, std::function<void()> done);
    // Star 1 at once, star 2 after 0.3 s, star 3 after 0.6 s (as many as `stars`), each with its
    // praise voice and a bump of the board; then 1.5 s later the board shrinks, goes, and `done`
    // runs.
    static void showStars(eng::Node* board, int stars, std::function<void()> done);
};
