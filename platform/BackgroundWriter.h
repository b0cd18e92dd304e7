// Writes files off the calling thread. Each write replaces its file atomically (writeFileAtomic:
// temporary file, flush to disk, rename); writes happen in the order they were handed over, and a
// newer version of a file replaces one that is still waiting, so a burst of saves costs one write.
// The thread runs only while there is work and is joined once it is idle, so an idle writer owns
// no thread (a forked child can write again). Results are not reported from the writer thread:
// the owner takes them on its own thread (takeResults), and `wake` tells it when one is ready.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileService.h"

namespace platform {

class BackgroundWriter {
public:
    struct Result {
        std::string path;
        bool ok = false;
        std::string error; // why it failed
    };

    // `wake` runs on the writer thread after each finished write; it must be cheap and thread-safe
    // (posting to the main queue, for instance).
    explicit BackgroundWriter(std::function<void()> wake = {});
    // Waits up to `exitLimit` for pending writes; a write still running after that (a disk that
    // hangs) finishes on its own and the old file stays intact until its rename.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Hands over the new contents of `path`; returns at once.
    void write(std::string path, std::vector<uint8_t> bytes);
    // Blocks until every write handed over so far has finished, or `limit` has passed; true when
    // all finished.
    bool flush(std::chrono::milliseconds limit = kExitLimit);
    // Finished writes since the last call, oldest first (superseded versions produce none).
    std::vector<Result> takeResults();
    // The byte writer used by writes handed over from now on (tests simulate failing disks).
    void setChunkWriter(ChunkWriter writer);

    static constexpr std::chrono::milliseconds kExitLimit{3000};

private:
    struct State;
    static void run(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace platform
