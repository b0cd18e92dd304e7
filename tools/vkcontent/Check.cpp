#include "Check.h"

#include "FileUtil.h"
#include "Plist.h"
#include "Scramble.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>

namespace vkc {

namespace {

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

Bytes readAsset(const fs::path& p, const std::string& key) {
    Bytes b = readFile(p);
    scramble(b, key);
    return b;
}

} // namespace

CheckReport checkAssets(const fs::path& assetsDir, const std::string& key, const fs::path& manifestDir) {
    validateKey(key);
    CheckReport report;
    std::error_code ec;
    if (!fs::is_directory(manifestDir, ec))
        throw std::runtime_error(manifestDir.string() + ": manifest folder not found");
    if (!fs::is_directory(assetsDir, ec))
        throw std::runtime_error(assetsDir.string() + ": assets folder not found (build the assets target)");

    // Frames of every sheet plist in the assets. Plists without "frames" (particles) are skipped.
    std::set<std::string> frames;
    for (auto it = fs::recursive_directory_iterator(assetsDir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".plist") continue;
        const std::string name = relativeName(it->path(), assetsDir);
        try {
            const Bytes b = readAsset(it->path(), key);
            const ParsedSheet sheet = parseSheetPlist(std::string(b.begin(), b.end()), name);
            if (!sheet.hasFrames) continue;
            if (!sheet.textureFileName.empty()) {
                const fs::path tex = it->path().parent_path() / sheet.textureFileName;
                if (!fs::is_regular_file(tex, ec))
                    report.problems.push_back(name + ": texture " + sheet.textureFileName + " is missing");
            }
            for (const auto& [f, _] : sheet.frames) frames.insert(f);
        } catch (const std::exception& e) {
            report.problems.push_back(e.what());
        }
    }
    if (ec) throw std::runtime_error(assetsDir.string() + ": " + ec.message());

    std::vector<fs::path> manifests;
    for (const auto& entry : fs::directory_iterator(manifestDir))
        // "<name>-pending.txt" lists what later work still has to make; it is not checked yet.
        if (entry.is_regular_file() && entry.path().extension() == ".txt" &&
            !entry.path().stem().string().ends_with("-pending"))
            manifests.push_back(entry.path());
    std::sort(manifests.begin(), manifests.end());
    if (manifests.empty())
        report.problems.push_back(manifestDir.string() + ": no manifest (*.txt) files");

    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const fs::path& m : manifests) {
        std::istringstream in(readTextFile(m));
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            const size_t hash = line.find('#');
            const std::string name = trim(hash == std::string::npos ? line : line.substr(0, hash));
            if (name.empty()) continue;
            ++report.namesChecked;
            const std::string where = m.filename().string() + ":" + std::to_string(lineNo) + ": ";
            if (name.rfind("frame:", 0) == 0) {
                const std::string frame = trim(name.substr(6));
                if (!frames.count(frame)) report.missing.push_back(where + "frame " + frame);
                continue;
            }
            const fs::path rel(name);
            if (rel.is_absolute() || std::find(rel.begin(), rel.end(), fs::path("..")) != rel.end()) {
                report.problems.push_back(where + name + ": names are relative to the asset root");
                continue;
            }
            const fs::path p = assetsDir / rel;
            if (!fs::is_regular_file(p, ec)) {
                report.missing.push_back(where + name);
                continue;
            }
            // A PNG that does not unscramble to a PNG means a wrong key or a corrupt file.
            if (rel.extension() == ".png") {
                try {
                    const Bytes b = readAsset(p, key);
                    if (b.size() < 8 || !std::equal(kPngSignature, kPngSignature + 8, b.begin()))
                        report.problems.push_back(where + name + ": not a PNG after unscrambling (wrong key?)");
                } catch (const std::exception& e) {
                    report.problems.push_back(where + e.what());
                }
            }
        }
    }
    return report;
}

} // namespace vkc
