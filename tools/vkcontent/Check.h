// The content check: every name listed in the manifest files exists in the built assets.
// A manifest is a text file of names, one per line, relative to the asset root; "#" starts a
// comment; "frame:<name>" asks for a frame of some sprite-sheet plist instead of a file;
// "widget:<layout> <path>" asks for a node of a layout (.csb), found by the names along the path
// from the layout's root ("img_back/btn_lingqu": the root's child img_back, its child btn_lingqu).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace vkc {

struct CheckReport {
    size_t namesChecked = 0;
    std::vector<std::string> missing;  // "<manifest>:<line>: <name>"
    std::vector<std::string> problems; // unreadable or malformed assets
    bool ok() const { return missing.empty() && problems.empty(); }
};

CheckReport checkAssets(const std::filesystem::path& assetsDir, const std::string& key,
                        const std::filesystem::path& manifestDir);

} // namespace vkc
