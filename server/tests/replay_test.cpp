// Runs' replays over real HTTP on every storage and rank-index pairing, checked by a stand-in for
// the game binary (a script that answers as the game does, as the replay tells it to): an honest
// replay is marked and can be downloaded, one that reaches less or does not fly as recorded takes
// its entry off the board, one that crashes the checker or runs past its time is refused and the
// server goes on (the checker holds none of its sockets and sees none of its settings), a claim above the plausibility bound is held back until its replay is verified.
#include "backends.h"
#include "codec.h"
#include "crypto.h"
#include "http_server.h"
#include "log.h"
#include "plausibility.h"
#include "service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace vk::server::test {
namespace {

// Used both to start the service and to derive player keys in the tests, so that signatures made
// here match the server's.
constexpr const char* kMaster = "test-master-key-0123456789";

// What the game prints for each verdict, chosen by the replay's "fake" line.
constexpr const char* kFakeGame = R"sh(#!/bin/sh
file=""
while [ $# -gt 0 ]; do
  [ "$1" = "--verify-replay" ] && file="$2"
  shift
done
set -- $(sed -n 's/^fake //p' "$file")
while [ -e "${0%/*}/hold" ]; do sleep 0.01; done
case "$1" in
  honest) echo "battle: frames=100 distance=$3 score=$2"
          echo "replay: verified 100 frames (2 s); kind=endless end=tally score=$2 distance=$3 stage=$4 player=$5"
          exit 0 ;;
  desync) echo "replay: desync at second 3 (frame 180): the battle's state differs from the recording"; exit 1 ;;
  refuse) echo "replay: refused: $file: it was recorded by Valkenrise v0.0.1" >&2; exit 3 ;;
  crash)  kill -SEGV $$ ;;
  spin)   while :; do :; done ;;
  hang)   : > "${0%/*}/hanging"; exec >&-; sleep 600 ;;
  alone)  for fd in /proc/$$/fd/*; do
            case "$(readlink "$fd")" in socket:*) echo "holds $fd"; exit 9 ;; esac
          done
          [ -z "$VALKENRISE_MASTER_KEY" ] || { echo "sees the key"; exit 9; }
          echo "replay: verified 100 frames (2 s); kind=endless end=tally score=$2 distance=$3 stage=$4 player=$5"
          exit 0 ;;
esac
exit 9
)sh";

// Runs each test once per storage and index pairing, with the service, its verifier and an HTTP
// server in this process. Storage and index belong to the fixture and outlive the service, so a
// test can stop serving, look at what was left behind and start again on the same data.
class ReplayBoards : public ::testing::TestWithParam<Pairing> {
protected:
    void SetUp() override {
        setLogQuiet(true);
        std::string skip;
        store_ = StorageHandle::open(GetParam().storage, skip);
        if (store_) index_ = openIndex(GetParam().index, skip, uniqueName("r") + ":");
        // A pairing whose backend cannot be opened is skipped with the reason. SetUp ends here in
        // that case, so TearDown has to cope with a fixture that has no folder and no server.
        if (!store_ || !index_) GTEST_SKIP() << skip;
        folder_ = std::filesystem::temp_directory_path() / uniqueName("vk-replay-test");
        std::filesystem::create_directories(folder_);
        const std::string game = (folder_ / "fake-game").string();
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before anything can run it.
        std::ofstream(game) << kFakeGame;
        ::chmod(game.c_str(), 0755);
        // Generous: an honest check on a loaded machine must not run out of time.
        startServing(std::chrono::seconds(60));
    }

    // The service and its HTTP server on the fixture's storage, checking with the stand-in.
    void startServing(std::chrono::seconds wallLimit) {
        const std::string game = (folder_ / "fake-game").string();
        ServiceSettings s;
        // Tests send several results for one player in a row, so no pause is asked for between
        // uploads.
        s.uploadInterval = std::chrono::milliseconds(0);
        s.registerPerMinute = s.registerBurst = 1000;
        s.boardCacheTtl = std::chrono::milliseconds(0);
        // The HTTP server below gets the same limit; the test of refused uploads goes over it with
        // a 70 KiB body.
        s.maxReplayBytes = 64 * 1024;
        service_ = std::make_unique<GameService>(store_->storage(), *index_, kMaster, s);
        // Needed on a restart too, as the new service starts from the storage the old one left.
        service_->loadIndex();
        VerifierSettings v;
        v.command = game;
        v.scratch = (folder_ / "runs").string();
        // The two limits catch different runs: a busy loop uses up its second of processor time,
        // while a sleeping one uses almost none and is cut only by the wall clock.
        v.cpuLimit = std::chrono::seconds(1);
        v.wallLimit = wallLimit;
        service_->startVerifier(v);
        HttpSettings http;
        // The system picks a free port, so a restart may well get another one, and the client is
        // made anew with it.
        http.port = 0;
        http.threads = 4;
        http.maxReplayBytes = s.maxReplayBytes;
        server_ = std::make_unique<HttpServer>(*service_, http);
        const int port = server_->bind();
        ASSERT_GT(port, 0);
        thread_ = std::thread([this] { server_->run(); });
        while (!server_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
        // The queries are Base64 already and must reach the server as they are.
        client_->set_url_encode(false);
        // A reply that takes longer than ten seconds counts as none, and the helpers turn that
        // into -1 or 0.
        client_->set_read_timeout(10, 0);
    }

    // Stops the server and joins its thread first, then destroys the server before the service it
    // refers to. Each step copes with being run twice, since TearDown calls this again after tests
    // that have already stopped.
    void stopServing() {
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
        service_.reset();
    }

    void TearDown() override {
        stopServing();
        // The folder goes after the service, whose checks run in it. The error code keeps a failed
        // clean-up from throwing.
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }

    // Reads the result number of a JSON reply; anything else, such as a page, an empty body or a
    // result that is no integer, gives -1.
    static int result(const std::string& body) {
        rapidjson::Document d;
        d.Parse(body.c_str());
        return d.IsObject() && d.HasMember("result") && d["result"].IsInt() ? d["result"].GetInt() : -1;
    }
    int get(const std::string& endpoint, const std::string& query) {
        auto r = client_->Get(("/" + endpoint + "?" + encodeBase64(query)).c_str());
        return r ? result(r->body) : -1;
    }
    int getSigned(const std::string& endpoint, const std::string& query, int64_t id) {
        // The signature covers the endpoint and the query without its own part, so it is computed
        // first and appended after.
        return get(endpoint, query + "&sig=" + requestSignature(playerKey(kMaster, id), endpoint, query));
    }
    // Returns 0 when there was no reply or it carries no id.
    int64_t registerPlayer(const std::string& name) {
        auto r = client_->Get(("/register?" + encodeBase64("name=" + name)).c_str());
        rapidjson::Document d;
        d.Parse(r ? r->body.c_str() : "{}");
        return d.IsObject() && d.HasMember("id") ? d["id"].GetInt64() : 0;
    }
    // The bests by the plain requests, as the tally sends them before the replay.
    void uploadBests(int64_t id, int64_t score, int64_t distance, int64_t stage = 1, int expect = 1) {
        // The distance is sent first and must be accepted, because the score is judged against it.
        // `expect` therefore applies to the score alone.
        EXPECT_EQ(getSigned("updatedata", "id=" + std::to_string(id) + "&dis=" + std::to_string(distance) +
                                              "&planeid=10001&plevel=3", id), 1);
        EXPECT_EQ(getSigned("updatedata", "id=" + std::to_string(id) + "&score=" + std::to_string(score) +
                                              "&stage=" + std::to_string(stage) + "&planeid=10001&plevel=3", id),
                  expect);
    }
    static std::string replayQuery(int64_t id, int64_t score, int64_t distance, int64_t stage, const std::string& body) {
        // Size and hash of the body are part of the query, so a signature over the query also ties
        // the body to it.
        return "id=" + std::to_string(id) + "&score=" + std::to_string(score) + "&stage=" + std::to_string(stage) +
               "&dis=" + std::to_string(distance) + "&planeid=10001&plevel=3&size=" + std::to_string(body.size()) +
               "&sha=" + sha256Hex(body);
    }
    // A replay that the stand-in answers with `verdict`, larger than any GET's body may be.
    static std::string fakeReplay(const std::string& verdict) {
        return "VKREPLAY 1\nfake " + verdict + "\n" + std::string(3000, '#') + "\n";
    }
    httplib::Result post(const std::string& query, int64_t id, const std::string& body) {
        const std::string signedQuery = query + "&sig=" + requestSignature(playerKey(kMaster, id), "uploadreplay", query);
        return client_->Post(("/uploadreplay?" + encodeBase64(signedQuery)).c_str(), body, "application/octet-stream");
    }
    // A result of 1 says only that the replay was taken in; the verdict comes later, after
    // waitForChecks().
    int uploadReplay(int64_t id, int64_t score, int64_t distance, int64_t stage, const std::string& body) {
        auto r = post(replayQuery(id, score, distance, stage, body), id, body);
        return r ? result(r->body) : -1;
    }
    // Place 1 is the top of the board, and 0 means the player is not on it.
    int64_t place(Board b, int64_t id) { return index_->place(b, id); }
    // While held, the stand-in waits before it answers: a queued check cannot finish meanwhile.
    void holdChecks(bool held) {
        const auto hold = folder_ / "hold";
        if (held) {
            std::ofstream out(hold);
        } else {
            std::filesystem::remove(hold);
        }
    }
    // Polls `done` until it holds, for at most a minute (the machine may be loaded).
    template <typename Done>
    static bool eventually(const Done& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested before the clock, so it gets at least one try.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // One upload leaves a replay for each board, and the player counts as pending while either of
    // them waits.
    bool pending(int64_t id) {
        for (Board b : {Board::Score, Board::Distance})
            if (auto r = store_->storage().replay(id, b, false); r && r->status == ReplayStatus::Pending) return true;
        return false;
    }
    std::string page() {
        auto r = client_->Get("/");
        return r ? r->body : "";
    }

    // Destroyed from the last to the first, so the index and the storage go after the service that
    // uses them.
    std::unique_ptr<StorageHandle> store_;
    std::unique_ptr<RankIndex> index_;
    std::unique_ptr<GameService> service_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<httplib::Client> client_;
    std::thread thread_;
    std::filesystem::path folder_;
};

TEST_P(ReplayBoards, AnHonestReplayIsMarkedOnThePageAndCanBeDownloaded) {
    const int64_t me = registerPlayer("守望者");
    uploadBests(me, 5000, 4000);
    const std::string replay = fakeReplay("honest 5000 4000 1 " + std::to_string(me));
    ASSERT_EQ(uploadReplay(me, 5000, 4000, 1, replay), 1);
    // The upload's answer does not wait for the verdict, so without this the marks could be looked
    // for too early.
    service_->waitForChecks();
    EXPECT_TRUE(service_->verifiedMark(Board::Score, me, 5000));
    EXPECT_TRUE(service_->verifiedMark(Board::Distance, me, 4000));
    const std::string html = page();
    // The link sits next to the name and is relative, with the player's id and the board in the
    // file name; the distance board's file is fetched the same way below.
    EXPECT_NE(html.find("守望者 <a class=\"verified\" href=\"replay-" + std::to_string(me) + "-score.replay\""),
              std::string::npos)
        << html;
    auto file = client_->Get(("/replay-" + std::to_string(me) + "-distance.replay").c_str());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    // The download must be the uploaded bytes, padding included.
    EXPECT_EQ(file->body, replay);
    EXPECT_EQ(file->get_header_value("Content-Type"), "application/octet-stream");

    // A better run later: the new entry has no mark until its own replay is checked.
    uploadBests(me, 6000, 4500);
    // A mark belongs to a value and not to a player: the replay verified for 5000 says nothing
    // about 6000.
    EXPECT_FALSE(service_->verifiedMark(Board::Score, me, 6000));
    auto stale = client_->Get(("/replay-" + std::to_string(me) + "-score.replay").c_str());
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 404) << "the replay no longer speaks for the entry";
}

TEST_P(ReplayBoards, AReplayThatDisagreesTakesItsEntryOffTheBoard) {
    // Each row claims 5000 and 4000 and spoils one thing: a score of 4000 instead of 5000, a
    // flight that does not match, or the right figures under another player's id.
    const struct {
        const char* what;
        std::string verdict; // %ID% stands for the player
    } rows[] = {
        {"reaches a lower score", "honest 4000 4000 1 %ID%"},
        {"does not fly as recorded", "desync"},
        {"flown under another player", "honest 5000 4000 1 999999"},
    };
    // An honest entry that must survive all rounds and gives the later small runs something to
    // rank below.
    const int64_t rival = registerPlayer("rival");
    uploadBests(rival, 3000, 3000);
    for (const auto& row : rows) {
        const int64_t cheat = registerPlayer(std::string("cheat-") + row.what);
        uploadBests(cheat, 5000, 4000);
        std::string verdict = row.verdict;
        // The desync verdict has no placeholder and stays as it is.
        if (auto at = verdict.find("%ID%"); at != std::string::npos) verdict.replace(at, 4, std::to_string(cheat));
        ASSERT_EQ(uploadReplay(cheat, 5000, 4000, 1, fakeReplay(verdict)), 1) << row.what;
        service_->waitForChecks();
        // The replay fails as a whole, so the entries on both boards go, even where only the score
        // was wrong.
        EXPECT_EQ(place(Board::Score, cheat), 0) << row.what;
        EXPECT_EQ(place(Board::Distance, cheat), 0) << row.what;
        EXPECT_EQ(page().find(std::string("cheat-") + row.what), std::string::npos) << row.what;
        // Off the board, the player starts again from nothing: an honest smaller run counts.
        uploadBests(cheat, 100, 100);
        // 0 would mean the entry is missing and 1 that it beats the rival, so more than 1 means
        // present and below 3000. Had the old best of 5000 been kept in the storage, a run of 100
        // would not have counted.
        EXPECT_GT(place(Board::Score, cheat), 1) << row.what;
    }
    EXPECT_EQ(place(Board::Score, rival), 1);
    // Three rows with a replay on each of the two boards make 6.
    EXPECT_EQ(service_->replayCounts().rejected, 2 * std::size(rows));
}

TEST_P(ReplayBoards, AReplayThatCrashesOrRunsTooLongIsRefusedAndTheServerGoesOn) {
    // The fixture starts with a limit of 60 seconds, which the hanging run would use up on every
    // try, so the service is started again with a short one.
    stopServing();
    startServing(std::chrono::seconds(4));  // the runs that never end are cut at this
    // Each verdict ends in its own way: a fatal signal, a loop that eats processor time, a sleep
    // with its output already closed, and an orderly exit with a refusal.
    for (const char* verdict : {"crash", "spin", "hang", "refuse"}) {
        const int64_t p = registerPlayer(std::string("pilot-") + verdict);
        uploadBests(p, 5000, 4000);
        ASSERT_EQ(uploadReplay(p, 5000, 4000, 1, fakeReplay(verdict)), 1) << verdict;
        // The server answers while the check runs.
        EXPECT_EQ(get("getRankingList", "id=0"), 1) << verdict;
        // A run past the wall clock may be the loaded machine's fault: tried again by the sweeps,
        // then given up.
        service_->waitForChecks();
        if (std::string(verdict) == "hang") {
            EXPECT_EQ(store_->storage().replay(p, Board::Score, false)->status, ReplayStatus::Pending) << "kept for a retry";
        }
        // Stops as soon as nothing is pending, and after three sweeps at the latest, so a replay
        // that never settles fails the checks below instead of looping forever.
        for (int sweep = 0; sweep < 3 && pending(p); ++sweep) {
            service_->sweepReplays();
            service_->waitForChecks();
        }
        // Place 1 is exact because each round takes its own score entry away again at the end.
        EXPECT_EQ(place(Board::Score, p), 1) << verdict << ": the entry stays, unmarked";
        EXPECT_FALSE(service_->verifiedMark(Board::Score, p, 5000)) << verdict;
        EXPECT_EQ(store_->storage().replay(p, Board::Score, false)->status, ReplayStatus::Unverifiable) << verdict;
        // Taken off again for the next round: each player on top alone.
        ASSERT_TRUE(store_->storage().clearBest(Board::Score, p, 5000));
        // The storage was changed directly, so the index has to be changed by hand to agree with
        // it.
        index_->remove(Board::Score, p);
    }
    // Four verdicts with a replay on each of two boards make 8.
    EXPECT_EQ(service_->replayCounts().unverifiable, 8u) << "both boards' replays of each";
}

TEST_P(ReplayBoards, AStopCutsARunningCheckShortAndLeavesItDue) {
    stopServing();
    // The limit lies far above the minute allowed below, so a stop that waited for it could not
    // pass.
    startServing(std::chrono::seconds(300));
    const int64_t me = registerPlayer("patient");
    uploadBests(me, 5000, 4000);
    ASSERT_EQ(uploadReplay(me, 5000, 4000, 1, fakeReplay("hang")), 1);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder_ / "hanging"); })) << "the check under way";
    const auto stopAt = std::chrono::steady_clock::now();
    stopServing();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(60))
        << "the stop waited for the check (its limit is 300 s)";
    // The service is gone by now, but the storage belongs to the fixture and can still be read.
    for (Board b : {Board::Score, Board::Distance})
        EXPECT_EQ(store_->storage().replay(me, b, false)->status, ReplayStatus::Pending) << "not judged by the stop";
}

TEST_P(ReplayBoards, ACheckHoldsNoneOfTheServersConnectionsNorSeesItsSettings) {
    ::setenv("VALKENRISE_MASTER_KEY", kMaster, 1);
    // The variable is set in this very process, so a check started with a plain copy of its
    // environment would see it.
    const int64_t me = registerPlayer("alone");
    uploadBests(me, 5000, 4000);
    ASSERT_EQ(uploadReplay(me, 5000, 4000, 1, fakeReplay("alone 5000 4000 1 " + std::to_string(me))), 1);
    service_->waitForChecks();
    ::unsetenv("VALKENRISE_MASTER_KEY");
    EXPECT_TRUE(service_->verifiedMark(Board::Score, me, 5000))
        << store_->storage().replay(me, Board::Score, false)->detail;
}

TEST_P(ReplayBoards, AClaimAboveThePlausibilityBoundWaitsForItsReplay) {
    // Taken from the bound itself, so the claim stays 1000 above it when the scoring figures
    // change.
    const int64_t far = plausibility::maxScore(4000, 1) + 1000;
    for (const char* verdict : {"desync", "honest"}) {
        const int64_t p = registerPlayer(std::string("ace-") + verdict);
        uploadBests(p, far, 4000, 1, 2);  // the score alone is refused as implausible
        EXPECT_EQ(place(Board::Score, p), 0);
        std::string v = verdict;
        if (v == "honest") v += " " + std::to_string(far) + " 4000 1 " + std::to_string(p);
        // The hold is set before the upload, or a quick check could finish before the place is
        // looked at.
        holdChecks(true);
        ASSERT_EQ(uploadReplay(p, far, 4000, 1, fakeReplay(v)), 1);
        EXPECT_EQ(place(Board::Score, p), 0) << "held back while unchecked";
        holdChecks(false);
        service_->waitForChecks();
        if (v == "desync") {
            EXPECT_EQ(place(Board::Score, p), 0) << "its replay disagrees: it never shows";
        } else {
            // The desync player never got a score entry, so this one is alone on the board and
            // comes first.
            EXPECT_EQ(place(Board::Score, p), 1) << "verified: it goes on the board, marked";
            EXPECT_TRUE(service_->verifiedMark(Board::Score, p, far));
        }
    }
}

TEST_P(ReplayBoards, RefusesUploadsThatDoNotNameTheirBodyOrSignIt) {
    const int64_t me = registerPlayer("careful");
    uploadBests(me, 5000, 4000);
    const std::string body = fakeReplay("honest 5000 4000 1 " + std::to_string(me));
    // Describes the right body with its true size and hash; most rows below reuse it and change
    // the body, the signature or the key.
    const std::string q = replayQuery(me, 5000, 4000, 1, body);
    // Takes the key as an argument so that a row can sign with another player's.
    auto withSig = [&](const std::string& query, const std::string& key) {
        return query + "&sig=" + requestSignature(key, "uploadreplay", query);
    };
    // Returns the HTTP status along with the result, because an oversized body is refused by
    // status while the other rows are answered with 200. No reply gives 0 and -1.
    auto raw = [&](const std::string& signedQuery, const std::string& b) {
        auto r = client_->Post(("/uploadreplay?" + encodeBase64(signedQuery)).c_str(), b, "application/octet-stream");
        return r ? std::make_pair(r->status, result(r->body)) : std::make_pair(0, -1);
    };
    const std::string key = playerKey(kMaster, me);
    // "another body" has the same length as the right one, 9999 in place of 5000, so only the hash
    // gives it away. "not a replay" has a matching size, hash and signature and fails on its
    // content alone. The right upload comes last, which shows that the refusals before it did not
    // use up the player's chance.
    const struct {
        const char* what;
        std::string query, body;
        int status, result;
    } rows[] = {
        {"another body", withSig(q, key), fakeReplay("honest 9999 4000 1 " + std::to_string(me)), 200, 2},
        {"cut short", withSig(q, key), body.substr(0, body.size() - 1), 200, 2},
        {"unsigned", q, body, 200, 2},
        {"another player's key", withSig(q, playerKey(kMaster, me + 1)), body, 200, 2},
        {"not a replay", withSig(replayQuery(me, 5000, 4000, 1, "hello"), key), "hello", 200, 2},
        {"too large", withSig(q, key), std::string(70 * 1024, 'x'), 413, 2},
        {"the right one", withSig(q, key), body, 200, 1},
    };
    for (const auto& row : rows) {
        const auto [status, res] = raw(row.query, row.body);
        EXPECT_EQ(status, row.status) << row.what;
        EXPECT_EQ(res, row.result) << row.what;
    }
    // The other endpoints keep their GET; a POST to them is refused.
    auto other = client_->Post(("/updatedata?" + encodeBase64("id=1")).c_str(), "x", "text/plain");
    ASSERT_TRUE(other);
    // 405 is the HTTP status for a method the path does not accept.
    EXPECT_EQ(other->status, 405);
    // The query and signature are the ones just accepted, so only the method can be the reason for
    // the refusal.
    EXPECT_EQ(get("uploadreplay", withSig(q, key)), 2) << "a replay comes as a POST";
}

// Two pairings cover each storage and each index named here once, rather than all four
// combinations; pairingName gives each its test name.
INSTANTIATE_TEST_SUITE_P(Backends, ReplayBoards,
                         ::testing::Values(Pairing{StorageKind::Sqlite, IndexKind::Memory},
                                           Pairing{StorageKind::Postgres, IndexKind::Redis}),
                         pairingName);

}  // namespace
}  // namespace vk::server::test
