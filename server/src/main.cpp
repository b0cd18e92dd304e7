// valkenrise-server: the game's leaderboard, nickname and gift-code server.
#include "crypto.h"
#include "http_server.h"
#include "log.h"
#include "service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

using namespace vk::server;

namespace {

// A raw string literal, printed exactly as it stands. The defaults named here are only text: the
// values in force come from the settings structs and the literals in serve(), so a changed default
// or range has to be edited in both places.
constexpr const char* kHelp = R"(Usage:
  valkenrise-server [options]                      serve the game endpoints
  valkenrise-server create-codes --pack ID --count N [storage options]
                                                   create single-use gift codes and print them
  valkenrise-server --help

Every option can also be given in the environment variable shown; a flag wins.

Listening
  --listen ADDR          VALKENRISE_LISTEN        address to listen on (default 127.0.0.1)
  --port N               VALKENRISE_PORT          TCP port (default 9000)
  --threads N            VALKENRISE_THREADS       workers running the endpoints, which may wait for
                                                  storage (64); connections hold no worker
  --io-threads N                                  event loops serving the connections (2)
  --queue N                                       requests waiting for a worker; beyond, 503 (4096)
  --max-connections N                             open connections in total (10000)
  --max-connections-per-address N                 open connections per client address (256)
  --request-timeout-ms N                          a whole request, headers and body, from its
                                                  first byte (5000)
  --idle-timeout-ms N                             keep-alive wait for the next request (5000)

Storage and rank index
  --db PATH              VALKENRISE_DB            SQLite file (default valkenrise.db); WAL mode
  --pg-url URL           VALKENRISE_PG_URL        PostgreSQL instead of SQLite, e.g.
                                                  postgresql://vk@db.internal/valkenrise
  --redis-url URL        VALKENRISE_REDIS_URL     shared rank index, redis://[:password@]host[:port][/db]
  --redis-prefix TEXT                             key prefix in Redis (default "vk:")
  --db-connections N                              back-end connections per process (threads + 2, at most 34)
  --record-cache N                                player records cached per process (1000000, about
                                                  150 bytes each; 0 = none); always checked against
                                                  the rank index, so safe with several processes

Keys
  --master-key-file PATH VALKENRISE_MASTER_KEY_FILE  file holding the master key (first line)
                         VALKENRISE_MASTER_KEY    the master key itself
  --master-key KEY                                the same as a flag (visible to other local users
                                                  in the process list; prefer the file or variable)
  Without a key and with SQLite, a random key is generated at first start and kept in
  DB.key next to the database (mode 0600). With PostgreSQL a key is required.

Replays (docs/server.md)
  --verifier PATH        VALKENRISE_VERIFIER      the game binary that checks the runs' replays
                                                  (--verify-replay); without it they are kept unchecked
  --verifier-assets DIR  VALKENRISE_VERIFIER_ASSETS  its built assets (--assets)
  --verify-workers N                              checks at once, one process each (2)
  --verify-cpu-seconds N                          CPU time a check may take (60); wall time 3 N + 10 s
  --verify-top N                                  places of each board whose replays are checked (100)
  --max-replay-bytes N                            largest replay accepted (2097152)

Plausibility and limits
  --plane-min N / --plane-max N                   plane ids that exist (10001 / 10005)
  --max-level N                                   highest upgrade level; levels up to N+2 exist (30)
  --max-stage N          (999)    --max-score N (100000000)    --max-distance N metres (10000000)
  --upload-interval-ms N                          per player and board (1000)
  --register-per-minute N                         per client address (5)
  --codes-per-minute N                            code attempts per client address (10)
  --quiet                                         no log lines

Production setup
  Run several processes on PostgreSQL with one Redis for the rank index, all with the same
  master key, behind a load balancer or reverse proxy that terminates TLS:
    export VALKENRISE_PG_URL=postgresql://vk@db.internal/valkenrise   # password in ~/.pgpass
    export VALKENRISE_REDIS_URL=redis://:secret@redis.internal:6379/0
    export VALKENRISE_MASTER_KEY_FILE=/etc/valkenrise/master.key      # 0600, 32+ random bytes
    valkenrise-server --listen 127.0.0.1 --port 9000
  Keep the master key secret and stable: changing it invalidates every player's key.
  Per-address limits see the proxy's address unless each process faces clients directly.
)";

