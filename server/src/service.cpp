/*
 * Answers the game's requests: a Base64 query is decoded, checked against limits and signatures,
 * and turned into a short JSON answer, while bad input, exceeded limits and standard exceptions
 * end as the same refusal. Uploads are checked against the in-process rules and the rank index,
 * written to storage, and only then put into the index, so the index stays behind storage. Board
 * answers take their order from the index and their rows from the record cache or storage, and are
 * shared between threads as immutable lists rebuilt after a short lifetime. The index has to be
 * loaded before requests arrive, since both paths rely on it.
 */
#include "service.h"

#include "codec.h"
#include "crypto.h"
#include "leaderboard_page.h"
#include "log.h"
#include "plausibility.h"

#include <algorithm>
#include <cctype>

namespace vk::server {
namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock time, for stamps that are kept with rows and rank entries. Rate limits and cache ages
// use the steady clock instead, which does not jump when the system time is set.
int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

constexpr std::string_view kSigField = "&sig=";
constexpr size_t kMaxCodeLength = 16;

// The signed part of a query and its signature; the signature must be the last field.
struct SplitSig {
    std::string_view signedPart;
    std::string_view sig;
    bool present = false;
};

// Searches from the end, so "id=7&sig=ab" gives "id=7" and "ab". An earlier "&sig=" stays in the
// signed part, where the callers' key whitelist refuses it as an unknown field. The returned views
// point into `text`, which must outlive them.
SplitSig splitSignature(std::string_view text) {
    const size_t pos = text.rfind(kSigField);
    if (pos == std::string_view::npos) return {text, {}, false};
    return {text.substr(0, pos), text.substr(pos + kSigField.size()), true};
}

// Returns the first match, so a repeated key is not noticed here; checkUpload excludes repeats by
// counting fields. The pointer refers into `fields` and is valid only while that vector lives
// unchanged.
const std::string_view* findField(const std::vector<QueryField>& fields, std::string_view key) {
    for (const auto& f : fields)
        if (f.key == key) return &f.value;
    return nullptr;
}

// True when every field's key is one of `allowed`.
bool onlyKeys(const std::vector<QueryField>& fields, std::initializer_list<std::string_view> allowed) {
    return std::all_of(fields.begin(), fields.end(), [&](const QueryField& f) {
        return std::find(allowed.begin(), allowed.end(), f.key) != allowed.end();
    });
}

}  // namespace

std::string resultOnly(int result) { return "{\"result\":" + std::to_string(result) + "}"; }

// Used for board rows and for the player's own entry, so both have the same shape. The name is
// player-supplied text and must go through appendJsonString, which also supplies its quotes; the
// numbers need no escaping.
void appendPlayerJson(std::string& out, const PlayerRow& r) {
    out += "{\"id\":";
    out += std::to_string(r.id);
    out += ",\"name\":";
    appendJsonString(out, r.name);
    out += ",\"score\":" + std::to_string(r.score);
    out += ",\"distance\":" + std::to_string(r.distance);
    out += ",\"stage\":" + std::to_string(r.stage);
    out += ",\"planeid\":" + std::to_string(r.planeid);
    out += ",\"plevel\":" + std::to_string(r.plevel);
    out += '}';
}

// Tokens are refilled lazily from the time since the last call, capped at the burst, and each
// admitted call costs one. With 5 per minute and a burst of 5, five calls pass at once, the sixth
// is refused, and about 12 seconds later (12 * 5 / 60 = 1) one more passes.
bool RateLimiter::allow(std::string_view key, Clock::time_point now) {
    std::lock_guard lock(mu_);
    if (buckets_.size() >= maxKeys_) {
        // Forget buckets that have refilled completely; they behave like new ones anyway.
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double secs = std::chrono::duration<double>(now - it->second.last).count();
            if (it->second.tokens + secs * ratePerSec_ >= burst_) it = buckets_.erase(it);
            else ++it;
        }
        // If no bucket could be dropped the call is refused, which keeps the map from growing past
        // maxKeys_.
        if (buckets_.size() >= maxKeys_) return false;
    }
    auto [it, inserted] = buckets_.try_emplace(std::string(key), Bucket{burst_, now});
    Bucket& b = it->second;
    const double secs = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(burst_, b.tokens + secs * ratePerSec_);
    // Moved forward on refusals too: the refill up to `now` is already counted in `tokens`, and
    // leaving the old time would count it twice.
    b.last = now;
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

