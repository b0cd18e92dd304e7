/*
 * Stores players, gift codes and replays in PostgreSQL through libpq, behind the Storage
 * interface. Reads and one-off writes take a connection from a pool and run statements that were
 * prepared on it by name. Score and distance uploads go another way: a batcher collects them and
 * hands each group to commit(), which sends it as one pipelined transaction on a dedicated writer
 * connection. Tables must exist before statements are prepared, and statements must be prepared
 * again on every new session, so the constructor and the reconnect path both follow that order.
 * Failures surface as StorageError.
 */
#include "storage.h"
#include "write_batcher.h"

#include <libpq-fe.h>

#include <array>
#include <cstring>

namespace vk::server {
namespace {

// Every statement is IF NOT EXISTS, so running this against a populated database changes nothing;
// a changed column here does not alter a table that already exists. A NULL redeemed_at marks a
// code that can still be redeemed.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  score BIGINT NOT NULL DEFAULT 0,
  distance BIGINT NOT NULL DEFAULT 0,
  stage BIGINT NOT NULL DEFAULT 0,
  planeid BIGINT NOT NULL DEFAULT 0,
  plevel BIGINT NOT NULL DEFAULT 0,
  score_at BIGINT NOT NULL DEFAULT 0,
  dist_at BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS gift_codes (
  code TEXT PRIMARY KEY,
  pack BIGINT NOT NULL,
  redeemed_at BIGINT
);
CREATE TABLE IF NOT EXISTS replays (
  id BIGINT NOT NULL,
  board INTEGER NOT NULL,
  score BIGINT NOT NULL,
  distance BIGINT NOT NULL,
  stage BIGINT NOT NULL,
  planeid BIGINT NOT NULL,
  plevel BIGINT NOT NULL,
  uploaded_at BIGINT NOT NULL,
  status INTEGER NOT NULL DEFAULT 0,
  detail TEXT NOT NULL DEFAULT '',
  data BYTEA NOT NULL,
  PRIMARY KEY (id, board)
);
)sql";

// Serialises schema creation between server processes starting at the same time.
constexpr const char* kSchemaLockId = "7262001";

// One entry of the table below; name is the key that exec(), stream() and transaction() pass to
// libpq.
struct Prepared {
    const char* name;
    const char* sql;
    // Number of $n placeholders in sql. Callers must pass that many parameters, in the same order.
    int params;
};

// Column order is a contract: "get" and "ranked" are decoded by position in rowAt(), "replay" and
// "replays" in replayAt(). The strict comparisons in "score" and "dist" keep the best value, so
// with 500 stored, an upload of 500 or less changes no row. "replays" selects an empty bytea in
// place of the recording so that the columns still line up without loading the data.
constexpr std::array<Prepared, 14> kStatements = {{
    {"reg", "INSERT INTO players(name, created_at) VALUES($1, $2) ON CONFLICT(name) DO NOTHING RETURNING id", 2},
    {"get",
     "SELECT id, name, score, distance, stage, planeid, plevel, score_at, dist_at FROM players WHERE id = $1", 1},
    {"score",
     "UPDATE players SET score = $2, stage = GREATEST(stage, $3), planeid = $4, plevel = $5, score_at = $6 "
     "WHERE id = $1 AND score < $2",
     6},
    {"dist", "UPDATE players SET distance = $2, planeid = $3, plevel = $4, dist_at = $5 WHERE id = $1 AND distance < $2",
     5},
    {"exists", "SELECT 1 FROM players WHERE id = $1", 1},
    {"ranked",
     "SELECT id, name, score, distance, stage, planeid, plevel, score_at, dist_at FROM players "
     "WHERE score > 0 OR distance > 0",
     0},
    {"code", "INSERT INTO gift_codes(code, pack) VALUES($1, $2) ON CONFLICT(code) DO NOTHING", 2},
    {"redeem", "UPDATE gift_codes SET redeemed_at = $2 WHERE code = $1 AND redeemed_at IS NULL RETURNING pack", 2},
    {"putreplay",
     "INSERT INTO replays(id, board, score, distance, stage, planeid, plevel, uploaded_at, status, detail, data) "
     "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) ON CONFLICT(id, board) DO UPDATE SET score = $3, "
     "distance = $4, stage = $5, planeid = $6, plevel = $7, uploaded_at = $8, status = $9, detail = $10, data = $11",
     11},
    {"replay",
     "SELECT id, board, score, distance, stage, planeid, plevel, uploaded_at, status, detail, "
     "CASE WHEN $3 THEN data ELSE ''::bytea END FROM replays WHERE id = $1 AND board = $2",
     3},
    {"replaystatus", "UPDATE replays SET status = $4, detail = $5 WHERE id = $1 AND board = $2 AND uploaded_at = $3", 5},
    {"replays", "SELECT id, board, score, distance, stage, planeid, plevel, uploaded_at, status, detail, ''::bytea FROM replays",
     0},
    {"clearscore", "UPDATE players SET score = 0, stage = 0, score_at = 0 WHERE id = $1 AND score = $2", 2},
    {"cleardist", "UPDATE players SET distance = 0, dist_at = 0 WHERE id = $1 AND distance = $2", 2},
}};

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Owns one libpq session and the statements prepared on it. It has no locking, so one thread at a
// time may use it, and it is not copyable because the destructor finishes the connection.
class PgConn {
public:
    // Connects without preparing anything, since prepared_ is still false; this leaves room to
    // create the schema first.
    explicit PgConn(const std::string& url) : url_(url) { connect(); }
    ~PgConn() { PQfinish(conn_); }
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;

