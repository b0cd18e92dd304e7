// The server over real HTTP on loopback, on every storage and rank-index pairing.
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

#include <thread>

namespace vk::server::test {
namespace {

// Builds a complete server for each parameterised test, in the order storage, rank index, service,
// HTTP server, client, and drives it with httplib requests. A plain query such as "id=5" is signed
// when needed, Base64-encoded, sent as the whole query string, and judged by the "result" number
// of the JSON reply: 1 accepted, 2 refused, 3 unknown player. Several tests then read storage
// directly, to confirm that a refusal changed nothing. Two tests add another service on the same
// storage without HTTP, and the upload-interval test needs no server.
constexpr const char* kMaster = "test-master-key-0123456789";

// Later members are built from earlier ones, so declaration order matters: destruction runs
// backwards and removes the server before the service, and the service before its index and
// storage.
class ServerSession : public ::testing::TestWithParam<Pairing> {
protected:
    // A fatal failure or skip inside start() only returns from start(), but googletest then leaves
    // out the test body because this is SetUp.
    void SetUp() override { start(relaxed()); }

    // Lifts the limits that would disturb back-to-back requests from one address: no wait between
    // uploads, no board cache lifetime, and allowances far above what a test sends.
    static ServiceSettings relaxed() {
        ServiceSettings s;
        s.uploadInterval = std::chrono::milliseconds(0);
        s.registerPerMinute = s.registerBurst = 1000;
        s.codesPerMinute = s.codesBurst = 1000;
        s.boardCacheTtl = std::chrono::milliseconds(0);
        return s;
    }

