// Persistent players, their runs' replays and gift codes behind one interface (SQLite file or
// PostgreSQL).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rank_index.h"

namespace vk::server {

struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PlayerRow {
    int64_t id = 0;
    std::string name;
    int64_t score = 0;     // best score
    int64_t distance = 0;  // best distance, metres
    int64_t stage = 0;     // best stage, stored with the best score
    int64_t planeid = 0;
    int64_t plevel = 0;
    int64_t scoreAt = 0;   // when the best score was set, microseconds since the epoch
    int64_t distAt = 0;    // when the best distance was set
};

struct ScoreUpload {
    int64_t id, score, stage, planeid, plevel, at;
};

struct DistanceUpload {
    int64_t id, distance, planeid, plevel, at;
};

enum class UpdateOutcome { Improved, NotBetter, UnknownPlayer };

// Told once a board write is committed (`error` empty) or has failed (`error` set).
using WriteDone = std::function<void(UpdateOutcome outcome, std::exception_ptr error)>;
// A run's replay kept for one board of a player (the latest run that set or claimed its best).
enum class ReplayStatus : int {
    Pending = 0,      // not checked yet
    Verified = 1,     // flown by the game: it reached what it claims
    Rejected = 2,     // it does not fly as recorded or reaches less than it claims
    Unverifiable = 3, // the game could not check it (crashed, out of time, another version)
};

struct ReplayRow {
    int64_t id = 0;
    Board board = Board::Score;
    // What the run claims.
    int64_t score = 0, distance = 0, stage = 0, planeid = 0, plevel = 0;
    int64_t at = 0;  // uploaded, microseconds since the epoch
    ReplayStatus status = ReplayStatus::Pending;
    std::string detail;  // what the check said
    std::string data;    // the replay file (empty when not asked for)
    int64_t value() const { return board == Board::Score ? score : distance; }
};

class Storage {
public:
    virtual ~Storage() = default;

    // New player id, or nullopt when the name is taken.
    virtual std::optional<int64_t> registerPlayer(std::string_view name, int64_t now) = 0;
    virtual std::optional<PlayerRow> player(int64_t id) = 0;
    // Keep-best: changes the row only when the uploaded value beats the stored one.
    virtual UpdateOutcome updateScore(const ScoreUpload& up) = 0;
    virtual UpdateOutcome updateDistance(const DistanceUpload& up) = 0;
    // The same writes without blocking the caller: `done` runs once the write is committed, on
    // the storage's writer thread, and must not block. This default does the blocking call and
    // then `done` in the caller's thread.
    virtual void updateScoreAsync(const ScoreUpload& up, WriteDone done);
    virtual void updateDistanceAsync(const DistanceUpload& up, WriteDone done);
    // Every player with a positive best score or distance, in no particular order.
    virtual void forEachRanked(const std::function<void(const PlayerRow&)>& visit) = 0;
    // Bulk load of complete rows in one transaction (ids are taken from the rows).
    virtual void importPlayers(const std::vector<PlayerRow>& rows) = 0;

    // Replays: one per player and board; putReplay replaces the one there.
    virtual void putReplay(const ReplayRow& row) = 0;
    virtual std::optional<ReplayRow> replay(int64_t id, Board board, bool withData) = 0;
    // The outcome of the check of the replay uploaded at `at`; false when it has been replaced.
    virtual bool setReplayStatus(int64_t id, Board board, int64_t at, ReplayStatus status, std::string_view detail) = 0;
    // Every replay, without its data.
    virtual void forEachReplay(const std::function<void(const ReplayRow&)>& visit) = 0;
    // Takes a player off a board: the best goes back to 0 (with its stage on the score board)
    // when it is still `value`. True when it did.
    virtual bool clearBest(Board board, int64_t id, int64_t value) = 0;

    // Inserts codes for a gift pack; returns the ones that were new (existing codes are left alone).
    virtual std::vector<std::string> addCodes(const std::vector<std::string>& codes, int64_t pack) = 0;
    // Marks the code used and returns its pack; nullopt when unknown or already used.
    virtual std::optional<int64_t> redeemCode(std::string_view code, int64_t now) = 0;
};

inline void Storage::updateScoreAsync(const ScoreUpload& up, WriteDone done) {
    UpdateOutcome outcome{};
    try {
        outcome = updateScore(up);
    } catch (...) {
        return done(outcome, std::current_exception());
    }
    done(outcome, nullptr);
}

inline void Storage::updateDistanceAsync(const DistanceUpload& up, WriteDone done) {
    UpdateOutcome outcome{};
    try {
        outcome = updateDistance(up);
    } catch (...) {
        return done(outcome, std::current_exception());
    }
    done(outcome, nullptr);
}

// How the SQLite storage keeps its write-ahead log short under steady writes.
struct SqliteTuning {
    size_t walRestartFrames = 262144;  // log pages (1 GiB at the default 4 KiB) before it starts over
    std::chrono::milliseconds checkpointPeriod{1000};  // background copies of the log into the file
    size_t writerCacheKiB = 131072;   // page cache of the board writer's connection
};

// `connections` separate connections serve concurrent callers.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path, size_t connections,
                                           const SqliteTuning& tuning = {});
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, size_t connections);

// Fixed-size pool of back-end connections shared by the worker threads.
template <class Conn>
class ConnectionPool {
public:
    void add(std::unique_ptr<Conn> c) { free_.push_back(std::move(c)); }

    class Lease {
    public:
        Lease(ConnectionPool& p, std::unique_ptr<Conn> c) : pool_(p), conn_(std::move(c)) {}
        ~Lease() { pool_.giveBack(std::move(conn_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Conn* operator->() { return conn_.get(); }
        Conn& operator*() { return *conn_; }

    private:
        ConnectionPool& pool_;
        std::unique_ptr<Conn> conn_;
    };

    Lease take() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return !free_.empty(); });
        auto c = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(c));
    }

private:
    void giveBack(std::unique_ptr<Conn> c) {
        {
            std::lock_guard lock(mu_);
            free_.push_back(std::move(c));
        }
        cv_.notify_one();
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Conn>> free_;
};

}  // namespace vk::server
