/*
 * Turns one replay into a verdict by running the game as a child process, and separately offers a
 * small thread pool for such jobs. runVerifier() writes the replay into a fresh folder, spawns the
 * game, reads its standard output through a pipe until it ends or a limit is met, reaps the
 * process, removes the folder and lets parseVerifierOutput() judge text and exit status. The pool
 * knows nothing of replays: it runs any callable, and one mutex guards its queue, keys and
 * counters.
 */
#include "replay_verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vk::server {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr rlim_t kMaxWrittenBytes = 64u << 20;  // the game's log and settings, nothing more

// The leading space and the = make the key match as a whole word, so score is not found inside
// highscore=5. The last field has no space after it; find() then gives npos and substr() takes the
// rest. A missing or empty value returns false.
bool field(const std::string& line, const char* key, std::string& value) {
    const std::string k = std::string(" ") + key + "=";
    const size_t at = line.find(k);
    if (at == std::string::npos) return false;
    const size_t start = at + k.size();
    value = line.substr(start, line.find(' ', start) - start);
    return !value.empty();
}

bool number(const std::string& line, const char* key, int64_t& out) {
    std::string v;
    if (!field(line, key, v)) return false;
    char* end = nullptr;
    // strtoll() sets errno on overflow but does not clear it on success, so an older error would
    // make a good number fail.
    errno = 0;
    out = std::strtoll(v.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

std::string lineStarting(const std::string& text, const char* prefix) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line;
    return {};
}

// A folder of its own for one run: the replay file and the game's writable folder.
std::string makeRunFolder(const VerifierSettings& s) {
    std::error_code ec;
    const fs::path base = s.scratch.empty() ? fs::temp_directory_path(ec) : fs::path(s.scratch);
    fs::create_directories(base, ec);
    std::string tmpl = (base / "vk-verify-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return {};
    return tmpl;
}

// A list of what to keep, so a new server setting stays out unless it is added here. LC_ has no =
// because it stands for a family of variables.
bool passedOn(const char* var) {
    static constexpr const char* kNames[] = {"PATH=", "HOME=", "LANG=", "LC_", "TZ=", "TMPDIR=",
                                             "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="};
    for (const char* n : kNames)
        if (std::strncmp(var, n, std::strlen(n)) == 0) return true;
    return false;
}

struct Child {
    pid_t pid = -1;
    int out = -1;
};

// Starts the game on `file` with the limits set in the child before it runs anything.
Child spawn(const VerifierSettings& s, const std::string& file, const std::string& data) {
    std::vector<std::string> args = {s.command, "--headless", "--verify-replay", file, "--data", data};
    if (!s.assets.empty()) {
        args.push_back("--assets");
        args.push_back(s.assets);
    }
    // argv and envp point into strings of this function and are finished before fork(): another
    // thread may hold the allocator's lock at that moment, and a child that allocates could then
    // wait for ever.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Only what a headless run needs: the server's own settings (keys, database addresses) stay
    // out of a process that reads outside input.
    std::vector<std::string> envText;
    for (char** e = environ; e && *e; ++e)
        if (passedOn(*e)) envText.emplace_back(*e);
    envText.emplace_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const rlim_t cpu = static_cast<rlim_t>(std::max<int64_t>(1, s.cpuLimit.count()));
    const int maxFd = static_cast<int>(std::clamp<long>(::sysconf(_SC_OPEN_MAX), 1024, 1 << 20));

    int pipefd[2];
    // O_CLOEXEC keeps a game started by another worker at the same time from inheriting this write
    // end, which would hold back end of file. dup2() clears the flag on descriptor 1, so this game
    // keeps its copy.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return {};
    }
    if (pid == 0) {
        // The child: only calls that are safe after fork() in a threaded process, then exec.
        ::setpgid(0, 0);
        // The server blocks its stop signals and ignores SIGPIPE; the game must not inherit that.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(pipefd[1], 1);
        ::dup2(null, 2);
        // The soft limit raises SIGXCPU and the hard limit, a second later, SIGKILL;
        // parseVerifierOutput() reads both as the CPU limit.
        const rlimit cpuLimit{cpu, cpu + 1};
        const rlimit noCore{0, 0};
        const rlimit written{kMaxWrittenBytes, kMaxWrittenBytes};
        ::setrlimit(RLIMIT_CPU, &cpuLimit);
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &written);
        // Sockets and files of the server (asio opens its sockets without close-on-exec): a
        // check must not hold a player's connection or the listening port open while it runs.
        if (::close_range(3, ~0u, 0) != 0)
            for (int fd = 3; fd < maxFd; ++fd) ::close(fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Also set here: a stop right after the fork must find the group even before the child has
    // run (it fails harmlessly once the child has exec'ed, having set it itself).
    ::setpgid(pid, pid);
    ::close(pipefd[1]);
    return {pid, pipefd[0]};
}

// Reaps the child if it ends before `deadline` (or a cancel).
template <typename Cancelled>
bool exitsBy(pid_t pid, Clock::time_point deadline, const Cancelled& cancelled, int& status) {
    // A false result leaves the child unreaped, and the caller has to finish it. An error other
    // than EINTR counts as ended.
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline || cancelled()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// Outside causes are tested before the text: timeout, signal, then exit code and verdict line.
// Kind starts as Failed, so branches that only set detail report a failure. Exit 1 is a desync
// only with a matching line; otherwise it ends as "exit 1 without a verdict".
VerifyResult parseVerifierOutput(const std::string& output, int exitCode, bool killedByTimeout, int signal) {
    VerifyResult r;
    if (killedByTimeout) {
        r.detail = "ran past its time limit";
        r.transient = true;
        return r;
    }
    if (signal != 0) {
        r.detail = signal == SIGXCPU || signal == SIGKILL ? "ran past its CPU-time limit"
                                                          : std::string("crashed (") + strsignal(signal) + ")";
        return r;
    }
    if (exitCode == 1) {
        const std::string line = lineStarting(output, "replay: desync");
        if (!line.empty() || !lineStarting(output, "replay: the run stopped").empty()) {
            r.kind = VerifyResult::Kind::Desync;
            r.detail = line.empty() ? lineStarting(output, "replay: the run stopped") : line;
            return r;
        }
    }
    if (exitCode == 3) {
        r.kind = VerifyResult::Kind::Refused;
        r.detail = "refused by the game";
        return r;
    }
    const std::string line = lineStarting(output, "replay: verified ");
    if (exitCode != 0 || line.empty()) {
        r.detail = "exit " + std::to_string(exitCode) + " without a verdict";
        return r;
    }
    std::string end;
    // Fields read before a missing one stay filled in, so they mean something only when kind is
    // Verified.
    if (!field(line, "kind", r.kindName) || !field(line, "end", end) || !number(line, "score", r.score) ||
        !number(line, "distance", r.distance) || !number(line, "stage", r.stage) || !number(line, "player", r.player)) {
        r.detail = "unreadable verdict: " + line;
        return r;
    }
    r.endedBy = end;
    r.kind = VerifyResult::Kind::Verified;
    r.detail = line;
    return r;
}

VerifyResult runVerifier(const VerifierSettings& s, const std::string& replay, const std::atomic<bool>* cancel) {
    VerifyResult failed;
    failed.transient = true;
    const std::string folder = makeRunFolder(s);
    if (folder.empty()) {
        failed.detail = "no folder to run in";
        return failed;
    }
    const std::string file = folder + "/run.replay";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(replay.data(), static_cast<std::streamsize>(replay.size()));
        if (!out) failed.detail = "cannot write the replay";
    }
    Child child = failed.detail.empty() ? spawn(s, file, folder + "/data") : Child{};
    if (child.pid < 0) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        if (failed.detail.empty()) failed.detail = "cannot start " + s.command;
        return failed;
    }
    std::string output;
    bool timedOut = false;
    const auto deadline = Clock::now() + s.wallLimit;
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    // poll() waits at most 1000 ms at a time so that a cancel is noticed soon. A cancel also sets
    // timedOut, which sends it down the same kill path.
    for (char buf[4096];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || cancelled()) {
            timedOut = true;
            break;
        }
        pollfd p{child.out, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1000))) < 0 && errno != EINTR) break;
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(child.out, buf, sizeof buf);
        if (n <= 0) break;
        // Past the cap the output is still read but dropped, since a full pipe would block the
        // game. With a cap of 65536 and 64000 bytes held, a read of 4096 adds 1536.
        if (output.size() < s.maxOutputBytes)
            output.append(buf, std::min(static_cast<size_t>(n), s.maxOutputBytes - output.size()));
    }
    ::close(child.out);
    int status = 0;
    // Its output can end before it does (a run that closed it, or hangs on the way out).
    if (!timedOut) timedOut = !exitsBy(child.pid, deadline, cancelled, status);
    if (timedOut) {
        ::kill(-child.pid, SIGKILL);
        // The kill above goes to the negative pid, the whole process group, so helpers of the game
        // end too. Waiting then reaps the child before its folder is deleted.
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    // Checked again here, so a cancel that arrives after the game ended still gives no verdict.
    if (cancelled()) {
        failed.kind = VerifyResult::Kind::Cancelled;
        failed.detail = "stopped with the server";
        return failed;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return parseVerifierOutput(output, code, timedOut, timedOut ? 0 : sig);
}

// Zero workers would leave jobs waiting for ever, so the least is 1. threads_ is declared last in
// the class, so the mutex, queue and flags exist before a worker uses them.
VerifierPool::VerifierPool(size_t workers, size_t queueLimit) : limit_(std::max<size_t>(queueLimit, 1)) {
    for (size_t i = 0; i < std::max<size_t>(workers, 1); ++i) threads_.emplace_back([this] { work(); });
}

VerifierPool::~VerifierPool() {
    {
        std::lock_guard lock(mu_);
        // Set under the lock, or a worker that has just tested the condition could miss the
        // wake-up and join() would never return.
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

bool VerifierPool::submit(const std::string& key, Job job) {
    {
        std::lock_guard lock(mu_);
        // insert() comes last in the test, so a job refused for stopping or a full queue leaves no
        // key behind.
        if (stopping_ || queue_.size() >= limit_ || !keys_.insert(key).second) return false;
        queue_.emplace_back(key, std::move(job));
    }
    wake_.notify_one();
    return true;
}

void VerifierPool::drain() {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
}

size_t VerifierPool::pending() {
    std::lock_guard lock(mu_);
    return queue_.size() + running_;
}

void VerifierPool::work() {
    for (;;) {
        std::pair<std::string, Job> job;
        {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            // Raised under the same lock as the pop, so drain() cannot see an empty queue and no
            // running job in between.
            ++running_;
        }
        try {
            job.second();
        } catch (...) {
            // A job reports its own failures; nothing may end the worker.
        }
        {
            std::lock_guard lock(mu_);
            --running_;
            // The key is held until the job has ended, so submit() refuses it even from within
            // that job.
            keys_.erase(job.first);
        }
        idle_.notify_all();
    }
}

}  // namespace vk::server
