/*
 * Packs several lists of frame sizes and checks the geometry of each result, then checks that
 * impossible requests throw. cases() supplies the lists with their padding; the first test feeds
 * each one to packFrames with a limit of 4096 and compares the frames with the input, the sheet's
 * borders and one another. The second test covers oversized, empty and too many frames.
 */
#include "Packer.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using namespace vkc;

namespace {

struct PackCase {
    const char* label;
    std::vector<std::pair<int, int>> sizes;
    int padding;
};

std::vector<PackCase> cases() {
    std::vector<PackCase> out;
    out.push_back({"single", {{64, 32}}, 2});
    out.push_back({"equal squares", std::vector<std::pair<int, int>>(30, {32, 32}), 2});
    out.push_back({"one large, many small", {{500, 300}, {8, 8}, {8, 8}, {16, 4}, {4, 16}, {1, 1}}, 2});
    out.push_back({"thin strips", {{600, 3}, {3, 600}, {300, 2}, {2, 300}, {1, 1}}, 2});
    out.push_back({"no padding", std::vector<std::pair<int, int>>(12, {10, 7}), 0});
    out.push_back({"odd padding", {{11, 13}, {17, 5}, {9, 9}, {30, 2}}, 3});
    // The fixed seed repeats the same sizes on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> d(1, 200);
    PackCase random{"random 300", {}, 2};
    for (int i = 0; i < 300; ++i) random.sizes.push_back({d(rng), d(rng)});
    out.push_back(random);
    return out;
}

} // namespace

TEST(Packer, FramesAreInsideDisjointAndPadded) {
    for (const PackCase& c : cases()) {
        SCOPED_TRACE(c.label);
        std::vector<PackInput> in;
        long long area = 0;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            in.push_back({"f" + std::to_string(i), c.sizes[i].first, c.sizes[i].second});
            area += static_cast<long long>(c.sizes[i].first) * c.sizes[i].second;
        }
        const PackResult r = packFrames(in, {c.padding, 4096});
        ASSERT_EQ(r.frames.size(), in.size());
        EXPECT_LE(r.width, 4096);
        EXPECT_LE(r.height, 4096);
        // Half the padding, rounded down, is the margin at the sheet's border: padding 3 asks for
        // 1 pixel there but 3 between two frames.
        const int edge = c.padding / 2;
        for (size_t i = 0; i < r.frames.size(); ++i) {
            const PackedFrame& f = r.frames[i];
            EXPECT_EQ(f.name, in[i].name);
            EXPECT_EQ(f.width, in[i].width);
            EXPECT_EQ(f.height, in[i].height);
            EXPECT_GE(f.x, edge);
            EXPECT_GE(f.y, edge);
            EXPECT_LE(f.x + f.width + edge, r.width) << f.name;
            EXPECT_LE(f.y + f.height + edge, r.height) << f.name;
            for (size_t j = i + 1; j < r.frames.size(); ++j) {
                const PackedFrame& g = r.frames[j];
                // A gap on one axis is enough. With padding 2, a 32 wide frame at x 1 lets its
                // right neighbour start at 35 or later.
                const bool apart = f.x + f.width + c.padding <= g.x || g.x + g.width + c.padding <= f.x ||
                                   f.y + f.height + c.padding <= g.y || g.y + g.height + c.padding <= f.y;
                EXPECT_TRUE(apart) << f.name << " and " << g.name << " are closer than the padding";
            }
        }
        // A packer that lines frames up in one row would still be "correct"; demand real packing.
        if (in.size() > 10) {
            EXPECT_GT(static_cast<double>(area) / (static_cast<double>(r.width) * r.height), 0.5);
        }
    }
}

TEST(Packer, RefusesWhatCannotFit) {
    EXPECT_THROW(packFrames({{"huge", 5000, 10}}, {2, 4096}), std::runtime_error);
    // The border takes 1 pixel on each side, so 4095 becomes 4097.
    EXPECT_THROW(packFrames({{"edge", 4095, 10}}, {2, 4096}), std::runtime_error); // no room for padding
    std::vector<PackInput> many(20, {"x", 30, 30});
    // A 64 by 64 sheet has 4096 pixels, while twenty 30 by 30 frames need 18000.
    EXPECT_THROW(packFrames(many, {2, 64}), std::runtime_error);
    EXPECT_THROW(packFrames({{"empty", 0, 5}}, {2, 4096}), std::runtime_error);
}
