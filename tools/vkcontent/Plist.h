// Sprite-sheet frame lists in the common XML property-list layout ("format" 2) that public
// packing tools write, and a reader for the frames of such a file (used by the content check).
#pragma once
#include "Packer.h"

#include <map>
#include <string>
#include <vector>

namespace vkc {

struct SheetMeta {
    std::string textureFileName; // bare file name, in the plist's own folder
    int width = 0, height = 0;
    std::string filter; // "linear" or "nearest"; written as an extra metadata key
};

std::string writeSheetPlist(const std::vector<PackedFrame>& frames, const SheetMeta& meta);

struct PlistFrame {
    int x = 0, y = 0, width = 0, height = 0;
    bool rotated = false;
    int sourceWidth = 0, sourceHeight = 0;
};

struct ParsedSheet {
    bool hasFrames = false; // false for plists that are not frame lists (particles)
    int format = 0;
    std::string textureFileName;
    int width = 0, height = 0;
    std::string filter;
    std::map<std::string, PlistFrame> frames;
};

// Throws std::runtime_error with `nameForErrors` when the XML or a frame entry is malformed.
ParsedSheet parseSheetPlist(const std::string& xml, const std::string& nameForErrors);

} // namespace vkc
