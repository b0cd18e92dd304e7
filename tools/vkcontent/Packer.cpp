/*
 * Places frames of different sizes in one texture without overlap and reports where each one
 * landed. packFrames checks the sizes, fixes one placement order and a set of trial widths, then
 * calls tryPack for each width. tryPack feeds the padded frames in that order to a fresh MaxRects,
 * whose free space shrinks with each insertion, so no state passes from one trial to the next. The
 * trial whose used extent has the smallest area supplies the result, its cells turned back into
 * frame positions in input order.
 */
#include "Packer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>

namespace vkc {

namespace {

struct Rect {
    int x, y, w, h;
};

bool contains(const Rect& a, const Rect& b) {
    return b.x >= a.x && b.y >= a.y && b.x + b.w <= a.x + a.w && b.y + b.h <= a.y + a.h;
}

class MaxRects {
public:
    MaxRects(int w, int h) { free_.push_back({0, 0, w, h}); }

    std::optional<Rect> insert(int w, int h) {
        // Picks the free rectangle with the smallest leftover on its tighter side, then the
        // smallest on the other. A 30 x 20 cell leaves 70 and 5 in a free 100 x 25 but 10 and 70
        // in a free 40 x 90, so the first wins with 5 against 10.
        int bestShort = std::numeric_limits<int>::max();
        int bestLong = std::numeric_limits<int>::max();
        std::optional<Rect> best;
        for (const Rect& f : free_) {
            if (f.w < w || f.h < h) continue;
            const int leftW = f.w - w, leftH = f.h - h;
            const int s = std::min(leftW, leftH), l = std::max(leftW, leftH);
            // Ties prefer the topmost, then leftmost spot, which keeps the sheet compact.
            if (s < bestShort || (s == bestShort && l < bestLong) ||
                (s == bestShort && l == bestLong && best &&
                 (f.y < best->y || (f.y == best->y && f.x < best->x)))) {
                bestShort = s;
                bestLong = l;
                best = Rect{f.x, f.y, w, h};
            }
        }
        if (best) place(*best);
        return best;
    }

private:
    // Cuts the used cell out of each free rectangle it overlaps, keeping up to four full-length
    // strips. A 30 x 20 cell in the corner of a 100 x 100 bin leaves {30,0,70,100} and
    // {0,20,100,80}. These overlap each other, so a later cell may have to be cut from both.
    void place(const Rect& used) {
        std::vector<Rect> next;
        next.reserve(free_.size() + 4);
        for (const Rect& f : free_) {
            // Rectangles that only touch along an edge do not overlap, hence >= and <=.
            if (used.x >= f.x + f.w || used.x + used.w <= f.x || used.y >= f.y + f.h ||
                used.y + used.h <= f.y) {
                next.push_back(f);
                continue;
            }
            if (used.x > f.x) next.push_back({f.x, f.y, used.x - f.x, f.h});
            if (used.x + used.w < f.x + f.w)
                next.push_back({used.x + used.w, f.y, f.x + f.w - (used.x + used.w), f.h});
            if (used.y > f.y) next.push_back({f.x, f.y, f.w, used.y - f.y});
            if (used.y + used.h < f.y + f.h)
                next.push_back({f.x, used.y + used.h, f.w, f.y + f.h - (used.y + used.h)});
        }
        // Drop free rectangles that lie inside another one.
        std::vector<Rect> pruned;
        pruned.reserve(next.size());
        for (size_t i = 0; i < next.size(); ++i) {
            bool inside = false;
            for (size_t j = 0; j < next.size() && !inside; ++j) {
                if (i == j) continue;
                if (contains(next[j], next[i])) {
                    // Of two equal rectangles keep the first.
                    const bool equal = next[i].x == next[j].x && next[i].y == next[j].y &&
                                       next[i].w == next[j].w && next[i].h == next[j].h;
                    inside = !equal || j < i;
                }
            }
            if (!inside) pruned.push_back(next[i]);
        }
        free_ = std::move(pruned);
    }

