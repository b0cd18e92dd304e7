// Runs each parser fuzz entry over seeded mutations of real content files (for compilers without
// libFuzzer): flipped, cut, duplicated and inserted bytes must never crash or hang a parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "engine/base/Log.h"
#include "targets.h"

namespace {

std::vector<std::string> seeds(const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(VK_SEEDS, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ext) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out.push_back(ss.str());
        if (out.size() >= 8) break;
    }
    return out;
}

std::string mutate(std::string s, std::mt19937& rng) {
    int edits = 1 + int(rng() % 6);
    for (int i = 0; i < edits && !s.empty(); ++i) {
        size_t at = rng() % s.size();
        switch (rng() % 5) {
        case 0: s[at] = char(rng() % 256); break;
        case 1: s.resize(at); break;
        case 2: s.insert(at, s.substr(at, rng() % 64)); break;
        case 3: s.insert(at, 1, "<>{}[]\",=0-9"[rng() % 12]); break;
        default: s.erase(at, rng() % 16); break;
        }
    }
    return s;
}

void drive(void (*target)(const uint8_t*, size_t), const std::vector<std::string>& corpus, const std::string& extra) {
    std::mt19937 rng(20261223);
    std::vector<std::string> all = corpus;
    all.push_back(extra);
    for (int i = 0; i < 1500; ++i) {
        std::string input = mutate(all[rng() % all.size()], rng);
        target(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
}

struct Quiet : ::testing::Test {
    void SetUp() override { eng::setLogQuiet(true); }
    void TearDown() override { eng::setLogQuiet(false); }
};

} // namespace

TEST_F(Quiet, PlistParserSurvivesMutations) {
    drive(fuzz::plist, seeds(".plist"),
          "<plist><dict><key>frames</key><dict><key>a.png</key><dict><key>frame</key><string>{{0,0},{4,4}}"
          "</string></dict></dict></dict></plist>");
}

TEST_F(Quiet, TmxParserSurvivesMutations) {
    drive(fuzz::tmx, seeds(".tmx"),
          "<map orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"8\" tileheight=\"8\">"
          "<tileset firstgid=\"1\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"1\" columns=\"1\"/>"
          "<layer name=\"obstacle\" width=\"2\" height=\"2\"><data encoding=\"csv\">1,0,0,1</data></layer>"
          "<objectgroup name=\"enemy\"><object x=\"1\" y=\"2\"/></objectgroup></map>");
}

TEST_F(Quiet, LayoutLoaderSurvivesMutations) {
    drive(fuzz::layout, seeds(".csb"),
          "{\"root\":{\"type\":\"Node\",\"children\":[{\"type\":\"Text\",\"name\":\"t\",\"text\":\"x\"}]},"
          "\"timeline\":{\"duration\":10}}");
}
