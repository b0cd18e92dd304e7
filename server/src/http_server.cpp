#include "http_server.h"

#include "leaderboard_page.h"
#include "log.h"

#include <utility>  // before Asio: its awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vk::server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Fixed workers and a bounded queue; a full queue refuses instead of waiting, so an event loop
// never blocks on it.
class WorkerPool {
public:
    WorkerPool(size_t threads, size_t limit) : limit_(std::max<size_t>(limit, 1)) {
        for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i) workers_.emplace_back([this] { work(); });
    }
    ~WorkerPool() { shutdown(); }

    bool tryPost(std::function<void()> job) {
        {
            std::lock_guard lock(mu_);
            if (shutdown_ || jobs_.size() >= limit_) return false;
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
        return true;
    }

    // Runs the queued jobs, then joins the workers.
    void shutdown() {
        {
            std::lock_guard lock(mu_);
            if (shutdown_) return;
            shutdown_ = true;
        }
        ready_.notify_all();
        for (auto& t : workers_) t.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mu_);
                ready_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    size_t limit_;
    std::mutex mu_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    bool shutdown_ = false;
};

// Open connections per client address and in total.
class ConnectionLimits {
public:
    ConnectionLimits(size_t total, size_t perAddress) : total_(total), perAddress_(perAddress) {}

    bool admit(const std::string& addr) {
        std::lock_guard lock(mu_);
        if (open_ >= total_) return false;
        size_t& n = perAddr_[addr];
        if (n >= perAddress_) {
            if (n == 0) perAddr_.erase(addr);
            return false;
        }
        ++n;
        ++open_;
        return true;
    }
    void release(const std::string& addr) {
        std::lock_guard lock(mu_);
        --open_;
        auto it = perAddr_.find(addr);
        if (it != perAddr_.end() && --it->second == 0) perAddr_.erase(it);
    }
    size_t open() {
        std::lock_guard lock(mu_);
        return open_;
    }

private:
    std::mutex mu_;
    size_t total_, perAddress_, open_ = 0;
    std::unordered_map<std::string, size_t> perAddr_;
};

struct Counters {
    std::atomic<uint64_t> accepted{0}, refused{0}, deadlineDrops{0}, answered{0};
};

// Requests handed to the storage's writer whose reply has not come back yet; the server waits
// for them before its event loops go away.
class InFlight {
public:
    void begin() {
        std::lock_guard lock(mu_);
        ++n_;
    }
    void end() {
        std::lock_guard lock(mu_);
        if (--n_ == 0) zero_.notify_all();
    }
    void waitForNone() {
        std::unique_lock lock(mu_);
        zero_.wait(lock, [&] { return n_ == 0; });
    }

private:
    std::mutex mu_;
    std::condition_variable zero_;
    size_t n_ = 0;
};

struct Shared {
    GameService& service;
    HttpSettings settings;
    WorkerPool pool;
    ConnectionLimits limits;
    Counters counters;
    InFlight inflight;

    Shared(GameService& s, HttpSettings hs)
        : service(s),
          settings(std::move(hs)),
          pool(settings.threads, settings.queueLimit),
          limits(settings.maxConnections, settings.maxConnectionsPerAddress) {}
};

std::string_view endpointOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string refusal() { return resultOnly(kRefused); }

// One client connection: wait for a request, read it against its deadline, hand it to a
// worker, write the answer, and again while the client keeps the connection alive.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, Shared& shared, std::string addr)
        : stream_(std::move(socket)), shared_(shared), addr_(std::move(addr)),
          buffer_(shared.settings.maxHeaderBytes +
                  std::max(shared.settings.maxBodyBytes, shared.settings.maxReplayBytes) + 1024) {}
    ~Session() { shared_.limits.release(addr_); }

    void start() { waitForRequest(); }