// Storage and index are held by reference and must outlive the service. Each board has its own
// RecentIds, so a player's distance and score uploads can follow each other directly without one
// blocking the other.
GameService::GameService(Storage& storage, RankIndex& index, std::string masterKey, ServiceSettings settings)
    : storage_(storage),
      index_(index),
      masterKey_(std::move(masterKey)),
      settings_(settings),
      registerLimit_(settings.registerPerMinute, settings.registerBurst),
      codeLimit_(settings.codesPerMinute, settings.codesBurst),
      records_(settings.recordCacheSize),
      recentUploads_{RecentIds(settings.uploadInterval), RecentIds(settings.uploadInterval)} {}

void GameService::loadIndex() {
    std::vector<RankEntry> scores, distances;
    // The same scan fills the record cache, so board answers start without storage reads; the
    // cached rows are checked against the index like any other.
    storage_.forEachRanked([&](const PlayerRow& r) {
        // A zero best is not ranked, so such a player has no place on that board. The time goes
        // along with the value and id, as in the entries made by uploads.
        if (r.score > 0) scores.push_back({r.score, r.scoreAt, r.id});
        if (r.distance > 0) distances.push_back({r.distance, r.distAt, r.id});
        records_.store(r);
    });
    index_.putMany(Board::Score, scores);
    index_.putMany(Board::Distance, distances);
    loadReplays();
}

// The key is computed from the master key and the id whenever it is needed, at registration and at
// each signature check. A changed master key therefore invalidates the keys players already hold.
std::string GameService::keyFor(int64_t id) const { return playerKey(masterKey_, id); }

std::string GameService::handle(std::string_view endpoint, std::string_view rawQuery, std::string_view addr) {
    try {
        auto decoded = decodeQueryBase64(rawQuery);
        if (!decoded) return resultOnly(kRefused);
        if (endpoint == "register") return doRegister(*decoded, addr);
        if (endpoint == "getRankingList") {
            std::string out;
            doRanking(*decoded, out);
            return out;
        }
        if (endpoint == "getExchangeCodeItem") return doCode(*decoded, addr);
        if (endpoint == "updatedata") return doUpload(*decoded);
        return resultOnly(kRefused);
    } catch (const std::exception& e) {
        // The precision argument is required because a string_view need not end in a null byte; it
        // also caps the caller's text at 32 characters in the log.
        logLine("request to %.*s failed: %s", static_cast<int>(std::min<size_t>(endpoint.size(), 32)), endpoint.data(),
                e.what());
        return resultOnly(kRefused);
    }
}

void GameService::handleInto(std::string& out, std::string_view endpoint, std::string_view rawQuery,
                             std::string_view addr) {
    out.clear();
    if (endpoint != "getRankingList") {
        out = handle(endpoint, rawQuery, addr);
        return;
    }
    try {
        auto decoded = decodeQueryBase64(rawQuery);
        if (!decoded) return void(out = resultOnly(kRefused));
        doRanking(*decoded, out);
    } catch (const std::exception& e) {
        logLine("request to getRankingList failed: %s", e.what());
        // Assigned rather than appended, so anything doRanking had already written is dropped and
        // the answer stays valid JSON.
        out = resultOnly(kRefused);
    }
}

std::string GameService::handlePost(std::string_view endpoint, std::string_view rawQuery, std::string_view body,
                                    std::string_view) {
    try {
        auto decoded = decodeQueryBase64(rawQuery);
        if (!decoded || endpoint != "uploadreplay") return resultOnly(kRefused);
        return doReplayUpload(*decoded, body);
    } catch (const std::exception& e) {
        logLine("replay upload failed: %s", e.what());
        return resultOnly(kRefused);
    }
}