    // Runs a prepared statement with text parameters; reconnects once if the link dropped.
    ResultPtr exec(const char* name, const std::vector<std::string>& params) {
        for (int attempt = 0;; ++attempt) {
            // Holds pointers into params, which must stay alive until the call returns. With no
            // lengths given, libpq reads each value up to its NUL, which is why binary data has to
            // be passed as hex text.
            std::vector<const char*> values;
            values.reserve(params.size());
            for (const auto& p : params) values.push_back(p.c_str());
            ResultPtr r(PQexecPrepared(conn_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0),
                        &PQclear);
            // libpq can return a null result, for example when the command could not be sent, and
            // that counts as a failure here.
            const auto st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
            if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return r;
            // An SQL error on a healthy link is thrown at once, as repeating it would not help. If
            // connect() throws, conn_ stays null; libpq reports a null connection as
            // CONNECTION_BAD, so the next exec() comes through here and tries to connect again.
            if (attempt == 0 && PQstatus(conn_) == CONNECTION_BAD) {
                PQfinish(conn_);
                conn_ = nullptr;
                connect();
                continue;
            }
            throw StorageError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
        }
    }

    // Does not reconnect: it carries BEGIN, COMMIT and advisory locks, whose state belongs to the
    // session and would be gone on a new one.
    void plain(const char* sql) {
        ResultPtr r(PQexec(conn_, sql), &PQclear);
        const auto st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw StorageError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    }

    // Streams the rows of a parameterless prepared statement one at a time.
    void stream(const char* name, const std::function<void(PGresult*)>& onRow) {
        // Single-row mode has to be chosen right after sending and before the first PQgetResult;
        // otherwise libpq would buffer the whole table in memory.
        if (!PQsendQueryPrepared(conn_, name, 0, nullptr, nullptr, nullptr, 0) || !PQsetSingleRowMode(conn_))
            throw StorageError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
        // A server error is kept and thrown after the loop, because the session accepts no new
        // command until PQgetResult has returned null.
        std::string error;
        while (PGresult* raw = PQgetResult(conn_)) {
            ResultPtr r(raw, &PQclear);
            const auto st = PQresultStatus(raw);
            // In this mode each row arrives as its own result, so onRow finds it at row 0. A final
            // PGRES_TUPLES_OK without rows marks the normal end.
            if (st == PGRES_SINGLE_TUPLE) {
                if (error.empty()) onRow(raw);
            } else if (st != PGRES_TUPLES_OK && error.empty()) {
                error = PQresultErrorMessage(raw);
            }
        }
        if (!error.empty()) throw StorageError("PostgreSQL: " + error);
    }