private:
    const HttpSettings& settings() const { return shared_.settings; }

    // Idle phase: a keep-alive connection waits at most the idle timeout for the first byte.
    void waitForRequest() {
        if (buffer_.size() > 0) return readRequest();  // the next request came with the last one
        stream_.expires_after(settings().idleTimeout);
        auto space = buffer_.prepare(std::min<size_t>(4096, buffer_.max_size() - buffer_.size()));
        stream_.async_read_some(space, [self = shared_from_this()](beast::error_code ec, size_t n) {
            if (ec) {
                if (ec == beast::error::timeout) self->shared_.counters.deadlineDrops++;
                return self->close();
            }
            self->buffer_.commit(n);
            self->readRequest();
        });
    }

    // From the first byte on, headers and body together must arrive before the deadline.
    void readRequest() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(settings().maxHeaderBytes));
        // The parser checks a declared length against the limit as the header ends: it takes the
        // larger one, and the body of anything but a run's replay is held to the small one here.
        parser_->body_limit(std::max(settings().maxBodyBytes, settings().maxReplayBytes));
        stream_.expires_after(settings().requestDeadline);
        http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->onRead(ec);
            const auto& req = self->parser_->get();
            const size_t limit = req.method() == http::verb::post && isReplayUpload(req.target())
                                     ? self->settings().maxReplayBytes
                                     : self->settings().maxBodyBytes;
            if (self->parser_->content_length() && *self->parser_->content_length() > limit)
                return self->onRead(http::error::body_limit);
            self->parser_->body_limit(limit);
            http::async_read(self->stream_, self->buffer_, *self->parser_,
                             [self](beast::error_code e, size_t) { self->onRead(e); });
        });
    }

    static bool isReplayUpload(beast::string_view target) {
        const std::string_view t(target.data(), target.size());
        return endpointOf(t.substr(0, t.find('?'))) == "uploadreplay";
    }

    void onRead(beast::error_code ec) {
        if (ec == beast::error::timeout) {
            shared_.counters.deadlineDrops++;
            return close();
        }
        if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset) {
            return close();
        }
        if (ec) {
            // Refused by the parser: still a JSON refusal, then the connection ends.
            int status = 400;
            if (ec == http::error::header_limit || ec == http::error::buffer_overflow) status = 431;
            else if (ec == http::error::body_limit) status = 413;
            return respond(11, {status, kJsonType, refusal()}, false);
        }
        auto req = parser_->release();
        parser_.reset();
        const unsigned version = req.version();
        const bool keepAlive = req.keep_alive() && ++requests_ < settings().keepAliveMaxRequests;
        const bool post = req.method() == http::verb::post && isReplayUpload(req.target());
        if (req.method() != http::verb::get && !post) return respond(version, {405, kJsonType, refusal()}, keepAlive);

        const std::string_view view(req.target().data(), req.target().size());
        if (!post && isBoard(view)) return answerBoard(view, version, keepAlive);
        std::string target(view);
        if (post) {
            stream_.expires_never();
            const bool posted = shared_.pool.tryPost([self = shared_from_this(), target = std::move(target),
                                                      body = std::move(req.body()), version, keepAlive] {
                HttpAnswer a;
                try {
                    a = answerPost(self->shared_.service, target, body, self->addr_, self->settings().maxTargetBytes);
                } catch (const std::exception& e) {
                    logLine("request failed: %s", e.what());
                    a = {200, kJsonType, refusal()};
                }
                net::post(self->stream_.get_executor(), [self, version, keepAlive, a = std::move(a)]() mutable {
                    self->respond(version, std::move(a), keepAlive);
                });
            });
            if (!posted) respond(version, {503, kJsonType, refusal()}, false);
            return;
        }
        if (answersAtOnce(target)) {
            // Served from memory in a few microseconds: cheaper here than two thread hand-overs.
            return respond(version, answer(target), keepAlive);
        }
        if (uploadsAtOnce(target)) return upload(target, version, keepAlive);
        stream_.expires_never();  // the worker's time is not the client's
        const bool posted = shared_.pool.tryPost(
            [self = shared_from_this(), target = std::move(target), version, keepAlive] {
                HttpAnswer a = self->answer(target);
                net::post(self->stream_.get_executor(), [self, version, keepAlive, a = std::move(a)]() mutable {
                    self->respond(version, std::move(a), keepAlive);
                });
            });
        if (!posted) respond(version, {503, kJsonType, refusal()}, false);
    }

    // An upload is checked here and its write queued for the next group commit; the rest (the
    // rank index and the answer) comes back to this loop once it is committed. No worker waits
    // for the commit, and the single writer thread does nothing but write.
    void upload(const std::string& target, unsigned version, bool keepAlive) {
        stream_.expires_never();  // the commit's time is not the client's
        const size_t q = target.find('?');
        auto reply = [self = shared_from_this(), version, keepAlive](std::string body) {
            self->respond(version, {200, kJsonType, std::move(body)}, keepAlive);
        };
        // Nothing of the session stays on the writer thread once the server may stop waiting.
        auto resume = [executor = stream_.get_executor(), shared = &shared_](std::function<void()> rest) {
            net::post(executor, std::move(rest));
            shared->inflight.end();
        };
        shared_.inflight.begin();
        bool queued = false;
        try {
            queued = shared_.service.handleAsync(endpointOf(std::string_view(target).substr(0, q)),
                                                 std::string_view(target).substr(q + 1), addr_, std::move(reply),
                                                 std::move(resume));
        } catch (const std::exception& e) {
            // Only when the write could not even be queued: nothing was answered then.
            logLine("request failed: %s", e.what());
            respond(version, {200, kJsonType, refusal()}, keepAlive);
        }
        if (!queued) shared_.inflight.end();
    }

    HttpAnswer answer(const std::string& target) {
        try {
            return answerRequest(shared_.service, target, addr_, settings().maxTargetBytes);
        } catch (const std::exception& e) {
            logLine("request failed: %s", e.what());
            return {200, kJsonType, refusal()};
        }
    }

    // The board answer, from memory, built straight into the connection's buffer.
    bool isBoard(std::string_view target) const {
        return shared_.service.boardsFromMemory() && target.size() <= settings().maxTargetBytes &&
               endpointOf(target.substr(0, target.find('?'))) == "getRankingList";
    }

    void answerBoard(std::string_view target, unsigned version, bool keepAlive) {
        const size_t q = target.find('?');
        if (q == std::string_view::npos) body_ = resultOnly(kRefused);
        else shared_.service.handleInto(body_, "getRankingList", target.substr(q + 1), addr_);
        send(version, 200, kJsonType, {}, keepAlive);
    }

    // The boards and the page, when they come from memory, need no worker.
    bool answersAtOnce(std::string_view target) const {
        if (!shared_.service.boardsFromMemory() || target.size() > settings().maxTargetBytes) return false;
        const std::string_view last = endpointOf(target.substr(0, target.find('?')));
        return last == "getRankingList" || last.empty() || last == "leaderboard" || last == "leaderboard.css";
    }

    bool uploadsAtOnce(std::string_view target) const {
        if (!shared_.service.uploadsFromMemory() || target.size() > settings().maxTargetBytes) return false;
        const size_t q = target.find('?');
        return q != std::string_view::npos && endpointOf(target.substr(0, q)) == "updatedata";
    }

    // The head is written into a buffer the connection keeps, and goes out with the body in one
    // gather write: no response object, no field list, no copy of the body.
    void respond(unsigned version, HttpAnswer answer, bool keepAlive) {
        body_ = std::move(answer.body);
        send(version, answer.status, answer.contentType, answer.disposition, keepAlive);
    }

    // Sends `body_`; it and the head stay untouched until the write is done.
    void send(unsigned version, int status, std::string_view type, std::string_view disposition, bool keepAlive) {
        head_.clear();
        appendResponseHead(head_, version, status, type, disposition, keepAlive, body_.size());
        stream_.expires_after(settings().writeTimeout);
        const std::array<net::const_buffer, 2> out{net::buffer(head_), net::buffer(body_)};
        net::async_write(stream_, out, [self = shared_from_this(), keepAlive](beast::error_code ec, size_t) {
            self->shared_.counters.answered++;
            if (ec) {
                if (ec == beast::error::timeout) self->shared_.counters.deadlineDrops++;
                return self->close();
            }
            if (!keepAlive) return self->close();
            self->waitForRequest();
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    std::string addr_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string head_;  // the answer's status line and headers, reused
    std::string body_;  // the answer's body, kept until it has left
    size_t requests_ = 0;
};

// A connection over a cap gets this answer and is closed.
void refuseConnection(tcp::socket&& socket) {
    static const std::string kBusy = [] {
        const std::string body = refusal();
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
               "Connection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
    stream->expires_after(std::chrono::seconds(1));
    net::async_write(*stream, net::buffer(kBusy), [stream](beast::error_code, size_t) {
        beast::error_code ignored;
        stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream->close();
    });
}

// Lets the process hold as many sockets as the hard limit allows.
void raiseDescriptorLimit() {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &rl);
    }
}

}  // namespace

