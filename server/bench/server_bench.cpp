// Rank lookups, board answers and a bounded loopback load test with up to 1M players.
// Run: build/server/bench/server_bench [--benchmark_filter=...]
// PostgreSQL variants run when VK_BENCH_PG_URL is set (server/scripts/pg-test-server.sh start prints one).
#include "codec.h"
#include "crypto.h"
#include "http_server.h"
#include "log.h"
#include "population.h"
#include "record_cache.h"
#include "service.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstring>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

using namespace vk::server;

namespace {

// Both GameService and the signing helpers get this key, so the signatures made here match the
// ones the service expects.
constexpr const char* kMaster = "bench-master-key-0123456789";

// Ids run from 1 to n without gaps, so a benchmark that draws rng() % n + 1 always names a player
// in the index. The fixed seed gives the same entries in every run.
std::vector<RankEntry> randomEntries(size_t n, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<RankEntry> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back({static_cast<int64_t>(rng() % 5'000'000) + 1, static_cast<int64_t>(rng() % 1'000'000'000),
                       static_cast<int64_t>(i + 1)});
    return out;
}

void BM_RankPlace(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    auto index = makeMemoryRankIndex();
    index->putMany(Board::Score, randomEntries(n, 1));
    std::mt19937_64 rng(2);
    // The random draw is part of the measured time. DoNotOptimize keeps the compiler from dropping
    // a call whose result is not used.
    for (auto _ : state) benchmark::DoNotOptimize(index->place(Board::Score, static_cast<int64_t>(rng() % n) + 1));
}
BENCHMARK(BM_RankPlace)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kNanosecond);

void BM_RankTop50(benchmark::State& state) {
    auto index = makeMemoryRankIndex();
    index->putMany(Board::Score, randomEntries(static_cast<size_t>(state.range(0)), 3));
    for (auto _ : state) benchmark::DoNotOptimize(index->top(Board::Score, 50));
}
BENCHMARK(BM_RankTop50)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_RankUpdate(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    auto index = makeMemoryRankIndex();
    index->putMany(Board::Score, randomEntries(n, 4));
    std::mt19937_64 rng(5);
    // Starts above every value randomEntries() puts in this field (below 1,000,000,000) and rises
    // with each put, so no two entries tie on it. Scores go up to 6,000,000 against 5,000,000 in
    // the filled index, so about one put in six beats all of the initial scores.
    int64_t t = 2'000'000'000;
    for (auto _ : state)
        index->put(Board::Score, {static_cast<int64_t>(rng() % 6'000'000) + 1, ++t, static_cast<int64_t>(rng() % n) + 1});
}
BENCHMARK(BM_RankUpdate)->Arg(1'000'000)->Unit(benchmark::kNanosecond);

void BM_RequestSignature(benchmark::State& state) {
    const std::string key = playerKey(kMaster, 123456);
    // The player key is derived inside the loop, so the figure covers deriving and signing
    // together.
    for (auto _ : state) benchmark::DoNotOptimize(requestSignature(playerKey(kMaster, 123456), "getRankingList", "id=123456"));
}
BENCHMARK(BM_RequestSignature)->Unit(benchmark::kNanosecond);

// One populated server world per back end, built on first use and kept for the run.
struct World {
    // Stays empty for PostgreSQL, which is how BM_GroupCommit knows that there is no log file to
    // measure.
    std::string dbPath;
    // Members are destroyed in reverse order, so the service, which is built on the storage and
    // the index, goes before them.
    std::unique_ptr<Storage> storage;
    std::unique_ptr<RankIndex> index;
    std::unique_ptr<GameService> service;
    size_t players = 0;
};


World* world(bool postgres, size_t players) {
    // Not guarded by a lock, so world() must be called from one thread at a time.
    static std::map<std::pair<bool, size_t>, std::unique_ptr<World>> worlds;
    // The lookup inserts an empty slot. When the PostgreSQL address is missing the slot stays
    // null, and a later call tries again.
    auto& w = worlds[{postgres, players}];
    if (w) return w.get();
    const char* pg = std::getenv("VK_BENCH_PG_URL");
    // Null tells the benchmark to skip itself; the SQLite variant never returns it.
    if (postgres && (!pg || !*pg)) return nullptr;
    setLogQuiet(true);
    w = std::make_unique<World>();
    w->players = players;
    if (postgres) {
        // A schema of its own, so that the imported ids are free whatever the database holds.
        const std::string schema = "vk_bench_" + std::to_string(::getpid());
        PGconn* c = PQconnectdb(pg);
        PQclear(PQexec(c, ("CREATE SCHEMA " + schema).c_str()));
        // This connection only creates the schema; the storage is opened separately from the URL
        // built next.
        PQfinish(c);
        // Joins with & when the URL already has parameters, otherwise with ?. The %3D is an
        // encoded equals sign, so process 123 passes the option -csearch_path=vk_bench_123 and
        // finds its own schema.
        const std::string url = std::string(pg) + (std::strchr(pg, '?') ? "&" : "?") + "options=-csearch_path%3D" + schema;
        w->storage = openPostgresStorage(url, 24);
    } else {
        w->dbPath = (std::filesystem::temp_directory_path() / ("vk_bench_" + std::to_string(players) + ".db")).string();
        // SQLite keeps its write-ahead log and shared memory beside the database, so all three
        // files go. Rows left from an earlier run would collide with the imported ids, which start
        // at 1 again.
        for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(w->dbPath + s);
        w->storage = openSqliteStorage(w->dbPath, 24);
    }
    std::fprintf(stderr, "populating %s with %zu players...\n", postgres ? "PostgreSQL" : "SQLite", players);
    // Imported before loadIndex() runs below: the index starts empty, and nothing else here fills
    // it.
    w->storage->importPlayers(playerRows(players));
    w->index = makeMemoryRankIndex();
    ServiceSettings s;
    // The limits are opened wide so that the benchmarks time the work itself and not refusals of
    // rapid requests.
    s.uploadInterval = std::chrono::milliseconds(0);
    s.registerPerMinute = s.registerBurst = 1e9;
    s.codesPerMinute = s.codesBurst = 1e9;
    w->service = std::make_unique<GameService>(*w->storage, *w->index, kMaster, s);
    w->service->loadIndex();
    return w.get();
}

std::string signedRaw(const std::string& endpoint, const std::string& query, int64_t id) {
    // The signature covers the plain query and the endpoint name, and the Base64 goes around query
    // and signature together. The endpoint passed here must therefore be the one that is called.
    return encodeBase64(query + "&sig=" + requestSignature(playerKey(kMaster, id), endpoint, query));
}

// The signed board answer. `distinct` players are asked in turn: 4096 stay in the caches, 100,000
// (as in the wrk runs) do not, which is where the index's and the record cache's layout show.
void BM_RankingAnswer(benchmark::State& state) {
    World* w = world(state.range(1) != 0, static_cast<size_t>(state.range(0)));
    if (!w) {
        state.SkipWithError("set VK_BENCH_PG_URL for the PostgreSQL variant");
        return;
    }
    const auto distinct = static_cast<size_t>(state.range(2));
    std::mt19937_64 rng(11);
    std::vector<std::string> queries;
    // Signing and encoding happen before the timed loop, so only the service's side is measured.
    // Ids are drawn at random and may repeat, so distinct is an upper bound on the number of
    // players.
    for (size_t i = 0; i < distinct; ++i) {
        const auto id = static_cast<int64_t>(rng() % w->players) + 1;
        queries.push_back(signedRaw("getRankingList", "id=" + std::to_string(id), id));
    }
    size_t i = 0;
    // Goes through the prepared queries in a circle: with 4096 of them, request 4096 uses the
    // first one again.
    for (auto _ : state) benchmark::DoNotOptimize(w->service->handle("getRankingList", queries[i++ % distinct], "b"));
}
BENCHMARK(BM_RankingAnswer)
    ->ArgNames({"players", "pg", "distinct"})
    ->Args({1'000'000, 0, 4096})
    ->Args({1'000'000, 0, 100'000})
    ->Args({1'000'000, 1, 4096})
    ->Unit(benchmark::kMicrosecond);

// The parts of a signed board answer that look a player up: both places (rank index) and the
// record (record cache), for random players of a million.
void BM_OwnStanding(benchmark::State& state) {
    // No null check is needed, because world() returns null only for PostgreSQL.
    World* w = world(false, 1'000'000);
    std::mt19937_64 rng(12);
    for (auto _ : state) {
        const auto id = static_cast<int64_t>(rng() % w->players) + 1;
        benchmark::DoNotOptimize(w->index->standings(id));
    }
}
BENCHMARK(BM_OwnStanding)->Unit(benchmark::kNanosecond);

void BM_RecordCacheFind(benchmark::State& state) {
    RecordCache cache(1'000'000);
    // Stores ids 1 to 1,000,000, the same range the loop draws from.
    for (const auto& row : playerRows(1'000'000)) cache.store(row);
    std::mt19937_64 rng(13);
    for (auto _ : state) benchmark::DoNotOptimize(cache.find(static_cast<int64_t>(rng() % 1'000'000) + 1));
}
BENCHMARK(BM_RecordCacheFind)->Unit(benchmark::kNanosecond);

// Sustained board writes through the storage's group commit, `inFlight` at a time as the event
// loops keep them (each completion queues the next write), on the million-player world. On SQLite
// the write-ahead log must start over now and then; its largest size is reported.
void BM_GroupCommit(benchmark::State& state) {
    World* w = world(state.range(1) != 0, 1'000'000);
    if (!w) {
        state.SkipWithError("set VK_BENCH_PG_URL for the PostgreSQL variant");
        return;
    }
    const auto inFlight = static_cast<size_t>(state.range(0));
    constexpr size_t kWrites = 200'000;
    // Static, so scores keep rising from one run to the next. The start lies above the 5,000,000
    // that playerRows() can give, so each write improves on the imported score.
    static std::atomic<int64_t> scoreClock{20'000'000};
    double largestLog = 0;
    for (auto _ : state) {
        // Guards issued, finished and rng, which the completions share with the benchmark's
        // thread.
        std::mutex mu;
        std::condition_variable cv;
        size_t issued = 0, finished = 0;
        std::mt19937_64 rng(14);
        // Issues one write whose completion calls next again. The lambda refers to itself and to
        // the locals around it, so the iteration must not end before the last completion has been
        // counted.
        std::function<void()> next = [&] {
            size_t n;
            int64_t id;
            {
                std::lock_guard lock(mu);
                // Once all writes are issued, the remaining completions start nothing and are only
                // counted.
                if (issued == kWrites) return;
                n = ++issued;
                id = static_cast<int64_t>(rng() % w->players) + 1;
            }
            const int64_t score = ++scoreClock;
            w->storage->updateScoreAsync({id, score, 1, 10001, 1, score}, [&, n](UpdateOutcome, std::exception_ptr) {
                // Every thousandth write samples the log, 200 times in 200,000 writes. The error
                // code form skips a sample when the file does not exist instead of throwing.
                if (!w->dbPath.empty() && n % 1000 == 0) {
                    std::error_code ec;
                    const auto size = std::filesystem::file_size(w->dbPath + "-wal", ec);
                    if (!ec) largestLog = std::max(largestLog, static_cast<double>(size));
                }
                // Called before the lock is taken, because next() locks mu itself and a std::mutex
                // cannot be locked twice by one thread.
                next();
                std::lock_guard lock(mu);
                // Notified with the lock held, so the waiting thread cannot return and destroy cv
                // while notify_all() is still running.
                if (++finished == kWrites) cv.notify_all();
            });
        };
        // Starts the chains: 64 calls keep 64 writes outstanding until the supply runs out.
        for (size_t k = 0; k < inFlight; ++k) next();
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return finished == kWrites; });
    }
    // kIsRate divides by the elapsed time, which UseRealTime makes wall time; the benchmark's own
    // thread mostly waits, so its CPU time would say little.
    state.counters["writes_per_s"] = benchmark::Counter(static_cast<double>(kWrites) * state.iterations(),
                                                        benchmark::Counter::kIsRate);
    state.counters["largest_log_MB"] = largestLog / 1e6;
}
BENCHMARK(BM_GroupCommit)
    ->ArgNames({"in_flight", "pg"})
    ->Args({64, 0})
    ->Args({64, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Loopback HTTP load: `clients` keep-alive connections for a fixed time, 127.0.0.1 only.
struct LoadResult {
    // Requests per second, then the median and 99th percentile latency in milliseconds.
    double rps = 0, p50 = 0, p99 = 0;
    // refused is a part of requests, not an addition to it.
    size_t requests = 0, refused = 0;
};

LoadResult loadTest(World& w, bool uploads, int clients, std::chrono::milliseconds duration) {
    HttpSettings http;
    // Port 0 lets the system choose a free port, which bind() returns.
    http.port = 0;
    http.threads = static_cast<size_t>(clients) + 4;
    HttpServer server(*w.service, http);
    const int port = server.bind();
    if (port <= 0) return {};
    // The server gets a thread of its own, and the loop below waits until it is up before any
    // client connects.
    std::thread runner([&] { server.run(); });
    while (!server.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<bool> stop{false};
    // One list per client, all created before the threads start, so each thread fills its own
    // without a lock and its reference stays valid.
    std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
    std::atomic<size_t> refused{0};
    std::atomic<int64_t> scoreClock{10'000'000};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client cli("127.0.0.1", port);
            // The query is already encoded and has to go out exactly as signedRaw() built it.
            cli.set_url_encode(false);
            cli.set_keep_alive(true);
            cli.set_read_timeout(5, 0);
            // Each client has its own seed, so they ask for different players, yet in the same
            // sequence on every run.
            std::mt19937_64 rng(static_cast<uint64_t>(c) + 100);
            auto& mine = lat[static_cast<size_t>(c)];
            // Room for 1,048,576 latencies up front keeps reallocation out of the run up to that
            // number.
            mine.reserve(1 << 20);
            for (size_t n = 0; !stop.load(std::memory_order_relaxed) && n < 5'000'000; ++n) {
                const auto id = static_cast<int64_t>(rng() % w.players) + 1;
                std::string path;
                if (uploads) {
                    // Ever higher scores, so each upload really writes.
                    const std::string q = "id=" + std::to_string(id) + "&score=" + std::to_string(++scoreClock) +
                                          "&stage=5&planeid=10001&plevel=3";
                    path = "/updatedata?" + signedRaw("updatedata", q, id);
                } else {
                    path = "/getRankingList?" + signedRaw("getRankingList", "id=" + std::to_string(id), id);
                }
                // The path is built and signed before the clock starts. That work stays out of the
                // latencies but does lower the request rate, since each client sends its next
                // request only after it.
                const auto t0 = std::chrono::steady_clock::now();
                auto res = cli.Get(path.c_str());
                const auto t1 = std::chrono::steady_clock::now();
                // A status of 200 is not enough: the body must begin with the 11 characters that
                // report result 1. No answer at all counts as refused too, and its waiting time
                // still enters the latencies.
                if (!res || res->status != 200 || res->body.compare(0, 11, "{\"result\":1") != 0) ++refused;
                mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        });
    }
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(duration);
    stop = true;
    for (auto& t : threads) t.join();
    // Taken after the joins, because requests under way when stop is set still finish and are
    // counted.
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The clients have ended by now, so none of them meets a stopping server and is counted as
    // refused.
    server.stop();
    runner.join();

    std::vector<double> all;
    for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
    LoadResult r;
    r.requests = all.size();
    r.refused = refused;
    // Without any request there is no element to read a percentile from, so the rates stay 0.
    if (all.empty()) return r;
    std::sort(all.begin(), all.end());
    r.rps = static_cast<double>(all.size()) / secs;
    // Positions in the sorted list: with 200 requests the median is all[100] and the 99th
    // percentile all[198].
    r.p50 = all[all.size() / 2];
    r.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return r;
}

void BM_LoopbackLoad(benchmark::State& state) {
    World* w = world(state.range(2) != 0, 1'000'000);
    if (!w) {
        state.SkipWithError("set VK_BENCH_PG_URL for the PostgreSQL variant");
        return;
    }
    LoadResult r;
    // The world is populated before the loop, so the time covers only loadTest(). With a single
    // iteration, r holds the result of that one run of three seconds.
    for (auto _ : state) r = loadTest(*w, state.range(0) != 0, static_cast<int>(state.range(1)), std::chrono::seconds(3));
    state.counters["req_per_s"] = r.rps;
    state.counters["p50_ms"] = r.p50;
    state.counters["p99_ms"] = r.p99;
    state.counters["requests"] = static_cast<double>(r.requests);
    state.counters["refused"] = static_cast<double>(r.refused);
}
// Args: uploads?, client connections, PostgreSQL?
BENCHMARK(BM_LoopbackLoad)
    ->ArgNames({"upload", "clients", "pg"})
    ->Args({0, 8, 0})
    ->Args({0, 12, 0})
    ->Args({1, 8, 0})
    ->Args({1, 32, 0})
    ->Args({0, 8, 1})
    ->Args({1, 8, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
