// The capsule machine's draws of a partner. The weighted draw: t = a 31-bit draw of the game's
// 48-bit generator mod 1000; walking the rows of the gold or diamond table in file order and
// summing their "percent" weights, the first row whose running sum reaches t wins. The tutorial's
// free draw gives one of three starters at level 1. `receive` puts a drawn partner into the
// profile with the bookkeeping every draw shares, and `autoDeploy` fills an empty battle slot.
#pragma once
#include <vector>

class PET_DATA;

namespace partnerdraw {

enum class Table { Gold, Diamond };

// The kinds of the free draw: kFirstStarter + 0, 1 or 2.
constexpr int kFirstStarter = 20201;
constexpr int kStarterCount = 3;

// The winning row for `t` (0..999), or null when the weights never reach it.
template <class Row>
const Row* pickRow(const std::vector<Row*>& rows, long t) {
    long sum = 0;
    for (const Row* r : rows) {
        if (!r) continue;
        sum += r->percent;
        if (sum >= t) return r;
    }
    return nullptr;
}

// One weighted draw: a new partner of the winning kind and level, not yet in the profile. Null,
// with a log line, when nothing can be drawn.
PET_DATA* drawPartner(Table table);
PET_DATA* drawDiamondPartner();
// The free draw's starter kind for a uniform 32-bit value other than all ones.
int starterKind(unsigned v);
// A level-1 starter of a random kind, not yet in the profile.
PET_DATA* drawStarter();

// What a draw found when the partner went into the profile.
struct Received {
    PET_DATA* pet = nullptr;
    bool newKind = false;  // no partner of its kind was ever owned before
    int partnerCount = 0;  // the profile's partner counter with this one counted
};
// Adds a drawn partner to the profile: a kind already known clears the new-partner flag, a new
// kind joins the known kinds, and the partner counter goes up by one.
Received receive(PET_DATA* pet);

enum class Slot { None, Left, Right };
// Puts the partner into the left slot when it is empty, else into an empty right slot.
Slot autoDeploy(PET_DATA* pet);

} // namespace partnerdraw
