/*
 * Keeps the leaderboard order in Redis so that several server processes can share it. Each board
 * is a sorted set, which gives the places, plus a hash from player id to that player's current
 * value and member, which tells a script what set entry to rank, replace or drop. Redis runs a
 * script whole, so set and hash change together. The index builds argument lists, takes a
 * connection from its pool and sends them singly or as a pipeline; failures surface as
 * StorageError.
 */
#include "rank_index.h"
#include "storage.h"

#include <hiredis/hiredis.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>

namespace vk::server {
namespace {

// Keeps the better entry per id. The member encodes the tie-breaks so that Redis' reverse
// lexicographic order for equal values is "earlier record, then lower id"; because a new
// record changes the member, the old member is removed first. The hash remembers each id's
// current value and member.
constexpr const char* kPutScript = R"lua(
local old = redis.call('HGET', KEYS[2], ARGV[1])
if old then
  local sp = string.find(old, ' ', 1, true)
  local ov = tonumber(string.sub(old, 1, sp - 1))
  local om = string.sub(old, sp + 1)
  local nv = tonumber(ARGV[2])
  if nv < ov or (nv == ov and ARGV[3] <= om) then return 0 end
  redis.call('ZREM', KEYS[1], om)
end
redis.call('ZADD', KEYS[1], 'GT', ARGV[2], ARGV[3])
redis.call('HSET', KEYS[2], ARGV[1], ARGV[2] .. ' ' .. ARGV[3])
return 1
)lua";

// ZREVRANK wants the member, not the id, so the hash is read first. Ranks count from 0, hence the
// added 1, which leaves 0 free to mean that the id is not on the board.
constexpr const char* kPlaceScript = R"lua(
local old = redis.call('HGET', KEYS[2], ARGV[1])
if not old then return 0 end
local sp = string.find(old, ' ', 1, true)
local r = redis.call('ZREVRANK', KEYS[1], string.sub(old, sp + 1))
if not r then return 0 end
return r + 1
)lua";

// Both boards of one id: place, value and member per board (0, "0", "" when not on it).
// KEYS: score set, score hash, distance set, distance hash; ARGV[1]: id.
constexpr const char* kStandingsScript = R"lua(
local out = {}
for b = 0, 1 do
  local cur = redis.call('HGET', KEYS[b * 2 + 2], ARGV[1])
  local place, value, m = 0, '0', ''
  if cur then
    local sp = string.find(cur, ' ', 1, true)
    local r = redis.call('ZREVRANK', KEYS[b * 2 + 1], string.sub(cur, sp + 1))
    if r then
      place = r + 1
      value = string.sub(cur, 1, sp - 1)
      m = string.sub(cur, sp + 1)
    end
  end
  out[b * 3 + 1] = place
  out[b * 3 + 2] = value
  out[b * 3 + 3] = m
end
return out
)lua";

// Takes an id off a board: its member from the set, its entry from the hash.
constexpr const char* kRemoveScript = R"lua(
local old = redis.call('HGET', KEYS[2], ARGV[1])
if not old then return 0 end
local sp = string.find(old, ' ', 1, true)
redis.call('ZREM', KEYS[1], string.sub(old, sp + 1))
redis.call('HDEL', KEYS[2], ARGV[1])
return 1
)lua";

struct RedisTarget {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::string password;
    int db = 0;
};

