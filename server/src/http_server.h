// HTTP front of the game service (cpp-httplib).
#pragma once

#include "service.h"

#include <memory>
#include <string>

namespace vk::server {

struct HttpSettings {
    std::string address = "127.0.0.1";
    int port = 9000;  // 0 picks a free port
    size_t threads = 8;
    size_t queueLimit = 1024;  // accepted connections waiting for a worker
    size_t maxTargetBytes = 2048;
    int readTimeoutSec = 3;
    int keepAliveTimeoutSec = 3;
    size_t keepAliveMaxRequests = 1000;
    int listenBacklog = 1024;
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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Answer for one request target ("/updatedata?<base64>"), shared by the HTTP layer and the fuzz target.
std::string answerTarget(GameService& service, std::string_view target, std::string_view clientAddress,
                         size_t maxTargetBytes);

}  // namespace vk::server
