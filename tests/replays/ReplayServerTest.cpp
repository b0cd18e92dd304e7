// The whole way of a run's replay, with the real programs: two registered players fly an endless
// run in the game to its tally, which uploads their bests and the run's replay to the game server;
// the server checks both with the game binary. One player then claims a higher score and sends
// their replay with its summary edited to match: the server's check finds it does not fly as
// recorded and takes the player off the boards. The public page shows the honest player with the
// verified mark and not the other, and the honest replay downloads from it and verifies.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/base/Log.h"
#include "net/NetUtil.h"
#include "platform/Scramble.h"
#include "replay/ReplayFile.h"
#include "tests/support/TestServer.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the game headless; its exit code.
int runGame(const std::vector<std::string>& args) {
    std::vector<std::string> all = {VK_GAME, "--assets", VK_ASSETS, "--headless"};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ReplayServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::setLogQuiet(true);
        base = fs::temp_directory_path() / ("vk-replay-server-" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base);
        std::string error;
        ASSERT_TRUE(server.start(VK_SERVER, (base / "server").string(), &error,
                                 {"--verifier", VK_GAME, "--verifier-assets", VK_ASSETS}))
            << error;
    }
    void TearDown() override {
        server.stop();
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // A registered player's profile in a data folder of its own, then one endless run flown to its
    // tally (she is left alone and falls), which uploads the bests and the replay; the run waits on
    // the tally a little so that the uploads leave. The profile has met the bomb and supply
    // tutorials (a file without those keys has not, and the first would hold the run).
    fs::path flyEndless(int id, int seed) {
        const fs::path data = base / ("player" + std::to_string(id));
        fs::create_directories(data);
        std::string profile = "{\"m_PlayerID\":" + std::to_string(id) + ",\"m_PlayerKey\":\"" +
                              testserver::Server::keyFor(id) + "\",\"m_guideBoom\":false,\"m_guideItem\":false}";
        platform::scramble(profile, platform::assetKey());
        std::ofstream(data / "LocalData.json", std::ios::binary) << profile;
        std::ofstream(data / "walk.txt") << "timeout 12000\nwait-for btn_zailaiyiju\nwait 12000\n";
        EXPECT_EQ(runGame({"--data", data.string(), "--seed", std::to_string(seed), "--server", server.url(), "--battle",
                           "endless", "--script", (data / "walk.txt").string()}),
                  0);
        return data;
    }

    // Waits up to a minute for `done`.
    bool eventually(const std::function<bool()>& done) {
        for (int i = 0; i < 600; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return done();
    }

    bool onBoard(int id, const char* board) {
        rapidjson::Document d;
        if (!server.boards(0, d)) return false;
        for (const auto& e : d[board].GetArray())
            if (e["id"].GetInt() == id) return true;
        return false;
    }

    static std::string mark(int id) { return "<a class=\"verified\" href=\"replay-" + std::to_string(id) + "-score.replay\""; }

    fs::path base;
    testserver::Server server;
};

TEST_F(ReplayServerTest, TheBoardShowsTheHonestRunVerifiedAndNotTheDoctoredOne) {
    const int honest = server.registerName("诚实的飞行员");
    const int cheat = server.registerName("改分的飞行员");
    ASSERT_GT(honest, 0);
    ASSERT_GT(cheat, 0);
    const fs::path honestData = flyEndless(honest, 3);
    const fs::path cheatData = flyEndless(cheat, 4);
    ASSERT_TRUE(eventually([&] {
        const std::string page = server.fetch("");
        return page.find(mark(honest)) != std::string::npos && page.find(mark(cheat)) != std::string::npos;
    })) << "both honest runs verified:\n" << server.fetch("");

    // The cheat claims more than the run made, and sends the run's replay with its summary edited.
    replay::Replay r;
    std::string why;
    ASSERT_TRUE(replay::readFile((cheatData / "last-battle.replay").string(), r, why)) << why;
    const size_t at = r.summary.find(" score=");
    ASSERT_NE(at, std::string::npos);
    const long real = std::strtol(r.summary.c_str() + at + 7, nullptr, 10);
    const long claimed = real + 5000;
    r.summary = r.summary.substr(0, at) + " score=" + std::to_string(claimed) + r.summary.substr(r.summary.find(' ', at + 1));
    const std::string doctored = replay::encode(r);
    rapidjson::Document d;
    ASSERT_TRUE(server.boards(0, d));
    int stage = 0, distance = 0;
    for (const auto& e : d["rank_s"].GetArray())
        if (e["id"].GetInt() == cheat) stage = e["stage"].GetInt(), distance = e["distance"].GetInt();
    ASSERT_EQ(server.uploadScore(cheat, int(claimed), stage), 1) << "plausible: it goes on the board at first";
    ASSERT_TRUE(onBoard(cheat, "rank_s"));
    const std::string query = "id=" + std::to_string(cheat) + "&score=" + std::to_string(claimed) + "&stage=" +
                              std::to_string(stage) + "&dis=" + std::to_string(distance) +
                              "&planeid=10001&plevel=1&size=" + std::to_string(doctored.size()) +
                              "&sha=" + NetUtil::sha256Hex(doctored);
    ASSERT_EQ(server.post("uploadreplay", NetUtil::signedQuery(testserver::Server::keyFor(cheat), "uploadreplay", query),
                          doctored),
              1);

    ASSERT_TRUE(eventually([&] { return !onBoard(cheat, "rank_s") && !onBoard(cheat, "rank_d"); }))
        << "the doctored run goes, and the entry with it";
    const std::string page = server.fetch("");
    EXPECT_NE(page.find(mark(honest)), std::string::npos) << page;
    EXPECT_EQ(page.find("改分的飞行员"), std::string::npos) << page;

    // The honest run downloads from the page and flies again as it did.
    const std::string file = server.fetch("replay-" + std::to_string(honest) + "-score.replay");
    EXPECT_EQ(file, readAll(honestData / "last-battle.replay"));
    std::ofstream(base / "downloaded.replay", std::ios::binary) << file;
    EXPECT_EQ(runGame({"--data", (base / "verify").string(), "--verify-replay", (base / "downloaded.replay").string()}),
              0);
}

} // namespace