// Strips the text after the scheme piece by piece until the host remains: :pw@cache:6380/2 becomes
// cache:6380/2, then cache:6380, then cache. Taking the password off first lets it hold a slash or
// colon without upsetting the later searches.
RedisTarget parseUrl(const std::string& url) {
    constexpr std::string_view kScheme = "redis://";
    if (url.compare(0, kScheme.size(), kScheme) != 0) throw StorageError("Redis URL must start with redis://");
    std::string rest = url.substr(kScheme.size());
    RedisTarget t;
    // The last @ splits, so a password may itself contain one.
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string auth = rest.substr(0, at);
        rest = rest.substr(at + 1);
        auto colon = auth.find(':');
        t.password = colon == std::string::npos ? auth : auth.substr(colon + 1);
    }
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        const std::string db = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        if (!db.empty()) {
            char* end = nullptr;
            const long v = std::strtol(db.c_str(), &end, 10);
            // Trailing characters fail through *end, so 2x is refused instead of being read as 2.
            if (*end || v < 0 || v > 1000) throw StorageError("bad Redis database number");
            t.db = static_cast<int>(v);
        }
    }
    if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        char* end = nullptr;
        const long v = std::strtol(rest.c_str() + colon + 1, &end, 10);
        if (*end || v <= 0 || v > 65535) throw StorageError("bad Redis port");
        t.port = static_cast<int>(v);
        rest = rest.substr(0, colon);
    }
    if (!rest.empty()) t.host = rest;
    return t;
}

using ReplyPtr = std::unique_ptr<redisReply, decltype(&freeReplyObject)>;

// One hiredis connection, owned through ctx_. It has no lock, and replies are matched to commands
// purely by their order, so only one caller at a time may use it.
class RedisConn {
public:
    explicit RedisConn(const RedisTarget& t) : target_(t) { connect(); }
    ~RedisConn() {
        if (ctx_) redisFree(ctx_);
    }
    RedisConn(const RedisConn&) = delete;
    RedisConn& operator=(const RedisConn&) = delete;

    // One command from binary-safe arguments; reconnects once after a broken link.
    ReplyPtr command(const std::vector<std::string>& args) {
        // The first broken link reconnects and sends again, the second throws. The lost attempt
        // may already have run in Redis, so a command has to bear being repeated: a repeated put
        // finds its own value and member stored and returns 0.
        for (int attempt = 0;; ++attempt) {
            std::vector<const char*> argv;
            std::vector<size_t> lens;
            for (const auto& a : args) {
                argv.push_back(a.data());
                lens.push_back(a.size());
            }
            auto* raw = static_cast<redisReply*>(
                redisCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data()));
            if (raw) {
                ReplyPtr r(raw, &freeReplyObject);
                if (r->type == REDIS_REPLY_ERROR) throw StorageError("Redis: " + std::string(r->str, r->len));
                return r;
            }
            if (attempt > 0) throw StorageError(std::string("Redis: ") + ctx_->errstr);
            redisFree(ctx_);
            ctx_ = nullptr;
            connect();
        }
    }

    void pipeline(const std::vector<std::vector<std::string>>& commands) { pipelineReplies(commands); }

    // Sends all commands, then reads all replies; throws on the first error reply.
    std::vector<ReplyPtr> pipelineReplies(const std::vector<std::vector<std::string>>& commands) {
        for (const auto& args : commands) {
            std::vector<const char*> argv;
            std::vector<size_t> lens;
            for (const auto& a : args) {
                argv.push_back(a.data());
                lens.push_back(a.size());
            }
            if (redisAppendCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data()) != REDIS_OK)
                throw StorageError(std::string("Redis: ") + ctx_->errstr);
        }
        std::string error;
        std::vector<ReplyPtr> replies;
        replies.reserve(commands.size());
        for (size_t i = 0; i < commands.size(); ++i) {
            void* raw = nullptr;
            if (redisGetReply(ctx_, &raw) != REDIS_OK) {
                // The link is out of step with its replies now: start afresh next time.
                std::string msg = ctx_->errstr;
                // msg was copied first because errstr lives inside the context freed here.
                redisFree(ctx_);
                ctx_ = nullptr;
                connect();
                throw StorageError("Redis: " + msg);
            }
            ReplyPtr r(static_cast<redisReply*>(raw), &freeReplyObject);
            // Reading goes on after an error reply, because replies left unread would be taken for
            // the answers to the next command. The other commands of the batch have run all the
            // same.
            if (r->type == REDIS_REPLY_ERROR && error.empty()) error.assign(r->str, r->len);
            replies.push_back(std::move(r));
        }
        if (!error.empty()) throw StorageError("Redis: " + error);
        return replies;
    }