    // COPY ... FROM STDIN; `fill` appends the next chunk of COPY text and returns false when done.
    void copyIn(const char* sql, const std::function<bool(std::string&)>& fill) {
        // The server must answer with PGRES_COPY_IN before any data may be sent.
        ResultPtr start(PQexec(conn_, sql), &PQclear);
        if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN)
            throw StorageError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
        std::string chunk;
        // Passed to PQputCopyEnd below: null completes the COPY, while a text makes the server
        // fail it and discard the rows.
        const char* failure = nullptr;
        try {
            for (bool more = true; more;) {
                chunk.clear();
                more = fill(chunk);
                // The chunk is sent before `more` is tested, so fill may return its last text
                // together with false. Its size must fit in an int.
                if (!chunk.empty() && PQputCopyData(conn_, chunk.data(), static_cast<int>(chunk.size())) != 1) {
                    failure = "sending COPY data failed";
                    break;
                }
            }
        } catch (...) {
            // Ends the COPY as failed and reads the remaining results, so that the caller can
            // still issue ROLLBACK on this connection.
            PQputCopyEnd(conn_, "import aborted");
            while (PGresult* r = PQgetResult(conn_)) PQclear(r);
            throw;
        }
        if (PQputCopyEnd(conn_, failure) != 1) throw StorageError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
        std::string error;
        // Constraint errors, such as a duplicate id or name, show up here and not while the data
        // is being sent.
        while (PGresult* raw = PQgetResult(conn_)) {
            ResultPtr r(raw, &PQclear);
            if (PQresultStatus(raw) != PGRES_COMMAND_OK && error.empty()) error = PQresultErrorMessage(raw);
        }
        if (!error.empty()) throw StorageError("PostgreSQL COPY: " + error);
    }

    // One call of a prepared statement. The name is stored as a bare pointer, so it must outlive
    // the transaction; string literals do.
    struct Statement {
        const char* name;
        std::vector<std::string> params;
    };

    // Runs prepared statements in one transaction, sent together in one round trip (libpq's
    // pipeline mode), and returns the rows each one changed. Reconnects once if the link dropped;
    // the writes are keep-best, so sending them again cannot lower anything.
    std::vector<long> transaction(const std::vector<Statement>& statements) {
        for (int attempt = 0;; ++attempt) {
            std::string error;
            // Each attempt starts with an empty error and new row counts, so nothing from a failed
            // try is mixed into the result.
            auto rows = pipeline(statements, error);
            // commit() indexes the counts by position, so a short list is treated as an error even
            // when no message was recorded.
            if (error.empty() && rows.size() == statements.size()) return rows;
            if (error.empty()) error = "incomplete pipeline";
            if (PQstatus(conn_) == CONNECTION_OK) {
                // A failed statement leaves the transaction aborted, not ended.
                ResultPtr r(PQexec(conn_, "ROLLBACK"), &PQclear);
            }
            if (attempt == 0 && PQstatus(conn_) == CONNECTION_BAD) {
                PQfinish(conn_);
                conn_ = nullptr;
                connect();
                continue;
            }
            throw StorageError("PostgreSQL: " + error);
        }
    }

    // The advisory lock belongs to the session and outlasts a failed statement, so it is released
    // on the error path as well; otherwise other starting processes would keep waiting for it.
    void createSchema() {
        plain((std::string("SELECT pg_advisory_lock(") + kSchemaLockId + ")").c_str());
        try {
            plain(kSchema);
        } catch (...) {
            plain((std::string("SELECT pg_advisory_unlock(") + kSchemaLockId + ")").c_str());
            throw;
        }
        plain((std::string("SELECT pg_advisory_unlock(") + kSchemaLockId + ")").c_str());
    }