void appendResponseHead(std::string& out, unsigned version, int status, std::string_view contentType,
                        std::string_view disposition, bool keepAlive, size_t contentLength) {
    const auto reason = http::obsolete_reason(static_cast<http::status>(status));
    char line[32];
    const int n = std::snprintf(line, sizeof line, "HTTP/%u.%u %03d ", version / 10, version % 10, status);
    out.append(line, static_cast<size_t>(n));
    out.append(reason.data(), reason.size());
    out += "\r\nContent-Type: ";
    out += contentType;
    if (!disposition.empty()) {
        out += "\r\nContent-Disposition: ";
        out += disposition;
    }
    // HTTP/1.1 keeps a connection unless told, 1.0 closes it unless told.
    if (version >= 11 && !keepAlive) out += "\r\nConnection: close";
    if (version < 11 && keepAlive) out += "\r\nConnection: keep-alive";
    const int m = std::snprintf(line, sizeof line, "\r\nContent-Length: %zu\r\n\r\n", contentLength);
    out.append(line, static_cast<size_t>(m));
}

HttpAnswer answerRequest(GameService& service, std::string_view target, std::string_view addr, size_t maxTargetBytes) {
    // The public page: "/" or ".../leaderboard" (a query is ignored), and its style sheet.
    if (target.size() <= maxTargetBytes) {
        const std::string_view path = target.substr(0, target.find('?'));
        const std::string_view last = endpointOf(path);
        if (last.empty() || last == "leaderboard")
            return {200, "text/html; charset=utf-8", *service.leaderboardPage()};
        if (last == "leaderboard.css")
            return {200, "text/css; charset=utf-8", std::string(leaderboardStyleSheet())};
        int64_t id = 0;
        Board board = Board::Score;
        if (parseReplayFileName(last, id, board)) {
            auto replay = service.verifiedReplay(id, board);
            if (!replay) return {404, kJsonType, refusal()};
            return {200, "application/octet-stream", std::move(*replay),
                    "attachment; filename=\"" + std::string(last) + "\""};
        }
    }
    return {200, kJsonType, answerTarget(service, target, addr, maxTargetBytes)};
}

