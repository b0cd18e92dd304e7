/*
 * Keeps players, gift codes and replays in one SQLite database. Reads and occasional writes lease
 * a connection from a pool, while score and distance updates go through a batcher that commits
 * them in groups on a writer connection of their own. Each commit there reports the length of the
 * write-ahead log through a hook; past a limit the hook wakes a checkpoint thread, which copies
 * most of the log and then leaves the rest to the writer. The two sides talk through atomic flags.
 * At shutdown the batcher has to end before the checkpoint thread does.
 */
#include "storage.h"
#include "write_batcher.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vk::server {
namespace {

// Safe to run on an existing database, as each table is created only if absent. A NULL redeemed_at
// marks an unused code, and the key (id, board) allows one replay per player and board, so a new
// upload replaces the old one.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE,
  score INTEGER NOT NULL DEFAULT 0,
  distance INTEGER NOT NULL DEFAULT 0,
  stage INTEGER NOT NULL DEFAULT 0,
  planeid INTEGER NOT NULL DEFAULT 0,
  plevel INTEGER NOT NULL DEFAULT 0,
  score_at INTEGER NOT NULL DEFAULT 0,
  dist_at INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS gift_codes (
  code TEXT PRIMARY KEY,
  pack INTEGER NOT NULL,
  redeemed_at INTEGER
);
CREATE TABLE IF NOT EXISTS replays (
  id INTEGER NOT NULL,
  board INTEGER NOT NULL,
  score INTEGER NOT NULL,
  distance INTEGER NOT NULL,
  stage INTEGER NOT NULL,
  planeid INTEGER NOT NULL,
  plevel INTEGER NOT NULL,
  uploaded_at INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 0,
  detail TEXT NOT NULL DEFAULT '',
  data BLOB NOT NULL,
  PRIMARY KEY (id, board)
);
)sql";

// The values index both kSql and stmts_, so a new statement needs its name and its SQL at the same
// position, ahead of kStmtCount.
enum Stmt {
    kRegister,
    kPlayer,
    kScore,
    kDistance,
    kExists,
    kRanked,
    kImport,
    kAddCode,
    kRedeem,
    kPutReplay,
    kReplay,
    kReplayStatus,
    kReplays,
    kClearScore,
    kClearDistance,
    kBegin,
    kCommit,
    kRollback,
    kStmtCount
};

