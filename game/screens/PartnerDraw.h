// The capsule machine's weighted draw of a partner row: t = a 31-bit draw of the 48-bit generator
// mod 1000; walking the rows in file order and summing their "percent" weights, the first row whose
// running sum reaches t wins.
#pragma once
#include <vector>

class PET_DATA;
struct capsuleoutDiamond_Data;

namespace partnerdraw {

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

// One draw on the diamond table: a new partner of the winning kind and level, not yet owned by
// anyone (the caller adds it to the profile). Null, with a log line, when nothing can be drawn.
PET_DATA* drawDiamondPartner();

} // namespace partnerdraw