private:
    // Overwrites ctx_, so a previous context has to be freed before the call. The 2-second limit
    // covers connecting and, through redisSetTimeout, each later read or write.
    void connect() {
        timeval tv{2, 0};
        ctx_ = redisConnectWithTimeout(target_.host.c_str(), target_.port, tv);
        if (!ctx_ || ctx_->err) {
            std::string msg = ctx_ ? ctx_->errstr : "out of memory";
            if (ctx_) redisFree(ctx_);
            ctx_ = nullptr;
            throw StorageError("cannot connect to Redis: " + msg);
        }
        redisSetTimeout(ctx_, tv);
        // Password and database belong to the connection, so both are sent again after a
        // reconnect. Going through command() turns a refusal into an exception.
        if (!target_.password.empty()) command({"AUTH", target_.password});
        if (target_.db != 0) command({"SELECT", std::to_string(target_.db)});
    }

    RedisTarget target_;
    redisContext* ctx_ = nullptr;
};

// Two 16-digit hex numbers, each INT64_MAX minus the field, so a smaller time or id gives a larger
// text; the fixed width makes text order equal number order. For at 1000 and id 5 the halves are
// 7ffffffffffffc17 and 7ffffffffffffffa, while at 999 ends in fc18 and ranks ahead. Both fields
// must be non-negative, or the subtraction overflows.
std::string member(const RankEntry& e) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016" PRIx64 "%016" PRIx64, static_cast<uint64_t>(INT64_MAX - e.at),
                  static_cast<uint64_t>(INT64_MAX - e.id));
    return buf;
}

// Half `half` (0: record time, 1: id) of a member made by member().
int64_t memberPart(const char* m, size_t len, int half) {
    if (len != 32) throw StorageError("Redis: unexpected rank member");
    char part[17];
    std::memcpy(part, m + 16 * half, 16);
    part[16] = 0;
    return INT64_MAX - static_cast<int64_t>(std::strtoull(part, nullptr, 16));
}

int64_t idOfMember(const char* m, size_t len) { return memberPart(m, len, 1); }

class RedisRankIndex final : public RankIndex {
public:
    RedisRankIndex(const std::string& url, const std::string& prefix, size_t connections) {
        const auto target = parseUrl(url);
        // Each connection is opened in its constructor, so an unreachable server throws here and
        // not at the first look-up. A count of 0 still gives one connection.
        for (size_t i = 0; i < std::max<size_t>(connections, 1); ++i) pool_.add(std::make_unique<RedisConn>(target));
        // Slot 0 must be the score board and slot 1 distance, because the methods use the Board
        // value as index. With prefix vk: the score keys are vk:rank:score and
        // vk:rank:score:members.
        for (int b = 0; b < 2; ++b) {
            zset_[b] = prefix + (b == 0 ? "rank:score" : "rank:distance");
            hash_[b] = zset_[b] + ":members";
        }
    }

    void put(Board b, const RankEntry& e) override {
        if (e.value <= 0) return;
        auto c = pool_.take();
        c->command(putArgs(b, e));
    }

    // Batches bound the commands and replies held in memory: 2500 usable entries go out as 1000,
    // 1000 and 500. If a batch throws, earlier ones stay applied; sending everything again does no
    // harm since the script keeps the better entry, which also settles an id listed twice.
    void putMany(Board b, const std::vector<RankEntry>& entries) override {
        auto c = pool_.take();
        constexpr size_t kBatch = 1000;
        std::vector<std::vector<std::string>> batch;
        for (const auto& e : entries) {
            if (e.value <= 0) continue;
            batch.push_back(putArgs(b, e));
            if (batch.size() == kBatch) {
                c->pipeline(batch);
                batch.clear();
            }
        }
        if (!batch.empty()) c->pipeline(batch);
    }

    void remove(Board b, int64_t id) override {
        auto c = pool_.take();
        const auto i = static_cast<size_t>(b);
        c->command({"EVAL", kRemoveScript, "2", zset_[i], hash_[i], std::to_string(id)});
    }