// Conditions sit in the SQL so that test and change are one step. The board updates touch a row
// only if the new value is greater, and the clearing ones only if the old value is still there;
// callers learn which from changes(). An insert that meets an existing name returns no row. The
// import uses ?8, the time of the score, for created_at as well. The column order of the SELECTs
// is what row() and replayRow() read by position.
constexpr const char* kSql[kStmtCount] = {
    "INSERT INTO players(name, created_at) VALUES(?1, ?2) ON CONFLICT(name) DO NOTHING RETURNING id",
    "SELECT id, name, score, distance, stage, planeid, plevel, score_at, dist_at FROM players WHERE id = ?1",
    "UPDATE players SET score = ?2, stage = MAX(stage, ?3), planeid = ?4, plevel = ?5, score_at = ?6 "
    "WHERE id = ?1 AND score < ?2",
    "UPDATE players SET distance = ?2, planeid = ?3, plevel = ?4, dist_at = ?5 WHERE id = ?1 AND distance < ?2",
    "SELECT 1 FROM players WHERE id = ?1",
    "SELECT id, name, score, distance, stage, planeid, plevel, score_at, dist_at FROM players "
    "WHERE score > 0 OR distance > 0",
    "INSERT INTO players(id, name, score, distance, stage, planeid, plevel, score_at, dist_at, created_at) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?8)",
    "INSERT INTO gift_codes(code, pack) VALUES(?1, ?2) ON CONFLICT(code) DO NOTHING",
    "UPDATE gift_codes SET redeemed_at = ?2 WHERE code = ?1 AND redeemed_at IS NULL RETURNING pack",
    "INSERT INTO replays(id, board, score, distance, stage, planeid, plevel, uploaded_at, status, detail, data) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT(id, board) DO UPDATE SET score = ?3, "
    "distance = ?4, stage = ?5, planeid = ?6, plevel = ?7, uploaded_at = ?8, status = ?9, detail = ?10, data = ?11",
    "SELECT id, board, score, distance, stage, planeid, plevel, uploaded_at, status, detail, "
    "CASE WHEN ?3 THEN data ELSE x'' END FROM replays WHERE id = ?1 AND board = ?2",
    "UPDATE replays SET status = ?4, detail = ?5 WHERE id = ?1 AND board = ?2 AND uploaded_at = ?3",
    "SELECT id, board, score, distance, stage, planeid, plevel, uploaded_at, status, detail, x'' FROM replays",
    "UPDATE players SET score = 0, stage = 0, score_at = 0 WHERE id = ?1 AND score = ?2",
    "UPDATE players SET distance = 0, dist_at = 0 WHERE id = ?1 AND distance = ?2",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

// One connection with its statements prepared up front. It is opened without SQLite's own mutex,
// so only one thread at a time may use it; the pool's leases and the separate writer see to that.
// Preparing needs the tables, so the first connection to a new database must be made with
// createSchema.
class SqliteConn {
public:
    explicit SqliteConn(const std::string& path, bool createSchema) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which carries the message and has to be
            // closed; the message is copied out first because closing frees it.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StorageError("cannot open SQLite database: " + msg);
        }
        // Waits up to five seconds for another connection's lock instead of failing at once.
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA journal_mode=WAL");
        // In WAL mode commits then do not sync the log each time: a power loss may drop the latest
        // ones but does not corrupt the database.
        exec("PRAGMA synchronous=NORMAL");
        // Reads go through shared memory-mapped pages instead of a private cache per connection.
        exec("PRAGMA mmap_size=1073741824");
        // Checkpoints (and their fsync) run on a thread of their own, never inside a commit.
        if (!path.empty() && path != ":memory:") exec("PRAGMA wal_autocheckpoint=0");
        if (createSchema) exec(kSchema);
        for (int i = 0; i < kStmtCount; ++i)
            if (sqlite3_prepare_v3(db_, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &stmts_[i], nullptr) != SQLITE_OK)
                throw StorageError(std::string("cannot prepare statement: ") + sqlite3_errmsg(db_));
    }
    // Statements go first, since sqlite3_close refuses a connection that still has some.
    // Finalizing a null pointer is harmless.
    ~SqliteConn() {
        for (auto* s : stmts_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    SqliteConn(const SqliteConn&) = delete;
    SqliteConn& operator=(const SqliteConn&) = delete;

    // A prepared statement, reset and cleared for new bindings; reset again on scope exit.
    class Bound {
    public:
        // Two live Bounds must not share one statement of a connection, as they would share its
        // bindings and its position. That is why callers put them in narrow scopes.
        Bound(SqliteConn& c, Stmt s) : c_(c), s_(c.stmts_[s]) { sqlite3_clear_bindings(s_); }
        ~Bound() { sqlite3_reset(s_); }
        // Parameters count from 1, while the columns read below count from 0.
        Bound& bind(int i, int64_t v) {
            check(sqlite3_bind_int64(s_, i, v));
            return *this;
        }
        Bound& bind(int i, std::string_view v) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
            check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
            return *this;
        }
        Bound& blob(int i, std::string_view v) {
            check(sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
            return *this;
        }
        // True while a row is available.
        bool step() {
            // Writes run through here as well: one without RETURNING does all its work in a single
            // step and gives false.
            const int rc = sqlite3_step(s_);
            if (rc == SQLITE_ROW) return true;
            if (rc == SQLITE_DONE) return false;
            throw StorageError(std::string("SQLite: ") + sqlite3_errmsg(c_.db_));
        }
        int64_t i64(int col) { return sqlite3_column_int64(s_, col); }
        std::string text(int col) {
            // The text is fetched before its length, because the conversion to text may change the
            // byte count. SQL NULL becomes an empty string.
            auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
            return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
        }
        // The positions follow the select lists of kPlayer and kRanked, which must stay alike.
        PlayerRow row() {
            return PlayerRow{i64(0), text(1), i64(2), i64(3), i64(4), i64(5), i64(6), i64(7), i64(8)};
        }
        // Shared by kReplay and kReplays, whose columns must stay in the same order.
        ReplayRow replayRow() {
            ReplayRow r;
            r.id = i64(0);
            r.board = i64(1) == 0 ? Board::Score : Board::Distance;
            r.score = i64(2);
            r.distance = i64(3);
            r.stage = i64(4);
            r.planeid = i64(5);
            r.plevel = i64(6);
            r.at = i64(7);
            r.status = static_cast<ReplayStatus>(i64(8));
            r.detail = text(9);
            // A zero-length blob comes back as a null pointer, so data stays empty when the query
            // left the blob out.
            auto* p = static_cast<const char*>(sqlite3_column_blob(s_, 10));
            if (p) r.data.assign(p, static_cast<size_t>(sqlite3_column_bytes(s_, 10)));
            return r;
        }

    private:
        void check(int rc) {
            if (rc != SQLITE_OK) throw StorageError(std::string("SQLite bind: ") + sqlite3_errmsg(c_.db_));
        }
        SqliteConn& c_;
        sqlite3_stmt* s_;
    };

    // The Bound is built directly in the caller's variable, without a copy, so its destructor
    // resets the statement once.
    Bound use(Stmt s) { return Bound(*this, s); }
    // Counts the rows of the latest finished write on this connection; read it before running
    // another one. A SELECT does not alter it.
    int changes() const { return sqlite3_changes(db_); }
    sqlite3* handle() { return db_; }

    // For statements without parameters or results, such as the transaction ones.
    void run(Stmt s) {
        auto b = use(s);
        b.step();
    }

    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // The message was allocated by SQLite and must be given back with sqlite3_free, so it
            // is copied before the throw.
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw StorageError("SQLite: " + msg);
        }
    }

