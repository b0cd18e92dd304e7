// The HTTP client: GET requests (and POSTs of a body) run on a few worker threads, several at
// once, and each completion handler is called exactly once, on the main thread, through
// eng::MainQueue. Requests that name the same lane run one after the other in the order sent (the uploads, so the server sees the
// best distance before the best score); requests without a lane never wait for another one, so a
// slow upload does not hold the leaderboard back. A network failure or a timeout arrives as a
// response that did not succeed; nothing is retried. Redirects are followed only within the same
// scheme, host and port, and an answer larger than the size limit fails.
//
// A handler may outlive the object that sent the request (a page closed before the answer).
// Such a caller keeps a LifeToken member and wraps its handler with whileAlive():
//
//     class RankPage { platform::LifeToken alive_ = platform::makeLifeToken(); ...
//         client.send({url, "json", platform::whileAlive(alive_, [this](const HttpResponse& r) {...})});
//
// When the page is destroyed its token goes with it and the wrapped handler does nothing.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Files.h"

namespace platform {

struct HttpResponse {
    bool succeeded = false; // transfer completed with an HTTP status 200..299
    long status = 0;        // 0 when no HTTP answer arrived
    eng::Bytes body;        // kept for non-2xx answers too
    std::string error;      // why it did not succeed ("" on success)
    std::string url;        // the request's URL and tag
    std::string tag;
    std::string bodyText() const { return std::string(body.begin(), body.end()); }
};

using HttpHandler = std::function<void(const HttpResponse&)>;

struct HttpRequest {
    std::string url;
    std::string tag;
    HttpHandler handler;
    std::string lane{}; // "" runs independently; requests of one lane run in order, one at a time
    // A request with a body is a POST of it (with this content type); a POST is never redirected.
    std::string body{};
    std::string contentType{"application/octet-stream"};
};

using LifeToken = std::shared_ptr<const bool>;
inline LifeToken makeLifeToken() { return std::make_shared<const bool>(true); }
// A handler that runs `handler` only while the token's owner still holds it.
inline HttpHandler whileAlive(const LifeToken& token, HttpHandler handler) {
    return [weak = std::weak_ptr<const bool>(token), h = std::move(handler)](const HttpResponse& r) {
        if (weak.lock() && h) h(r);
    };
}

class HttpClient {
public:
    // The game's client.
    static HttpClient& instance();

    HttpClient();
    ~HttpClient(); // shutdown()
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Seconds; they apply to the requests sent afterwards. The read timeout ends a transfer after
    // that long without receiving any data.
    void setTimeoutForConnect(int seconds);
    void setTimeoutForRead(int seconds);
    int getTimeoutForConnect() const;
    int getTimeoutForRead() const;
    // Bytes; a larger answer body fails ("answer larger than ..."). Applies to later requests.
    void setMaxAnswerBytes(size_t bytes);

    static constexpr size_t kDefaultMaxAnswerBytes = 1 << 20;
    static constexpr size_t kMaxParallel = 4;   // transfers at once
    static constexpr int kMaxRedirects = 5;

    // Queues a GET, or a POST when the request has a body. Only http:// and https:// URLs are
    // fetched; anything else fails.
    void send(HttpRequest request);

    // Requests sent, by any client, whose handler has not run yet. A waiting script does not
    // count its frames against a timeout while an answer is on its way: the answer comes in wall
    // time, which a fast headless run or a loaded machine puts at any number of frames.
    static int requestsInFlight();

    // Aborts the transfers in progress, fails the queued requests and joins the workers. Sending
    // afterwards fails at once.
    void shutdown();

private:
    struct Job {
        HttpRequest request;
        int connectTimeout;
        int readTimeout;
        size_t maxAnswerBytes;
    };
    void run();
    // The first queued job whose lane is free, or queue_.end(). Caller holds mutex_.
    std::deque<Job>::iterator nextRunnable();
    HttpResponse perform(const Job& job);
    // One transfer without following redirects; false with `redirect` set when the answer is one.
    bool transfer(const Job& job, const std::string& url, HttpResponse& r, std::string& redirect);
    static void deliver(HttpHandler handler, HttpResponse response);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::vector<std::thread> workers_;
    std::vector<std::string> busyLanes_;
    size_t idle_ = 0;
    bool stopping_ = false;
    std::shared_ptr<std::atomic<bool>> abort_;
    int connectTimeout_ = 30;
    int readTimeout_ = 60;
    size_t maxAnswerBytes_ = kDefaultMaxAnswerBytes;
};

} // namespace platform