HttpAnswer answerPost(GameService& service, std::string_view target, std::string_view body, std::string_view addr,
                      size_t maxTargetBytes) {
    if (target.size() > maxTargetBytes) return {200, kJsonType, refusal()};
    const size_t q = target.find('?');
    if (q == std::string_view::npos) return {200, kJsonType, refusal()};
    return {200, kJsonType, service.handlePost(endpointOf(target.substr(0, q)), target.substr(q + 1), body, addr)};
}

std::string answerTarget(GameService& service, std::string_view target, std::string_view addr, size_t maxTargetBytes) {
    if (target.size() > maxTargetBytes) return resultOnly(kRefused);
    const size_t q = target.find('?');
    if (q == std::string_view::npos) return resultOnly(kRefused);
    return service.handle(endpointOf(target.substr(0, q)), target.substr(q + 1), addr);
}

struct HttpServer::Impl {
    Impl(GameService& svc, HttpSettings s)
        : shared(svc, std::move(s)), loops(std::max<size_t>(shared.settings.ioThreads, 1)) {
        for (auto& l : loops) l = std::make_unique<net::io_context>(1);
        acceptor.emplace(*loops[0]);
    }

    void accept() {
        auto& loop = *loops[next++ % loops.size()];
        acceptor->async_accept(loop, [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
            if (ec) {
                // Out of descriptors or similar: pause briefly instead of spinning.
                logLine("accept failed: %s", ec.message().c_str());
                retry.emplace(*loops[0], std::chrono::milliseconds(50));
                retry->async_wait([this](beast::error_code e) {
                    if (!e) accept();
                });
                return;
            }
            shared.counters.accepted++;
            onAccepted(std::move(socket));
            accept();
        });
    }

