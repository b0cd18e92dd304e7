// The HTTP layer under slow, idle and greedy clients: raw sockets on loopback against the server.
#include "backends.h"
#include "codec.h"
#include "http_server.h"
#include "log.h"
#include "service.h"

#include <gtest/gtest.h>
#include <utility>  // before Asio
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace vk::server::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A client socket from `from` (any 127.x.y.z address) to the server; -1 when it cannot connect.
int connectFrom(const char* from, int port) {
    // Binding to `from` with port 0 makes the server see that address as the peer while the kernel
    // picks a free local port; the connection cap test needs this to look like two clients.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes the connection or `wait` passes.
std::string readAll(int fd, milliseconds wait) {
    // `wait` bounds the whole read, since each poll gets just the time still left. A connection
    // that stays open costs the full wait, and a reset ends the loop like a normal close, so a
    // caller that needs to know which it was must ask closedByServer.
    std::string out;
    const auto end = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// True when the server has closed the connection (end of stream or reset), without waiting.
bool closedByServer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    // recv takes a byte when there is one: unread data means not closed, and that byte is lost to
    // later reads.
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Runs a real server on its own thread for one test. The members are declared in order of
// dependence, so destruction goes from the server back to the service, the index and the store.
class HttpLayer : public ::testing::Test {
protected:
    // Called from the test body rather than SetUp because the tests pass different limits. It
    // returns void, as ASSERT_GT requires.
    void start(HttpSettings http) {
        setLogQuiet(true);
        std::string skip;
        store_ = StorageHandle::open(StorageKind::Sqlite, skip);
        index_ = makeMemoryRankIndex();
        ServiceSettings s;
        s.registerPerMinute = s.registerBurst = 1000;
        service_ = std::make_unique<GameService>(store_->storage(), *index_, "http-test-master-key", s);
        service_->loadIndex();
        // Port 0 lets the system choose a free port, which bind() returns, so parallel tests do
        // not collide.
        http.port = 0;
        server_ = std::make_unique<HttpServer>(*service_, http);
        port_ = server_->bind();
        ASSERT_GT(port_, 0);
        // run() occupies this thread until TearDown calls stop(). The loop below holds the test
        // back until the server reports that it is running.
        thread_ = std::thread([this] { server_->run(); });
        while (!server_->running()) std::this_thread::sleep_for(milliseconds(1));
    }
    void TearDown() override {
        // stop() has to come before join(), which waits for run() to return; the two checks cover
        // a start() that failed part way, when there may be no thread to join.
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    // One board request on a keep-alive client; the time it took, or a failure.
    double timedBoardRequest(httplib::Client& cli) {
        const auto t0 = Clock::now();
        auto res = cli.Get(("/getRankingList?" + encodeBase64("id=0")).c_str());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        EXPECT_TRUE(res && res->status == 200 && res->body.rfind("{\"result\":1", 0) == 0);
        return ms;
    }

    std::unique_ptr<StorageHandle> store_;
    std::unique_ptr<RankIndex> index_;
    std::unique_ptr<GameService> service_;
    std::unique_ptr<HttpServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// 200 clients trickle a request one byte a second. A normal client beside them is answered as
// fast as before they came, and each slow one is dropped when its request deadline runs out.
TEST_F(HttpLayer, TricklingClientsDoNotDelayOthersAndAreDroppedAtTheirDeadline) {
    // Four threads face 200 open requests, so tying a thread to each slow client would soon leave
    // none over. The idle timeout lies far above the request deadline, so a drop near 2.5 s can be
    // put down to the deadline, and the address cap leaves room for the 201 connections from
    // 127.0.0.1.
    HttpSettings http;
    http.ioThreads = 2;
    http.threads = 2;
    http.requestDeadline = milliseconds(2500);
    http.idleTimeout = milliseconds(10000);
    http.maxConnectionsPerAddress = 1000;
    start(http);

    httplib::Client normal("127.0.0.1", port_);
    normal.set_url_encode(false);
    normal.set_keep_alive(true);
    normal.set_read_timeout(10, 0);
    double usual = 0;
    // The slowest of 20 undisturbed requests is the yardstick for `worst`, which may reach 20
    // times that or 500 ms, whichever is more: 2 ms gives a limit of 500 ms, 40 ms gives 800 ms.
    for (int i = 0; i < 20; ++i) usual = std::max(usual, timedBoardRequest(normal));

    constexpr int kSlow = 200;
    const std::string request = "GET /getRankingList?" + encodeBase64("id=0") + " HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Slow {
        int fd;
        Clock::time_point firstByte;
        std::optional<Clock::time_point> closedAt;
    };
    std::vector<Slow> slow;
    for (int i = 0; i < kSlow; ++i) {
        const int fd = connectFrom("127.0.0.1", port_);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, request.data(), 1, MSG_NOSIGNAL), 1);
        slow.push_back({fd, Clock::now(), std::nullopt});
    }

    double worst = 0;
    // One offset serves all the slow clients, as they advance together. Bytes go out at connect
    // and about 1 s and 2 s later, so at the 2.5 s deadline a client has sent just "GET" and its
    // request cannot be complete.
    size_t sent = 1;
    auto nextByte = Clock::now() + milliseconds(1000);
    const auto end = Clock::now() + http.requestDeadline + milliseconds(2500);
    while (Clock::now() < end) {
        worst = std::max(worst, timedBoardRequest(normal));
        if (Clock::now() >= nextByte && sent < request.size()) {
            for (auto& s : slow)
                if (!s.closedAt) ::send(s.fd, request.data() + sent, 1, MSG_NOSIGNAL);
            ++sent;
            nextByte += milliseconds(1000);
        }
        // closedAt is when the close is noticed, about one pass of this loop after it happened at
        // the latest, so measured times lean towards the long side.
        for (auto& s : slow)
            if (!s.closedAt && closedByServer(s.fd)) s.closedAt = Clock::now();
        std::this_thread::sleep_for(milliseconds(20));
    }

    // Generous bound for a shared machine; a server held by the slow clients would take seconds.
    EXPECT_LT(worst, std::max(20 * usual, 500.0)) << "usual " << usual << " ms";
    milliseconds earliest = milliseconds::max(), latest = milliseconds::zero();
    for (auto& s : slow) {
        ASSERT_TRUE(s.closedAt) << "a slow client was never dropped";
        const auto after = std::chrono::duration_cast<milliseconds>(*s.closedAt - s.firstByte);
        earliest = std::min(earliest, after);
        latest = std::max(latest, after);
        // With the 2500 ms deadline the accepted span is 2400 to 4500 ms. The lower slack is there
        // because firstByte is stamped after send returns, when the server may already be
        // counting.
        EXPECT_GE(after, http.requestDeadline - milliseconds(100));
        EXPECT_LE(after, http.requestDeadline + milliseconds(2000));
        ::close(s.fd);
    }
    EXPECT_GE(server_->stats().deadlineDrops, static_cast<uint64_t>(kSlow));
    std::printf("normal client: slowest of 20 alone %.2f ms, slowest beside %d trickling clients %.2f ms; "
                "the trickling ones dropped %lld to %lld ms after their first byte (deadline %lld ms)\n",
                usual, kSlow, worst, static_cast<long long>(earliest.count()), static_cast<long long>(latest.count()),
                static_cast<long long>(http.requestDeadline.count()));
}

// Idle keep-alive connections hold no worker: with one worker and many idle connections a
// new client is answered, and the idle ones are closed after the idle timeout.
TEST_F(HttpLayer, IdleKeepAliveConnectionsHoldNoWorkerAndExpire) {
    HttpSettings http;
    http.threads = 1;
    http.idleTimeout = milliseconds(1500);
    start(http);
    const std::string request = "GET /getRankingList?" + encodeBase64("id=0") + " HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<int> idle;
    for (int i = 0; i < 50; ++i) {
        const int fd = connectFrom("127.0.0.1", port_);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        idle.push_back(fd);
    }
    for (int fd : idle) {
        const std::string first = readAll(fd, milliseconds(200));
        EXPECT_NE(first.find("{\"result\":1"), std::string::npos);
    }
    httplib::Client other("127.0.0.1", port_);
    other.set_url_encode(false);
    timedBoardRequest(other);
    for (int fd : idle) {
        // The rest of the stream is its end, once the idle timeout has passed.
        EXPECT_EQ(readAll(fd, milliseconds(4000)), "");
        // An empty read alone could also mean that 4 s passed in silence, so the end of the stream
        // is confirmed separately.
        EXPECT_TRUE(closedByServer(fd));
        ::close(fd);
    }
}

// Per-address and total caps: connections beyond them get a 503 JSON refusal and are closed;
// a freed place is taken again.
TEST_F(HttpLayer, ConnectionCapsPerAddressAndInTotal) {
    HttpSettings http;
    http.maxConnectionsPerAddress = 3;
    http.maxConnections = 5;
    start(http);
    const std::string request = "GET /getRankingList?" + encodeBase64("id=0") + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // A connection answered here stays open, because the request does not ask for a close, and so
    // goes on holding its place under both caps. MSG_NOSIGNAL turns a write to a closed socket
    // into an error instead of a SIGPIPE that would end the test process.
    auto answers = [&](int fd) {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        const std::string got = readAll(fd, milliseconds(500));
        return got.rfind("HTTP/1.1 200", 0) == 0 && got.find("{\"result\":1") != std::string::npos;
    };
    // Nothing is sent before reading: the refusal has to come on connecting, without a request.
    auto refused = [&](int fd) {
        const std::string got = readAll(fd, milliseconds(2000));
        return got.rfind("HTTP/1.1 503", 0) == 0 && got.find("{\"result\":2}") != std::string::npos;
    };
    struct Step {
        const char* from;
        bool admitted;
    };
    // Three from .1 fill its share, the fourth is refused; .2 gets the two left of the total.
    const Step steps[] = {{"127.0.0.1", true}, {"127.0.0.1", true}, {"127.0.0.1", true}, {"127.0.0.1", false},
                          {"127.0.0.2", true}, {"127.0.0.2", true}, {"127.0.0.2", false}};
    std::vector<int> open;
    for (const auto& s : steps) {
        const int fd = connectFrom(s.from, port_);
        ASSERT_GE(fd, 0);
        if (s.admitted) {
            EXPECT_TRUE(answers(fd)) << s.from;
            open.push_back(fd);
        } else {
            EXPECT_TRUE(refused(fd)) << s.from;
            ::close(fd);
        }
    }
    // Checked before the retries below, because a retry that comes too early is refused and may
    // add to this count.
    EXPECT_EQ(server_->stats().refusedConnections, 2u);
    ::close(open.front());
    open.erase(open.begin());
    bool readmitted = false;
    for (int attempt = 0; attempt < 50 && !readmitted; ++attempt) {
        const int fd = connectFrom("127.0.0.1", port_);
        readmitted = answers(fd);
        if (readmitted) open.push_back(fd);
        else ::close(fd);
        if (!readmitted) std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_TRUE(readmitted) << "the place freed by a closed connection is taken again";
    for (int fd : open) ::close(fd);
}

// Requests the parser refuses still get a JSON refusal with a 4xx status; two requests sent in
// one piece get two answers in order.
TEST_F(HttpLayer, RefusedRequestsAndPipelining) {
    start(HttpSettings{});
    struct Case {
        const char* what;
        std::string raw;
        const char* status;
    };
    const std::string board = "/getRankingList?" + encodeBase64("id=0");
    // The 9000-byte header and the 5000-byte body have to stay above the default HttpSettings
    // limits, or these cases stop testing a refusal.
    const Case cases[] = {
        {"headers too large", "GET " + board + " HTTP/1.1\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n", "431"},
        {"body too large", "GET " + board + " HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'b'), "413"},
        {"not HTTP", "HELLO\r\n\r\n", "400"},
        {"other method", "DELETE " + board + " HTTP/1.1\r\nHost: x\r\n\r\n", "405"},
    };
    for (const auto& c : cases) {
        const int fd = connectFrom("127.0.0.1", port_);
        ASSERT_GE(fd, 0);
        ::send(fd, c.raw.data(), c.raw.size(), MSG_NOSIGNAL);
        const std::string got = readAll(fd, milliseconds(1000));
        EXPECT_EQ(got.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.what;
        EXPECT_NE(got.find("{\"result\":2}"), std::string::npos) << c.what;
        ::close(fd);
    }
    const int fd = connectFrom("127.0.0.1", port_);
    // The second request asks for Connection: close, so readAll can return at the end of the
    // stream instead of sitting out its 2 s. Each answer is recognised by a text of its own, and
    // comparing their positions shows the order.
    const std::string two = "GET " + board + " HTTP/1.1\r\nHost: x\r\n\r\nGET /register?" +
                            encodeBase64("name=pipelined") + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ::send(fd, two.data(), two.size(), MSG_NOSIGNAL);
    const std::string got = readAll(fd, milliseconds(2000));
    const size_t boardAt = got.find("\"rank_s\"");
    const size_t nameAt = got.find("\"name\":\"pipelined\"");
    EXPECT_NE(boardAt, std::string::npos);
    EXPECT_NE(nameAt, std::string::npos);
    EXPECT_LT(boardAt, nameAt);
    ::close(fd);
}

// The answer's head is written by hand for speed; clients see exactly what Beast would send.
TEST(HttpAnswerHead, SameBytesAsBeastsSerializer) {
    namespace http = boost::beast::http;
    struct Case {
        unsigned version;
        int status;
        std::string_view type, disposition;
        bool keepAlive;
        size_t length;
    };
    // HTTP/1.1 keeps a connection by default and HTTP/1.0 closes it, so a Connection field is
    // needed just when the wish differs from the default: "close" for 11 with false, "keep-alive"
    // for 10 with true.
    const Case cases[] = {
        {11, 200, kJsonType, "", true, 11126},   {11, 200, kJsonType, "", false, 12},
        {10, 200, kJsonType, "", true, 12},      {10, 200, kJsonType, "", false, 0},
        {11, 404, kJsonType, "", true, 12},      {11, 405, kJsonType, "", true, 12},
        {11, 400, kJsonType, "", false, 12},     {11, 431, kJsonType, "", false, 12},
        {11, 413, kJsonType, "", false, 12},     {11, 503, kJsonType, "", false, 12},
        {11, 200, "text/html; charset=utf-8", "", true, 900},
        {11, 200, "application/octet-stream", "attachment; filename=\"replay-7-score.replay\"", true, 4096},
    };
    for (const Case& c : cases) {
        // Beast writes fields in the order they were set and the comparison is byte for byte, so
        // reordering the calls below can break the match. The version must be known before
        // keep_alive, and the body before prepare_payload, which derives Content-Length from it.
        http::response<http::string_body> res(static_cast<http::status>(c.status), c.version);
        res.set(http::field::content_type, boost::beast::string_view(c.type.data(), c.type.size()));
        if (!c.disposition.empty())
            res.set(http::field::content_disposition, boost::beast::string_view(c.disposition.data(), c.disposition.size()));
        res.body() = std::string(c.length, 'x');
        res.keep_alive(c.keepAlive);
        res.prepare_payload();
        std::ostringstream beast;
        beast << res;
        std::string ours;
        appendResponseHead(ours, c.version, c.status, c.type, c.disposition, c.keepAlive, c.length);
        // The body is added to our side because Beast's output holds the whole message; this also
        // checks the blank line that ends the head.
        EXPECT_EQ(ours + res.body(), beast.str()) << c.version << " " << c.status << " keep-alive " << c.keepAlive;
    }
}

}  // namespace
}  // namespace vk::server::test
