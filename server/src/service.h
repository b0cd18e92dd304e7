// The endpoints, independent of HTTP: decoded query (and a POST's body) in, JSON answer out;
// the boards, the public page, and the checks of the runs' replays.
#pragma once

#include "rank_index.h"
#include "record_cache.h"
#include "replay_verifier.h"
#include "storage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vk::server {

struct ServiceSettings {
    // Plausibility limits of an upload; they follow the game's tables.
    int64_t planeMin = 10001;
    int64_t planeMax = 10005;
    int64_t maxLevel = 30;  // plane levels up to maxLevel + 2 exist (the powered-up shot rows)
    int64_t maxStage = 999;
    int64_t maxScore = 100'000'000;
    int64_t maxDistance = 10'000'000;  // metres
    size_t maxNameBytes = 48;

    std::chrono::milliseconds uploadInterval{1000};  // per player id and board
    double registerPerMinute = 5;                    // per client address
    double registerBurst = 5;
    double codesPerMinute = 10;
    double codesBurst = 10;

    size_t boardSize = 50;
    std::chrono::milliseconds boardCacheTtl{1000};
    size_t recordCacheSize = 1'000'000;  // player records kept per process (about 150 bytes each)

    // Replays (docs/server.md, "Replays").
    size_t maxReplayBytes = 2u << 20;
    size_t verifyTop = 100;                      // the places of each board whose replays are checked
    std::chrono::milliseconds verifySweep{30000}; // how often the top is looked through
};

enum Result : int { kOk = 1, kRefused = 2, kUnknownPlayer = 3 };

// Token buckets keyed by text (client address); bounded in memory.
class RateLimiter {
public:
    RateLimiter(double perMinute, double burst, size_t maxKeys = 100000)
        : ratePerSec_(perMinute / 60.0), burst_(burst), maxKeys_(maxKeys) {}
    bool allow(std::string_view key, std::chrono::steady_clock::time_point now);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    std::mutex mu_;
    std::unordered_map<std::string, Bucket> buckets_;
    double ratePerSec_, burst_;
    size_t maxKeys_;
};

// Ids seen within the last `interval`, in two generations that trade places once per interval:
// an entry lives at least one interval and at most two, so no call walks the whole set (a sweep
// of a large map under the lock held every upload up for milliseconds).
class RecentIds {
public:
    explicit RecentIds(std::chrono::steady_clock::duration interval) : interval_(interval) {}
    // True, noting the id at `now`, unless it was noted less than the interval before.
    bool admit(int64_t id, std::chrono::steady_clock::time_point now);

private:
    using Map = std::unordered_map<int64_t, std::chrono::steady_clock::time_point>;
    std::chrono::steady_clock::duration interval_;
    std::mutex mu_;
    Map current_, previous_;
    std::chrono::steady_clock::time_point rotatedAt_{};
};

class GameService {
public:
    GameService(Storage& storage, RankIndex& index, std::string masterKey, ServiceSettings settings);
    ~GameService();

    // Fills the rank index (and the record cache) from storage.
    void loadIndex();

    // `endpoint` without "?" ("register", "getRankingList", "getExchangeCodeItem", "updatedata");
    // `rawQuery` is the request-target text after "?", still Base64.
    std::string handle(std::string_view endpoint, std::string_view rawQuery, std::string_view clientAddress);
    // The same answer written into `out` (cleared first), so a caller can keep one buffer; the
    // board answer is built there directly.
    void handleInto(std::string& out, std::string_view endpoint, std::string_view rawQuery,
                    std::string_view clientAddress);

    // The same answers without waiting for a board write. An upload is checked in the caller's
    // thread and its write queued; once it is committed, `resume` is called on the storage's
    // writer thread with the rest of the work (the index update and `reply`), to run it where
    // the caller wants (without `resume` it runs there and then). Returns true in that case;
    // false when `reply` has already been called (every other endpoint, refusals, uploads that
    // do not beat the best).
    using Reply = std::function<void(std::string answer)>;
    using Resume = std::function<void(std::function<void()> rest)>;
    bool handleAsync(std::string_view endpoint, std::string_view rawQuery, std::string_view clientAddress, Reply reply,
                     Resume resume = {});
    // Uploads are checked from memory (the rank index is in this process), so handleAsync never
    // waits on them.
    bool uploadsFromMemory() const { return index_.local(); }
    // The POST endpoint "uploadreplay": the decoded query names the body (size and SHA-256).
    std::string handlePost(std::string_view endpoint, std::string_view rawQuery, std::string_view body,
                           std::string_view clientAddress);

    // The public leaderboard page (HTML), from the same cached lists as getRankingList.
    std::shared_ptr<const std::string> leaderboardPage();

