#include "platform/HttpClient.h"

#include <atomic>
#include <curl/curl.h>

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"

namespace platform {
namespace {

std::once_flag g_curlInit;

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<eng::Bytes*>(user);
    body->insert(body->end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size * count);
    return size * count;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0; // non-zero aborts the transfer
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

} // namespace

HttpClient& HttpClient::instance() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() : abort_(std::make_shared<std::atomic<bool>>(false)) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Completions are posted to the main queue until shutdown; make sure it outlives us.
    eng::MainQueue::instance();
}

HttpClient::~HttpClient() { shutdown(); }

void HttpClient::setTimeoutForConnect(int seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    connectTimeout_ = seconds > 0 ? seconds : 1;
}
void HttpClient::setTimeoutForRead(int seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    readTimeout_ = seconds > 0 ? seconds : 1;
}
int HttpClient::getTimeoutForConnect() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connectTimeout_;
}
int HttpClient::getTimeoutForRead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return readTimeout_;
}

void HttpClient::deliver(HttpHandler handler, HttpResponse response) {
    if (!handler) return;
    eng::MainQueue::instance().post(
        [h = std::move(handler), r = std::move(response)]() { h(r); });
}

void HttpClient::send(HttpRequest request) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) {
        lock.unlock();
        HttpResponse r;
        r.url = request.url;
        r.tag = request.tag;
        r.error = "the HTTP client is shut down";
        deliver(std::move(request.handler), std::move(r));
        return;
    }
    queue_.push_back(Job{std::move(request), connectTimeout_, readTimeout_});
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    lock.unlock();
    wake_.notify_one();
}

void HttpClient::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        HttpResponse r = perform(job);
        deliver(std::move(job.request.handler), std::move(r));
    }
}

HttpResponse HttpClient::perform(const Job& job) {
    HttpResponse r;
    r.url = job.request.url;
    r.tag = job.request.tag;
    if (!startsWith(r.url, "http://") && !startsWith(r.url, "https://")) {
        r.error = "not an http(s) URL";
        eng::log("HttpClient: refused URL %s", r.url.c_str());
        return r;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = "cannot create a transfer";
        return r;
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(job.connectTimeout));
    // A stalled transfer (under 1 byte/s for the read timeout) is a timeout.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(job.readTimeout));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abort_.get());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        r.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
        r.succeeded = false;
        eng::log("HttpClient: %s failed: %s", r.url.c_str(), r.error.c_str());
    } else if (r.status < 200 || r.status > 299) {
        r.error = "HTTP status " + std::to_string(r.status);
    } else {
        r.succeeded = true;
    }
    return r;
}

void HttpClient::shutdown() {
    std::deque<Job> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && !worker_.joinable()) return;
        stopping_ = true;
        abort_->store(true);
        left.swap(queue_);
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    for (auto& job : left) {
        HttpResponse r;
        r.url = job.request.url;
        r.tag = job.request.tag;
        r.error = "cancelled: the HTTP client shut down";
        deliver(std::move(job.request.handler), std::move(r));
    }
}

} // namespace platform
