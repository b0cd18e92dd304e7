/*
 * Runs the game server as a child process and plays the client against it. Gift codes are made by
 * a separate run of the same binary that ends before createCodes returns, and they reach the
 * server through the shared server.db. start() learns the port from the child's log and builds the
 * base URL that the requests use. Requests block the calling thread, which drains the main queue
 * until the answer arrives. Signed ones use a key computed here from the test master key, so no
 * registration is needed to get it.
 */
#include "tests/support/TestServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/base/MainQueue.h"
#include "net/NetUtil.h"
#include "platform/HttpClient.h"

namespace testserver {
namespace {

// Runs `argv` with its stdout or stderr on a pipe; the pid, and the reading end in `readFd`.
pid_t spawn(const std::vector<std::string>& args, int& readFd, bool captureStderr) {
    // The pointers borrow the strings of `args`, which outlive the fork. The list is built before
    // forking so that the child has only system calls left to make.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int p[2];
    if (::pipe(p) != 0) return -1;
    // A binary that cannot be run still gives a positive pid: the fork succeeds and the child
    // exits with 127. Callers notice by the exit status or by a pipe that closes without the
    // expected text.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The server ends with the test process, even one that crashed before its clean-up: an
        // orphan would hold the test's output open and keep the test runner waiting.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(p[1], captureStderr ? 2 : 1);
        ::close(p[0]);
        ::close(p[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(p[1]);
    // Since the parent has closed its copy of the writing end, read() reports the end once the
    // child's side is closed too.
    readFd = p[0];
    return pid;
}

// Reads `fd` until `needle` shows, the pipe closes or 10 s pass.
std::string readUntil(int fd, const std::string& needle) {
    // Text piles up over the reads, so a needle split between two of them is still found. Without
    // a match the caller gets whatever came and has to check it.
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text.find(needle) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd pf{fd, POLLIN, 0};
        // The short wait brings the loop back to its deadline even when the child prints nothing.
        if (::poll(&pf, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    return text;
}

// The folder must exist already, as opening the stream does not create it; both callers make it
// first.
std::string writeKeyFile(const std::string& folder) {
    const std::string path = folder + "/master.key";
    std::ofstream(path) << Server::kMasterKey << "\n";
    return path;
}

} // namespace

Server::Server() : http_(std::make_unique<platform::HttpClient>()) {
    http_->setTimeoutForConnect(5);
    http_->setTimeoutForRead(10);
}

Server::~Server() { stop(); }

std::vector<std::string> Server::createCodes(const std::string& binary, const std::string& folder, int pack,
                                             int count, std::string* error) {
    std::filesystem::create_directories(folder);
    int fd = -1;
    const pid_t pid = spawn({binary, "create-codes", "--pack", std::to_string(pack), "--count", std::to_string(count),
                             "--db", folder + "/server.db", "--master-key-file", writeKeyFile(folder), "--quiet"},
                            fd, false);
    std::vector<std::string> codes;
    if (pid <= 0) {
        if (error) *error = "cannot run " + binary;
        return codes;
    }
    std::string out;
    char buf[256];
    // Read to the end before waiting for the exit: a child blocked on a full pipe would never
    // finish.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = "create-codes failed";
        return {};
    }
    // Empty lines are skipped: "AAA\n\nBBB\n" gives AAA and BBB. Only lines closed by a newline
    // count.
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        if (nl > at) codes.push_back(out.substr(at, nl - at));
    return codes;
}

bool Server::start(const std::string& binary, const std::string& folder, std::string* error,
                   const std::vector<std::string>& extraArgs) {
    // One object holds at most one child, so an earlier server is ended before pid_ is
    // overwritten.
    stop();
    std::filesystem::create_directories(folder);
    int fd = -1;
    // Port 0 lets the system choose a free port, so servers of parallel tests do not collide.
    std::vector<std::string> args = {binary, "--db", folder + "/server.db", "--master-key-file", writeKeyFile(folder),
                                     "--port", "0", "--threads", "2", "--upload-interval-ms", "0",
                                     "--register-per-minute", "1000", "--codes-per-minute", "1000"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid_ = spawn(args, fd, true);
    if (pid_ <= 0) {
        if (error) *error = "cannot run " + binary;
        pid_ = -1;
        return false;
    }
    // Stopping at the address itself could cut the log before the port's digits had arrived.
    const std::string log = readUntil(fd, " workers");
    ::close(fd); // the server ignores SIGPIPE; later log lines are dropped
    const auto at = log.find("listening on 127.0.0.1:");
    if (at == std::string::npos) {
        if (error) *error = "the server did not come up: " + log;
        // The child may still be running without having reported its address, so it is ended here.
        stop();
        return false;
    }
    url_ = "http://127.0.0.1:" + std::to_string(std::atoi(log.c_str() + at + 23)) + "/";
    return true;
}

void Server::stop() {
    // The guard matters beyond saving work: kill() with pid -1 would signal every process this
    // user may signal. Waiting afterwards reaps the child and makes sure it has let go of the
    // database before another start().
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// HMAC-SHA256 of the id in decimal, as 64 lowercase hex digits; id 42 signs the text "42".
std::string Server::keyFor(int id) {
    const std::string message = std::to_string(id);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), kMasterKey, int(std::strlen(kMasterKey)), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), mac, &len);
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        // High half first: byte 0xA3 becomes "a3".
        hex += "0123456789abcdef"[mac[i] >> 4];
        hex += "0123456789abcdef"[mac[i] & 15];
    }
    return hex;
}

namespace {
// Sends a request and waits for its answer's body ("" unless it succeeded).
std::string waitFor(platform::HttpClient& http, platform::HttpRequest request) {
    // Shared with the handler because it may still be delivered after this function has given up,
    // when locals would be gone. The body is filled before `done` is set.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto body = std::make_shared<std::string>();
    request.handler = [done, body](const platform::HttpResponse& r) {
        if (r.succeeded) *body = r.bodyText();
        done->store(true);
    };
    http.send(std::move(request));
    // The handler is delivered through the main queue, which this thread drains.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Other work waiting in the main queue runs here as well. When time runs out, the body is
    // still empty.
    while (!done->load() && std::chrono::steady_clock::now() < end) {
        eng::MainQueue::instance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return *body;
}
} // namespace

std::string Server::get(const std::string& endpoint, const std::string& query) {
    return waitFor(*http_, {url_ + endpoint + "?" + NetUtil::base64(query), NetUtil::kTag, nullptr});
}

std::string Server::fetch(const std::string& path) { return waitFor(*http_, {url_ + path, "raw", nullptr}); }

int Server::post(const std::string& endpoint, const std::string& query, const std::string& body) {
    rapidjson::Document d;
    const std::string answer =
        waitFor(*http_, {url_ + endpoint + "?" + NetUtil::base64(query), NetUtil::kTag, nullptr, "", body});
    d.Parse(answer.c_str());
    // The order counts: members may be looked up only on an object. An empty body fails to parse,
    // so a failed request gives 0 too.
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("result") || !d["result"].IsInt()) return 0;
    return d["result"].GetInt();
}

int Server::call(const std::string& endpoint, const std::string& query, rapidjson::Document* answer) {
    rapidjson::Document local;
    // The caller's document is filled even when 0 is returned, and may then not be an object.
    rapidjson::Document& d = answer ? *answer : local;
    const std::string body = get(endpoint, query);
    d.Parse(body.c_str());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("result") || !d["result"].IsInt()) return 0;
    return d["result"].GetInt();
}

// `id` only selects the key; the query has to carry its own id field.
int Server::signedCall(int id, const std::string& endpoint, const std::string& query, rapidjson::Document* answer) {
    return call(endpoint, NetUtil::signedQuery(keyFor(id), endpoint, query), answer);
}

int Server::registerName(const std::string& name) {
    rapidjson::Document d;
    // Only result 1 with an integer id counts as registered.
    if (call("register", "name=" + name, &d) != 1 || !d.HasMember("id") || !d["id"].IsInt()) return 0;
    return d["id"].GetInt();
}

namespace {
// Starts with "&", so it must follow other fields: plane 10001 at level 3 gives
// "&planeid=10001&plevel=3".
std::string planeFields(int plane, int level) {
    return "&planeid=" + std::to_string(plane) + "&plevel=" + std::to_string(level);
}
} // namespace

int Server::uploadDistance(int id, int distance, int plane, int level) {
    return signedCall(id, "updatedata",
                      "id=" + std::to_string(id) + "&dis=" + std::to_string(distance) + planeFields(plane, level), nullptr);
}

// Uses the same endpoint as uploadDistance, with score and stage in place of dis.
int Server::uploadScore(int id, int score, int stage, int plane, int level) {
    return signedCall(id, "updatedata",
                      "id=" + std::to_string(id) + "&score=" + std::to_string(score) + "&stage=" +
                          std::to_string(stage) + planeFields(plane, level),
                      nullptr);
}

bool Server::boards(int id, rapidjson::Document& answer) {
    const std::string query = "id=" + std::to_string(id);
    // For id 0 the query still says id=0 but goes out without a signature.
    const int result = id == 0 ? call("getRankingList", query, &answer) : signedCall(id, "getRankingList", query, &answer);
    return result == 1;
}

} // namespace testserver