    void onAccepted(tcp::socket socket) {
        beast::error_code ec;
        const auto peer = socket.remote_endpoint(ec);
        if (ec) return;
        socket.set_option(tcp::no_delay(true), ec);
        std::string addr = peer.address().to_string();
        // The connection lives on the loop its socket was accepted for; it starts there.
        const auto loop = socket.get_executor();
        if (!shared.limits.admit(addr)) {
            shared.counters.refused++;
            return net::post(loop, [s = std::make_shared<tcp::socket>(std::move(socket))]() mutable {
                refuseConnection(std::move(*s));
            });
        }
        auto session = std::make_shared<Session>(std::move(socket), shared, std::move(addr));
        net::post(loop, [session] { session->start(); });
    }

    Shared shared;
    std::vector<std::unique_ptr<net::io_context>> loops;
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> retry;
    size_t next = 0;
    std::atomic<bool> isRunning{false};
    std::atomic<bool> stopped{false};
};

HttpServer::HttpServer(GameService& service, HttpSettings settings)
    : impl_(std::make_unique<Impl>(service, std::move(settings))) {
    raiseDescriptorLimit();
}

HttpServer::~HttpServer() {
    stop();
    // Workers and the storage's writer may still post answers to the loops; they finish before
    // the loops go away.
    impl_->shared.pool.shutdown();
    impl_->shared.inflight.waitForNone();
}

int HttpServer::bind() {
    auto& s = impl_->shared.settings;
    beast::error_code ec;
    const auto address = net::ip::make_address(s.address, ec);
    if (ec) return -1;
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(s.port));
    auto& acc = *impl_->acceptor;
    acc.open(endpoint.protocol(), ec);
    if (ec) return -1;
    acc.set_option(net::socket_base::reuse_address(true), ec);
    acc.bind(endpoint, ec);
    if (ec) return -1;
    acc.listen(s.listenBacklog, ec);
    if (ec) return -1;
    return acc.local_endpoint().port();
}

bool HttpServer::run() {
    auto& impl = *impl_;
    if (!impl.acceptor->is_open() || impl.stopped) return false;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (auto& l : impl.loops) guards.push_back(net::make_work_guard(*l));
    net::post(*impl.loops[0], [&impl] { impl.accept(); });
    std::vector<std::thread> threads;
    for (size_t i = 1; i < impl.loops.size(); ++i) threads.emplace_back([&impl, i] { impl.loops[i]->run(); });
    impl.isRunning = true;
    impl.loops[0]->run();
    for (auto& t : threads) t.join();
    impl.isRunning = false;
    return true;
}

bool HttpServer::running() const { return impl_->isRunning; }

void HttpServer::stop() {
    if (!impl_ || impl_->stopped.exchange(true)) return;
    auto& impl = *impl_;
    net::post(*impl.loops[0], [&impl] {
        beast::error_code ignored;
        impl.acceptor->close(ignored);
    });
    for (auto& l : impl.loops) l->stop();
}

HttpStats HttpServer::stats() const {
    auto& c = impl_->shared.counters;
    return {c.accepted, c.refused, c.deadlineDrops, c.answered, impl_->shared.limits.open()};
}

}  // namespace vk::server