private:
    sqlite3* db_ = nullptr;
    // Starts as null pointers, which the destructor can pass to sqlite3_finalize.
    sqlite3_stmt* stmts_[kStmtCount] = {};
};

class SqliteStorage final : public Storage {
public:
    SqliteStorage(const std::string& path, size_t connections, const SqliteTuning& tuning) : tuning_(tuning) {
        if (connections == 0) connections = 1;
        // Only the first connection creates the tables; the later ones, and the writer, prepare
        // their statements against them, so they have to come after it.
        for (size_t i = 0; i < connections; ++i) pool_.add(std::make_unique<SqliteConn>(path, i == 0));
        // SQLite has one writer at a time: the board writes go through one connection of their
        // own, many per transaction, instead of queueing for the write lock one by one.
        // An in-memory database exists only in its own connection: there the pool's is used.
        if (path != ":memory:" && !path.empty()) {
            writer_ = std::make_unique<SqliteConn>(path, false);
            // Uploads touch random rows: the writer keeps the pages it has read or written instead
            // of reading them back from the log for every group.
            writer_->exec(("PRAGMA cache_size=-" + std::to_string(tuning_.writerCacheKiB)).c_str());
            sqlite3_wal_hook(writer_->handle(), &SqliteStorage::onWalCommit, this);
            // The path is captured by value because the constructor's argument is gone before the
            // thread ends.
            checkpointer_ = std::thread([this, path] { checkpointLoop(path); });
        }
        // Created last, since commit needs the pool and the writer to be ready.
        batcher_ = std::make_unique<WriteBatcher>([this](const std::vector<BoardWrite*>& group) { commit(group); });
    }
    ~SqliteStorage() override {
        // First, so that no group is being committed while the checkpoint thread makes its last
        // pass and the connections are closed.
        batcher_.reset();
        {
            std::lock_guard lock(checkpointMu_);
            stopping_ = true;
        }
        checkpointWake_.notify_all();
        if (checkpointer_.joinable()) checkpointer_.join();
    }

    // Returns the new id, or nullopt when the name is taken. The UNIQUE constraint decides, so two
    // registrations of one name at the same time cannot both succeed.
    std::optional<int64_t> registerPlayer(std::string_view name, int64_t now) override {
        auto c = pool_.take();
        auto q = c->use(kRegister);
        q.bind(1, name).bind(2, now);
        if (!q.step()) return std::nullopt;
        return q.i64(0);
    }