    // Prepared statements live in one session, so this runs for each connection and again after a
    // reconnect. PostgreSQL checks the tables while preparing, so the schema must exist by then.
    void prepareAll() {
        for (const auto& s : kStatements) {
            ResultPtr r(PQprepare(conn_, s.name, s.sql, s.params, nullptr), &PQclear);
            if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
                throw StorageError(std::string("PostgreSQL prepare: ") + PQerrorMessage(conn_));
        }
    }

private:
    // Reports failure through error instead of throwing, which lets transaction() choose between
    // rollback, retry and giving up. The returned counts cover the given statements, without BEGIN
    // and COMMIT.
    std::vector<long> pipeline(const std::vector<Statement>& statements, std::string& error) {
        std::vector<long> rows;
        if (!PQenterPipelineMode(conn_)) {
            error = PQerrorMessage(conn_);
            return rows;
        }
        // PQexec is not allowed in pipeline mode, so BEGIN and COMMIT are queued with the
        // asynchronous call too.
        bool sent = PQsendQueryParams(conn_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
        std::vector<const char*> values;
        for (const auto& st : statements) {
            // The array can be reused for the next statement because libpq copies the values into
            // its send buffer.
            values.clear();
            for (const auto& p : st.params) values.push_back(p.c_str());
            sent = sent && PQsendQueryPrepared(conn_, st.name, static_cast<int>(values.size()), values.data(), nullptr,
                                               nullptr, 0);
        }
        sent = sent && PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
        // The sync point flushes the queue and ends the pipeline. It also bounds an error: the
        // server skips what follows a failed statement up to this point, COMMIT included.
        sent = sent && PQpipelineSync(conn_);
        if (!sent) {
            error = PQerrorMessage(conn_);
            drainPipeline();
            return rows;
        }
        // BEGIN, each statement, COMMIT: one result each, then the end of the pipeline.
        for (size_t i = 0; i < statements.size() + 2; ++i) {
            PGresult* r = PQgetResult(conn_);
            if (!r) {
                if (error.empty()) error = PQerrorMessage(conn_);
                if (PQstatus(conn_) == CONNECTION_BAD) return rows;
                continue;
            }
            const auto st = PQresultStatus(r);
            if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
                // Index 0 is BEGIN and the last one is COMMIT. For three statements there are five
                // results, and those at 1, 2 and 3 give the counts.
                if (i >= 1 && i <= statements.size()) rows.push_back(std::strtol(PQcmdTuples(r), nullptr, 10));
            } else if (error.empty()) {
                // After a failure the later statements report PGRES_PIPELINE_ABORTED. Keeping the
                // first message preserves the real cause.
                error = st == PGRES_PIPELINE_ABORTED ? "transaction aborted" : PQresultErrorMessage(r);
            }
            PQclear(r);
            while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);  // up to the query's end
        }
        drainPipeline();
        return rows;
    }

    // Reads up to the pipeline's sync point and leaves pipeline mode.
    void drainPipeline() {
        // A null result merely separates two queries here, so the loop goes on until the sync
        // result. The counter keeps it from running forever if none arrives.
        for (int guard = 0; guard < 100000 && PQstatus(conn_) == CONNECTION_OK; ++guard) {
            PGresult* r = PQgetResult(conn_);
            if (!r) continue;
            const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (sync) break;
        }
        // libpq leaves pipeline mode only once the pending results have been read, hence the
        // draining first.
        PQexitPipelineMode(conn_);
    }

    void connect() {
        conn_ = PQconnectdb(url_.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            // The message is copied before PQfinish frees the connection that owns it.
            std::string msg = PQerrorMessage(conn_);
            PQfinish(conn_);
            conn_ = nullptr;
            throw StorageError("cannot connect to PostgreSQL: " + msg);
        }
        // False on the first connection; on a reconnect the new session knows none of the
        // statements, so they are prepared before the caller repeats its command.
        if (prepared_) prepareAll();
    }

public:
    // Call after prepareAll() has succeeded; from then on connect() restores the statements by
    // itself.
    void markPrepared() { prepared_ = true; }

private:
    std::string url_;
    PGconn* conn_ = nullptr;
    bool prepared_ = false;
};

// An SQL NULL reads as an empty string in libpq and would therefore become 0.
int64_t toI64(PGresult* r, int row, int col) { return std::strtoll(PQgetvalue(r, row, col), nullptr, 10); }