std::string GameService::doRegister(std::string_view query, std::string_view addr) {
    constexpr std::string_view kPrefix = "name=";
    // The nickname is taken verbatim up to the end: the client does not escape "&" in it.
    if (query.substr(0, kPrefix.size()) != kPrefix) return resultOnly(kRefused);
    const std::string_view name = query.substr(kPrefix.size());
    if (name.empty() || name.size() > settings_.maxNameBytes || !isPrintableUtf8(name)) return resultOnly(kRefused);
    // Asked only after the name has passed its checks, so a malformed request costs the address no
    // token. The size limit above counts bytes, not characters.
    if (!registerLimit_.allow(addr, Clock::now())) return resultOnly(kRefused);
    const auto id = storage_.registerPlayer(name, nowMicros());
    if (!id) return resultOnly(kRefused);
    std::string out = "{\"result\":1,\"id\":" + std::to_string(*id) + ",\"name\":";
    appendJsonString(out, name);
    out += ",\"key\":\"" + keyFor(*id) + "\"}";
    return out;
}

// The endpoint is part of what is signed, so a signature made for one request type does not fit
// another. The length is compared first; the contents are then compared in constant time, so the
// duration does not reveal how much of the signature matched.
bool GameService::signatureValid(std::string_view endpoint, std::string_view signedPart, std::string_view sig,
                                 int64_t id) const {
    if (sig.size() != kSignatureHexChars) return false;
    const std::string expected = requestSignature(keyFor(id), endpoint, signedPart);
    return equalConstantTime(expected, sig);
}

std::optional<PlayerRow> GameService::currentRecord(int64_t id, const Standings& st) {
    if (auto cached = records_.find(id); cached && standingsConfirm(*cached, st)) return cached;
    auto row = storage_.player(id);
    // A row the index does not confirm yet (an upload between its storage write and its index
    // update) is answered but not kept; the next request reads it again.
    if (row && standingsConfirm(*row, st)) records_.store(*row);
    return row;
}

// Serves a list younger than boardCacheTtl directly. cacheMu_ guards only the pointer and its time
// and is held briefly, while rebuildMu_ for this board is held through the whole build. The lists
// are const once published, so readers use them without a lock, even after a newer one has
// replaced them.
std::shared_ptr<const GameService::BoardList> GameService::board(Board b) {
    const auto i = static_cast<size_t>(b);
    std::shared_ptr<const BoardList> previous;
    {
        std::lock_guard lock(cacheMu_);
        previous = cache_[i].list;
        if (previous && Clock::now() - cache_[i].builtAt < settings_.boardCacheTtl) return previous;
    }
    // One thread rebuilds; the others answer with the previous list meanwhile. Only the very
    // first build makes them wait.
    std::unique_lock rebuild(rebuildMu_[i], std::defer_lock);
    if (!previous) rebuild.lock();
    else if (!rebuild.try_lock()) return previous;
    {
        std::lock_guard lock(cacheMu_);
        // Comparing pointers is enough: `previous` still owns the old list, so a new one cannot
        // have the same address.
        if (cache_[i].list != previous) return cache_[i].list;  // built while this thread waited
    }
    const auto ids = index_.top(b, settings_.boardSize);
    // Runs parallel to `ids`: st[k] belongs to ids[k], and currentRecord uses it to tell whether a
    // cached row is still current.
    const auto st = index_.standings(ids);
    auto list = std::make_shared<BoardList>();
    list->json = "[";
    for (size_t k = 0; k < ids.size(); ++k) {
        auto row = currentRecord(ids[k], st[k]);
        if (!row) continue;
        // The comma depends on the rows written, not on k, because an id without a stored row is
        // skipped. If the first id is missing, k is 1 for the first object and a test on k would
        // start the array with a comma.
        if (!list->rows.empty()) list->json.push_back(',');
        appendPlayerJson(list->json, *row);
        list->rows.push_back(std::move(*row));
    }
    list->json.push_back(']');
    std::lock_guard lock(cacheMu_);
    cache_[i] = {list, Clock::now()};
    return list;
}