    // Together these cover all unused space; they may overlap, but after place none lies inside
    // another.
    std::vector<Rect> free_;
};

struct Attempt {
    int width = 0, height = 0;
    std::vector<Rect> cells; // by input index
};

// The bin height is a limit, not the result: width and height grow to the furthest cell edges. One
// frame without room fails the whole attempt.
std::optional<Attempt> tryPack(const std::vector<PackInput>& in, const std::vector<size_t>& order,
                               int pad, int binW, int binH) {
    MaxRects bin(binW, binH);
    Attempt a;
    a.cells.resize(in.size());
    for (size_t idx : order) {
        auto r = bin.insert(in[idx].width + pad, in[idx].height + pad);
        if (!r) return std::nullopt;
        a.cells[idx] = *r;
        a.width = std::max(a.width, r->x + r->w);
        a.height = std::max(a.height, r->y + r->h);
    }
    return a;
}

} // namespace

PackResult packFrames(const std::vector<PackInput>& inputs, const PackOptions& options) {
    const int pad = std::max(0, options.padding);
    const int maxSize = options.maxSize;
    PackResult result;
    if (inputs.empty()) {
        result.width = result.height = 1;
        return result;
    }
    long long area = 0;
    int widest = 0;
    for (const PackInput& p : inputs) {
        if (p.width <= 0 || p.height <= 0)
            throw std::runtime_error("frame " + p.name + " has an empty size");
        // Also keeps widest at or below maxSize, which std::clamp below needs for its bounds. With
        // padding 2 and maxSize 4096, the largest side accepted is 4094.
        if (p.width + pad > maxSize || p.height + pad > maxSize)
            throw std::runtime_error("frame " + p.name + " (" + std::to_string(p.width) + " x " +
                                     std::to_string(p.height) + ") does not fit in " +
                                     std::to_string(maxSize) + " x " + std::to_string(maxSize) +
                                     " with its padding");
        area += static_cast<long long>(p.width + pad) * (p.height + pad);
        widest = std::max(widest, p.width + pad);
    }

    // Big frames first; the name breaks ties so the layout never depends on directory order.
    std::vector<size_t> order(inputs.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const PackInput &x = inputs[a], &y = inputs[b];
        const int xs = std::max(x.width, x.height), ys = std::max(y.width, y.height);
        if (xs != ys) return xs > ys;
        if (x.width * x.height != y.width * y.height) return x.width * x.height > y.width * y.height;
        return x.name < y.name;
    });

    std::set<int> widths;
    const double side = std::sqrt(static_cast<double>(area));
    // Tries about 0.8 to 2.0 times the side of a square with the total area; the 2.01 limit leaves
    // room for rounding in the repeated 0.1 steps. The set drops widths made equal by the clamp.
    for (double f = 0.8; f <= 2.01; f += 0.1)
        widths.insert(std::clamp(static_cast<int>(std::ceil(side * f)), widest, maxSize));
    widths.insert(widest);
    widths.insert(maxSize);

    std::optional<Attempt> best;
    long long bestArea = std::numeric_limits<long long>::max();
    for (int w : widths) {
        auto a = tryPack(inputs, order, pad, w, maxSize);
        if (!a) continue;
        const long long ar = static_cast<long long>(a->width) * a->height;
        const auto squareness = [](const Attempt& t) { return std::abs(t.width - t.height); };
        // Widths run upwards and only a strict gain replaces the best. At area 2048, 64 x 32
        // (difference 32) beats 128 x 16 (difference 112).
        if (ar < bestArea || (ar == bestArea && best && squareness(*a) < squareness(*best))) {
            bestArea = ar;
            best = std::move(a);
        }
    }
    if (!best)
        throw std::runtime_error("frames do not fit in one " + std::to_string(maxSize) + " x " +
                                 std::to_string(maxSize) + " texture; split the sheet");

    result.width = best->width;
    result.height = best->height;
    result.frames.resize(inputs.size());
    // Half the padding goes before the frame and the rest after it: padding 3 gives 1 and 2, so
    // frames in touching cells are still 3 px apart.
    const int inset = pad / 2;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Rect& c = best->cells[i];
        result.frames[i] = {inputs[i].name, c.x + inset, c.y + inset, inputs[i].width,
                            inputs[i].height};
    }
    return result;
}

} // namespace vkc