PlayerRow rowAt(PGresult* r, int row) {
    return PlayerRow{toI64(r, row, 0), std::string(PQgetvalue(r, row, 1), static_cast<size_t>(PQgetlength(r, row, 1))),
                     toI64(r, row, 2), toI64(r, row, 3), toI64(r, row, 4), toI64(r, row, 5),
                     toI64(r, row, 6), toI64(r, row, 7), toI64(r, row, 8)};
}

// bytea in its text form ("\x" and hex digits) and back.
std::string toByteaText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\\x";
    out.reserve(2 + bytes.size() * 2);
    // The byte must be unsigned, or values from 0x80 up could give a negative index. For example
    // 0x4A gives '4' from the high half and 'a' from the low half.
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

std::string fromByteaText(const char* text, size_t len) {
    std::string out;
    // Relies on the server's hex output format; text without the "\x" prefix yields an empty
    // string, just as an empty bytea does.
    if (len < 2 || text[0] != '\\' || text[1] != 'x') return out;
    // Setting bit 0x20 folds upper case to lower, so 'F' and 'f' both give 15. Characters are not
    // checked for being hex digits.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    out.reserve((len - 2) / 2);
    for (size_t i = 2; i + 1 < len; i += 2) out.push_back(static_cast<char>(nibble(text[i]) << 4 | nibble(text[i + 1])));
    return out;
}

// Reads the eleven columns shared by "replay" and "replays". The data comes out empty when the
// query left it out.
ReplayRow replayAt(PGresult* r, int row) {
    ReplayRow out;
    out.id = toI64(r, row, 0);
    out.board = toI64(r, row, 1) == 0 ? Board::Score : Board::Distance;
    out.score = toI64(r, row, 2);
    out.distance = toI64(r, row, 3);
    out.stage = toI64(r, row, 4);
    out.planeid = toI64(r, row, 5);
    out.plevel = toI64(r, row, 6);
    out.at = toI64(r, row, 7);
    out.status = static_cast<ReplayStatus>(toI64(r, row, 8));
    out.detail.assign(PQgetvalue(r, row, 9), static_cast<size_t>(PQgetlength(r, row, 9)));
    out.data = fromByteaText(PQgetvalue(r, row, 10), static_cast<size_t>(PQgetlength(r, row, 10)));
    return out;
}

// A field of COPY's text format: backslash, tab, newline and carriage return escaped.
void appendCopyText(std::string& out, std::string_view v) {
    // Unescaped, a tab would start a new column and a newline a new row. Escaping the backslash
    // keeps a name such as \N from being read as NULL.
    for (char c : v) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out.push_back(c);
        }
    }
}

// Pooled connections serve everything except the board writes, which reach writer_ through
// batcher_ and commit().
class PgStorage final : public Storage {
public:
    PgStorage(const std::string& url, size_t connections) {
        // At least one pooled connection is needed, also because the first one creates the schema.
        if (connections == 0) connections = 1;
        for (size_t i = 0; i < connections; ++i) {
            auto c = std::make_unique<PgConn>(url);
            if (i == 0) c->createSchema();
            // The schema is in place by now: the first connection created it before any statement
            // was prepared.
            c->prepareAll();
            c->markPrepared();
            pool_.add(std::move(c));
        }
        writer_ = std::make_unique<PgConn>(url);
        writer_->prepareAll();
        writer_->markPrepared();
        // Created last, since its callback uses writer_, which must already be connected and
        // prepared.
        batcher_ = std::make_unique<WriteBatcher>([this](const std::vector<BoardWrite*>& group) { commit(group); });
    }
    // The batcher goes first, while the writer connection its callback uses still exists.
    ~PgStorage() override { batcher_.reset(); }

    std::optional<int64_t> registerPlayer(std::string_view name, int64_t now) override {
        auto c = pool_.take();
        auto r = c->exec("reg", {std::string(name), std::to_string(now)});
        // No row came back because the name is taken. The conflicting insert still uses up a
        // sequence value, so player ids can have gaps.
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return toI64(r.get(), 0, 0);
    }