    std::optional<PlayerRow> player(int64_t id) override {
        auto c = pool_.take();
        auto q = c->use(kPlayer);
        q.bind(1, id);
        if (!q.step()) return std::nullopt;
        return q.row();
    }

    // Goes through the batcher like the asynchronous form, but hands the outcome back to the
    // caller instead of to a callback.
    UpdateOutcome updateScore(const ScoreUpload& u) override { return batcher_->submit(scoreWrite(u)); }
    UpdateOutcome updateDistance(const DistanceUpload& u) override { return batcher_->submit(distanceWrite(u)); }

    void updateScoreAsync(const ScoreUpload& u, WriteDone done) override {
        auto w = scoreWrite(u);
        w.done = std::move(done);
        batcher_->post(std::move(w));
    }
    void updateDistanceAsync(const DistanceUpload& u, WriteDone done) override {
        auto w = distanceWrite(u);
        w.done = std::move(done);
        batcher_->post(std::move(w));
    }

    // The connection stays leased and its read open until the last row has been visited, so a slow
    // visitor holds both for that long.
    void forEachRanked(const std::function<void(const PlayerRow&)>& visit) override {
        auto c = pool_.take();
        auto q = c->use(kRanked);
        while (q.step()) visit(q.row());
    }

    // All or nothing: an id or a name that already exists makes the step throw, and the rollback
    // undoes the rows inserted before it. The ids are taken over as given.
    void importPlayers(const std::vector<PlayerRow>& rows) override {
        auto c = pool_.take();
        c->run(kBegin);
        try {
            for (const auto& r : rows) {
                // Declared inside the loop so that the statement is reset before the next row and
                // before the commit or rollback.
                auto q = c->use(kImport);
                q.bind(1, r.id).bind(2, r.name).bind(3, r.score).bind(4, r.distance).bind(5, r.stage);
                q.bind(6, r.planeid).bind(7, r.plevel).bind(8, r.scoreAt).bind(9, r.distAt);
                q.step();
            }
            c->run(kCommit);
        } catch (...) {
            c->run(kRollback);
            throw;
        }
    }

    // Returns the codes that were really new. Given A, B, A with B already stored, it returns just
    // A: the second A meets the first one in the same transaction and is skipped without an error.
    std::vector<std::string> addCodes(const std::vector<std::string>& codes, int64_t pack) override {
        auto c = pool_.take();
        std::vector<std::string> added;
        c->run(kBegin);
        try {
            for (const auto& code : codes) {
                {
                    auto q = c->use(kAddCode);
                    q.bind(1, code).bind(2, pack);
                    q.step();
                }
                // Zero after a conflict, since the insert then does nothing.
                if (c->changes() > 0) added.push_back(code);
            }
            c->run(kCommit);
        } catch (...) {
            c->run(kRollback);
            throw;
        }
        return added;
    }

    // Replaces the whole row of this player and board, including status and detail, so an earlier
    // verdict does not carry over to a new upload.
    void putReplay(const ReplayRow& r) override {
        auto c = pool_.take();
        auto q = c->use(kPutReplay);
        q.bind(1, r.id).bind(2, static_cast<int64_t>(r.board)).bind(3, r.score).bind(4, r.distance).bind(5, r.stage);
        q.bind(6, r.planeid).bind(7, r.plevel).bind(8, r.at).bind(9, static_cast<int64_t>(r.status)).bind(10, r.detail);
        q.blob(11, r.data);
        q.step();
    }

    // Without data the query puts an empty blob in its place, so callers that want only the claim
    // or the status do not load the file.
    std::optional<ReplayRow> replay(int64_t id, Board board, bool withData) override {
        auto c = pool_.take();
        auto q = c->use(kReplay);
        q.bind(1, id).bind(2, static_cast<int64_t>(board)).bind(3, withData ? 1 : 0);
        if (!q.step()) return std::nullopt;
        return q.replayRow();
    }

