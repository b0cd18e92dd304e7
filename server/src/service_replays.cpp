// The runs' replays: the "uploadreplay" endpoint, the checks of the boards' tops with the game's
// own simulation, and what their verdicts do to the boards (docs/server.md, "Replays").
#include "codec.h"
#include "crypto.h"
#include "log.h"
#include "plausibility.h"
#include "service.h"

#include <algorithm>

namespace vk::server {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kEndpoint = "uploadreplay";
// An upload must start with these bytes. A shorter body gives a shorter prefix, which compares
// unequal and is refused.
constexpr std::string_view kMagic = "VKREPLAY ";

int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The board's enum value is the index into replays_ and into a Standings, so score and distance
// keep separate state for the same player.
size_t idx(Board b) { return static_cast<size_t>(b); }
const char* boardName(Board b) { return b == Board::Score ? "score" : "distance"; }
constexpr Board kBoards[] = {Board::Score, Board::Distance};

// The pointer goes into the caller's vector and lives as long as it does; nullptr means the key is
// absent, and the first match wins.
const std::string_view* findField(const std::vector<QueryField>& fields, std::string_view key) {
    for (const auto& f : fields)
        if (f.key == key) return &f.value;
    return nullptr;
}

// True for an empty string too; the caller checks the length itself.
bool isLowerHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What differs between a verdict and the claim it was asked to confirm ("" when nothing does).
std::string disagreement(const ReplayRow& row, const VerifyResult& v) {
    if (v.kind == VerifyResult::Kind::Desync) return v.detail;
    if (v.kindName != "endless") return "not an endless run";
    if (v.endedBy != "tally") return "the run did not end on the tally (" + v.endedBy + ")";
    if (v.player != row.id) return "flown as player " + std::to_string(v.player);
    // All three numbers must match, whichever board the row is for: a replay claiming score 5000,
    // distance 300, stage 4 that reaches distance 301 is turned down for the score board as well.
    if (v.score != row.score || v.distance != row.distance || v.stage != row.stage)
        return "it reaches score " + std::to_string(v.score) + ", distance " + std::to_string(v.distance) + ", stage " +
               std::to_string(v.stage) + "; it claims " + std::to_string(row.score) + ", " +
               std::to_string(row.distance) + ", " + std::to_string(row.stage);
    return {};
}

}  // namespace

// The order matters: the sweeper is joined before the pool goes, because sweepReplays queues jobs
// into pool_, and the pool goes before the members its jobs read.
GameService::~GameService() {
    {
        // Set under the sweeper's mutex, so the change cannot slip in between its test of
        // stopping_ and its going to sleep, which would lose the wake-up.
        std::lock_guard lock(sweepMu_);
        stopping_ = true;
    }
    cancelChecks_ = true;  // a running check ends now and stays due for the next start
    sweepWake_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
    pool_.reset();  // its jobs use this service
}

// Rebuilds the in-memory states from storage. The blobs stay there; check reads one when it needs
// it. Rows still pending from an earlier run come back as pending, so the next sweep can queue
// them.
void GameService::loadReplays() {
    std::lock_guard lock(replayMu_);
    for (auto& m : replays_) m.clear();
    storage_.forEachReplay([&](const ReplayRow& r) { replays_[idx(r.board)][r.id] = {r.value(), r.at, r.status}; });
    ++marksVersion_;
}

// Does nothing without a command or when already started. The settings and the pool must be in
// place before the thread starts, since its first sweep runs at once and would return early
// without a pool.
void GameService::startVerifier(const VerifierSettings& settings) {
    if (settings.command.empty() || pool_) return;
    verifier_ = settings;
    pool_ = std::make_unique<VerifierPool>(settings.workers, settings.queueLimit);
    sweeper_ = std::thread([this] { sweepLoop(); });
}