// Holds only the flags given on the command line, keyed with their dashes. Environment variables
// and defaults are looked up when a value is read, so every reader of an option must name the same
// variable and fallback.
struct Options {
    std::map<std::string, std::string> values;
    bool quiet = false;
    bool help = false;

    // The order is flag, then variable, then fallback. A flag given with an empty value still
    // wins, so "--redis-url=" switches off a VALKENRISE_REDIS_URL that is set, whereas an empty
    // variable counts as unset. A null `env` means the option has no variable.
    std::string get(const std::string& flag, const char* env, const std::string& fallback) const {
        if (auto it = values.find(flag); it != values.end()) return it->second;
        if (env) {
            if (const char* v = std::getenv(env); v && *v) return v;
        }
        return fallback;
    }
    // The fallback passes through the same parsing and range check as a given value. A fallback
    // outside the range therefore makes an option mandatory.
    int64_t number(const std::string& flag, const char* env, int64_t fallback, int64_t min, int64_t max) const {
        const std::string text = get(flag, env, std::to_string(fallback));
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // Refuses overflow, text without digits, trailing characters and values out of range:
        // "90x" fails at the x, and "--port=" fails as empty instead of falling back to 9000.
        if (errno || end == text.c_str() || *end || v < min || v > max) {
            throw std::runtime_error(flag + " must be a number from " + std::to_string(min) + " to " +
                                     std::to_string(max));
        }
        return v;
    }
};

// Parses from argv[first] on, which skips the program name and, for create-codes, the subcommand
// too. Names are checked here but values are not; those fail later, when number() or the code
// using them reads them. Both modes accept the whole flag list, so a flag the chosen mode does not
// read has no effect.
Options parseOptions(int argc, char** argv, int first) {
    static const char* kFlags[] = {"--listen", "--port", "--threads", "--io-threads", "--queue", "--max-connections",
                                   "--max-connections-per-address", "--request-timeout-ms", "--idle-timeout-ms", "--db", "--pg-url", "--redis-url",
                                   "--redis-prefix", "--db-connections", "--record-cache", "--master-key-file", "--master-key",
                                   "--plane-min", "--plane-max", "--max-level", "--max-stage", "--max-score",
                                   "--max-distance", "--upload-interval-ms", "--register-per-minute",
                                   "--codes-per-minute", "--pack", "--count", "--verifier", "--verifier-assets",
                                   "--verify-workers", "--verify-cpu-seconds", "--verify-top", "--max-replay-bytes"};
    Options o;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--quiet") {
            o.quiet = true;
            continue;
        }
        std::string value;
        // Splits at the first '=' only, so a URL value may contain more of them. Without one, the
        // next argument is the value, whatever it looks like: "--port --quiet" stores "--quiet" as
        // the port, which number() then refuses.
        if (auto eq = a.find('='); eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            throw std::runtime_error("missing value for " + a);
        }
        if (std::find_if(std::begin(kFlags), std::end(kFlags), [&](const char* f) { return a == f; }) ==
            std::end(kFlags))
            throw std::runtime_error("unknown option " + a + " (see --help)");
        // When a flag is repeated, the last value stays.
        o.values[a] = value;
    }
    return o;
}

// Strips white space at both ends, so a key file saved with a trailing space or a CRLF line end
// yields the same key. The casts are needed because isspace is undefined for negative char values.
std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::string readKeyFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the master key file " + path);
    std::string line;
    std::getline(in, line);
    // The mask 077 covers every group and other permission bit: mode 0640 leaves 040 and warns,
    // 0600 leaves 0. It is only a warning, and the key is used either way.
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077))
        logLine("warning: master key file %s is readable by other users; chmod 600 it", path.c_str());
    return trimmed(line);
}

