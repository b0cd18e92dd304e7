/*
 * Runs HTTP jobs on up to kMaxParallel worker threads and posts the answers to the main queue.
 * send() queues a job, run() takes the first one whose lane is free, perform() calls transfer()
 * once per hop, and deliver() posts the handler with its response. mutex_ guards the queue, the
 * busy lanes, the idle count and the settings, and is released while a transfer runs. shutdown()
 * raises the stop and abort flags, joins the workers and then answers what is still queued.
 */
#include "platform/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <curl/curl.h>

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"

namespace platform {
namespace {

// curl's global setup belongs to the process, so all clients share this flag.
std::once_flag g_curlInit;

// What collect() works on: body is the response's own buffer, and over tells transfer() that the
// limit, not the network, ended the transfer.
struct Sink {
    eng::Bytes* body;
    size_t limit;
    bool over = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Checked before the insert, so the body never passes the limit: with a limit of 10 and 8
    // bytes held, a chunk of 2 is kept and a chunk of 3 aborts.
    if (sink->body->size() + n > sink->limit) {
        sink->over = true;
        return 0; // aborts the transfer
    }
    sink->body->insert(sink->body->end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
    return n;
}

// Scheme, host and port of an absolute URL, lower-cased, the port filled in from the scheme.
std::string originOf(const std::string& url) {
    // Returns an empty string when the URL cannot be parsed. With the default port filled in, an
    // http host without a port equals the same host with port 80.
    CURLU* u = curl_url();
    std::string origin;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = std::string(scheme) + "://" + host + ":" + port;
            for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return origin;
}

// curl calls this even while no data moves, which lets shutdown() end a stalled transfer.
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
    // curl reads a connect timeout of 0 as its own default, not as no wait, so the least is 1.
    connectTimeout_ = seconds > 0 ? seconds : 1;
}
void HttpClient::setTimeoutForRead(int seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A low-speed time of 0 would switch the stall check off in transfer().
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
void HttpClient::setMaxAnswerBytes(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    maxAnswerBytes_ = bytes > 0 ? bytes : 1;
}

void HttpClient::deliver(HttpHandler handler, HttpResponse response) {
    if (!handler) return;
    // Handler and response move into the closure, so it holds no reference to the job or to this
    // client.
    eng::MainQueue::instance().post(
        [h = std::move(handler), r = std::move(response)]() { h(r); });
}

namespace {
std::atomic<int> g_inFlight{0};
}

int HttpClient::requestsInFlight() { return g_inFlight.load(); }

void HttpClient::send(HttpRequest request) {
    // Counted until its handler has run on the main thread (every request gets exactly one call).
    g_inFlight.fetch_add(1);
    // The wrapper is never empty, so deliver() posts it even when the caller gave no handler and
    // the count still comes down. It drops after the handler, so the request counts as in flight
    // while its handler runs.
    request.handler = [h = std::move(request.handler)](const HttpResponse& r) {
        if (h) h(r);
        g_inFlight.fetch_sub(1);
    };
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
    // The settings are copied into the job under the lock, so a later setter does not touch
    // requests already queued.
    queue_.push_back(Job{std::move(request), connectTimeout_, readTimeout_, maxAnswerBytes_});
    // idle_ still includes a worker that was notified but has not woken, hence the comparison with
    // the queue length: 1 idle and 1 queued starts no thread, 1 idle and 2 queued starts one.
    if (idle_ < queue_.size() && workers_.size() < kMaxParallel) workers_.emplace_back([this] { run(); });
    lock.unlock();
    // Every worker checks: the one that can take the job depends on the lanes in use.
    wake_.notify_all();
}

// Searching from the front keeps the order within a lane while other jobs may overtake: with lane
// a busy and a queue of a, a and no lane, the third job is picked.
std::deque<HttpClient::Job>::iterator HttpClient::nextRunnable() {
    return std::find_if(queue_.begin(), queue_.end(), [this](const Job& j) {
        const std::string& lane = j.request.lane;
        return lane.empty() || std::find(busyLanes_.begin(), busyLanes_.end(), lane) == busyLanes_.end();
    });
}

void HttpClient::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        // The condition is tested again under the lock, so a worker whose job was taken by another
        // goes back to sleep.
        wake_.wait(lock, [this] { return stopping_ || nextRunnable() != queue_.end(); });
        --idle_;
        // Jobs still queued are left for shutdown() to answer.
        if (stopping_) return;
        // The lock has been held since the condition was true, so this cannot be end().
        auto it = nextRunnable();
        Job job = std::move(*it);
        queue_.erase(it);
        const std::string lane = job.request.lane;
        // Marked before the lock is released, or another worker could start the lane's next job
        // alongside this one.
        if (!lane.empty()) busyLanes_.push_back(lane);
        lock.unlock();
        HttpResponse r = perform(job);
        // Posted before the lane is freed, so the completions of one lane reach the main queue in
        // order.
        deliver(std::move(job.request.handler), std::move(r));
        lock.lock();
        if (!lane.empty()) busyLanes_.erase(std::find(busyLanes_.begin(), busyLanes_.end(), lane));
        if (!lane.empty()) {
            lock.unlock();
            wake_.notify_all(); // the lane's next request may go now
            lock.lock();
        }
    }
}

HttpResponse HttpClient::perform(const Job& job) {
    HttpResponse r;
    r.url = job.request.url;
    r.tag = job.request.tag;
    // The comparison is case-sensitive, so a scheme in capitals is refused as well.
    if (!startsWith(r.url, "http://") && !startsWith(r.url, "https://")) {
        r.error = "not an http(s) URL";
        eng::log("HttpClient: refused URL %s", r.url.c_str());
        return r;
    }
    // Each hop is compared with this first origin, not with the previous hop. An empty origin
    // refuses any redirect, since two unparsable URLs would otherwise compare equal.
    const std::string origin = originOf(r.url);
    std::string url = r.url;
    for (int hop = 0;; ++hop) {
        std::string next;
        const bool done = transfer(job, url, r, next);
        if (done || next.empty()) break;
        // A body is sent once, to the URL it was meant for.
        if (!job.request.body.empty()) {
            r.succeeded = false;
            r.error = "a POST is not redirected: " + next;
            eng::log("HttpClient: %s: %s", r.url.c_str(), r.error.c_str());
            return r;
        }
        // Only within the same scheme, host and port: the answer must come from the server asked.
        if (originOf(next) != origin || origin.empty()) {
            r.succeeded = false;
            r.error = "redirect to another scheme or host refused: " + next;
            eng::log("HttpClient: %s: %s", r.url.c_str(), r.error.c_str());
            return r;
        }
        // hop counts the redirects already followed: with a maximum of 5, hops 0 to 4 go on and a
        // sixth redirect fails.
        if (hop >= kMaxRedirects) {
            r.succeeded = false;
            r.error = "too many redirects";
            return r;
        }
        url = next;
        // collect() appends, so the redirect's own body would otherwise stand in front of the next
        // answer and count against its limit.
        r.body.clear();
    }
    return r;
}

bool HttpClient::transfer(const Job& job, const std::string& url, HttpResponse& r, std::string& redirect) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = "cannot create a transfer";
        return true;
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    Sink sink{&r.body, job.maxAnswerBytes};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_slist* headers = nullptr;
    if (job.request.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl keeps only the pointer, so the job must stay unchanged until the transfer ends. The
        // explicit size lets a body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.request.body.size()));
        headers = curl_slist_append(headers, ("Content-Type: " + job.request.contentType).c_str());
        headers = curl_slist_append(headers, "Expect:"); // no 100-continue round trip
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    // Keeps curl from using signals, which do not suit transfers on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L); // followed by perform(), checked first
    // Refuses early when the server announces the size; collect() catches an answer that grows
    // past the limit unannounced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.maxAnswerBytes));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(job.connectTimeout));
    // A stalled transfer (under 1 byte/s for the read timeout) is a timeout.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(job.readTimeout));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // The progress callback is off by default, and the abort flag is read only there.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abort_.get());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    char* location = nullptr;
    // curl gives the target as an absolute URL even when the server sent a relative one. The text
    // belongs to the handle, so it is copied before the cleanup. A 3xx without a target goes on as
    // a failed status.
    if (code == CURLE_OK && r.status >= 300 && r.status < 400 &&
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        redirect = location;
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (!redirect.empty()) return false;
    // Tested before the general failure, because curl reports the stop made by collect() as a mere
    // write error. The partial body is dropped.
    if (sink.over || code == CURLE_FILESIZE_EXCEEDED) {
        r.error = "answer larger than " + std::to_string(job.maxAnswerBytes) + " bytes";
        r.body.clear();
        r.succeeded = false;
        eng::log("HttpClient: %s failed: %s", r.url.c_str(), r.error.c_str());
    } else if (code != CURLE_OK) {
        // The buffer starts zeroed, so an empty first character means curl wrote no detail and the
        // generic text is used.
        r.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
        r.succeeded = false;
        eng::log("HttpClient: %s failed: %s", r.url.c_str(), r.error.c_str());
    } else if (r.status < 200 || r.status > 299) {
        r.error = "HTTP status " + std::to_string(r.status);
    } else {
        r.succeeded = true;
    }
    return true;
}

void HttpClient::shutdown() {
    std::deque<Job> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Makes a second call harmless, such as the destructor after an explicit shutdown.
        if (stopping_ && workers_.empty()) return;
        stopping_ = true;
        abort_->store(true);
        left.swap(queue_);
    }
    wake_.notify_all();
    // Joined without mutex_, which the workers need in order to see stopping_. workers_ cannot
    // grow meanwhile, since send() turns back once stopping_ is set.
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
    for (auto& job : left) {
        HttpResponse r;
        r.url = job.request.url;
        r.tag = job.request.tag;
        r.error = "cancelled: the HTTP client shut down";
        deliver(std::move(job.request.handler), std::move(r));
    }
}

} // namespace platform