void GameService::sweepLoop() {
    std::unique_lock lock(sweepMu_);
    // The first sweep comes before the first wait. The mutex is released while sweeping, so the
    // destructor can set stopping_ meanwhile; wait_for then returns true and ends the loop, while
    // a plain timeout returns false and sweeps again.
    do {
        lock.unlock();
        // An exception leaving the thread's function would end the whole process; a failed sweep
        // is logged and the next one tries again.
        try {
            sweepReplays();
        } catch (const std::exception& e) {
            logLine("replay sweep failed: %s", e.what());
        }
        lock.lock();
    } while (!sweepWake_.wait_for(lock, settings_.verifySweep, [this] { return stopping_; }));
}

// Queues two kinds of pending replay per board: those that speak for an entry in the top, and
// those that claim more than the player's entry. One that equals an entry below the top waits
// until that entry rises into it.
void GameService::sweepReplays() {
    if (!pool_) return;
    for (Board b : kBoards) {
        // The top of the board, and the claims above an entry (held back until they are checked).
        const auto top = index_.topEntries(b, settings_.verifyTop);
        std::vector<int64_t> due, waiting;
        {
            std::lock_guard lock(replayMu_);
            for (const auto& e : top)
                if (auto it = replays_[idx(b)].find(e.id);
                    it != replays_[idx(b)].end() && it->second.status == ReplayStatus::Pending && it->second.value == e.value)
                    due.push_back(e.id);
            for (const auto& [id, st] : replays_[idx(b)])
                if (st.status == ReplayStatus::Pending) waiting.push_back(id);
        }
        // The standings are fetched without replayMu_ held, so each state is looked up again
        // afterwards: it may have changed in between. With an entry of 700, a claim of 900 is due
        // here, while one of 700 is left to the pass over the top.
        if (!waiting.empty()) {
            const auto standings = index_.standings(waiting);
            std::lock_guard lock(replayMu_);
            for (size_t i = 0; i < waiting.size(); ++i) {
                auto it = replays_[idx(b)].find(waiting[i]);
                if (it != replays_[idx(b)].end() && it->second.value > standings[i][idx(b)].value) due.push_back(waiting[i]);
            }
        }
        for (int64_t id : due) queueCheck(id, b);
    }
}

void GameService::waitForChecks() {
    if (pool_) pool_->drain();
}

// The job carries just the player and the board; check reads the row when it runs, so it works on
// the newest upload. Without a pool the replay stays pending.
void GameService::queueCheck(int64_t id, Board b) {
    if (!pool_) return;
    // The key names the pair, for example "42:score".
    pool_->submit(std::to_string(id) + ":" + boardName(b), [this, id, b] { check(id, b); });
}

