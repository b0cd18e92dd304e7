// Sprite-sheet packing: MaxRects (best short side fit), no rotation. Every frame gets a cell of
// (w + padding) x (h + padding) and sits padding/2 px inside it, so any two frames are at least
// `padding` px apart and every frame is at least padding/2 px from the texture edge. The texture
// is the tightest width/height among a few candidate widths (power of two not required).
#pragma once
#include <string>
#include <vector>

namespace vkc {

struct PackInput {
    std::string name;
    int width = 0;
    int height = 0;
};

struct PackedFrame {
    std::string name;
    int x = 0, y = 0; // top-left of the frame's own pixels in the texture
    int width = 0, height = 0;
};

struct PackOptions {
    int padding = 2; // minimum gap between two frames
    int maxSize = 4096;
};

struct PackResult {
    int width = 0;
    int height = 0;
    std::vector<PackedFrame> frames; // same order as the input
};

// Throws std::runtime_error when the frames cannot fit into maxSize x maxSize.
PackResult packFrames(const std::vector<PackInput>& inputs, const PackOptions& options);

} // namespace vkc
