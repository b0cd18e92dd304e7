// HTTP front of the game service, event-driven (Boost.Beast on Boost.Asio).
//
// A few event-loop threads own every connection; a connection costs a socket and a small
// buffer, never a thread. Endpoint code, which may wait for storage, runs on a separate pool of
// workers, and the loop goes on serving the other connections meanwhile. Each request has one
// deadline for its headers and body together, so a client that trickles bytes is dropped when it
// runs out, however steadily it sends; an idle keep-alive connection waits at most the idle
// timeout. Connections are capped per client address and in total. Requests are GETs, but for the
// POST of a run's replay, whose body limit is its own.
#pragma once

#include "service.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace vk::server {

struct HttpSettings {
    std::string address = "127.0.0.1";
    int port = 9000;             // 0 picks a free port
    size_t ioThreads = 2;        // event loops
    size_t threads = 64;         // workers running the endpoints (they may wait for storage)
    size_t queueLimit = 4096;    // requests waiting for a worker; beyond that the answer is 503
    size_t maxTargetBytes = 2048;
    size_t maxHeaderBytes = 8192;  // request line and headers; beyond that 431
    size_t maxBodyBytes = 1024;    // the GET requests have no bodies; beyond that 413
    size_t maxReplayBytes = 2u << 20;  // the body of an "uploadreplay" POST; beyond that 413
    std::chrono::milliseconds requestDeadline{5000};  // whole request, from its first byte
    std::chrono::milliseconds idleTimeout{5000};      // keep-alive wait for the next request
    std::chrono::milliseconds writeTimeout{5000};     // for the whole answer to leave
    size_t keepAliveMaxRequests = 1000;
    size_t maxConnections = 10000;           // in total; further connections get 503 and are closed
    size_t maxConnectionsPerAddress = 256;   // per client address
    int listenBacklog = 1024;
};

// Counters since start, for the log and the tests.
struct HttpStats {
    uint64_t accepted = 0;
    uint64_t refusedConnections = 0;  // over a connection cap
    uint64_t deadlineDrops = 0;       // requests that missed their deadline, idle waits that ran out
    uint64_t answered = 0;
    uint64_t open = 0;
};

class HttpServer {
public:
    HttpServer(GameService& service, HttpSettings settings);
    ~HttpServer();

    // Binds; returns the bound port, or -1 on failure.
    int bind();
    // Serves until stop() is called (from another thread or a signal watcher).
    bool run();
    void stop();
    bool running() const;
    HttpStats stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One answer of the HTTP layer: status, content type and body.
struct HttpAnswer {
    int status = 200;
    std::string_view contentType;
    std::string body;
    std::string disposition{};  // Content-Disposition, when set (a download)
};

inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";

// The answer for a GET of `target` (the raw request target, "/updatedata?<base64>", a page or a
// verified replay "replay-<id>-score.replay").
HttpAnswer answerRequest(GameService& service, std::string_view target, std::string_view clientAddress,
                         size_t maxTargetBytes);
// The answer for a POST of `body` to `target` ("/uploadreplay?<base64>", the only POST).
HttpAnswer answerPost(GameService& service, std::string_view target, std::string_view body,
                      std::string_view clientAddress, size_t maxTargetBytes);

// Appends an answer's status line and headers (ending with the blank line) to `out`: the same
// bytes as Beast's serializer gives for such a response, without building one.
void appendResponseHead(std::string& out, unsigned version, int status, std::string_view contentType,
                        std::string_view disposition, bool keepAlive, size_t contentLength);

// JSON answer for one request target, shared by the HTTP layer and the fuzz target.
std::string answerTarget(GameService& service, std::string_view target, std::string_view clientAddress,
                         size_t maxTargetBytes);

}  // namespace vk::server