// Reads DB.key, or creates it with a fresh random key (0600, never overwritten).
std::string localKey(const std::string& dbPath) {
    const std::string path = dbPath + ".key";
    if (::access(path.c_str(), F_OK) == 0) return readKeyFile(path);
    const std::string key = randomHex(32);
    // O_EXCL makes the open fail if the file has appeared since the check above, for instance from
    // a second process starting at the same time. That start then ends with an error instead of
    // replacing a key already in use.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the master key file " + path + ": " + std::strerror(errno));
    const std::string line = key + "\n";
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write the master key file " + path);
    logLine("generated a new master key and stored it in %s (mode 0600)", path.c_str());
    return key;
}

// A key file, named by flag or variable, is looked at first, and then the key itself is not read
// from its own flag or variable. Only SQLite may fall back to a generated key, because that key
// lives beside the database file; `dbPath` is not used with PostgreSQL.
std::string masterKey(const Options& o, bool postgres, const std::string& dbPath) {
    std::string key;
    if (auto file = o.get("--master-key-file", "VALKENRISE_MASTER_KEY_FILE", ""); !file.empty()) key = readKeyFile(file);
    else key = o.get("--master-key", "VALKENRISE_MASTER_KEY", "");
    if (key.empty()) {
        if (postgres) throw std::runtime_error("a master key is required with PostgreSQL (see --help)");
        key = localKey(dbPath);
    }
    // Applies to every source, including an existing DB.key. Keys from a file are measured after
    // trimming.
    if (key.size() < 16) throw std::runtime_error("the master key must have at least 16 characters");
    return key;
}

// The open storage with the facts masterKey() needs about it. `dbPath` stays empty with
// PostgreSQL.
struct Backend {
    std::unique_ptr<Storage> storage;
    bool postgres = false;
    std::string dbPath;
};

Backend openBackend(const Options& o, size_t connections) {
    Backend b;
    const std::string pg = o.get("--pg-url", "VALKENRISE_PG_URL", "");
    if (!pg.empty()) {
        b.postgres = true;
        b.storage = openPostgresStorage(pg, connections);
        // The URL may carry a password, so it is left out of the log; the SQLite path below is
        // printed.
        logLine("storage: PostgreSQL");
    } else {
        b.dbPath = o.get("--db", "VALKENRISE_DB", "valkenrise.db");
        b.storage = openSqliteStorage(b.dbPath, connections);
        logLine("storage: SQLite %s", b.dbPath.c_str());
    }
    return b;
}

int createCodes(const Options& o) {
    // Both fallbacks are 0, below the minimum of 1, so leaving out --pack or --count raises the
    // range error.
    const int64_t pack = o.number("--pack", nullptr, 0, 1, INT32_MAX);
    const int64_t count = o.number("--count", nullptr, 0, 1, 100000);
    // One connection is enough for this single-threaded run, and no master key is read. Codes go
    // to stdout and log lines to stderr, so the output can be redirected to a file on its own.
    auto backend = openBackend(o, 1);
    for (const auto& code : createGiftCodes(*backend.storage, pack, static_cast<size_t>(count)))
        std::printf("%s\n", code.c_str());
    return 0;
}