    std::optional<PlayerRow> player(int64_t id) override {
        auto c = pool_.take();
        auto r = c->exec("get", {std::to_string(id)});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return rowAt(r.get(), 0);
    }

    UpdateOutcome updateScore(const ScoreUpload& u) override { return batcher_->submit(scoreWrite(u)); }
    UpdateOutcome updateDistance(const DistanceUpload& u) override { return batcher_->submit(distanceWrite(u)); }

    void updateScoreAsync(const ScoreUpload& u, WriteDone done) override {
        auto w = scoreWrite(u);
        // The callback must be attached before the write is moved into the batcher.
        w.done = std::move(done);
        batcher_->post(std::move(w));
    }
    void updateDistanceAsync(const DistanceUpload& u, WriteDone done) override {
        auto w = distanceWrite(u);
        w.done = std::move(done);
        batcher_->post(std::move(w));
    }

    void forEachRanked(const std::function<void(const PlayerRow&)>& visit) override {
        // This connection stays in use until the last row has been visited, so a slow visitor
        // keeps it from other callers.
        auto c = pool_.take();
        c->stream("ranked", [&](PGresult* r) { visit(rowAt(r, 0)); });
    }

    void importPlayers(const std::vector<PlayerRow>& rows) override {
        auto c = pool_.take();
        // COPY and the sequence update share one transaction, so a bad row leaves the table as it
        // was.
        c->plain("BEGIN");
        try {
            size_t next = 0;
            c->copyIn("COPY players(id, name, score, distance, stage, planeid, plevel, score_at, dist_at, created_at) "
                      "FROM STDIN",
                      [&](std::string& out) {
                          // The size is tested before each row, so a chunk can exceed 1 MiB by one
                          // row. `next` lives outside the callback and carries the position from
                          // one chunk to the next.
                          for (; next < rows.size() && out.size() < (1u << 20); ++next) {
                              const auto& r = rows[next];
                              out += std::to_string(r.id);
                              out.push_back('\t');
                              appendCopyText(out, r.name);
                              // Eight values follow id and name to fill the ten columns; the
                              // second scoreAt goes into created_at, which PlayerRow does not
                              // supply here.
                              for (int64_t v : {r.score, r.distance, r.stage, r.planeid, r.plevel, r.scoreAt, r.distAt,
                                                r.scoreAt}) {
                                  out.push_back('\t');
                                  out += std::to_string(v);
                              }
                              out.push_back('\n');
                          }
                          return next < rows.size();
                      });
            // Rows copied with explicit ids do not advance the sequence. With a highest id of 57
            // the next registration gets 58; the lower limit of 1 is there because setval rejects
            // 0 for an empty table.
            c->plain("SELECT setval(pg_get_serial_sequence('players', 'id'), "
                     "GREATEST((SELECT COALESCE(MAX(id), 0) FROM players), 1))");
            c->plain("COMMIT");
        } catch (...) {
            c->plain("ROLLBACK");
            throw;
        }
    }

    std::vector<std::string> addCodes(const std::vector<std::string>& codes, int64_t pack) override {
        auto c = pool_.take();
        std::vector<std::string> added;
        const std::string packText = std::to_string(pack);
        c->plain("BEGIN");
        try {
            for (const auto& code : codes) {
                auto r = c->exec("code", {code, packText});
                // A code that already exists counts 0 rows and is left out of the result, so one
                // listed twice in the input is returned once.
                if (std::strtoull(PQcmdTuples(r.get()), nullptr, 10) > 0) added.push_back(code);
            }
            c->plain("COMMIT");
        } catch (...) {
            c->plain("ROLLBACK");
            throw;
        }
        return added;
    }

    // Replaces any earlier replay of the same player and board without comparing scores; deciding
    // whether it is worth storing is up to the caller.
    void putReplay(const ReplayRow& row) override {
        auto c = pool_.take();
        c->exec("putreplay", {std::to_string(row.id), std::to_string(static_cast<int>(row.board)),
                              std::to_string(row.score), std::to_string(row.distance), std::to_string(row.stage),
                              std::to_string(row.planeid), std::to_string(row.plevel), std::to_string(row.at),
                              std::to_string(static_cast<int>(row.status)), row.detail, toByteaText(row.data)});
    }

