#include "http_server.h"

#include "log.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <condition_variable>
#include <deque>
#include <thread>

namespace vk::server {
namespace {

// Fixed number of workers and a bounded queue: when it is full the accept loop waits,
// so excess clients queue in the kernel backlog instead of in our memory.
class BoundedPool final : public httplib::TaskQueue {
public:
    BoundedPool(size_t threads, size_t limit) : limit_(std::max<size_t>(limit, 1)) {
        for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i) workers_.emplace_back([this] { work(); });
    }
    ~BoundedPool() override = default;

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mu_);
        notFull_.wait(lock, [&] { return jobs_.size() < limit_ || shutdown_; });
        jobs_.push_back(std::move(fn));
        notEmpty_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mu_);
            shutdown_ = true;
        }
        notEmpty_.notify_all();
        notFull_.notify_all();
        for (auto& t : workers_) t.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mu_);
                notEmpty_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                if (jobs_.empty()) return;  // shut down and drained
                fn = std::move(jobs_.front());
                jobs_.pop_front();
            }
            notFull_.notify_one();
            fn();
        }
    }

    size_t limit_;
    std::mutex mu_;
    std::condition_variable notEmpty_, notFull_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    bool shutdown_ = false;
};

// httplib fixes its listen backlog at 5; Linux lets a listening socket be given a larger one.
class Server final : public httplib::Server {
public:
    void widenBacklog(int backlog) {
        const auto sock = svr_sock_.load();
        if (sock != INVALID_SOCKET) ::listen(sock, backlog);
    }
};

std::string_view endpointOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string answerTarget(GameService& service, std::string_view target, std::string_view addr, size_t maxTargetBytes) {
    if (target.size() > maxTargetBytes) return resultOnly(kRefused);
    const size_t q = target.find('?');
    if (q == std::string_view::npos) return resultOnly(kRefused);
    return service.handle(endpointOf(target.substr(0, q)), target.substr(q + 1), addr);
}

struct HttpServer::Impl {
    Impl(GameService& svc, HttpSettings s) : service(svc), settings(std::move(s)) {}
    GameService& service;
    HttpSettings settings;
    Server server;
};

HttpServer::HttpServer(GameService& service, HttpSettings settings)
    : impl_(std::make_unique<Impl>(service, std::move(settings))) {
    auto& s = impl_->settings;
    auto& svr = impl_->server;
    svr.new_task_queue = [threads = s.threads, limit = s.queueLimit] { return new BoundedPool(threads, limit); };
    svr.set_tcp_nodelay(true);
    svr.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    svr.set_read_timeout(s.readTimeoutSec, 0);
    svr.set_write_timeout(s.readTimeoutSec, 0);
    svr.set_keep_alive_timeout(s.keepAliveTimeoutSec);
    svr.set_keep_alive_max_count(s.keepAliveMaxRequests);
    svr.set_payload_max_length(1024);  // the protocol has no request bodies

    // Every request is answered here, before httplib's routing and parameter parsing.
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        auto& self = *impl_;
        if (req.method == "GET") {
            res.set_content(answerTarget(self.service, req.target, req.remote_addr, self.settings.maxTargetBytes),
                            "application/json; charset=utf-8");
        } else {
            res.status = 405;
            res.set_content(resultOnly(kRefused), "application/json; charset=utf-8");
        }
        return httplib::Server::HandlerResponse::Handled;
    });
    // Requests httplib refuses itself (over-long target or headers, bodies): still a JSON refusal.
    svr.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
            res.set_content(resultOnly(kRefused), "application/json; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }));
    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 200;
        res.set_content(resultOnly(kRefused), "application/json; charset=utf-8");
    });
}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind() {
    auto& s = impl_->settings;
    int port = s.port;
    if (port == 0) {
        port = impl_->server.bind_to_any_port(s.address);
        if (port <= 0) return -1;
    } else if (!impl_->server.bind_to_port(s.address, port)) {
        return -1;
    }
    impl_->server.widenBacklog(s.listenBacklog);
    return port;
}

bool HttpServer::run() { return impl_->server.listen_after_bind(); }

bool HttpServer::running() const { return impl_->server.is_running(); }

void HttpServer::stop() {
    if (impl_ && impl_->server.is_running()) impl_->server.stop();
}

}  // namespace vk::server