// Checks go from the query's form to its signature, then the body, then the upload interval;
// nothing is stored before all have passed. The replay is then kept separately for each board it
// matters to, and queued where a check is due.
std::string GameService::doReplayUpload(std::string_view query, std::string_view body) {
    // The signature covers all that stands before the last "&sig=", so it has to be the final
    // field; 5 is the length of that separator.
    const size_t sigAt = query.rfind("&sig=");
    if (sigAt == std::string_view::npos) return resultOnly(kRefused);
    const std::string_view signedPart = query.substr(0, sigAt), sig = query.substr(sigAt + 5);
    auto fields = splitQuery(signedPart);
    // Eight distinct names are looked up below and all are required, so with exactly eight fields
    // there is no room for an unknown or repeated one.
    if (!fields || fields->size() != 8) return resultOnly(kRefused);
    // A missing field, a malformed number and one out of range all give nullopt, and so the same
    // refusal.
    auto number = [&](std::string_view key, int64_t min, int64_t max) -> std::optional<int64_t> {
        const auto* v = findField(*fields, key);
        return v ? parseDecimal(*v, min, max) : std::nullopt;
    };
    const auto id = number("id", 1, INT64_MAX);
    // The id is parsed first because the signature check takes it.
    if (!id || !signatureValid(kEndpoint, signedPart, sig, *id)) return resultOnly(kRefused);
    const auto& s = settings_;
    ReplayRow row;
    row.id = *id;
    const auto score = number("score", 0, s.maxScore), stage = number("stage", 0, s.maxStage),
               dis = number("dis", 0, s.maxDistance), planeid = number("planeid", s.planeMin, s.planeMax),
               plevel = number("plevel", 1, s.maxLevel + 2),
               size = number("size", 1, static_cast<int64_t>(s.maxReplayBytes));
    const auto* sha = findField(*fields, "sha");
    if (!score || !stage || !dis || !planeid || !plevel || !size || !sha || sha->size() != 64 || !isLowerHex(*sha))
        return resultOnly(kRefused);
    // The body is the file the signed query names.
    if (body.size() != static_cast<size_t>(*size) || !equalConstantTime(sha256Hex(body), *sha) ||
        body.substr(0, kMagic.size()) != kMagic)
        return resultOnly(kRefused);
    {
        // Reached after the other checks, so a malformed upload does not use up the player's
        // interval. A refusal here leaves the stored time alone: with an interval of 10 s, uploads
        // at 0, 8 and 11 s are accepted, refused and accepted.
        std::lock_guard lock(replayMu_);
        const auto now = Clock::now();
        // Bounds the map's memory; players forgotten this way may upload again without waiting.
        if (lastReplayUpload_.size() > 100000) lastReplayUpload_.clear();
        auto [it, inserted] = lastReplayUpload_.try_emplace(*id, now);
        if (!inserted && now - it->second < s.uploadInterval) return resultOnly(kRefused);
        it->second = now;
    }
    row.score = *score;
    row.stage = *stage;
    row.distance = *dis;
    row.planeid = *planeid;
    row.plevel = *plevel;
    // This time also identifies the upload: verdicts are applied only while the stored row still
    // carries it.
    row.at = nowMicros();
    row.data.assign(body);

    const Standings st = index_.standings(*id);
    // A place on either board proves that the player exists, so storage is asked only about those
    // with none.
    if (st[0].place == 0 && st[1].place == 0 && !storage_.player(*id)) return resultOnly(kUnknownPlayer);
    // With entries of score 5000 and distance 300, a replay of 6000 and 250 is kept for the score
    // board and skipped for the other. The answer is kOk even if neither board keeps it.
    for (Board b : kBoards) {
        row.board = b;
        const int64_t claim = row.value(), entry = st[idx(b)].value;
        // Kept for the entry it speaks for, or for a claim above the entry: held back until checked
        // (the plain upload was refused as implausible, or is still to come).
        if (claim <= 0 || claim < entry) continue;
        storage_.putReplay(row);
        {
            std::lock_guard lock(replayMu_);
            replays_[idx(b)][*id] = {claim, row.at, ReplayStatus::Pending};
        }
        ++marksVersion_;
        // Place 0 means no place and has to be excluded, or it would pass as being within the top.
        const bool due = claim > entry || (st[idx(b)].place > 0 && static_cast<size_t>(st[idx(b)].place) <= s.verifyTop);
        logLine("replay of player %lld kept for the %s board (%lld%s, %zu bytes)", static_cast<long long>(*id),
                boardName(b), static_cast<long long>(claim), claim > entry ? ", held back until checked" : "", body.size());
        if (due) queueCheck(*id, b);
    }
    return resultOnly(kOk);
}

// The job run by the pool. A row that already has its verdict is left alone, so queueing the same
// pair twice does no harm.
void GameService::check(int64_t id, Board b) {
    const auto row = storage_.replay(id, b, true);
    if (!row || row->status != ReplayStatus::Pending) return;
    const VerifyResult v = runVerifier(verifier_, row->data, &cancelChecks_);
    if (v.kind == VerifyResult::Kind::Cancelled) return;
    // triesLeft counts a try, so it must run only for transient failures. Once the tries are used
    // up the verdict is applied like any other.
    if (v.transient && triesLeft(*row)) {
        logLine("replay of player %lld not checked for the %s board (%s); tried again later",
                static_cast<long long>(id), boardName(b), v.detail.c_str());
        return;  // still pending: the next sweep queues it again
    }
    applyVerdict(*row, v);
}

