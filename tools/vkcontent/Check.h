// The content check: every name listed in the manifest files exists in the built assets.
// A manifest is a text file of names, one per line, relative to the asset root; "#" starts a
// comment; "frame:<name>" asks for a frame of some sprite-sheet plist instead of a file.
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