std::shared_ptr<const std::string> GameService::leaderboardPage() {
    const auto scores = board(Board::Score);
    const auto distances = board(Board::Distance);
    // Read before rendering. If the version moves on while the page is being made, the page is
    // stored under the older number and the next call renders it again; read afterwards, the
    // change could be missed.
    const uint64_t marks = marksVersion_;
    std::lock_guard lock(pageMu_);
    if (page_.html && page_.scores == scores && page_.distances == distances && page_.marks == marks) return page_.html;
    const auto mark = [this](Board b, const PlayerRow& r) {
        return verifiedMark(b, r.id, b == Board::Score ? r.score : r.distance);
    };
    page_ = {scores, distances, marks,
             std::make_shared<const std::string>(renderLeaderboardPage(scores->rows, distances->rows, mark))};
    return page_.html;
}

// Id 0 asks for the boards alone and must come unsigned; any other id must be signed by that
// player's key and adds the own entry and places. All refusals happen before the first append, so
// a refusal is the whole answer.
void GameService::doRanking(std::string_view query, std::string& out) {
    const auto refuse = [&out](int result) { out += resultOnly(result); };
    const auto [signedPart, sig, hasSig] = splitSignature(query);
    auto fields = splitQuery(signedPart);
    if (!fields || !onlyKeys(*fields, {"id"})) return refuse(kRefused);
    const auto* idText = findField(*fields, "id");
    if (!idText) return refuse(kRefused);
    const auto id = parseDecimal(*idText, 0, INT64_MAX);
    if (!id) return refuse(kRefused);

    std::optional<PlayerRow> own;
    Standings st{};
    if (*id != 0) {
        // The own entry and places are a player's data: only its key holder may ask for them.
        if (!hasSig || !signatureValid("getRankingList", signedPart, sig, *id)) return refuse(kRefused);
        st = index_.standings(*id);
        own = currentRecord(*id, st);
        if (!own) return refuse(kUnknownPlayer);
    } else if (hasSig) {
        return refuse(kRefused);
    }

    const auto scores = board(Board::Score);
    const auto distances = board(Board::Distance);
    out.reserve(out.size() + scores->json.size() + distances->json.size() + 256);
    out += "{\"result\":1,\"rank_s\":";
    out += scores->json;
    out += ",\"rank_d\":";
    out += distances->json;
    out += ",\"info\":[";
    if (own) appendPlayerJson(out, *own);
    out += "],\"self_s\":";
    out += std::to_string(st[static_cast<size_t>(Board::Score)].place);
    out += ",\"self_d\":";
    out += std::to_string(st[static_cast<size_t>(Board::Distance)].place);
    out += '}';
}

std::string GameService::doCode(std::string_view query, std::string_view addr) {
    auto fields = splitQuery(query);
    if (!fields || fields->size() != 1 || (*fields)[0].key != "code") return resultOnly(kRefused);
    std::string code((*fields)[0].value);
    if (code.empty() || code.size() > kMaxCodeLength) return resultOnly(kRefused);
    // Codes are upper-cased before the lookup, so "ab2c" and "AB2C" are the same code. The casts
    // matter because isalnum and toupper are undefined for negative char values.
    for (char& c : code) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return resultOnly(kRefused);
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (!codeLimit_.allow(addr, Clock::now())) return resultOnly(kRefused);
    const auto pack = storage_.redeemCode(code, nowMicros());
    if (!pack) return resultOnly(kRefused);
    return "{\"result\":1,\"itemId\":" + std::to_string(*pack) + "}";
}

// A refused call does not renew the stored time, so retrying does not lengthen the wait. With a
// 1000 ms interval and a rotation at 0, an id noted at 900 moves to previous_ at 1000, is refused
// at 1500 (600 ms old) and admitted at 1950 (1050 ms old). An interval of zero or less turns the
// check off.
bool RecentIds::admit(int64_t id, Clock::time_point now) {
    if (interval_ <= Clock::duration::zero()) return true;
    Map retired;  // declared before the lock, so it is freed once the lock is let go
    std::lock_guard lock(mu_);
    if (now - rotatedAt_ >= interval_) {
        // Everything in the previous generation is at least an interval old by now.
        retired.swap(previous_);
        previous_.swap(current_);
        // Sized for as many ids as the last generation held, to avoid repeated rehashing under the
        // lock.
        current_.reserve(previous_.size());
        rotatedAt_ = now;
    }
    for (const Map* m : {&current_, &previous_}) {
        const auto it = m->find(id);
        if (it != m->end() && now - it->second < interval_) return false;
    }
    current_[id] = now;
    return true;
}