    std::optional<ReplayRow> replay(int64_t id, Board board, bool withData) override {
        auto c = pool_.take();
        auto r = c->exec("replay", {std::to_string(id), std::to_string(static_cast<int>(board)), withData ? "true" : "false"});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return replayAt(r.get(), 0);
    }

    // The upload time is part of the match, so a status worked out for an older replay cannot land
    // on a newer one that replaced it; the result is then false.
    bool setReplayStatus(int64_t id, Board board, int64_t at, ReplayStatus status, std::string_view detail) override {
        auto c = pool_.take();
        auto r = c->exec("replaystatus", {std::to_string(id), std::to_string(static_cast<int>(board)), std::to_string(at),
                                          std::to_string(static_cast<int>(status)), std::string(detail)});
        return std::strtoull(PQcmdTuples(r.get()), nullptr, 10) > 0;
    }

    void forEachReplay(const std::function<void(const ReplayRow&)>& visit) override {
        auto c = pool_.take();
        c->stream("replays", [&](PGresult* r) { visit(replayAt(r, 0)); });
    }

    // Clears the best only while it still equals value. If 500 is to be cleared but the player has
    // since reached 700, nothing changes and the result is false.
    bool clearBest(Board board, int64_t id, int64_t value) override {
        auto c = pool_.take();
        auto r = c->exec(board == Board::Score ? "clearscore" : "cleardist", {std::to_string(id), std::to_string(value)});
        return std::strtoull(PQcmdTuples(r.get()), nullptr, 10) > 0;
    }

    // Checking and marking happen in one UPDATE, so of two simultaneous requests one gets the
    // pack. An unknown code and a used one both return nullopt.
    std::optional<int64_t> redeemCode(std::string_view code, int64_t now) override {
        auto c = pool_.take();
        auto r = c->exec("redeem", {std::string(code), std::to_string(now)});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return toI64(r.get(), 0, 0);
    }

private:
    // A group of board writes in one transaction and one round trip; the rare write that
    // changed nothing is then told apart as not better or unknown player.
    void commit(const std::vector<BoardWrite*>& group) {
        // Built in group order, so rows[i] below belongs to group[i]. Two uploads by one player in
        // a group are applied in turn: 700 and then 500 gives Improved and then NotBetter.
        std::vector<PgConn::Statement> statements;
        statements.reserve(group.size());
        for (const auto* w : group) {
            if (w->isScore) {
                const auto& u = w->score;
                // The values follow $1 to $6 of the "score" statement.
                statements.push_back({"score", {std::to_string(u.id), std::to_string(u.score), std::to_string(u.stage),
                                                std::to_string(u.planeid), std::to_string(u.plevel),
                                                std::to_string(u.at)}});
            } else {
                const auto& u = w->distance;
                statements.push_back({"dist", {std::to_string(u.id), std::to_string(u.distance),
                                               std::to_string(u.planeid), std::to_string(u.plevel),
                                               std::to_string(u.at)}});
            }
        }
        const auto rows = writer_->transaction(statements);
        for (size_t i = 0; i < group.size(); ++i) {
            if (rows[i] > 0) {
                group[i]->outcome = UpdateOutcome::Improved;
            } else {
                // Zero changed rows can mean a missing player or a value that was no better; this
                // extra query, run after the commit, tells them apart.
                auto e = writer_->exec("exists", {std::to_string(group[i]->id())});
                group[i]->outcome = PQntuples(e.get()) > 0 ? UpdateOutcome::NotBetter : UpdateOutcome::UnknownPlayer;
            }
        }
    }

    ConnectionPool<PgConn> pool_;
    std::unique_ptr<PgConn> writer_;
    std::unique_ptr<WriteBatcher> batcher_;
};

}  // namespace

// Opens one connection more than the pool size, for the writer. Throws StorageError if a
// connection, the schema or a statement fails.
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, size_t connections) {
    return std::make_unique<PgStorage>(url, connections);
}

}  // namespace vk::server