    // The upload time acts as a version: if a replay read at time 100 has been replaced by one of
    // time 200, no row matches, nothing is written and the result is false.
    bool setReplayStatus(int64_t id, Board board, int64_t at, ReplayStatus status, std::string_view detail) override {
        auto c = pool_.take();
        {
            auto q = c->use(kReplayStatus);
            q.bind(1, id).bind(2, static_cast<int64_t>(board)).bind(3, at).bind(4, static_cast<int64_t>(status));
            q.bind(5, detail);
            q.step();
        }
        return c->changes() > 0;
    }

    // The rows come without their blobs, so a walk over all replays stays light.
    void forEachReplay(const std::function<void(const ReplayRow&)>& visit) override {
        auto c = pool_.take();
        auto q = c->use(kReplays);
        while (q.step()) visit(q.replayRow());
    }

    // Clears the entry only while it still holds this value, and returns false otherwise. The
    // score board's clearing resets the stage too; the distance board's leaves score and stage
    // alone.
    bool clearBest(Board board, int64_t id, int64_t value) override {
        auto c = pool_.take();
        {
            auto q = c->use(board == Board::Score ? kClearScore : kClearDistance);
            q.bind(1, id).bind(2, value);
            q.step();
        }
        return c->changes() > 0;
    }

    // The test for an unused code is part of the update, so of two redemptions at once only one
    // gets the pack. Unknown and used codes both give nullopt.
    std::optional<int64_t> redeemCode(std::string_view code, int64_t now) override {
        auto c = pool_.take();
        auto q = c->use(kRedeem);
        q.bind(1, code).bind(2, now);
        if (!q.step()) return std::nullopt;
        const int64_t pack = q.i64(0);
        // Steps on until the statement reports it is done, so the update is complete before the
        // pack is returned.
        while (q.step()) {
        }
        return pack;
    }

private:
    // The write-ahead log under steady writes. A checkpoint copies logged pages back into the
    // database, but the log only starts over from its beginning when a write begins while every
    // logged page has been copied, which never happens while the writer keeps appending: the file
    // would grow without end and every page look-up in it would get slower. So the pages are
    // copied here, in passes that never wait for the writer, until little is left; then the
    // writer copies the rest itself between two groups (a short pause, with the checkpoint's two
    // fsyncs), and its next transaction starts the log over.
    static int onWalCommit(void* self, sqlite3*, const char*, int frames) {
        auto* me = static_cast<SqliteStorage*>(self);
        me->walFrames_.store(frames, std::memory_order_relaxed);
        // The exchange lets only the first commit past the limit wake the thread; later ones find
        // the flag already set.
        if (static_cast<size_t>(frames) >= me->tuning_.walRestartFrames && !me->catchUpWanted_.exchange(true))
            me->checkpointWake_.notify_all();
        // Any other value would come back to the writer as an error of the commit.
        return SQLITE_OK;
    }