    // Also called a second time by the test that needs strict limits; TearDown() must have stopped
    // the earlier thread first, since assigning to a running std::thread ends the process.
    void start(const ServiceSettings& settings) {
        setLogQuiet(true);
        std::string skip;
        // A null result means this backend cannot be used here, and the text in skip becomes the
        // reason shown for the skipped test.
        store_ = StorageHandle::open(GetParam().storage, skip);
        // A fresh prefix keeps this test's Redis keys apart from those of other tests. It is kept
        // as a member so that a second index can be opened on the same keys.
        prefix_ = uniqueName("t") + ":";
        if (store_) index_ = openIndex(GetParam().index, skip, prefix_);
        // Leaves server_ null and thread_ unstarted, which TearDown() allows for.
        if (!store_ || !index_) GTEST_SKIP() << skip;
        service_ = std::make_unique<GameService>(store_->storage(), *index_, kMaster, settings);
        service_->loadIndex();
        HttpSettings http;
        // Port 0 lets the system choose a free port, so parallel runs do not collide; bind()
        // returns the number the client needs.
        http.port = 0;
        http.threads = 4;
        server_ = std::make_unique<HttpServer>(*service_, http);
        port_ = server_->bind();
        ASSERT_GT(port_, 0);
        // The thread uses this fixture, so it must be joined before the members go away. The wait
        // that follows keeps the first request from being sent before the server is running.
        thread_ = std::thread([this] { server_->run(); });
        while (!server_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // Queries must go out exactly as built: Base64 can contain '+', and some tests send
        // percent-escapes or broken text on purpose.
        client_->set_url_encode(false);
        // A server that hangs gives a failed request after five seconds instead of blocking the
        // whole run.
        client_->set_read_timeout(5, 0);
    }

    // stop() comes before join(), because run() would otherwise not return. Both checks let this
    // run after a skipped start and a second time after a test has called it itself.
    void TearDown() override {
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    // GET base + endpoint + "?" + rawQuery; returns the parsed body (status in `status`).
    rapidjson::Document getRaw(const std::string& endpoint, const std::string& rawQuery, int* status = nullptr) {
        auto res = client_->Get(("/" + endpoint + "?" + rawQuery).c_str());
        rapidjson::Document doc;
        // The failure is recorded without ending the test, and the empty object makes result()
        // give -1, so a caller's comparison fails cleanly too.
        if (!res) {
            ADD_FAILURE() << "no answer for " << endpoint;
            doc.SetObject();
            return doc;
        }
        if (status) *status = res->status;
        doc.Parse(res->body.c_str());
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
        EXPECT_FALSE(doc.HasParseError()) << res->body;
        EXPECT_TRUE(doc.IsObject() && doc.HasMember("result")) << res->body;
        return doc;
    }
    // Takes the plain text of the query; tests that need invalid or altered Base64 call getRaw()
    // instead.
    rapidjson::Document get(const std::string& endpoint, const std::string& query) {
        return getRaw(endpoint, encodeBase64(query));
    }
    // Signed like the client: sig over endpoint + "?" + query with the player's key.
    rapidjson::Document getSigned(const std::string& endpoint, const std::string& query, const std::string& key) {
        // The signature covers the plain query, before Base64, and must be the last field.
        return get(endpoint, query + "&sig=" + requestSignature(key, endpoint, query));
    }
    // Gives -1 for a missing or non-integer result. No test expects -1, so a malformed reply
    // cannot pass for an answer.
    static int result(const rapidjson::Document& d) {
        return d.IsObject() && d.HasMember("result") && d["result"].IsInt() ? d["result"].GetInt() : -1;
    }

    struct Player {
        int64_t id;
        std::string key;
    };
    // The name goes into the query as raw UTF-8 without escaping. On failure the player has id 0
    // and an empty key.
    Player registerPlayer(const std::string& name) {
        auto d = get("register", "name=" + name);
        EXPECT_EQ(result(d), 1) << name;
        if (result(d) != 1) return {0, ""};
        EXPECT_EQ(std::string(d["name"].GetString()), name);
        return {d["id"].GetInt64(), d["key"].GetString()};
    }
    // The stage defaults to 1 because a player without a recorded distance is refused at stage 2.
    // Plane and level differ from those in distanceQuery(), so a test can tell which upload last
    // set them.
    std::string scoreQuery(int64_t id, int64_t score, int64_t stage = 1) {
        return "id=" + std::to_string(id) + "&score=" + std::to_string(score) + "&stage=" + std::to_string(stage) +
               "&planeid=10002&plevel=7";
    }
    std::string distanceQuery(int64_t id, int64_t dis) {
        return "id=" + std::to_string(id) + "&dis=" + std::to_string(dis) + "&planeid=10001&plevel=5";
    }

    std::unique_ptr<StorageHandle> store_;
    std::string prefix_;  // Redis key prefix of this test's index
    std::unique_ptr<RankIndex> index_;
    std::unique_ptr<GameService> service_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<httplib::Client> client_;
    std::thread thread_;
    int port_ = 0;
};

// Follows one player through registration, uploads, ranking and gift codes; later checks depend on
// the records left by earlier steps.
TEST_P(ServerSession, ScriptedClientSession) {
    const auto me = registerPlayer("飞行员小王");
    ASSERT_GT(me.id, 0);
    // The key is derived from the master key and the id alone, so a test can compute it for any
    // id.
    EXPECT_EQ(me.key, playerKey(kMaster, me.id));
    EXPECT_EQ(result(get("register", "name=飞行员小王")), 2) << "name taken";

    // The distance has to come first: without it the stage 4 score on the next line would be
    // refused as implausible.
    EXPECT_EQ(result(getSigned("updatedata", distanceQuery(me.id, 41234), me.key)), 1);
    EXPECT_EQ(result(getSigned("updatedata", scoreQuery(me.id, 9000, 4), me.key)), 1);
    // An upload that is no improvement still answers 1. The stage 4 expected further down shows
    // that its stage 9 did not replace the kept one.
    EXPECT_EQ(result(getSigned("updatedata", scoreQuery(me.id, 100, 9), me.key)), 1) << "not better: kept";

    const auto rival = registerPlayer("Ace");
    EXPECT_EQ(result(getSigned("updatedata", scoreQuery(rival.id, 9500), rival.key)), 1);

    auto d = getSigned("getRankingList", "id=" + std::to_string(me.id), me.key);
    ASSERT_EQ(result(d), 1);
    // The rival's 9500 beats 9000, so the rival is row 0 and this player row 1, which self_s
    // reports as 2 because places count from 1.
    ASSERT_EQ(d["rank_s"].Size(), 2u);
    EXPECT_EQ(d["rank_s"][0]["id"].GetInt64(), rival.id);
    const auto& mine = d["rank_s"][1];
    EXPECT_EQ(std::string(mine["name"].GetString()), "飞行员小王");
    EXPECT_EQ(mine["score"].GetInt64(), 9000);
    EXPECT_EQ(mine["stage"].GetInt64(), 4);
    EXPECT_EQ(mine["distance"].GetInt64(), 41234);
    // 10002 comes from the score upload, which improved the record after the distance upload had
    // sent 10001.
    EXPECT_EQ(mine["planeid"].GetInt64(), 10002);
    EXPECT_EQ(mine["plevel"].GetInt64(), 7);
    // The rival has uploaded no distance and is therefore absent from this board.
    ASSERT_EQ(d["rank_d"].Size(), 1u);
    EXPECT_EQ(d["rank_d"][0]["id"].GetInt64(), me.id);
    ASSERT_EQ(d["info"].Size(), 1u);
    EXPECT_EQ(d["info"][0]["id"].GetInt64(), me.id);
    EXPECT_EQ(d["self_s"].GetInt(), 2);
    EXPECT_EQ(d["self_d"].GetInt(), 1);

    // Id 0 (not registered) gets the public boards only; a proxy's percent-escapes are accepted.
    std::string raw = encodeBase64("id=0");
    // "id=0" encodes to "aWQ9MA==", and only the first '=' is replaced, giving "aWQ9MA%3D=":
    // escaped and plain padding in one query.
    raw.replace(raw.find('='), 1, "%3D");
    auto anon = getRaw("getRankingList", raw);
    ASSERT_EQ(result(anon), 1);
    EXPECT_EQ(anon["rank_s"].Size(), 2u);
    EXPECT_EQ(anon["info"].Size(), 0u);
    // Place 0 means not on the board.
    EXPECT_EQ(anon["self_s"].GetInt(), 0);

    const auto codes = createGiftCodes(store_->storage(), 90001, 2);
    auto first = get("getExchangeCodeItem", "code=" + codes[0]);
    ASSERT_EQ(result(first), 1);
    EXPECT_EQ(first["itemId"].GetInt(), 90001);
    EXPECT_EQ(result(get("getExchangeCodeItem", "code=" + codes[0])), 2) << "second redemption";
    std::string lower = codes[1];
    // The cast to unsigned char is needed because tolower() is undefined for negative char values.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(result(get("getExchangeCodeItem", "code=" + lower)), 1) << "codes are case-insensitive";
}

TEST_P(ServerSession, RefusesForgedAndTamperedSignatures) {
    const auto victim = registerPlayer("victim");
    const auto attacker = registerPlayer("attacker");
    // Gives the victim a known record of 50, which the last check expects to find untouched after
    // all the forgeries.
    ASSERT_EQ(result(getSigned("updatedata", scoreQuery(victim.id, 50), victim.key)), 1);

    const std::string forged = scoreQuery(victim.id, 99999);
    // The correct signature for the forged query; most of the bad ones below are made by altering,
    // moving or reusing it.
    const std::string good = requestSignature(victim.key, "updatedata", forged);
    std::string upper = good;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string cases[] = {
        forged,                                                                      // unsigned
        forged + "&sig=" + requestSignature(attacker.key, "updatedata", forged),     // another player's key
        forged + "&sig=" + good.substr(0, 15),                                       // truncated further
        forged + "&sig=" + hmacSha256Hex(victim.key, "updatedata?" + forged),        // untruncated
        scoreQuery(victim.id, 99998) + "&sig=" + good,                               // value changed after signing
        forged + "&sig=" + requestSignature(victim.key, "getRankingList", forged),   // other endpoint
        "sig=" + good + "&" + forged,                                                // sig not last
    };
    // A signature that happens to hold only digits has no upper-case form, and sending it would be
    // sending the valid one.
    if (upper != good) {
        EXPECT_EQ(result(get("updatedata", forged + "&sig=" + upper)), 2);
    }
    for (const auto& q : cases) EXPECT_EQ(result(get("updatedata", q)), 2) << q;
    // One character off, at each end of each half: a check that reads only part fails here.
    for (size_t at : {size_t(0), good.size() / 2 - 1, good.size() / 2, good.size() - 1}) {
        // With a 16-character signature, for example, the changed positions are 0, 7, 8 and 15.
        std::string flipped = good;
        // The replacement always differs from the original and is still a lower-case hex digit, so
        // the value is wrong but the format is not.
        flipped[at] = flipped[at] == 'a' ? 'b' : 'a';
        EXPECT_EQ(result(get("updatedata", forged + "&sig=" + flipped)), 2) << "character " << at << " changed";
    }

    // Reading the victim's own entry also needs the victim's key.
    EXPECT_EQ(result(getSigned("getRankingList", "id=" + std::to_string(victim.id), attacker.key)), 2);
    // Unlike id 0, a real id may not be read without a signature.
    EXPECT_EQ(result(get("getRankingList", "id=" + std::to_string(victim.id))), 2);
    EXPECT_EQ(store_->storage().player(victim.id)->score, 50);
}

TEST_P(ServerSession, RefusesMalformedAndImplausibleRequests) {
    const auto p = registerPlayer("p1");
    const std::string id = std::to_string(p.id);
    // Signs correctly and encodes, so that the refusal of such a case comes from its fields and
    // not from its signature.
    auto sign = [&](const std::string& endpoint, const std::string& q) {
        return encodeBase64(q + "&sig=" + requestSignature(p.key, endpoint, q));
    };
    // The raw text is sent as it stands, which lets a case hold something that is not Base64 at
    // all.
    struct Case {
        const char* what;
        std::string endpoint;
        std::string raw;
    };
    const std::string huge(3000, 'A');
    // Each signed case breaks one thing in an otherwise well-formed request. Plane 10006 and level
    // 33 lie just above the 10005 and 32 that are accepted at the end of the test.
    const Case cases[] = {
        {"not base64", "register", "%%%"},
        {"bad padding", "getRankingList", "aWQ9MA="},
        {"no query", "getRankingList", ""},
        {"unknown endpoint", "deleteEverything", encodeBase64("id=0")},
        {"empty name", "register", encodeBase64("name=")},
        {"no name field", "register", encodeBase64("nick=x")},
        {"control char in name", "register", encodeBase64("name=a\nb")},
        {"invalid utf-8 name", "register", encodeBase64("name=\xff\xfe")},
        {"long name", "register", encodeBase64("name=" + std::string(49, 'n'))},
        {"missing id", "getRankingList", encodeBase64("uid=5")},
        {"non-numeric id", "getRankingList", encodeBase64("id=abc")},
        {"negative id", "getRankingList", encodeBase64("id=-1")},
        {"huge id", "getRankingList", encodeBase64("id=99999999999999999999999")},
        {"extra field", "getRankingList", sign("getRankingList", "id=" + id + "&admin=1")},
        {"code with SQL", "getExchangeCodeItem", encodeBase64("code=' OR 1=1 --")},
        {"code too long", "getExchangeCodeItem", encodeBase64("code=ABCDEFGHIJKLMNOPQ")},
        {"score and distance", "updatedata", sign("updatedata", "id=" + id + "&score=1&stage=1&dis=5&planeid=10001&plevel=1")},
        {"missing stage", "updatedata", sign("updatedata", "id=" + id + "&score=1&planeid=10001&plevel=1")},
        {"missing plane", "updatedata", sign("updatedata", "id=" + id + "&dis=5&plevel=1")},
        {"unknown plane", "updatedata", sign("updatedata", "id=" + id + "&dis=5&planeid=10006&plevel=1")},
        {"level too high", "updatedata", sign("updatedata", "id=" + id + "&dis=5&planeid=10001&plevel=33")},
        {"level zero", "updatedata", sign("updatedata", "id=" + id + "&dis=5&planeid=10001&plevel=0")},
        {"score too high", "updatedata", sign("updatedata", "id=" + id + "&score=100000001&stage=1&planeid=10001&plevel=1")},
        {"stage too high", "updatedata", sign("updatedata", "id=" + id + "&score=5&stage=1000&planeid=10001&plevel=1")},
        {"distance too high", "updatedata", sign("updatedata", "id=" + id + "&dis=10000001&planeid=10001&plevel=1")},
        {"non-numeric score", "updatedata", sign("updatedata", "id=" + id + "&score=1e9&stage=1&planeid=10001&plevel=1")},
        {"oversized target", "getRankingList", huge},
    };
    for (const auto& c : cases) EXPECT_EQ(result(getRaw(c.endpoint, c.raw)), 2) << c.what;

    // Beyond what httplib itself reads: still a JSON refusal, and the server keeps serving.
    int status = 0;
    auto d = getRaw("getRankingList", std::string(9000, 'A'), &status);
    EXPECT_EQ(result(d), 2);
    EXPECT_GE(status, 400);
    // Requests other than GET are turned away even when the query is a valid registration. The
    // ASSERT guards the dereference that follows.
    auto post = client_->Post("/register?" + encodeBase64("name=x"), "", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(result(get("getRankingList", "id=0")), 1);
    // None of the refused uploads may have left a score behind.
    EXPECT_EQ(store_->storage().player(p.id)->score, 0);
    EXPECT_EQ(result(getSigned("updatedata", "id=" + id + "&dis=5&planeid=10005&plevel=32", p.key)), 1)
        << "the highest plane id and level are accepted";
}

// A best score must fit the best distance and the stage; refusals answer 2 and are counted.
TEST_P(ServerSession, RefusesScoresThatDoNotFitDistanceAndStage) {
    const auto flown = registerPlayer("flown");
    const auto fresh = registerPlayer("fresh");
    ASSERT_EQ(result(getSigned("updatedata", distanceQuery(flown.id, 12000), flown.key)), 1);
    // Taken from the same function the rule uses, so the cases at top and top + 1 stay on the
    // boundary if the formula changes.
    const int64_t top = plausibility::maxScore(12000, 4);
    struct Case {
        const char* what;
        const Player* who;
        int64_t score, stage;
        int expected;
    };
    // Ascending scores per player, so keep-best does not hide a refusal.
    const Case cases[] = {
        {"a modest score", &flown, 5000, 1, 1},
        {"the highest stage the distance reaches", &flown, 6000, 4, 1},
        {"a stage past the distance", &flown, 7000, 5, 2},
        {"the bound itself", &flown, top, 4, 1},
        {"one above the bound", &flown, top + 1, 4, 2},
        {"no distance yet: first stage", &fresh, 3000, 1, 1},
        {"no distance yet: second stage", &fresh, 3500, 2, 2},
        {"no distance yet: far above the first stage", &fresh, plausibility::maxScore(0, 1) + 1, 1, 2},
    };
    int refused = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(result(getSigned("updatedata", scoreQuery(c.who->id, c.score, c.stage), c.who->key)), c.expected)
            << c.what;
        // Adds 1 for each case expected to be refused, four in this table: two for each player.
        refused += c.expected == 2;
    }
    // An exact match is possible because the service, and with it the counter, is new for this
    // test.
    EXPECT_EQ(service_->implausibleUploads(), static_cast<uint64_t>(refused));
    EXPECT_EQ(store_->storage().player(flown.id)->score, top);
    EXPECT_EQ(store_->storage().player(fresh.id)->score, 3000);
    // The bound grows with distance and stage, and a first segment cannot reach the fixed limit.
    EXPECT_LT(plausibility::maxScore(12000, 1), plausibility::maxScore(24000, 1));
    EXPECT_LT(plausibility::maxScore(12000, 1), plausibility::maxScore(12000, 2));
    EXPECT_LT(plausibility::maxScore(12000, 1), ServiceSettings{}.maxScore / 10);
}

TEST_P(ServerSession, UnknownPlayerGetsResultThree) {
    const int64_t ghost = 424242;
    // With a valid key for an id nobody registered, the signature passes and the answer is 3, not
    // the 2 of a bad signature.
    const std::string key = playerKey(kMaster, ghost);
    EXPECT_EQ(result(getSigned("getRankingList", "id=424242", key)), 3);
    EXPECT_EQ(result(getSigned("updatedata", distanceQuery(ghost, 10), key)), 3);
    EXPECT_EQ(result(getSigned("updatedata", scoreQuery(ghost, 10), key)), 3);
}

TEST_P(ServerSession, EnforcesUploadIntervalAndAddressLimits) {
    // SetUp() has already started a server with relaxed limits; it is stopped here so that another
    // can start with strict ones.
    TearDown();
    ServiceSettings s = relaxed();
    // Long enough that the second upload below surely falls inside the interval.
    s.uploadInterval = std::chrono::seconds(60);
    s.registerPerMinute = s.registerBurst = 2;
    s.codesPerMinute = s.codesBurst = 3;
    // Removes the old server before start() replaces the service it was built on.
    server_.reset();
    start(s);
    const auto a = registerPlayer("one");
    // The player is not needed, only the second of the two registrations allowed.
    registerPlayer("two");
    EXPECT_EQ(result(get("register", "name=three")), 2) << "third registration from one address";

    EXPECT_EQ(result(getSigned("updatedata", scoreQuery(a.id, 10), a.key)), 1);
    EXPECT_EQ(result(getSigned("updatedata", scoreQuery(a.id, 20), a.key)), 2) << "too soon";
    // The interval is kept separately for score and distance, so a player may send both in a row.
    EXPECT_EQ(result(getSigned("updatedata", distanceQuery(a.id, 20), a.key)), 1) << "other board";
    EXPECT_EQ(store_->storage().player(a.id)->score, 10);

    const auto codes = createGiftCodes(store_->storage(), 5, 1);
    // Wrong codes use up the allowance of three, so the genuine code that follows is refused as
    // well.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(result(get("getExchangeCodeItem", "code=WRONG" + std::to_string(i))), 2);
    EXPECT_EQ(result(get("getExchangeCodeItem", "code=" + codes[0])), 2) << "attempts exhausted";
    // Goes straight to storage, past the limit, and succeeds only if the code is still unused.
    EXPECT_TRUE(store_->storage().redeemCode(codes[0], 0)) << "the code was not used up by the refusal";
}

// The upload interval per id, at given times (ms) with a 100 ms interval: refusals hold across
// the points where the kept ids change generation, and every id is free again an interval on.
TEST(UploadInterval, RefusesWithinTheIntervalAcrossGenerations) {
    struct Case {
        int64_t id, atMs;
        bool admitted;
    };
    // An id is free again at exactly 100 ms: id 1 is admitted at 0 and at 100, but not at 99.
    // Refused attempts do not restart the interval, or the tries at 50 and 99 would block it at
    // 100. Id 2, admitted at 50, is refused at 120 after 70 ms and admitted at 150. Rows must stay
    // in time order, as they all feed one object.
    const Case cases[] = {
        {1, 0, true},    {1, 50, false},  {2, 50, true},   {1, 99, false}, {1, 100, true},  // a new generation
        {2, 120, false},  // noted in the previous one
        {2, 150, true},  {1, 199, false}, {3, 250, true},  // and another
        {2, 251, true},  {1, 260, true},  {2, 300, false}, {3, 10'000, true}, {3, 10'099, false},
    };
    RecentIds recent(std::chrono::milliseconds(100));
    // Times are passed in, so the test needs no sleeping; starting an hour past the clock's zero
    // keeps the first row away from time zero.
    const std::chrono::steady_clock::time_point start{std::chrono::hours(1)};
    for (const auto& c : cases)
        EXPECT_EQ(recent.admit(c.id, start + std::chrono::milliseconds(c.atMs)), c.admitted)
            << "id " << c.id << " at " << c.atMs << " ms";
    // The relaxed settings depend on this: with a zero interval the same id is admitted twice at
    // the same instant.
    RecentIds none(std::chrono::milliseconds(0));
    EXPECT_TRUE(none.admit(1, start));
    EXPECT_TRUE(none.admit(1, start)) << "no interval";
}

TEST_P(ServerSession, RanksSurviveARestart) {
    const auto a = registerPlayer("a");
    const auto b = registerPlayer("b");
    // Both players get the same score, so only the order of the records can decide their places.
    ASSERT_EQ(result(getSigned("updatedata", scoreQuery(a.id, 10), a.key)), 1);
    ASSERT_EQ(result(getSigned("updatedata", scoreQuery(b.id, 10), b.key)), 1);
    // A fresh index filled from storage gives the same order: equal scores, earlier record first.
    auto fresh = makeMemoryRankIndex();
    // Stands in for the restarted process: same storage, but an in-memory index that starts empty
    // whichever pairing is being tested.
    GameService again(store_->storage(), *fresh, kMaster, relaxed());
    again.loadIndex();
    EXPECT_EQ(fresh->top(Board::Score, 5), (std::vector<int64_t>{a.id, b.id}));
    EXPECT_EQ(fresh->place(Board::Score, b.id), 2);
}

// The own entry and the boards come from cached records; every upload must show in the next answer.
TEST_P(ServerSession, AnswersFollowUploadsAfterCaching) {
    const auto p = registerPlayer("缓存");
    const std::string self = "id=" + std::to_string(p.id);
    // This first read happens before any upload, so an empty record has been served once and the
    // answers below would show it if it were stale.
    auto d = getSigned("getRankingList", self, p.key);
    ASSERT_EQ(result(d), 1);
    EXPECT_EQ(d["info"][0]["score"].GetInt64(), 0);
    EXPECT_EQ(d["self_s"].GetInt(), 0);

    ASSERT_EQ(result(getSigned("updatedata", scoreQuery(p.id, 700, 1), p.key)), 1);
    d = getSigned("getRankingList", self, p.key);
    EXPECT_EQ(d["info"][0]["score"].GetInt64(), 700);
    EXPECT_EQ(d["info"][0]["stage"].GetInt64(), 1);
    EXPECT_EQ(d["self_s"].GetInt(), 1);
    ASSERT_EQ(d["rank_s"].Size(), 1u);
    EXPECT_EQ(d["rank_s"][0]["score"].GetInt64(), 700);

    // Sent before the stage 2 score, which needs a distance to be plausible.
    ASSERT_EQ(result(getSigned("updatedata", distanceQuery(p.id, 4200), p.key)), 1);
    ASSERT_EQ(result(getSigned("updatedata", scoreQuery(p.id, 650, 2), p.key)), 1) << "not better";
    d = getSigned("getRankingList", self, p.key);
    EXPECT_EQ(d["info"][0]["distance"].GetInt64(), 4200);
    // The later score upload carried plane 10002, but 650 does not beat 700, so it changed neither
    // plane, score nor stage.
    EXPECT_EQ(d["info"][0]["planeid"].GetInt64(), 10001) << "the distance upload set the plane";
    EXPECT_EQ(d["info"][0]["score"].GetInt64(), 700);
    EXPECT_EQ(d["info"][0]["stage"].GetInt64(), 1);
    EXPECT_EQ(d["self_d"].GetInt(), 1);
    ASSERT_EQ(d["rank_s"].Size(), 1u);
    EXPECT_EQ(d["rank_s"][0]["distance"].GetInt64(), 4200) << "board rows are current too";
}

// Two server processes on one PostgreSQL and one Redis: what one of them writes, the other
// answers at once, although it had the record cached.
// Several processes need the shared Redis index: this one runs on that pairing only.
class SharedIndexSession : public ServerSession {};

TEST_P(SharedIndexSession, SecondInstanceSeesUploadsThroughSharedIndex) {
    std::string skip;
    // A second storage object on the same data, as another process would have.
    auto otherStorage = store_->reopen();
    // The same prefix makes both indexes work on the same keys; a new one would give the second
    // service a separate ranking.
    auto otherIndex = openIndex(IndexKind::Redis, skip, prefix_);
    ASSERT_TRUE(otherIndex) << skip;
    GameService other(*otherStorage, *otherIndex, kMaster, relaxed());
    other.loadIndex();
    // Calls the second service directly, without HTTP. Parsing copies the text it keeps, so the
    // temporary reply string may be dropped.
    auto viaOther = [&](const std::string& endpoint, const std::string& q, const std::string& key) {
        rapidjson::Document doc;
        doc.Parse(other.handle(endpoint, encodeBase64(q + "&sig=" + requestSignature(key, endpoint, q)), "o").c_str());
        return doc;
    };

    const auto p = registerPlayer("双实例");
    const std::string self = "id=" + std::to_string(p.id);
    ASSERT_EQ(result(getSigned("updatedata", scoreQuery(p.id, 100, 1), p.key)), 1);
    // Makes the first service read the record at score 100, so that the uploads through the other
    // one have something outdated to replace.
    auto d = getSigned("getRankingList", self, p.key);
    ASSERT_EQ(d["info"][0]["score"].GetInt64(), 100);

    // The order counts: 30000 makes the stage 8 score plausible, and the 40000 after it sets the
    // plane back to 10001.
    ASSERT_EQ(result(viaOther("updatedata", distanceQuery(p.id, 30000), p.key)), 1);
    ASSERT_EQ(result(viaOther("updatedata", scoreQuery(p.id, 500, 8), p.key)), 1);
    ASSERT_EQ(result(viaOther("updatedata", distanceQuery(p.id, 40000), p.key)), 1);
    d = getSigned("getRankingList", self, p.key);
    ASSERT_EQ(result(d), 1);
    EXPECT_EQ(d["info"][0]["score"].GetInt64(), 500);
    EXPECT_EQ(d["info"][0]["stage"].GetInt64(), 8);
    EXPECT_EQ(d["info"][0]["distance"].GetInt64(), 40000);
    EXPECT_EQ(d["info"][0]["planeid"].GetInt64(), 10001);
    EXPECT_EQ(d["self_d"].GetInt(), 1);
    EXPECT_EQ(d["rank_s"][0]["score"].GetInt64(), 500);
    // Checks that the instance which took the uploads gives the same answer.
    auto o = viaOther("getRankingList", self, p.key);
    EXPECT_EQ(o["info"][0]["score"].GetInt64(), 500);

    // A write the index has not seen yet (the other process between its two steps) leaves the
    // answer consistent with the ranks; once the index has it, the answer follows.
    ASSERT_EQ(otherStorage->updateScore({p.id, 800, 9, 10004, 3, 42}), UpdateOutcome::Improved);
    d = getSigned("getRankingList", self, p.key);
    EXPECT_EQ(d["info"][0]["score"].GetInt64(), 500);
    // The second step, with the same 800 and 42 that were stored; from here on the first service
    // has to answer with the new record, plane included.
    otherIndex->put(Board::Score, {800, 42, p.id});
    d = getSigned("getRankingList", self, p.key);
    EXPECT_EQ(d["info"][0]["score"].GetInt64(), 800);
    EXPECT_EQ(d["info"][0]["planeid"].GetInt64(), 10004);
}

// Test names allow only letters, digits and underscores, hence the joined word.
INSTANTIATE_TEST_SUITE_P(Backends, SharedIndexSession,
                         ::testing::Values(Pairing{StorageKind::Postgres, IndexKind::Redis}),
                         [](const auto&) { return std::string("PostgreSQLRedis"); });

// Runs each ServerSession test once per pairing listed; a pairing whose backend cannot be opened
// is reported as skipped, not failed.
INSTANTIATE_TEST_SUITE_P(Backends, ServerSession,
                         ::testing::Values(Pairing{StorageKind::Sqlite, IndexKind::Memory},
                                           Pairing{StorageKind::Postgres, IndexKind::Memory},
                                           Pairing{StorageKind::Postgres, IndexKind::Redis}),
                         pairingName);

}  // namespace
}  // namespace vk::server::test
