/*
 * Collects the frame names of the sheet plists first, then reads the manifests line by line and
 * tests each name against that set, a layout tree or the disk. The walk over the plists has to
 * finish before the first manifest, because frame lines are answered from the set alone. Layouts
 * parses a layout at its first mention and keeps it for later lines. Findings gather in the
 * CheckReport, while a missing folder or a failed walk throws.
 */
#include "Check.h"

#include "FileUtil.h"
#include "Plist.h"
#include "Scramble.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace vkc {

namespace {

// Also drops the carriage return that getline leaves on lines ending in CR LF. A string of blanks
// becomes empty, which checkAssets treats as a line without a name.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Restores the plain bytes by running scramble() over the copy in memory; the file on disk stays
// as it is.
Bytes readAsset(const fs::path& p, const std::string& key) {
    Bytes b = readFile(p);
    scramble(b, key);
    return b;
}

// A node of a layout document by the names along `path`; null when a step is missing.
const rapidjson::Value* nodeAt(const rapidjson::Value& root, const std::string& path) {
    // The root must be a JSON object, which Layouts::root checks before handing it out; later
    // steps move only to children that are objects. An empty path yields the root itself.
    const rapidjson::Value* node = &root;
    std::istringstream steps(path);
    std::string name;
    while (std::getline(steps, name, '/')) {
        if (name.empty()) continue;
        auto children = node->FindMember("children");
        if (children == node->MemberEnd() || !children->value.IsArray()) return nullptr;
        const rapidjson::Value* next = nullptr;
        for (const auto& c : children->value.GetArray()) {
            auto n = c.IsObject() ? c.FindMember("name") : c.MemberEnd();
            if (c.IsObject() && n != c.MemberEnd() && n->value.IsString() && name == n->value.GetString()) {
                // The first child with the name wins and there is no backtracking: with two
                // siblings called a, the path a/b looks for b under the first one only.
                next = &c;
                break;
            }
        }
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

// The layouts the widget lines name, read once each.
class Layouts {
public:
    Layouts(const fs::path& assets, const std::string& key) : assets_(assets), key_(key) {}
    // The layout's root node, or null with `why` set.
    const rapidjson::Value* root(const std::string& name, std::string& why) {
        // fresh is true only at the first request for a name, so a recorded error is repeated to
        // later lines without opening the file again.
        auto [it, fresh] = docs_.try_emplace(name);
        Entry& e = it->second;
        if (fresh) {
            std::error_code ec;
            const fs::path p = assets_ / name;
            if (!fs::is_regular_file(p, ec)) {
                e.error = "layout not found";
            } else {
                const Bytes b = readAsset(p, key_);
                e.doc.Parse(reinterpret_cast<const char*>(b.data()), b.size());
                if (e.doc.HasParseError() || !e.doc.IsObject() || !e.doc.HasMember("root") || !e.doc["root"].IsObject())
                    e.error = "not a layout document";
            }
        }
        why = e.error;
        return e.error.empty() ? &e.doc["root"] : nullptr;
    }

private:
    // An empty error means that doc holds a parsed layout with an object under "root".
    struct Entry {
        rapidjson::Document doc;
        std::string error;
    };
    fs::path assets_;
    std::string key_;
    // A std::map leaves its entries in place when others are added, so node pointers handed out
    // earlier stay valid.
    std::map<std::string, Entry> docs_;
};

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
    // A walk error ends the loop through ec and is thrown below it: with only part of the frames
    // collected, frames that do exist would be reported as missing.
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
            // Frames of all sheets share one set, so a frame line is met by any sheet that has the
            // name.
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
    // Directory order is unspecified; sorting keeps the report order stable. An empty list counts
    // as a problem, since a check of zero names would otherwise pass.
    std::sort(manifests.begin(), manifests.end());
    if (manifests.empty())
        report.problems.push_back(manifestDir.string() + ": no manifest (*.txt) files");

    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Layouts layouts(assetsDir, key);
    for (const fs::path& m : manifests) {
        std::istringstream in(readTextFile(m));
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            // Counted before blank and comment lines are skipped, so the reported number matches
            // the line in the manifest.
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
            if (name.rfind("widget:", 0) == 0) {
                const std::string entry = trim(name.substr(7));
                // The layout name ends at the first blank, so only the path may contain blanks.
                // "a.csb  x/y" gives "a.csb" and "x/y". As entry is already trimmed, a gap
                // guarantees a path that is not empty.
                const size_t gap = entry.find_first_of(" \t");
                if (gap == std::string::npos) {
                    report.problems.push_back(where + name + ": expected widget:<layout> <path>");
                    continue;
                }
                const std::string layout = entry.substr(0, gap), path = trim(entry.substr(gap));
                std::string why;
                const rapidjson::Value* root = layouts.root(layout, why);
                if (!root) report.missing.push_back(where + "widget " + layout + " " + path + " (" + why + ")");
                else if (!nodeAt(*root, path)) report.missing.push_back(where + "widget " + layout + " " + path);
                continue;
            }
            const fs::path rel(name);
            // Compares whole path components, so "../a.png" is refused but "a..b.png" is allowed.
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
                    // The size test must come first, because std::equal reads eight bytes from b.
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
