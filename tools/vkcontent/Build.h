// The content build: turns content/ into scrambled files under the assets folder.
//   art/sheets/<folder>/<sheet>/<frame>.svg|.png -> <folder>/<sheet>.png + .plist, frame "<frame>.png"
//   art/images/<path>.svg -> <path>.png;  art/images/<path>.png -> <path>.png (as is)
//   audio/<name>.recipe -> audio/<name>.mp3 (through the sound synthesiser)
//   the CJK font -> fonts/YAFont.ttf
//   every other file (except manifest/, README.md and dot files) -> same relative path
// Outputs whose inputs, options, key and tool are unchanged are skipped; outputs of an earlier
// build that no source produces any more are deleted.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace vkc {

struct BuildOptions {
    std::filesystem::path contentDir;
    std::filesystem::path outDir;
    std::filesystem::path stateFile; // incremental-build record, outside outDir
    std::string key;                 // 6-byte scrambling key
    std::filesystem::path vksfx;     // sound synthesiser; empty when not built
    std::filesystem::path font;      // CJK font to install as fonts/YAFont.ttf; empty: none
    std::string toolSignature;       // changes when the tool itself changes
    int jobs = 0;                    // 0: up to 8 threads
    bool verbose = false;
};

struct BuildReport {
    std::vector<std::string> built;   // output names written
    std::vector<std::string> skipped; // output names already up to date
    std::vector<std::string> removed; // stale output names deleted
    std::vector<std::string> errors;  // each names the file it is about
    std::vector<std::string> warnings;
    bool ok() const { return errors.empty(); }
};

BuildReport buildContent(const BuildOptions& options);

} // namespace vkc
