// Prepares a wrk run: fills an empty database with synthetic players (the storage's bulk import:
// COPY on PostgreSQL, one transaction on SQLite) and writes the request targets wrk replays,
// signed with the players' keys.
//   server_wrk_prep --out DIR --master-key-file FILE [--db PATH | $VALKENRISE_PG_URL]
//                   [--players N] [--ranking-ids N] [--uploads N]
#include "codec.h"
#include "crypto.h"
#include "log.h"
#include "plausibility.h"
#include "population.h"
#include "storage.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>

using namespace vk::server;

namespace {


std::string readKey(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) throw std::runtime_error("cannot read the master key file " + path);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (line.size() < 16) throw std::runtime_error("the master key must have at least 16 characters");
    return line;
}

std::string signedTarget(const std::string& master, const std::string& endpoint, const std::string& q, int64_t id) {
    return "/" + endpoint + "?" + encodeBase64(q + "&sig=" + requestSignature(playerKey(master, id), endpoint, q));
}

size_t count(const std::map<std::string, std::string>& o, const char* flag, size_t fallback) {
    auto it = o.find(flag);
    if (it == o.end()) return fallback;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(it->second.c_str(), &end, 10);
    if (*end || it->second.empty() || v > 100'000'000) throw std::runtime_error(std::string(flag) + " wants a count");
    return static_cast<size_t>(v);
}

int run(int argc, char** argv) {
    std::map<std::string, std::string> o;
    for (int i = 1; i + 1 < argc; i += 2) o[argv[i]] = argv[i + 1];
    if (argc % 2 == 0 || !o.count("--out") || !o.count("--master-key-file"))
        throw std::runtime_error("usage: server_wrk_prep --out DIR --master-key-file FILE [--db PATH] [--players N] "
                                 "[--ranking-ids N] [--uploads N] (PostgreSQL when VALKENRISE_PG_URL is set)");
    const std::string out = o["--out"];
    const std::string master = readKey(o["--master-key-file"]);
    const size_t players = std::max<size_t>(1, count(o, "--players", 1'000'000));
    const size_t rankingIds = std::min(players, count(o, "--ranking-ids", 100'000));
    const size_t uploads = std::min(players, count(o, "--uploads", 600'000));

    setLogQuiet(true);
    std::unique_ptr<Storage> storage;
    const char* pg = std::getenv("VALKENRISE_PG_URL");
    if (pg && *pg) storage = openPostgresStorage(pg, 1);
    else if (o.count("--db")) storage = openSqliteStorage(o["--db"], 1);
    else throw std::runtime_error("give --db PATH or set VALKENRISE_PG_URL");

    const auto t0 = std::chrono::steady_clock::now();
    storage->importPlayers(playerRows(players));
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("imported %zu players in %.1f s\n", players, secs);
    if (pg && *pg) {
        // As after any bulk load: fresh statistics and visibility map, so the runs measure a
        // settled table rather than the first touch of a million new rows.
        PGconn* c = PQconnectdb(pg);
        PGresult* r = PQexec(c, "VACUUM ANALYZE players");
        if (PQresultStatus(r) != PGRES_COMMAND_OK) std::fprintf(stderr, "VACUUM: %s", PQerrorMessage(c));
        PQclear(r);
        PQfinish(c);
    }

    std::vector<int64_t> ids(players);
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), std::mt19937_64(11));

    std::ofstream anon(out + "/ranking-anon.txt");
    anon << "/getRankingList?" << encodeBase64("id=0") << "\n";
    std::ofstream ranking(out + "/ranking-signed.txt");
    for (size_t i = 0; i < rankingIds; ++i)
        ranking << signedTarget(master, "getRankingList", "id=" + std::to_string(ids[i]), ids[i]) << "\n";
    // Every upload beats the stored best (scores above the population's), so each one writes;
    // each id appears once, so the per-id upload interval is respected. The players chosen have
    // flown far enough for such a score at stage 1 to be plausible.
    const auto rows = playerRows(players);
    std::ofstream upload(out + "/updatedata.txt");
    size_t written = 0;
    for (size_t i = 0; i < players && written < uploads; ++i) {
        const int64_t id = ids[players - 1 - i];
        const int64_t score = 5'000'001 + static_cast<int64_t>(written);
        const auto& row = rows[static_cast<size_t>(id - 1)];
        if (score > plausibility::maxScore(row.distance, 1)) continue;
        const std::string q = "id=" + std::to_string(id) + "&score=" + std::to_string(score) +
                              "&stage=1&planeid=10001&plevel=3";
        upload << signedTarget(master, "updatedata", q, id) << "\n";
        ++written;
    }
    if (!anon || !ranking || !upload) throw std::runtime_error("cannot write the target lists in " + out);
    std::printf("wrote %zu signed getRankingList and %zu updatedata targets to %s\n", rankingIds, written, out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "server_wrk_prep: %s\n", e.what());
        return 1;
    }
}
