// The server client against the real valkenrise-server on loopback (a fresh SQLite file and a
// known master key per test), plus a socket that accepts and never answers for the timeouts.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DataTestSupport.h"
#include "data/BaseGameData.h"
#include "engine/base/MainQueue.h"
#include "engine/core/Node.h"
#include "net/NetUtil.h"
#include "net/Player_Data.h"

namespace fs = std::filesystem;
using platform::HttpResponse;

namespace {

// Written to the server's key file in SetUp and used by keyFor, so the tests can work out the
// player keys that the server hands out. The file ends in a newline that is not part of this
// string.
const std::string kMasterKey = "net-test-master-key-0123456789abcdef";

// HMAC-SHA-256 as lower-case hex. The 32 bytes give 64 characters, the high half of a byte first:
// 0xa7 becomes "a7". Player keys use the full length, request signatures the first 16 characters.
std::string hmacHex(const std::string& key, const std::string& message) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), mac, &len);
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        hex += "0123456789abcdef"[mac[i] >> 4];
        hex += "0123456789abcdef"[mac[i] & 15];
    }
    return hex;
}

// The player key the server hands out for `id`.
std::string keyFor(int id) { return hmacHex(kMasterKey, std::to_string(id)); }

// Decodes until the first character outside the alphabet, which is how the "=" padding ends the
// loop. Bits that don't fill a byte are dropped: "Zg==" brings 12 bits, giving the byte for "f"
// and four left over.
std::string unbase64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) break;
        // Old bits are not masked away. They leave at the top of the unsigned value without harm,
        // because the output takes only the eight bits above `count`. Over four characters `count`
        // runs 6, 12, 10, 8, leaving 0, 4, 2, 0 after the bytes are taken.
        bits = (bits << 6) | unsigned(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xff);
        }
    }
    return out;
}

// The decoded query of a request URL.
std::string queryOf(const std::string& url) {
    auto q = url.find('?');
    // A URL without "?" gives an empty query, so the comparison in the test fails with a readable
    // difference.
    return q == std::string::npos ? "" : unbase64(url.substr(q + 1));
}

// Doesn't report a parse error itself. A body that can't be parsed gives a document that is no
// object, so a caller that isn't sure of the answer must check IsObject before it looks up
// members, as registerName does.
rapidjson::Document json(const HttpResponse& r) {
    rapidjson::Document d;
    d.Parse(r.bodyText().c_str());
    return d;
}

