// The pieces of the leaderboard page that show one entry: an entry as the server sends it, the
// place (a number, or a trophy for places 1 to 3 with a sparkle on the first), the heroine's
// head, the distance with its km mark, and a whole row of a board ("UI/paihangsimple.csb") in its
// touchable container. Also the rule of the rank-movement arrow.
#pragma once
#include <string>

#include <rapidjson/document.h>

#include "net/Player_Data.h"

namespace eng {
class Node;
}

namespace seniority {

enum Board { DISTANCE = 1, SCORE = 2 };

constexpr const char* kRowLayout = "UI/paihangsimple.csb";
constexpr const char* kDefaultHead = "pm_touxiang1.png";
// The score board's own row is tinted in this colour.
constexpr unsigned char kOwnTint[3] = {255, 214, 120};

// One entry of "rank_s", "rank_d" or "info".
struct Entry {
    int id = 0;
    Player_Data data;
    double distance = 0;
    int stage = 0;
    static Entry fromJson(const rapidjson::Value& v);
};

// Under `holder`: "atl_mingci" shows the place, or "img_jiangbei" the trophy of places 1 to 3
// (its "ptl_tx" sparkle on place 1 only). Place 0 (not on the board) shows neither.
void showPlace(eng::Node* holder, int place);
// The head frame of a heroine ("headImage"), the default for 0 or an unknown id.
std::string headFrame(int planeId);
// distance / 1000 as "%0.2f".
std::string kilometres(double distance);
// The km mark 30 points right of the number's right edge.
void placeKm(eng::Node* number, eng::Node* km);

// A row of board `board` for the entry at `place` (1-based); `own` tints its band. Null when the
// layout cannot be loaded.
eng::Node* createRow(const Entry& e, int place, Board board, bool own);

// The movement arrow for new place `place` against the stored place `stored`.
enum class Arrow { NONE, UP, DOWN };
struct Movement {
    Arrow arrow;
    bool store; // the new place becomes the stored one
};
Movement movement(int place, int stored);

} // namespace seniority