bool GameService::uploadAllowed(Board b, int64_t id) {
    return recentUploads_[static_cast<size_t>(b)].admit(id, Clock::now());
}

// An equal value counts as not better: with 5000 on the board, 5000 is answered at once and 5001
// goes on to storage. Place 0 means the index has no entry, so storage must decide, including
// whether the player exists.
bool GameService::notBetter(const Standing& st, const RankEntry& e) {
    // The index never runs ahead of storage, so a board value there at least as high means the
    // player exists and the stored best is not beaten: no storage round trip needed.
    return st.place != 0 && st.value >= e.value;
}

bool GameService::scorePlausible(int64_t id, int64_t score, int64_t stage, const Standings& st) {
    // The best distance is uploaded before the best score, so the index has it by now.
    const int64_t distance = st[static_cast<size_t>(Board::Distance)].value;
    if (stage <= plausibility::maxStage(distance) && score <= plausibility::maxScore(distance, stage)) return true;
    const uint64_t n = ++implausible_;
    logLine("implausible score refused (%llu so far): id %lld score %lld stage %lld best distance %lld",
            static_cast<unsigned long long>(n), static_cast<long long>(id), static_cast<long long>(score),
            static_cast<long long>(stage), static_cast<long long>(distance));
    return false;
}

// Returns either a finished answer or a write still to be done, which lets the blocking and the
// asynchronous path share every check. The signature is verified before uploadAllowed, so only the
// key holder can use up the player's interval.
std::variant<std::string, GameService::PendingUpload> GameService::checkUpload(std::string_view query) {
    const auto [signedPart, sig, hasSig] = splitSignature(query);
    if (!hasSig) return resultOnly(kRefused);
    auto fields = splitQuery(signedPart);
    if (!fields || !onlyKeys(*fields, {"id", "score", "stage", "dis", "planeid", "plevel"})) return resultOnly(kRefused);
    auto number = [&](std::string_view key, int64_t min, int64_t max) -> std::optional<int64_t> {
        const auto* v = findField(*fields, key);
        return v ? parseDecimal(*v, min, max) : std::nullopt;
    };
    const auto* idText = findField(*fields, "id");
    const auto id = idText ? parseDecimal(*idText, 1, INT64_MAX) : std::nullopt;
    if (!id || !signatureValid("updatedata", signedPart, sig, *id)) return resultOnly(kRefused);

    const auto& s = settings_;
    const auto planeid = number("planeid", s.planeMin, s.planeMax);
    const auto plevel = number("plevel", 1, s.maxLevel + 2);
    if (!planeid || !plevel) return resultOnly(kRefused);

    const bool isScore = findField(*fields, "score") != nullptr;
    const bool isDistance = findField(*fields, "dis") != nullptr;
    // Exactly one of the two must be present: both or neither is refused, and the one given
    // selects the board.
    if (isScore == isDistance) return resultOnly(kRefused);
    PendingUpload p;
    p.entry = {0, nowMicros(), *id};
    if (isScore) {
        const auto score = number("score", 0, s.maxScore);
        const auto stage = number("stage", 0, s.maxStage);
        // Five fields are id, score, stage, planeid and plevel. Each has been found by now and no
        // other key can be present, so the count also rules out repeats. A distance upload has
        // four, which excludes a stray stage as well.
        if (!score || !stage || fields->size() != 5) return resultOnly(kRefused);
        p.board = Board::Score;
        if (!uploadAllowed(p.board, *id)) return resultOnly(kRefused);
        p.entry.value = *score;
        const Standings st = index_.standings(*id);
        if (!scorePlausible(*id, *score, *stage, st)) return resultOnly(kRefused);
        if (notBetter(st[static_cast<size_t>(p.board)], p.entry)) return resultOnly(kOk);
        p.score = {*id, *score, *stage, *planeid, *plevel, p.entry.at};
    } else {
        const auto dis = number("dis", 0, s.maxDistance);
        if (!dis || fields->size() != 4) return resultOnly(kRefused);
        p.board = Board::Distance;
        if (!uploadAllowed(p.board, *id)) return resultOnly(kRefused);
        p.entry.value = *dis;
        if (notBetter(index_.standings(*id)[static_cast<size_t>(p.board)], p.entry)) return resultOnly(kOk);
        p.distance = {*id, *dis, *planeid, *plevel, p.entry.at};
    }
    return p;
}

