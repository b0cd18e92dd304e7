// Runs a scripted walk against a throwaway game server: reads the "# server:" lines of the
// script, starts valkenrise-server on a free loopback port with a fresh database in FOLDER, makes
// the gift codes and the players the lines ask for, then runs the game with
// VALKENRISE_SERVER_URL pointing at the server and the codes in VK_CODE_1, VK_CODE_2 ... (for
// "type ${VK_CODE_1}"), and stops the server when the game ends. Exits with the game's status.
//
//   vk_script_server --server BIN --folder DIR --script FILE -- GAME [ARGS...]
//
// Lines: "# server:" (just a server), "# server: codes PACK COUNT", "# server: player NAME SCORE
// DISTANCE STAGE [HEROINE LEVEL]" (registered, then its distance and score uploaded).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestServer.h"

namespace {

struct Player {
    std::string name;
    int score = 0, distance = 0, stage = 1, plane = 10001, level = 1;
};

struct Plan {
    std::vector<std::pair<int, int>> codes; // pack, count
    std::vector<Player> players;
};

bool readPlan(const std::string& script, Plan& plan, std::string& error) {
    std::ifstream in(script);
    if (!in) {
        error = "cannot read " + script;
        return false;
    }
    std::string line;
    const std::string tag = "# server:";
    while (std::getline(in, line)) {
        if (line.rfind(tag, 0) != 0) continue;
        std::istringstream words(line.substr(tag.size()));
        std::string what;
        if (!(words >> what)) continue;
        if (what == "codes") {
            int pack = 0, count = 0;
            if (!(words >> pack >> count) || count <= 0) {
                error = "bad line: " + line;
                return false;
            }
            plan.codes.emplace_back(pack, count);
        } else if (what == "player") {
            Player p;
            if (!(words >> p.name >> p.score >> p.distance >> p.stage)) {
                error = "bad line: " + line;
                return false;
            }
            if (words >> p.plane && !(words >> p.level)) p.level = 1;
            plan.players.push_back(p);
        } else {
            error = "unknown server line: " + line;
            return false;
        }
    }
    return true;
}

bool seed(testserver::Server& server, const Plan& plan, std::string& error) {
    for (const Player& p : plan.players) {
        const int id = server.registerName(p.name);
        // Distance first: the server checks a score against the distance it holds.
        if (id <= 0 || (p.distance > 0 && server.uploadDistance(id, p.distance, p.plane, p.level) != 1) ||
            (p.score > 0 && server.uploadScore(id, p.score, p.stage, p.plane, p.level) != 1)) {
            error = "cannot put " + p.name + " on the boards";
            return false;
        }
    }
    return true;
}

int runGame(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        std::perror("vk_script_server: cannot run the game");
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv) {
    std::string binary, folder, script;
    std::vector<std::string> game;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            game.assign(argv + i + 1, argv + argc);
            break;
        }
        if (i + 1 >= argc) break;
        if (a == "--server") binary = argv[++i];
        else if (a == "--folder") folder = argv[++i];
        else if (a == "--script") script = argv[++i];
    }
    if (binary.empty() || folder.empty() || script.empty() || game.empty()) {
        std::fprintf(stderr, "usage: vk_script_server --server BIN --folder DIR --script FILE -- GAME [ARGS...]\n");
        return 2;
    }
    Plan plan;
    std::string error;
    if (!readPlan(script, plan, error)) {
        std::fprintf(stderr, "vk_script_server: %s\n", error.c_str());
        return 2;
    }
    testserver::Server server;
    int n = 0;
    for (const auto& [pack, count] : plan.codes)
        for (const std::string& code : server.createCodes(binary, folder, pack, count, &error))
            ::setenv(("VK_CODE_" + std::to_string(++n)).c_str(), code.c_str(), 1);
    if (!error.empty() || !server.start(binary, folder, &error) || !seed(server, plan, error)) {
        std::fprintf(stderr, "vk_script_server: %s\n", error.c_str());
        return 1;
    }
    ::setenv("VALKENRISE_SERVER_URL", server.url().c_str(), 1);
    std::printf("vk_script_server: %s, %d code(s), %zu player(s)\n", server.url().c_str(), n, plan.players.size());
    std::fflush(stdout);
    const int rc = runGame(game);
    server.stop();
    return rc;
}