    // ---- replays (service_replays.cpp) ----------------------------------------------------
    // Checks replays with the game from now on (the pool starts; the top of each board is looked
    // through at once and every sweep period). Without a verifier replays are kept unchecked, and
    // entries held back for want of a verified replay stay held.
    void startVerifier(const VerifierSettings& settings);
    // Queues the checks the top of each board still needs.
    void sweepReplays();
    // Waits until no check is queued or running (tests).
    void waitForChecks();
    // The entry's verified mark: its replay was flown by the game and reached this very value.
    bool verifiedMark(Board b, int64_t id, int64_t value);
    // A verified replay's file, for download; nullopt when there is none for that entry.
    std::optional<std::string> verifiedReplay(int64_t id, Board b);
    // Verdicts since start, for the log and the tests: verified, rejected (their entries removed),
    // not checkable.
    struct ReplayCounts {
        uint64_t verified = 0, rejected = 0, unverifiable = 0;
    };
    ReplayCounts replayCounts() const { return {verified_, rejected_, unverifiable_}; }

    std::string keyFor(int64_t id) const;
    // Board answers and the page come from memory: the rank index is in this process and the
    // record cache is on, so storage is read only for a record missing from the cache.
    bool boardsFromMemory() const { return index_.local() && settings_.recordCacheSize > 0; }
    // Score uploads refused as implausible since start.
    uint64_t implausibleUploads() const { return implausible_; }
    const ServiceSettings& settings() const { return settings_; }

private:
    std::string doRegister(std::string_view query, std::string_view addr);
    void doRanking(std::string_view query, std::string& out);  // appends
    std::string doCode(std::string_view query, std::string_view addr);
    std::string doUpload(std::string_view query);
    // An upload that passed every check and beats the stored best: only its write remains.
    struct PendingUpload {
        Board board = Board::Score;
        RankEntry entry;
        ScoreUpload score{};
        DistanceUpload distance{};
    };
    std::variant<std::string, PendingUpload> checkUpload(std::string_view query);
    std::string finishUpload(const PendingUpload& p, UpdateOutcome outcome);
    std::string doReplayUpload(std::string_view query, std::string_view body);
    // Board entries above the plausibility bound wait for their replay's check.
    void loadReplays();
    void queueCheck(int64_t id, Board b);
    void check(int64_t id, Board b);
    void applyVerdict(const ReplayRow& row, const VerifyResult& v);
    void sweepLoop();

    // Splits off a trailing "&sig=..." and checks it for the player `id`.
    bool signatureValid(std::string_view endpoint, std::string_view signedPart, std::string_view sig, int64_t id) const;
    bool uploadAllowed(Board b, int64_t id);
    bool notBetter(const Standing& st, const RankEntry& e);
    // A score must fit the best distance and the stage under the game's scoring rules.
    bool scorePlausible(int64_t id, int64_t score, int64_t stage, const Standings& st);
    // A top-50 list as served: its rows and their JSON, rebuilt at most once per cache period.
    struct BoardList {
        std::vector<PlayerRow> rows;
        std::string json;
    };
    std::shared_ptr<const BoardList> board(Board b);
    // The player's record: the cached copy when the index confirms it, else read from storage.
    std::optional<PlayerRow> currentRecord(int64_t id, const Standings& st);

    Storage& storage_;
    RankIndex& index_;
    std::string masterKey_;
    ServiceSettings settings_;
    RateLimiter registerLimit_;
    RateLimiter codeLimit_;
    RecordCache records_;

    std::atomic<uint64_t> implausible_{0};
    RecentIds recentUploads_[2];  // per board

    struct CachedBoard {
        std::shared_ptr<const BoardList> list;
        std::chrono::steady_clock::time_point builtAt;
    };
    // The public page, made from the same two cached lists and kept while they stay.
    struct CachedPage {
        std::shared_ptr<const BoardList> scores, distances;
        uint64_t marks = 0;
        std::shared_ptr<const std::string> html;
    };
    std::mutex pageMu_;
    CachedPage page_;
    std::mutex cacheMu_;
    std::mutex rebuildMu_[2];
    CachedBoard cache_[2];

    // What each player's replay on each board claims and how its check went (no data).
    struct ReplayState {
        int64_t value = 0;
        int64_t at = 0;
        ReplayStatus status = ReplayStatus::Pending;
        int tries = 0;  // checks that failed through the machine (this process)
    };
    static constexpr int kTransientTries = 3;
    bool triesLeft(const ReplayRow& row);
    std::mutex replayMu_;
    std::unordered_map<int64_t, ReplayState> replays_[2];
    std::unordered_map<int64_t, std::chrono::steady_clock::time_point> lastReplayUpload_;
    std::atomic<uint64_t> marksVersion_{0};  // the page is made again when a mark changes
    std::atomic<uint64_t> verified_{0}, rejected_{0}, unverifiable_{0};
    VerifierSettings verifier_;
    std::unique_ptr<VerifierPool> pool_;
    std::atomic<bool> cancelChecks_{false};
    std::mutex sweepMu_;
    std::condition_variable sweepWake_;
    bool stopping_ = false;
    std::thread sweeper_;
};

// Minimal serialisations shared with the tests.
std::string resultOnly(int result);
void appendPlayerJson(std::string& out, const PlayerRow& row);

}  // namespace vk::server

namespace vk::server {

// Creates `count` new single-use codes for a gift pack and returns them (8 symbols of an
// alphabet without look-alike characters, 40 bits each).
std::vector<std::string> createGiftCodes(Storage& storage, int64_t pack, size_t count);

}  // namespace vk::server