// Reads the settings, opens storage, key and rank index, fills the index, and only then binds and
// serves until a signal arrives. Bad settings throw and are reported by main(); a failed bind
// returns 1. Locals are destroyed in reverse order, so the server goes first, then the service,
// then the index and storage they were built on.
int serve(const Options& o) {
    HttpSettings http;
    http.address = o.get("--listen", "VALKENRISE_LISTEN", "127.0.0.1");
    // Port 0 asks the system for a free port, which is why the line logged at the end prints the
    // result of bind() and not this setting.
    http.port = static_cast<int>(o.number("--port", "VALKENRISE_PORT", 9000, 0, 65535));
    // Takes the default from the settings struct itself. Each minimum passed is at least 1, so the
    // cast to size_t cannot wrap a negative number.
    auto count = [&](const char* flag, const char* env, size_t fallback, int64_t min, int64_t max) {
        return static_cast<size_t>(o.number(flag, env, static_cast<int64_t>(fallback), min, max));
    };
    auto millis = [&](const char* flag, std::chrono::milliseconds fallback) {
        return std::chrono::milliseconds(o.number(flag, nullptr, fallback.count(), 100, 600000));
    };
    http.threads = count("--threads", "VALKENRISE_THREADS", http.threads, 1, 1024);
    http.ioThreads = count("--io-threads", nullptr, http.ioThreads, 1, 256);
    http.queueLimit = count("--queue", nullptr, http.queueLimit, 1, 1 << 20);
    http.maxConnections = count("--max-connections", nullptr, http.maxConnections, 1, 1 << 20);
    http.maxConnectionsPerAddress =
        count("--max-connections-per-address", nullptr, http.maxConnectionsPerAddress, 1, 1 << 20);
    http.requestDeadline = millis("--request-timeout-ms", http.requestDeadline);
    http.idleTimeout = millis("--idle-timeout-ms", http.idleTimeout);

    ServiceSettings s;
    s.planeMin = o.number("--plane-min", nullptr, s.planeMin, 0, INT32_MAX);
    // The lower bound is the plane-min just read, so the order of these two lines matters. Raising
    // --plane-min above the default maximum without also giving --plane-max is refused, because
    // the fallback is then out of range.
    s.planeMax = o.number("--plane-max", nullptr, s.planeMax, s.planeMin, INT32_MAX);
    s.maxLevel = o.number("--max-level", nullptr, s.maxLevel, 1, 100000);
    s.maxStage = o.number("--max-stage", nullptr, s.maxStage, 1, INT32_MAX);
    // 2^52 is within the range where a double still holds every integer exactly; the same cap
    // applies to distances.
    s.maxScore = o.number("--max-score", nullptr, s.maxScore, 1, INT64_C(1) << 52);
    s.maxDistance = o.number("--max-distance", nullptr, s.maxDistance, 1, INT64_C(1) << 52);
    s.uploadInterval = std::chrono::milliseconds(o.number("--upload-interval-ms", nullptr, 1000, 0, 3600000));
    // One option sets both the rate and the burst, here and for codes below, so the two cannot be
    // tuned apart. The minimum is 1, so these limits cannot be set to zero, unlike the upload
    // interval.
    s.registerPerMinute = s.registerBurst =
        static_cast<double>(o.number("--register-per-minute", nullptr, 5, 1, 1000000));
    s.codesPerMinute = s.codesBurst = static_cast<double>(o.number("--codes-per-minute", nullptr, 10, 1, 1000000));
    s.recordCacheSize = static_cast<size_t>(
        o.number("--record-cache", nullptr, static_cast<int64_t>(s.recordCacheSize), 0, 100'000'000));

    // By default one connection per worker up to 32, plus 2: 8 threads give 10, the usual 64 give
    // 34. The same number is passed to the storage and to the Redis index.
    const auto connections = static_cast<size_t>(
        o.number("--db-connections", nullptr, static_cast<int64_t>(std::min<size_t>(http.threads, 32)) + 2, 1, 1024));
    auto backend = openBackend(o, connections);
    // Has to follow openBackend(), which decides whether a key may be generated and next to which
    // database.
    const std::string key = masterKey(o, backend.postgres, backend.dbPath);

    std::unique_ptr<RankIndex> index;
    if (auto redis = o.get("--redis-url", "VALKENRISE_REDIS_URL", ""); !redis.empty()) {
        index = makeRedisRankIndex(redis, o.get("--redis-prefix", nullptr, "vk:"), connections);
        logLine("rank index: Redis");
    } else {
        index = makeMemoryRankIndex();
        // The memory index lives inside this process, so a second process on the same database
        // would not see the places this one updates.
        if (backend.postgres) logLine("warning: without --redis-url the ranks are per process; use one process");
    }

    // One value feeds both the HTTP limit and the service limit, so the two agree on the largest
    // replay. The range runs from 4 KiB to 256 MiB.
    s.maxReplayBytes = http.maxReplayBytes =
        count("--max-replay-bytes", nullptr, s.maxReplayBytes, 4096, INT64_C(256) << 20);
    s.verifyTop = count("--verify-top", nullptr, s.verifyTop, 1, 100000);
    VerifierSettings verifier;
    verifier.command = o.get("--verifier", "VALKENRISE_VERIFIER", "");
    verifier.assets = o.get("--verifier-assets", "VALKENRISE_VERIFIER_ASSETS", "");
    verifier.workers = count("--verify-workers", nullptr, verifier.workers, 1, 256);
    verifier.cpuLimit = std::chrono::seconds(o.number("--verify-cpu-seconds", nullptr, verifier.cpuLimit.count(), 1, 86400));
    // Wall time is looser than CPU time, so a check slowed by a busy machine is not cut short: 60
    // s of CPU allow 190 s.
    verifier.wallLimit = verifier.cpuLimit * 3 + std::chrono::seconds(10);
    // Checked at start so that a wrong path stops the server at once. access() does not search
    // PATH, so a bare name is taken relative to the working directory.
    if (!verifier.command.empty() && ::access(verifier.command.c_str(), X_OK) != 0)
        throw std::runtime_error("--verifier " + verifier.command + " is not an executable");

    GameService service(*backend.storage, *index, key, s);
    // The memory index starts empty, so it is filled before bind() and no request can meet a
    // half-loaded board.
    service.loadIndex();
    logLine("rank index loaded: %zu scores, %zu distances", index->size(Board::Score), index->size(Board::Distance));
    if (verifier.command.empty()) {
        logLine("replays: kept but not checked (no --verifier); entries above the plausibility bound stay held back");
    } else {
        service.startVerifier(verifier);
        logLine("replays: checked by %s, %zu at a time, %lld s of CPU each", verifier.command.c_str(),
                verifier.workers, static_cast<long long>(verifier.cpuLimit.count()));
    }

    HttpServer server(service, http);
    const int port = server.bind();
    if (port < 0) {
        logLine("cannot listen on %s:%d", http.address.c_str(), http.port);
        return 1;
    }
    // Waits for one SIGINT or SIGTERM and stops the server from an ordinary thread, where logging
    // and locking are allowed, unlike in a signal handler. It is detached because it may still be
    // waiting in sigwait() when run() returns for another reason.
    std::thread([&server] {
        sigset_t set;
        sigemptyset(&set);
        // These must be the signals main() blocks. One added only here could still end the process
        // by its default action before sigwait() takes it.
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        int sig = 0;
        sigwait(&set, &sig);
        logLine("signal %d: stopping", sig);
        server.stop();
    }).detach();
    logLine("listening on %s:%d with %zu event loops and %zu workers", http.address.c_str(), port, http.ioThreads,
            http.threads);
    server.run();
    logLine("stopped");
    return 0;
}

}  // namespace

// Runs either mode and turns any exception into one message and exit status 1.
int main(int argc, char** argv) {
    // Signals go to the watcher thread only; every other thread inherits the mask.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Must come before any thread is started, as a thread created earlier would keep the signals
    // unblocked. With SIGPIPE ignored below, writing to a closed connection returns an error
    // instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    try {
        // The subcommand counts only as the first argument; further back it is parsed as an option
        // and refused as unknown.
        const bool codes = argc > 1 && std::strcmp(argv[1], "create-codes") == 0;
        const Options o = parseOptions(argc, argv, codes ? 2 : 1);
        // Reached only when all arguments parse, so "--help --bad" reports the bad option and
        // prints no help.
        if (o.help) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        // Set before either mode runs, since opening the storage already logs.
        setLogQuiet(o.quiet);
        return codes ? createCodes(o) : serve(o);
    } catch (const std::exception& e) {
        // Written straight to stderr and not through logLine(), so --quiet does not hide why the
        // program ended.
        std::fprintf(stderr, "valkenrise-server: %s\n", e.what());
        return 1;
    }
}
