// Checking a run's replay with the game's own simulation: each replay is flown by the game binary
// headless ("--verify-replay"), in a process of its own with a CPU-time limit, a wall-clock limit,
// no core files and a cap on what it may write, so a replay that crashes the game or runs forever
// costs that one process and never the server. A small pool of workers runs the checks one job
// after another; the result goes to the caller's callback on the worker's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vk::server {

struct VerifierSettings {
    std::string command;   // the game binary; empty: replays are kept but never checked
    std::string assets;    // its --assets folder ("" for its default)
    std::string scratch;   // where each run gets its replay file and data folder ("" = the temp folder)
    size_t workers = 2;
    std::chrono::seconds cpuLimit{60};
    std::chrono::seconds wallLimit{180};
    size_t maxOutputBytes = 64 * 1024;
    size_t queueLimit = 10000;
};

struct VerifyResult {
    enum class Kind {
        Verified, // the replay flew as recorded: the fields below say what it reached
        Desync,   // it does not fly as recorded (edited, or not this game's)
        Refused,  // the game refused it (another version or content, not a replay)
        Failed,   // the game crashed, ran out of time, or said nothing that could be read
        Cancelled, // cut short by the server's stop: no verdict, the check is still due
    };
    Kind kind = Kind::Failed;
    std::string kindName;  // "endless" or "stage"
    std::string endedBy;   // "tally", "victory", ... or "" when the recording was not an ended battle
    int64_t score = 0, distance = 0, stage = 0, player = 0;
    std::string detail;    // what the game printed, or why it failed
    // Failed through the machine, not the replay (the wall clock on a loaded machine, no process
    // or folder to run in): worth another try.
    bool transient = false;
};

// Reads the verifier's output and exit status (exposed for the tests).
VerifyResult parseVerifierOutput(const std::string& output, int exitCode, bool killedByTimeout, int signal);

// Runs one check now, on the calling thread. When `cancel` turns true (the server stops) the game
// is killed within a second and the result is Cancelled.
VerifyResult runVerifier(const VerifierSettings& settings, const std::string& replay,
                         const std::atomic<bool>* cancel = nullptr);

// Jobs by key, each queued at most once at a time.
class VerifierPool {
public:
    using Job = std::function<void()>;
    VerifierPool(size_t workers, size_t queueLimit);
    ~VerifierPool();  // runs what is queued no more; waits for the jobs in progress
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // False when the key is queued or running already, or the queue is full.
    bool submit(const std::string& key, Job job);
    // Waits until nothing is queued or running (tests).
    void drain();
    size_t pending();

private:
    void work();

    std::mutex mu_;
    std::condition_variable wake_, idle_;
    std::deque<std::pair<std::string, Job>> queue_;
    std::set<std::string> keys_;
    size_t running_ = 0;
    size_t limit_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vk::server