// Counts this failure and tells whether another try is allowed: with a limit of 3, the first two
// calls return true and the third false. It is also false for a replaced replay, whose verdict
// applyVerdict then drops.
bool GameService::triesLeft(const ReplayRow& row) {
    std::lock_guard lock(replayMu_);
    auto it = replays_[idx(row.board)].find(row.id);
    return it != replays_[idx(row.board)].end() && it->second.at == row.at && ++it->second.tries < kTransientTries;
}

void GameService::applyVerdict(const ReplayRow& row, const VerifyResult& v) {
    const Board b = row.board;
    const int64_t value = row.value();
    ReplayStatus status;
    std::string detail;
    if (v.kind == VerifyResult::Kind::Verified || v.kind == VerifyResult::Kind::Desync) {
        detail = disagreement(row, v);
        status = detail.empty() ? ReplayStatus::Verified : ReplayStatus::Rejected;
        if (detail.empty()) detail = v.detail;
    } else {
        status = ReplayStatus::Unverifiable;
        detail = v.detail;
    }
    // A replay replaced since it was read is the next check's business.
    if (!storage_.setReplayStatus(row.id, b, row.at, status, detail)) return;
    {
        std::lock_guard lock(replayMu_);
        auto it = replays_[idx(b)].find(row.id);
        if (it != replays_[idx(b)].end() && it->second.at == row.at) it->second.status = status;
    }
    // Read now rather than at upload time, since the entry may have changed while the check ran.
    const Standing entry = index_.standings(row.id)[idx(b)];
    if (status == ReplayStatus::Verified) {
        ++verified_;
        // A claim held back goes on the board now.
        if (entry.value < value) {
            const RankEntry e{value, nowMicros(), row.id};
            const UpdateOutcome o =
                b == Board::Score ? storage_.updateScore({row.id, row.score, row.stage, row.planeid, row.plevel, e.at})
                                  : storage_.updateDistance({row.id, row.distance, row.planeid, row.plevel, e.at});
            // The index follows storage: if a better upload got there first, the outcome is not
            // Improved and the index keeps its entry.
            if (o == UpdateOutcome::Improved) index_.put(b, e);
        }
        logLine("replay of player %lld verified for the %s board (%lld)", static_cast<long long>(row.id), boardName(b),
                static_cast<long long>(value));
    } else if (status == ReplayStatus::Rejected) {
        ++rejected_;
        // The entry the replay spoke for goes; a better one set since stays.
        if (entry.value == value && storage_.clearBest(b, row.id, value)) index_.remove(b, row.id);
        logLine("replay of player %lld rejected for the %s board (%lld): %s; the entry is removed",
                static_cast<long long>(row.id), boardName(b), static_cast<long long>(value), detail.c_str());
    } else {
        ++unverifiable_;
        logLine("replay of player %lld not checkable for the %s board: %s", static_cast<long long>(row.id), boardName(b),
                detail.c_str());
    }
    ++marksVersion_;
}

// The mark belongs to one value: after a verified 900, an entry improved to 950 has no mark until
// its own replay is verified.
bool GameService::verifiedMark(Board b, int64_t id, int64_t value) {
    std::lock_guard lock(replayMu_);
    auto it = replays_[idx(b)].find(id);
    return it != replays_[idx(b)].end() && it->second.status == ReplayStatus::Verified && it->second.value == value;
}

std::optional<std::string> GameService::verifiedReplay(int64_t id, Board b) {
    if (!verifiedMark(b, id, index_.standings(id)[idx(b)].value)) return std::nullopt;
    auto row = storage_.replay(id, b, true);
    // The row may have been replaced since the mark was looked up, so its status is tested again
    // before the data is handed out.
    if (!row || row->status != ReplayStatus::Verified) return std::nullopt;
    return std::move(row->data);
}

}  // namespace vk::server