    int64_t place(Board b, int64_t id) override {
        auto c = pool_.take();
        const auto i = static_cast<size_t>(b);
        auto r = c->command({"EVAL", kPlaceScript, "2", zset_[i], hash_[i], std::to_string(id)});
        return r->type == REDIS_REPLY_INTEGER ? r->integer : 0;
    }

    // One script per id, all in one pipeline. Redis may run another client's write between two
    // scripts, so one id's two boards belong to the same moment while different ids can reflect
    // different ones.
    std::vector<Standings> standings(const std::vector<int64_t>& ids) override {
        std::vector<std::vector<std::string>> commands;
        commands.reserve(ids.size());
        for (int64_t id : ids)
            commands.push_back({"EVAL", kStandingsScript, "4", zset_[0], hash_[0], zset_[1], hash_[1], std::to_string(id)});
        std::vector<Standings> out(ids.size());
        if (ids.empty()) return out;
        auto c = pool_.take();
        const auto replies = c->pipelineReplies(commands);
        for (size_t i = 0; i < replies.size(); ++i) {
            const redisReply* r = replies[i].get();
            if (r->type != REDIS_REPLY_ARRAY || r->elements != 6) throw StorageError("Redis: unexpected standings reply");
            for (size_t b = 0; b < 2; ++b) {
                const redisReply* place = r->element[b * 3];
                // Place 0 means not on this board, and the entry in out keeps its zeros. For b = 1
                // the reply's elements 3, 4 and 5 are read.
                if (place->type != REDIS_REPLY_INTEGER || place->integer <= 0) continue;
                const redisReply* value = r->element[b * 3 + 1];
                const redisReply* m = r->element[b * 3 + 2];
                out[i][b] = {place->integer, std::strtoll(std::string(value->str, value->len).c_str(), nullptr, 10),
                             memberPart(m->str, m->len, 0)};
            }
        }
        return out;
    }

    std::vector<RankEntry> topEntries(Board b, size_t n) override {
        std::vector<RankEntry> entries;
        // For 0 the n - 1 below would wrap around.
        if (n == 0) return entries;
        auto c = pool_.take();
        // ZREVRANGE includes its end index, so n = 10 asks for 0 to 9. WITHSCORES makes the reply
        // alternate member and score, hence the steps of two below.
        auto r = c->command({"ZREVRANGE", zset_[static_cast<size_t>(b)], "0", std::to_string(n - 1), "WITHSCORES"});
        if (r->type != REDIS_REPLY_ARRAY || r->elements % 2) throw StorageError("Redis: unexpected ZREVRANGE reply");
        for (size_t i = 0; i + 1 < r->elements; i += 2) {
            const redisReply* m = r->element[i];
            // Values stay below 2^53, so the double score is exact.
            const double value = std::strtod(std::string(r->element[i + 1]->str, r->element[i + 1]->len).c_str(), nullptr);
            entries.push_back({static_cast<int64_t>(value), memberPart(m->str, m->len, 0), idOfMember(m->str, m->len)});
        }
        return entries;
    }

    size_t size(Board b) override {
        auto c = pool_.take();
        auto r = c->command({"ZCARD", zset_[static_cast<size_t>(b)]});
        return r->type == REDIS_REPLY_INTEGER ? static_cast<size_t>(r->integer) : 0;
    }

private:
    std::vector<std::string> putArgs(Board b, const RankEntry& e) const {
        const auto i = static_cast<size_t>(b);
        return {"EVAL", kPutScript, "2", zset_[i], hash_[i], std::to_string(e.id), std::to_string(e.value), member(e)};
    }

    ConnectionPool<RedisConn> pool_;
    std::string zset_[2];
    std::string hash_[2];
};

}  // namespace

std::unique_ptr<RankIndex> makeRedisRankIndex(const std::string& url, const std::string& prefix, size_t connections) {
    return std::make_unique<RedisRankIndex>(url, prefix, connections);
}

}  // namespace vk::server