// Runs the main queue until `done` or 15 s.
bool pumpUntil(const std::function<bool()>& done) {
    // Answers are delivered through the main queue, so nothing arrives unless the test drains it.
    // The condition is checked right after draining, and the short sleep keeps the wait from using
    // a whole core.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
        eng::MainQueue::instance().drain();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A page that records what its handler received.
class Page : public eng::Node {
public:
    // Holds a copy of the response, so it can still be examined after the handler has returned.
    struct Answer {
        eng::Node* node;
        HttpResponse response;
    };
    void onDone(eng::Node* node, const HttpResponse& r) {
        answers.push_back({node, r});
        if (log) log->push_back(r.url);
    }
    ~Page() override {
        if (destroyed) *destroyed = true;
    }
    std::vector<Answer> answers;
    // These two point to variables of the test and not of the page, because they are read after
    // the page has been destroyed. Both may stay null.
    std::vector<std::string>* log = nullptr;
    bool* destroyed = nullptr;
};

// A listening loopback socket on a free port. With `listening` false it is closed again, so
// connecting is refused; otherwise the kernel completes connections that nobody ever serves.
class LoopbackPort {
public:
    // Binds with port 0, which lets the kernel choose a free one, so parallel runs don't collide.
    // The number has to be read back before the socket may be closed again.
    explicit LoopbackPort(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // No code here calls accept. A client's connect still succeeds through the backlog, and it
        // then waits for an answer that doesn't come.
        if (listening) ::listen(fd_, 8);
        else close();
    }
    ~LoopbackPort() { close(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    // Sets the descriptor to -1, so the destructor doesn't close it again after the constructor
    // already did. A second close could hit a descriptor that has since been given to something
    // else.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    int port_ = 0;
};

#ifdef VK_SERVER_BIN
// Starts the server binary with `args`; its stdout (or stderr) goes to the pipe `readFd`.
pid_t spawn(const std::vector<std::string>& args, int& readFd, bool captureStderr) {
    // The array points into the strings of `args` without copying them, so they must stay alive
    // until the child has called execv. The closing null pointer is required by execv.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VK_SERVER_BIN));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int p[2];
    if (::pipe(p) != 0) return -1;
    pid_t pid = ::fork();
    // The child puts the pipe in place of stdout or stderr and then becomes the server. If execv
    // fails, _exit ends the child at once, without running the exit handlers it copied from the
    // test process.
    if (pid == 0) {
        ::dup2(p[1], captureStderr ? 2 : 1);
        ::close(p[0]);
        ::close(p[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(p[1]);
    // The parent has just closed its own write end; otherwise a reader would wait for an end of
    // file that can't come. The caller owns this descriptor and closes it. If the fork failed, the
    // returned pid is -1.
    readFd = p[0];
    return pid;
}

// Reads from `fd` until `needle` appears in the text or 10 s pass.
std::string readUntil(int fd, const std::string& needle) {
    // Searches the whole text gathered so far, so a needle split over two reads is still found. On
    // a timeout or end of output it returns what it has, and the caller must check for what it
    // needs.
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text.find(needle) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd pf{fd, POLLIN, 0};
        // Waits at most 100 ms at a time, so the deadline is still checked while the server prints
        // nothing.
        if (::poll(&pf, 1, 100) <= 0) continue;
        char buf[512];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    return text;
}
#endif

// Gives each test its own server process, database and profile, plus one page that collects the
// answers. NetUtil's host and timeouts are shared between tests, so TearDown has to reset them.
class NetServer : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VK_SERVER_BIN
        // googletest still calls TearDown after a skip. The members keep their initial null and -1
        // there, which is why TearDown checks them.
        GTEST_SKIP() << "valkenrise-server is not part of this build";
#else
        ASSERT_TRUE(env.registerTables());
        profile = env.loadProfile();
        dir = env.root() + "server/";
        fs::create_directories(dir);
        const std::string db = dir + "net.db", keyFile = dir + "master.key";
        // The stream is a temporary that closes at the end of the statement, so the key is on disk
        // before the server is started.
        std::ofstream(keyFile) << kMasterKey << "\n";

        int fd = -1;
        // The codes are created by a separate run on the same database, which has ended before the
        // server opens it.
        pid_t codesPid = spawn({"create-codes", "--pack", "90001", "--count", "2", "--db", db, "--quiet"}, fd, false);
        ASSERT_GT(codesPid, 0);
        std::string out;
        char buf[256];
        // Reads to the end of the output before waiting for the process. Waiting first could hang
        // if the child had filled the pipe and nobody emptied it.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        ::close(fd);
        int status = 0;
        ::waitpid(codesPid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Takes one code per line and counts only lines that end in a newline: "A\nB\n" gives two
        // codes.
        for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
            codes.push_back(out.substr(at, nl - at));
        ASSERT_EQ(codes.size(), 2u);

        // Port 0 again leaves the choice to the kernel, so the real port has to be read from the
        // log. The interval of 0 and the high limits per minute let the tests send requests in
        // quick succession.
        server = spawn({"--db", db, "--master-key-file", keyFile, "--port", "0", "--threads", "2",
                        "--upload-interval-ms", "0", "--register-per-minute", "1000", "--codes-per-minute", "1000"},
                       fd, true);
        ASSERT_GT(server, 0);
        // Reads on as far as " workers", by which point the log must already hold the listening
        // line with its complete port; the next assert prints the log if it doesn't.
        std::string log = readUntil(fd, " workers");
        ::close(fd); // the server ignores SIGPIPE; later log lines are dropped
        auto at = log.find("listening on 127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << log;
        // 23 is the length of the text searched for above, so atoi starts at the first digit of
        // the port and stops at the first character after it.
        host = "http://127.0.0.1:" + std::to_string(std::atoi(log.c_str() + at + 23)) + "/";
        ASSERT_TRUE(NetUtil::setHostPath(host));
        NetUtil::setTimeouts({});
        // The test holds one reference, which TearDown releases. A request that is still out keeps
        // the page alive beyond that.
        page = new Page();
#endif
    }

    void TearDown() override {
        if (page) page->release();
        // The check matters beyond tidiness: kill with pid -1 would signal every process the user
        // may signal. Waiting afterwards ends the server fully before the next test starts its
        // own.
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        NetUtil::setHostPath("");
        NetUtil::setTimeouts({});
    }

    // Waits for the page's n-th answer.
    const HttpResponse& answer(size_t n) {
        // Counts from 1 and covers all answers since the list was last cleared. The returned
        // reference points into the page's vector, so it holds only until the next answer is
        // added.
        EXPECT_TRUE(pumpUntil([&] { return page->answers.size() >= n; })) << "no answer " << n;
        if (page->answers.size() < n) {
            // Static, so that the reference returned after a timeout stays valid. Its empty body
            // makes the checks that follow fail.
            static HttpResponse none;
            return none;
        }
        return page->answers[n - 1].response;
    }

    // Registers `name` and returns the new id (0 on failure).
    int registerName(const std::string& name) {
        NetUtil::CenterManager("name=" + name, page, &Page::onDone);
        // The number is worked out before the wait begins: with two answers already there, it
        // waits for the third. This lets a test register several names in a row.
        auto d = json(answer(page->answers.size() + 1));
        // Checks presence and type first, because GetInt on a missing or differently typed member
        // trips an assertion in RapidJSON.
        return d.IsObject() && d.HasMember("id") && d["id"].IsInt() ? d["id"].GetInt() : 0;
    }

    datatest::DataEnv env;
    BaseGameData* profile = nullptr;
    std::string dir, host;
    std::vector<std::string> codes;
    // Stays -1 until a server was started, which tells TearDown that there is no process to stop.
    pid_t server = -1;
    Page* page = nullptr;
};

} // namespace

TEST(NetWire, Base64OfAnyBytes) {
    // Covers two, one and no padding characters. The row with a zero byte gives its length, since
    // the literal would otherwise end there. Its bytes fb ff 00 split into the values 62, 63, 60
    // and 0, which reach both special characters: "+/8A".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\x00", 3), "+/8A"},
        {"name=星", "bmFtZT3mmJ8="},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NetUtil::base64(in), out) << in;
}

TEST(NetWire, AnswersAreReadWithoutRecursionAndOnlyObjectsCarryAResult) {
    // Opens 200000 nested objects and closes none. A parser that calls itself once per level would
    // run out of stack long before the end.
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "{\"result\":";
    const std::pair<std::string, int> cases[] = {
        {R"({"result":1,"id":5})", 1},
        {R"({"result":"1"})", 0},
        {"[1]", 0},
        {"{\"result\":1", 0},
        {deep, 0},
    };
    for (const auto& [body, result] : cases) {
        // Cuts the text for the log, because the nested body is two million characters long.
        SCOPED_TRACE(body.substr(0, 40));
        HttpResponse r;
        // Everything but the body describes a successful answer, so a result of 0 can come only
        // from the body.
        r.succeeded = true;
        r.status = 200;
        r.tag = NetUtil::kTag;
        r.body.assign(body.begin(), body.end());
        rapidjson::Document d;
        EXPECT_EQ(NetUtil::readResult(r, d), result);
    }
}

TEST(NetWire, HostPathFromSetterEnvironmentOrDefault) {
    ::unsetenv(NetUtil::kHostPathEnv);
    // An empty path clears the one set earlier, so the environment variable and then the default
    // decide. A path from the setter wins over the environment, a missing final slash is added,
    // and a refused path leaves the previous one in force.
    NetUtil::setHostPath("");
    EXPECT_EQ(NetUtil::hostPath(), "http://127.0.0.1:9000/");
    ::setenv(NetUtil::kHostPathEnv, "https://rank.example:8443/vk", 1);
    EXPECT_EQ(NetUtil::hostPath(), "https://rank.example:8443/vk/");
    EXPECT_TRUE(NetUtil::setHostPath("http://10.0.0.2:9100"));
    EXPECT_EQ(NetUtil::hostPath(), "http://10.0.0.2:9100/");
    EXPECT_FALSE(NetUtil::setHostPath("ftp://10.0.0.3/"));
    EXPECT_EQ(NetUtil::hostPath(), "http://10.0.0.2:9100/");
    NetUtil::setHostPath("");
    ::setenv(NetUtil::kHostPathEnv, "file:///etc/", 1);
    // A scheme that is refused in the environment falls back to the default; it doesn't end in an
    // empty path.
    EXPECT_EQ(NetUtil::hostPath(), "http://127.0.0.1:9000/");
    ::unsetenv(NetUtil::kHostPathEnv);
}

TEST_F(NetServer, RegisterWithChineseNameStoresIdAndKeyThenTheNameIsTaken) {
    const std::string name = "星辰守护者";
    NetUtil::CenterManager("name=" + name, page, &Page::onDone);
    const HttpResponse& r = answer(1);
    ASSERT_TRUE(r.succeeded) << r.error;
    EXPECT_EQ(page->answers[0].node, page);
    EXPECT_EQ(r.tag, "json");
    // The query is encoded as a whole, not value by value, which lets a name outside ASCII travel
    // in the URL.
    EXPECT_EQ(r.url, host + "register?" + NetUtil::base64("name=" + name));
    EXPECT_EQ(queryOf(r.url), "name=" + name);
    auto d = json(r);
    ASSERT_EQ(d["result"].GetInt(), 1) << r.bodyText();
    EXPECT_EQ(std::string(d["name"].GetString()), name);
    const int id = d["id"].GetInt();
    EXPECT_GT(id, 0);
    // The page's handler merely records the answer, so the id and key in the profile were put
    // there by the client itself.
    EXPECT_EQ(profile->getPlayerID(), id);
    EXPECT_EQ(profile->getPlayerKey(), keyFor(id));
    // Saved at once: a restart keeps the registration.
    EXPECT_NE(env.saveText().find("\"m_PlayerKey\":\"" + keyFor(id) + "\""), std::string::npos);
    EXPECT_EQ(env.loadProfile()->getPlayerID(), id);
    // loadProfile has read the profile anew, so the fixture's pointer is fetched again before it
    // is used further.
    profile = BaseGameData::getInstance();

    NetUtil::CenterManager("name=" + name, page, &Page::onDone);
    auto again = json(answer(2));
    // Result 2 says that the name is taken, even for the player who owns it, and the stored id and
    // key must survive that answer.
    EXPECT_EQ(again["result"].GetInt(), 2);
    EXPECT_EQ(profile->getPlayerID(), id);
    EXPECT_EQ(profile->getPlayerKey(), keyFor(id));
}

TEST_F(NetServer, BoardsForIdZeroAreUnsignedWithoutOwnEntry) {
    ASSERT_EQ(profile->getPlayerID(), 0);
    NetUtil::CenterManager(page, &Page::onDone);
    const HttpResponse& r = answer(1);
    // Compares the complete URL, so an added signature would fail the test too.
    EXPECT_EQ(r.url, host + "getRankingList?" + NetUtil::base64("id=0"));
    auto d = json(r);
    ASSERT_EQ(d["result"].GetInt(), 1) << r.bodyText();
    EXPECT_TRUE(d["rank_s"].IsArray());
    EXPECT_TRUE(d["rank_d"].IsArray());
    EXPECT_EQ(d["info"].Size(), 0u);
}

TEST_F(NetServer, SignedUploadsReachTheBoards) {
    const int id = registerName("Aria");
    ASSERT_GT(id, 0);
    profile->setallScore(5000);
    profile->setStage(3);
    profile->setallFlyDistance(12345);
    // Distance first, as the tally sends them: the server checks the score against it.
    const size_t base = page->answers.size(); // the registration
    // The first argument picks the value: 2 sends the distance, 1 the score.
    NetUtil::uploadSorceOrDistance(2, page, &Page::onDone);
    NetUtil::uploadSorceOrDistance(1, page, &Page::onDone);
    // The uploads keep their order on their lane; the board request runs beside them, so it
    // goes once they are in.
    answer(base + 2);
    NetUtil::CenterManager(page, &Page::onDone);
    // The signature covers the request name, the "?" and the plain query; the encoding comes
    // afterwards. Signing the encoded text or leaving out the name would give other digits than
    // the server expects.
    const std::string key = keyFor(id), ids = "id=" + std::to_string(id);
    const std::string score = ids + "&score=5000&stage=3&planeid=10001&plevel=1";
    const std::string dis = ids + "&dis=12345&planeid=10001&plevel=1";
    const std::pair<std::string, std::string> expected[] = {
        {"updatedata?", dis + "&sig=" + hmacHex(key, "updatedata?" + dis).substr(0, 16)},
        {"updatedata?", score + "&sig=" + hmacHex(key, "updatedata?" + score).substr(0, 16)},
        {"getRankingList?", ids + "&sig=" + hmacHex(key, "getRankingList?" + ids).substr(0, 16)},
    };
    for (size_t i = 0; i < 3; ++i) {
        // Answers are counted from 1 after the registration, so index 0 is the distance, 1 the
        // score and 2 the board.
        const HttpResponse& r = answer(base + i + 1);
        EXPECT_EQ(r.url, host + expected[i].first + NetUtil::base64(expected[i].second));
        EXPECT_EQ(json(r)["result"].GetInt(), 1) << r.bodyText();
    }
    // The vector itself counts from 0, so base + 2 is the same third answer that the loop read as
    // base + 3.
    auto d = json(page->answers[base + 2].response);
    ASSERT_EQ(d["rank_s"].Size(), 1u);
    EXPECT_EQ(d["rank_s"][0]["id"].GetInt(), id);
    EXPECT_EQ(d["rank_d"][0]["distance"].GetDouble(), 12345.0);
    EXPECT_EQ(d["rank_s"][0]["stage"].GetDouble(), 3.0);
    EXPECT_EQ(d["self_s"].GetInt(), 1);
    EXPECT_EQ(d["self_d"].GetInt(), 1);
    ASSERT_EQ(d["info"].Size(), 1u);
    EXPECT_EQ(std::string(d["info"][0]["name"].GetString()), "Aria");

    Player_Data p = Player_Data::fromEntry(d["rank_s"][0]);
    EXPECT_EQ(p.planeid, 10001);
    EXPECT_EQ(p.plevel, 1);
    EXPECT_EQ(p.name, "Aria");
    EXPECT_EQ(p.score, 5000);
    rapidjson::Document odd;
    // Each field has the wrong type: a string for the id, a number for the name and a fraction for
    // the score. They must come out as 0, an empty name and 0, without an assertion from the
    // parser.
    odd.Parse(R"({"planeid":"10001","name":7,"score":1.5})");
    Player_Data q = Player_Data::fromEntry(odd);
    EXPECT_EQ(q.planeid, 0);
    EXPECT_EQ(q.name, "");
    EXPECT_EQ(q.score, 0);
}

TEST_F(NetServer, WrongOrForeignKeyIsRefused) {
    const int a = registerName("Alpha");
    const int b = registerName("Bravo");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    std::string bent = keyFor(a);
    // Picks a digit that differs from the one in place: "0" becomes "1" and another digit becomes
    // "0". Always writing "0" would leave the key intact whenever it already ended so.
    bent.back() = bent.back() == '0' ? '1' : '0';
    profile->setallScore(900);
    // The accepted cases come last and use the same id as the refused ones, which shows that the
    // key was the reason for the refusal and that a refusal doesn't lock the player out.
    struct Case {
        const char* what;
        int id;
        std::string key;
        bool board;
        int result;
    } cases[] = {
        {"upload, key off by one character", a, bent, false, 2},
        {"upload for another player's id", b, keyFor(a), false, 2},
        {"board, key off by one character", a, bent, true, 2},
        {"upload, own key", a, keyFor(a), false, 1},
        {"board, own key", a, keyFor(a), true, 1},
    };
    // Starts at the two registrations, so the first case waits for answer 3.
    size_t n = page->answers.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        profile->setPlayerID(c.id);
        profile->setPlayerKey(c.key);
        if (c.board) NetUtil::CenterManager(page, &Page::onDone);
        else NetUtil::uploadSorceOrDistance(1, page, &Page::onDone);
        EXPECT_EQ(json(answer(++n))["result"].GetInt(), c.result);
        EXPECT_EQ(profile->getPlayerID(), c.id) << "a refusal keeps the id";
    }
}

TEST_F(NetServer, UnknownPlayerAnswersThreeAndClearsIdAndKey) {
    const int unknown = 987654;
    for (bool board : {true, false}) {
        SCOPED_TRACE(board ? "board" : "upload");
        profile->setPlayerID(unknown);
        profile->setPlayerKey(keyFor(unknown)); // correctly signed, so the id itself is checked
        profile->setallFlyDistance(10);
        const size_t n = page->answers.size() + 1;
        if (board) NetUtil::CenterManager(page, &Page::onDone);
        else NetUtil::uploadSorceOrDistance(2, page, &Page::onDone);
        EXPECT_EQ(json(answer(n))["result"].GetInt(), 3);
        // Both are cleared together, so the second round has to set them again before it can send
        // anything signed.
        EXPECT_EQ(profile->getPlayerID(), 0);
        EXPECT_EQ(profile->getPlayerKey(), "");
    }
}

TEST_F(NetServer, CodeRedeemsOnceThenIsRefused) {
    // Pairs of a code and the expected result. A used code and an unknown one give the same 2, and
    // the second real code still works after both refusals.
    const std::string steps[][2] = {{codes[0], "1"}, {codes[0], "2"}, {"NOSUCHCODE1", "2"}, {codes[1], "1"}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(steps[i][0]);
        NetUtil::GetGifts(steps[i][0], page, &Page::onDone);
        const HttpResponse& r = answer(i + 1);
        EXPECT_EQ(r.url, host + "getExchangeCodeItem?" + NetUtil::base64("code=" + steps[i][0]));
        auto d = json(r);
        EXPECT_EQ(d["result"].GetInt(), std::atoi(steps[i][1].c_str())) << r.bodyText();
        if (steps[i][1] == "1") {
            // The pack id passed to create-codes in SetUp comes back with the code.
            EXPECT_EQ(d["itemId"].GetInt(), 90001);
        }
    }
}

TEST_F(NetServer, UploadsWithoutIdOrKeySendNothing) {
    // The client sends in order, so once the board answer is in, a sent upload would be too.
    const std::pair<int, const char*> profiles[] = {{0, "id 0"}, {5, "id without key"}};
    for (const auto& [id, what] : profiles) {
        SCOPED_TRACE(what);
        // Makes answer(1) mean the first answer of this round; without it the second round would
        // find the old one at once.
        page->answers.clear();
        profile->setPlayerID(id);
        profile->setPlayerKey("");
        NetUtil::uploadSorceOrDistance(1, page, &Page::onDone);
        NetUtil::uploadSorceOrDistance(2, page, &Page::onDone);
        // Serves as the marker that ends the wait: it is sent even without a key, and then it asks
        // for id 0, as the URL below shows for both profiles.
        NetUtil::CenterManager(page, &Page::onDone);
        answer(1);
        // Drains some more after the marker, so that an upload answer queued just behind it would
        // still be counted.
        for (int i = 0; i < 20; ++i) eng::MainQueue::instance().drain();
        ASSERT_EQ(page->answers.size(), 1u);
        EXPECT_EQ(page->answers[0].response.url, host + "getRankingList?" + NetUtil::base64("id=0"));
    }
}

TEST_F(NetServer, TargetReleasedBeforeTheAnswerStaysAliveUntilItsHandlerRan) {
    std::vector<std::string> log;
    bool destroyed = false;
    // Starts with the test's single reference. After the release below, the reference held by the
    // pending request is what keeps the page alive.
    Page* closing = new Page();
    closing->log = &log;
    closing->destroyed = &destroyed;
    NetUtil::GetGifts(codes[0], closing, &Page::onDone);
    closing->release(); // the page is closed while the request is out
    EXPECT_FALSE(destroyed);
    ASSERT_TRUE(pumpUntil([&] { return destroyed; }));
    // The page can't log after its destruction, so one entry proves that the handler ran first and
    // ran once.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("getExchangeCodeItem?"), std::string::npos);
}

TEST_F(NetServer, EveryOperationSetsItsTimeoutsAndFailuresReachTheHandler) {
    LoopbackPort refused(false);
    // Points the client away from the running server to a port where nobody listens, so the five
    // requests fail at connecting.
    NetUtil::setHostPath(refused.url());
    profile->setPlayerID(3);
    profile->setPlayerKey(keyFor(3));
    const NetUtil::Timeouts t; // the real values: 5, 10, 5, 100 s
    const std::pair<std::function<void()>, int> ops[] = {
        {[&] { NetUtil::CenterManager("name=x", page, &Page::onDone); }, t.registerName},
        {[&] { NetUtil::CenterManager(page, &Page::onDone); }, t.rankingList},
        {[&] { NetUtil::GetGifts("ABC", page, &Page::onDone); }, t.gifts},
        {[&] { NetUtil::uploadSorceOrDistance(1, page, &Page::onDone); }, t.upload},
        {[&] { NetUtil::uploadSorceOrDistance(2, page, &Page::onDone); }, t.upload},
    };
    EXPECT_EQ((std::vector<int>{t.registerName, t.rankingList, t.gifts, t.upload}),
              (std::vector<int>{5, 10, 5, 100}));
    // The times are read straight after sending because the operations share one client, and the
    // next one sets its own values over them.
    for (const auto& [send, seconds] : ops) {
        send();
        EXPECT_EQ(NetUtil::httpClient().getTimeoutForConnect(), seconds);
        EXPECT_EQ(NetUtil::httpClient().getTimeoutForRead(), seconds);
    }
    answer(5);
    for (const auto& a : page->answers) {
        EXPECT_FALSE(a.response.succeeded);
        // Status 0 says that no HTTP answer came at all, as opposed to an error sent by a server.
        // The handler is still called, so a page can end its waiting state.
        EXPECT_EQ(a.response.status, 0);
        rapidjson::Document d;
        EXPECT_EQ(NetUtil::readResult(a.response, d), 0);
    }
    EXPECT_EQ(profile->getPlayerID(), 3) << "a failed request changes nothing";
}

TEST_F(NetServer, ServerThatNeverAnswersTimesOut) {
    LoopbackPort silent(true);
    NetUtil::setHostPath(silent.url());
    // One second for each operation keeps the test short and well within the 15 s that answer()
    // waits.
    NetUtil::setTimeouts({1, 1, 1, 1});
    NetUtil::CenterManager("name=Quiet", page, &Page::onDone);
    const HttpResponse& r = answer(1);
    // Connecting works here, so it is the wait for the answer that runs out, unlike the refused
    // port in the test above.
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(profile->getPlayerID(), 0);
}