    // Runs on a connection of its own. If that cannot be opened the thread ends, and the log is
    // then cut back only by the writer's forced copies in restartLogIfDue.
    void checkpointLoop(const std::string& path) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return;
        }
        // A connection that has read nothing yet does not know the file is in WAL mode, and its
        // checkpoints would fail.
        sqlite3_exec(db, "PRAGMA journal_mode", nullptr, nullptr, nullptr);
        std::unique_lock lock(checkpointMu_);
        for (;;) {
            // Wakes for a stop, for a catch-up request, or after the period, when a single pass is
            // made.
            checkpointWake_.wait_for(lock, tuning_.checkpointPeriod, [this] { return stopping_ || catchUpWanted_; });
            if (stopping_) break;
            // Remembered for this round, and the mutex released, so the destructor is not held up
            // by the copying when it sets stopping_.
            const bool catchUp = catchUpWanted_;
            lock.unlock();
            // logged is the log's length in pages and copied how many of them are back in the
            // database. With a limit of 8000, catching up goes on while more than 1000 remain, for
            // at most four passes after the first.
            int logged = 0, copied = 0;
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
            // Each pass copies what was logged during the previous one, so a few passes leave
            // only a small rest for the writer.
            for (int pass = 0; catchUp && pass < 4 && logged - copied > static_cast<int>(tuning_.walRestartFrames / 8);
                 ++pass)
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
            lock.lock();
            if (catchUp) {
                // Clearing this lets the hook ask again if the log stays long; the other flag
                // tells the writer to finish the job after its next group.
                catchUpWanted_ = false;
                restartWanted_ = true;
            }
        }
        lock.unlock();
        // A last pass after the batcher has ended, so that little of the log is left to be read at
        // the next start.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        sqlite3_close(db);
    }

    // Between two groups: the writer copies the rest of the log when the checkpointer has done
    // the bulk, or by itself when the log has grown far past its limit (a starved checkpointer).
    void restartLogIfDue() {
        const auto frames = static_cast<size_t>(walFrames_.load(std::memory_order_relaxed));
        // Forced copies (a starved checkpointer) at most once per limit's worth of new pages.
        const bool forced = frames >= 4 * tuning_.walRestartFrames && frames >= forcedAt_ + tuning_.walRestartFrames;
        // The exchange stands first so that the request is taken back even when the copy is forced
        // anyway.
        if (!restartWanted_.exchange(false) && !forced) return;
        if (forced) forcedAt_ = frames;
        int logged = 0, copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(writer_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        // The hook reports the log's length after the next commit; until then it counts as copied.
        if (rc == SQLITE_OK && logged == copied) {
            walFrames_.store(0, std::memory_order_relaxed);
            forcedAt_ = 0;
        }
    }

    // One transaction for a group of board writes, applied in order.
    void commit(const std::vector<BoardWrite*>& group) {
        if (!writer_) {
            auto lease = pool_.take();
            return commitOn(*lease, group);
        }
        commitOn(*writer_, group);
        restartLogIfDue();
    }

    static void commitOn(SqliteConn& c, const std::vector<BoardWrite*>& group) {
        // BEGIN IMMEDIATE takes the write lock up front, so any waiting for another writer happens
        // here and not halfway through the group.
        c.run(kBegin);
        try {
            // Each write sees those before it: for a player whose best is 300, uploads of 500 and
            // then 400 in one group give Improved and NotBetter.
            for (auto* w : group) {
                {
                    auto q = c.use(w->isScore ? kScore : kDistance);
                    if (w->isScore) {
                        const auto& u = w->score;
                        q.bind(1, u.id).bind(2, u.score).bind(3, u.stage).bind(4, u.planeid).bind(5, u.plevel);
                        q.bind(6, u.at);
                    } else {
                        const auto& u = w->distance;
                        q.bind(1, u.id).bind(2, u.distance).bind(3, u.planeid).bind(4, u.plevel).bind(5, u.at);
                    }
                    q.step();
                }
                // No changed row means either that the value was not greater or that the player
                // does not exist; the extra look-up is made only then, within the same
                // transaction.
                w->outcome = c.changes() > 0      ? UpdateOutcome::Improved
                             : exists(c, w->id()) ? UpdateOutcome::NotBetter
                                                  : UpdateOutcome::UnknownPlayer;
            }
            c.run(kCommit);
        } catch (...) {
            // One failure undoes the whole group, so outcomes already filled in do not count; the
            // exception tells the batcher.
            c.run(kRollback);
            throw;
        }
    }

    static bool exists(SqliteConn& c, int64_t id) {
        auto q = c.use(kExists);
        q.bind(1, id);
        return q.step();
    }

    // Members are destroyed from the bottom up, so the connections declared here outlive the
    // batcher and the thread below.
    SqliteTuning tuning_;
    ConnectionPool<SqliteConn> pool_;
    std::unique_ptr<SqliteConn> writer_;
    std::atomic<int> walFrames_{0};
    // Atomic because the hook sets it without holding checkpointMu_.
    std::atomic<bool> catchUpWanted_{false};
    std::atomic<bool> restartWanted_{false};
    size_t forcedAt_ = 0;  // writer thread only
    std::unique_ptr<WriteBatcher> batcher_;
    std::mutex checkpointMu_;
    std::condition_variable checkpointWake_;
    // Guarded by checkpointMu_.
    bool stopping_ = false;
    std::thread checkpointer_;
};

}  // namespace

// Zero connections are treated as one. An empty path or ":memory:" gives a database without the
// writer connection and the checkpoint thread.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path, size_t connections, const SqliteTuning& tuning) {
    return std::make_unique<SqliteStorage>(path, connections, tuning);
}

}  // namespace vk::server
