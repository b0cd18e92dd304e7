/*
 * Runs HttpClient against a small server thread on the loopback address and checks what its
 * completion handlers receive. A request goes out through send; its outcome is queued on the
 * shared MainQueue and reaches the handler only when the test drains that queue on its own thread.
 * This lets a test look at the state between arrival and delivery. The cases cover plain outcomes,
 * redirects, the size limit, ordering by lane, handlers whose owner has gone, and shutdown with
 * requests pending.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/base/MainQueue.h"
#include "platform/HttpClient.h"

using platform::HttpClient;
using platform::HttpResponse;

namespace {

// A tiny HTTP server on 127.0.0.1: "/ok" answers 200 with a JSON body, "/stall" reads the request
// and never answers, "/to-*" redirect, "/big" and "/big-unsized" send 2 MiB (with and without a
// length), everything else is 404.
class TestServer {
public:
    TestServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, which asks the system to pick a free one; getsockname below reads back
        // the number.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TestServer() {
        stop_ = true;
        // stalled_ may be read only after the join, as the server thread fills it without a lock.
        thread_.join();
        for (int c : stalled_) ::close(c);
        ::close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms limit brings the loop back to check stop_, so the destructor does not hang
            // when no client connects.
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string req;
            char buf[1024];
            while (req.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0) break;
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<size_t>(n));
            }
            // Skips the four characters of "GET " and ends at the next space: in "GET /ok
            // HTTP/1.1" that space is at position 7, which leaves 3 characters, "/ok".
            std::string path = req.substr(4, req.find(' ', 4) - 4);
            if (path == "/stall") {
                // The socket stays open, so the client sees neither data nor a close, while this
                // thread moves on to other connections.
                stalled_.push_back(c);
                continue;
            }
            std::string body = path == "/ok" ? "{\"result\":1}" : "not here";
            std::string status = path == "/ok" ? "200 OK" : "404 Not Found";
            std::string extra;
            const std::string self = "127.0.0.1:" + std::to_string(port_);
            if (path.rfind("/to-", 0) == 0) {
                status = "302 Found";
                body.clear();
                if (path == "/to-same") extra = "Location: /ok\r\n";
                // This leads to the same port on the same machine, but the host name differs from
                // the one asked, and that is enough to refuse it.
                if (path == "/to-host") extra = "Location: http://localhost:" + std::to_string(port_) + "/ok\r\n";
                if (path == "/to-scheme") extra = "Location: https://" + self + "/ok\r\n";
                if (path == "/to-loop") extra = "Location: /to-loop\r\n";
            }
            if (path == "/big" || path == "/big-unsized") {
                status = "200 OK";
                body.assign(2 << 20, 'x');
            }
            // Without a length, the end of the body is marked by closing the connection, so the
            // client learns the size only while reading.
            std::string resp = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" + extra +
                               (path == "/big-unsized" ? std::string() : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                               "Connection: close\r\n\r\n" + body;
            for (size_t sent = 0; sent < resp.size();) {
                // send may take only part of the data, hence the loop. If the client hangs up
                // early, MSG_NOSIGNAL gives an error return instead of a SIGPIPE that would end
                // the test process.
                const ssize_t n = ::send(c, resp.data() + sent, resp.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> stalled_;
    std::thread thread_;
};

// A port nobody listens on.
int closedPort() {
    // Takes a free port from the system, notes its number and closes the socket again, so a
    // connection to it is refused.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Waits (without draining) until a completion is queued for the main thread.
bool waitForPosted() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (eng::MainQueue::instance().pending() == 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class HttpClientTest : public ::testing::Test {
protected:
    // The queue is shared by the whole process, so completions left by an earlier test are run off
    // first; otherwise waitForPosted could return for one of them.
    void SetUp() override { eng::MainQueue::instance().drain(); }
    // Sends one request and returns its response, checking it is handed over only by the drain,
    // on this (the main) thread.
    std::optional<HttpResponse> fetch(const std::string& url) {
        std::optional<HttpResponse> got;
        std::thread::id calledOn;
        client.send({url, "json", [&](const HttpResponse& r) {
                         got = r;
                         calledOn = std::this_thread::get_id();
                     }});
        if (!waitForPosted()) return std::nullopt;
        EXPECT_FALSE(got.has_value()) << "completion ran before the main-thread drain";
        eng::MainQueue::instance().drain();
        EXPECT_EQ(calledOn, std::this_thread::get_id());
        return got;
    }
    TestServer server;
    HttpClient client;
};

} // namespace

TEST_F(HttpClientTest, OutcomesOfAGet) {
    client.setTimeoutForConnect(5);
    client.setTimeoutForRead(1);
    struct Case {
        std::string url;
        bool succeeded;
        long status;
        std::string body;
    } cases[] = {
        {server.url("/ok"), true, 200, "{\"result\":1}"},
        {server.url("/missing"), false, 404, "not here"},
        {server.url("/stall"), false, 0, ""}, // read timeout
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/ok", false, 0, ""}, // refused
        {"file:///etc/passwd", false, 0, ""},
    };
    // A 404 is a failure that still carries its status and body; where no HTTP answer came, the
    // status is 0 and the body empty. The error text is empty exactly when the request succeeded.
    for (const auto& c : cases) {
        auto r = fetch(c.url);
        ASSERT_TRUE(r.has_value()) << c.url;
        EXPECT_EQ(r->succeeded, c.succeeded) << c.url;
        EXPECT_EQ(r->status, c.status) << c.url;
        EXPECT_EQ(r->bodyText(), c.body) << c.url;
        EXPECT_EQ(r->tag, "json");
        EXPECT_EQ(r->url, c.url);
        EXPECT_EQ(r->error.empty(), c.succeeded) << c.url << ": " << r->error;
    }
}

// Redirects stay with the server asked; answers past the size limit fail whether or not they
// say their length first.
TEST_F(HttpClientTest, RedirectsOnlyWithinTheServerAndAnswersOnlyUpToTheLimit) {
    client.setTimeoutForRead(5);
    client.setMaxAnswerBytes(64 << 10);
    struct Case {
        std::string path;
        bool succeeded;
        std::string errorHas;
    } cases[] = {
        {"/to-same", true, ""},
        {"/to-host", false, "another scheme or host"},
        {"/to-scheme", false, "another scheme or host"},
        {"/to-loop", false, "too many redirects"},
        {"/big", false, "answer larger than 65536 bytes"},
        {"/big-unsized", false, "answer larger than 65536 bytes"},
    };
    for (const auto& c : cases) {
        auto r = fetch(server.url(c.path));
        ASSERT_TRUE(r.has_value()) << c.path;
        EXPECT_EQ(r->succeeded, c.succeeded) << c.path << ": " << r->error;
        // An empty errorHas is found at position 0 of any string, so the successful case passes
        // here too.
        EXPECT_NE(r->error.find(c.errorHas), std::string::npos) << c.path << ": " << r->error;
        if (c.succeeded) EXPECT_EQ(r->bodyText(), "{\"result\":1}");
        else EXPECT_LE(r->body.size(), 64u << 10) << c.path;
        EXPECT_EQ(r->url, server.url(c.path)) << "the response names the request sent";
    }
    // 4 MiB is more than the 2 MiB body, so the same path that failed above now succeeds.
    client.setMaxAnswerBytes(4 << 20);
    auto big = fetch(server.url("/big"));
    ASSERT_TRUE(big.has_value());
    EXPECT_TRUE(big->succeeded) << big->error;
    EXPECT_EQ(big->body.size(), 2u << 20);
}

// A request that hangs holds back only the requests of its own lane, which keep their order.
TEST_F(HttpClientTest, ASlowRequestHoldsBackOnlyItsOwnLane) {
    client.setTimeoutForRead(2);
    // Handlers run inside drain on this thread, so the list needs no lock.
    std::vector<std::string> finished;
    auto note = [&](const char* what) {
        return [&finished, what](const HttpResponse& r) { finished.push_back(std::string(what) + (r.succeeded ? "+" : "-")); };
    };
    client.send({server.url("/stall"), "json", note("slow upload"), "upload"});
    client.send({server.url("/ok"), "json", note("next upload"), "upload"});
    client.send({server.url("/ok"), "json", note("board"), ""});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (finished.size() < 3 && std::chrono::steady_clock::now() < until) {
        eng::MainQueue::instance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The board request overtakes the stalled one in another lane; the second upload runs only
    // after the first has failed at its 2 s limit.
    EXPECT_EQ(finished, (std::vector<std::string>{"board+", "slow upload-", "next upload+"}));
}

TEST_F(HttpClientTest, HandlerOfAVanishedTargetDoesNothing) {
    bool called = false;
    auto token = platform::makeLifeToken();
    client.send({server.url("/ok"), "json", platform::whileAlive(token, [&](const HttpResponse&) { called = true; })});
    // The answer may already be queued by now, but its handler runs only in the drain below, when
    // the token is gone in either case.
    token.reset(); // the page went away before the answer
    ASSERT_TRUE(waitForPosted());
    eng::MainQueue::instance().drain();
    EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, ShutdownAbortsAndFailsPendingRequests) {
    client.setTimeoutForRead(100);
    int failed = 0;
    auto count = [&](const HttpResponse& r) { failed += r.succeeded ? 0 : 1; };
    client.send({server.url("/stall"), "json", count});
    client.send({server.url("/ok"), "json", count});
    client.shutdown(); // must not wait for the 100 s read timeout
    // A request sent after shutdown still gets its handler called, with a failure.
    client.send({server.url("/ok"), "json", count});
    // One drain has to deliver all three failures, so shutdown must have queued those of the
    // pending requests before it returned.
    eng::MainQueue::instance().drain();
    EXPECT_EQ(failed, 3);
}
