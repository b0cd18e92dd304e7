// Writes off the calling thread: order across files, a newer version replacing a waiting one,
// failures reported to the owner, flush bounded by its limit; and reading that tells a missing
// file from one that cannot be read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "TestSupport.h"
#include "platform/BackgroundWriter.h"

using platform::BackgroundWriter;
using pftest::TempDir;

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A chunk writer that holds every write until opened, recording the order of the files.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // Counts write calls that have begun and is not lowered again, so waitForWriter only tells
    // when the first one has arrived.
    int waiting = 0;
    std::vector<std::string> order; // file contents in the order they were written
    platform::ChunkWriter writer() {
        // The lambda keeps a pointer to this Gate, so the Gate must outlive the BackgroundWriter
        // that uses it.
        return [this](int fd, const uint8_t* data, size_t size) -> ssize_t {
            std::unique_lock<std::mutex> lock(m);
            ++waiting;
            cv.notify_all();
            // Waiting gives up the mutex, which lets waitForWriter and release take it while the
            // writer thread is held.
            cv.wait(lock, [this] { return open; });
            order.emplace_back(reinterpret_cast<const char*>(data), size);
            return ::write(fd, data, size);
        };
    }
    void waitForWriter() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return waiting > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

} // namespace

TEST(BackgroundWriter, WritesInOrderAndANewerVersionReplacesAWaitingOne) {
    TempDir dir;
    Gate gate;
    std::atomic<int> wakes{0};
    {
        BackgroundWriter w([&wakes] { ++wakes; });
        w.setChunkWriter(gate.writer());
        w.write(dir.path() + "a", bytes("a1"));
        // Without this wait a newer version could replace a1 while it was still queued, and the
        // order checked below would not be certain.
        gate.waitForWriter(); // a1 is being written; the rest waits
        w.write(dir.path() + "b", bytes("b1"));
        w.write(dir.path() + "a", bytes("a2"));
        w.write(dir.path() + "a", bytes("a3"));
        EXPECT_FALSE(w.flush(std::chrono::milliseconds(20))) << "held by the gate";
        gate.release();
        EXPECT_TRUE(w.flush());
        auto results = w.takeResults();
        // Four writes give three results: a2 was replaced while waiting and is not reported on its
        // own.
        ASSERT_EQ(results.size(), 3u);
        for (const auto& r : results) EXPECT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(w.takeResults().empty()) << "each result is taken once";
        EXPECT_EQ(wakes.load(), 3);
    }
    // The inner scope has ended the writer, so the order can be read without the gate's mutex.
    EXPECT_EQ(gate.order, (std::vector<std::string>{"a1", "b1", "a3"})) << "a3 took the place of a2, after b1";
    EXPECT_EQ(dir.get("a"), "a3");
    EXPECT_EQ(dir.get("b"), "b1");
}

TEST(BackgroundWriter, AFailedWriteIsReportedAndLeavesTheOldFile) {
    TempDir dir;
    dir.put("save", "old");
    BackgroundWriter w;
    w.setChunkWriter([](int, const uint8_t*, size_t) -> ssize_t {
        // The reported error text depends on errno, so the fake sets it as a real failing write
        // would.
        errno = ENOSPC;
        return -1;
    });
    w.write(dir.path() + "save", bytes("new"));
    // True means that the queue was worked off in time, not that the write succeeded.
    EXPECT_TRUE(w.flush());
    auto results = w.takeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_NE(results[0].error.find("No space left"), std::string::npos) << results[0].error;
    EXPECT_EQ(dir.get("save"), "old");

    // The destructor waits for what was handed over.
    auto* later = new BackgroundWriter;
    // There is no flush here, so the file can hold the new text only if the delete waits for the
    // write.
    later->write(dir.path() + "save", bytes("newer"));
    delete later;
    EXPECT_EQ(dir.get("save"), "newer");
}

TEST(ReadWholeFile, TellsAMissingFileFromOneThatCannotBeRead) {
    TempDir dir;
    dir.put("file", "text");
    std::filesystem::create_directory(dir.path() + "folder");
    std::filesystem::create_symlink("loop", dir.path() + "loop");
    // The link itself exists while its target does not. A plain open reports both this and an
    // absent name as not found, yet only the absent one may count as Missing.
    std::filesystem::create_symlink("nowhere/x", dir.path() + "dangling");
    ::mkfifo((dir.path() + "pipe").c_str(), 0644);
    using S = platform::ReadStatus;
    const std::pair<const char*, S> cases[] = {
        {"file", S::Ok},        {"absent", S::Missing}, {"folder", S::Unreadable},
        {"loop", S::Unreadable}, {"dangling", S::Unreadable}, {"pipe", S::Unreadable},
    };
    for (const auto& [name, status] : cases) {
        SCOPED_TRACE(name);
        // Old content in the buffer shows that a failed read empties it.
        eng::Bytes out{1, 2};
        std::string why;
        EXPECT_EQ(platform::readWholeFile(dir.path() + name, out, &why), status);
        // Something occupies the name in each case but the absent one, even where it cannot be
        // read.
        EXPECT_EQ(platform::pathTaken(dir.path() + name), status != S::Missing);
        if (status == S::Ok) EXPECT_EQ(std::string(out.begin(), out.end()), "text");
        else EXPECT_TRUE(out.empty());
        if (status == S::Unreadable) EXPECT_NE(why.find(name), std::string::npos) << why;
    }
}