// The index is changed only after storage reports an improvement, the order notBetter relies on. A
// write that did not improve the best, for instance because another upload got there first, is
// still answered as ok.
std::string GameService::finishUpload(const PendingUpload& p, UpdateOutcome outcome) {
    if (outcome == UpdateOutcome::UnknownPlayer) return resultOnly(kUnknownPlayer);
    if (outcome == UpdateOutcome::Improved) index_.put(p.board, p.entry);
    return resultOnly(kOk);
}

std::string GameService::doUpload(std::string_view query) {
    auto checked = checkUpload(query);
    if (auto* answer = std::get_if<std::string>(&checked)) return std::move(*answer);
    const auto& p = std::get<PendingUpload>(checked);
    const UpdateOutcome outcome =
        p.board == Board::Score ? storage_.updateScore(p.score) : storage_.updateDistance(p.distance);
    return finishUpload(p, outcome);
}

// `reply` gets either the immediate answer or, after the commit, the one from finishUpload. The
// queued callback captures `this`, so the service must outlive every pending write.
bool GameService::handleAsync(std::string_view endpoint, std::string_view rawQuery, std::string_view addr,
                              Reply reply, Resume resume) {
    if (endpoint != "updatedata") {
        reply(handle(endpoint, rawQuery, addr));
        return false;
    }
    std::variant<std::string, PendingUpload> checked;
    try {
        auto decoded = decodeQueryBase64(rawQuery);
        checked = decoded ? checkUpload(*decoded) : resultOnly(kRefused);
    } catch (const std::exception& e) {
        logLine("request to updatedata failed: %s", e.what());
        checked = resultOnly(kRefused);
    }
    if (auto* answer = std::get_if<std::string>(&checked)) {
        reply(std::move(*answer));
        return false;
    }
    // Copied out of the local variant because the callback runs after this function may have
    // returned.
    const auto p = std::get<PendingUpload>(checked);
    // After the commit: the index update and the answer, where the caller resumes.
    auto done = [this, p, reply = std::move(reply), resume = std::move(resume)](UpdateOutcome outcome,
                                                                                 std::exception_ptr error) mutable {
        auto finish = [this, p, reply = std::move(reply), outcome, error] {
            std::string answer;
            try {
                // Rethrown inside the try block so that a failed write is logged and refused in
                // the same way as a failure in finishUpload.
                if (error) std::rethrow_exception(error);
                answer = finishUpload(p, outcome);
            } catch (const std::exception& e) {
                logLine("request to updatedata failed: %s", e.what());
                answer = resultOnly(kRefused);
            }
            reply(std::move(answer));
        };
        if (resume) resume(std::move(finish));
        else finish();
    };
    if (p.board == Board::Score) storage_.updateScoreAsync(p.score, std::move(done));
    else storage_.updateDistanceAsync(p.distance, std::move(done));
    return true;
}

}  // namespace vk::server

namespace vk::server {

std::vector<std::string> createGiftCodes(Storage& storage, int64_t pack, size_t count) {
    constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    constexpr size_t kLength = 8;
    std::vector<std::string> created;
    // A clash with an existing code is astronomically rare; such a code is simply not returned.
    for (int round = 0; created.size() < count && round < 8; ++round) {
        std::vector<std::string> batch;
        for (size_t i = created.size(); i < count; ++i) batch.push_back(randomFromAlphabet(kAlphabet, kLength));
        for (auto& c : storage.addCodes(batch, pack)) created.push_back(std::move(c));
    }
    if (created.size() < count) throw StorageError("could not create enough unique codes");
    return created;
}

}  // namespace vk::server
