// One suite for every storage back end.
#include "backends.h"
#include "record_cache.h"
#include "service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <map>
#include <random>
#include <algorithm>
#include <set>
#include <thread>

namespace vk::server::test {
namespace {

class StorageTest : public ::testing::TestWithParam<StorageKind> {
protected:
    void SetUp() override {
        std::string skip;
        handle_ = StorageHandle::open(GetParam(), skip);
        if (!handle_) GTEST_SKIP() << skip;
    }
    Storage& db() { return handle_->storage(); }
    std::unique_ptr<StorageHandle> handle_;
};

TEST_P(StorageTest, RegistersUniqueNamesVerbatim) {
    const std::string tricky = "飞'); DROP TABLE players;-- \"x\" \\ %_";
    const auto a = db().registerPlayer(tricky, 1);
    ASSERT_TRUE(a);
    EXPECT_GT(*a, 0);
    EXPECT_FALSE(db().registerPlayer(tricky, 2));
    const auto b = db().registerPlayer("飞行员", 3);
    ASSERT_TRUE(b);
    EXPECT_NE(*a, *b);
    auto row = db().player(*a);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, tricky);
    EXPECT_EQ(row->score, 0);
    EXPECT_FALSE(db().player(*b + 1000));
}

TEST_P(StorageTest, KeepsOnlyTheBestScoreAndDistance) {
    const int64_t id = *db().registerPlayer("p", 0);
    EXPECT_EQ(db().updateScore({id, 500, 3, 10001, 4, 10}), UpdateOutcome::Improved);
    EXPECT_EQ(db().updateScore({id, 400, 9, 10002, 9, 20}), UpdateOutcome::NotBetter);
    EXPECT_EQ(db().updateScore({id, 500, 9, 10002, 9, 30}), UpdateOutcome::NotBetter);
    EXPECT_EQ(db().updateDistance({id, 7000, 10003, 5, 40}), UpdateOutcome::Improved);
    EXPECT_EQ(db().updateDistance({id, 6999, 10004, 6, 50}), UpdateOutcome::NotBetter);
    EXPECT_EQ(db().updateScore({id + 99, 900, 1, 10001, 1, 60}), UpdateOutcome::UnknownPlayer);
    EXPECT_EQ(db().updateDistance({id + 99, 900, 10001, 1, 60}), UpdateOutcome::UnknownPlayer);
    const auto row = *db().player(id);
    EXPECT_EQ(row.score, 500);
    EXPECT_EQ(row.stage, 3);
    EXPECT_EQ(row.scoreAt, 10);
    EXPECT_EQ(row.distance, 7000);
    EXPECT_EQ(row.distAt, 40);
    EXPECT_EQ(row.planeid, 10003);
    EXPECT_EQ(row.plevel, 5);
}

// Many uploads at once are committed in groups; each caller still gets its own outcome, and
// writes to one player inside a group apply in order (keep-best holds).
TEST_P(StorageTest, ConcurrentUploadsKeepTheBestWithTheirOwnOutcomes) {
    constexpr int kPlayers = 20, kThreads = 16, kRounds = 50;
    std::vector<int64_t> ids;
    for (int i = 0; i < kPlayers; ++i) ids.push_back(*db().registerPlayer("g" + std::to_string(i), 0));
    std::atomic<int> improved{0}, unknown{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                const int64_t id = ids[static_cast<size_t>((t + r) % kPlayers)];
                const int64_t value = r * kThreads + t + 1;  // all distinct
                const auto s = db().updateScore({id, value, value % 7, 10001, 1, value});
                const auto d = db().updateDistance({id, value, 10002, 2, value});
                for (auto o : {s, d}) {
                    if (o == UpdateOutcome::Improved) improved++;
                    if (o == UpdateOutcome::UnknownPlayer) wrong++;
                }
                if (db().updateScore({ids.back() + 1000 + t, value, 1, 10001, 1, value}) == UpdateOutcome::UnknownPlayer)
                    unknown++;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(unknown.load(), kThreads * kRounds);
    EXPECT_GE(improved.load(), 2 * kPlayers);
    // Each player's best is the highest value any thread sent for it.
    for (int i = 0; i < kPlayers; ++i) {
        int64_t best = 0;
        for (int t = 0; t < kThreads; ++t)
            for (int r = 0; r < kRounds; ++r)
                if ((t + r) % kPlayers == i) best = std::max<int64_t>(best, r * kThreads + t + 1);
        const auto row = *db().player(ids[static_cast<size_t>(i)]);
        EXPECT_EQ(row.score, best);
        EXPECT_EQ(row.distance, best);
        EXPECT_EQ(row.scoreAt, best);
    }
}

TEST_P(StorageTest, AsyncWritesAreReportedOnceCommittedWithTheirOwnOutcomes) {
    const int64_t id = *db().registerPlayer("async", 1);
    struct Case {
        bool score;
        int64_t value;
        int64_t player;
        UpdateOutcome expected;
    };
    // Applied in this order, several of them in one group.
    const std::vector<Case> cases = {
        {true, 500, id, UpdateOutcome::Improved},       {true, 400, id, UpdateOutcome::NotBetter},
        {false, 70, id, UpdateOutcome::Improved},       {true, 900, id, UpdateOutcome::Improved},
        {false, 70, id, UpdateOutcome::NotBetter},      {true, 1, id + 999, UpdateOutcome::UnknownPlayer},
        {false, 1, id + 999, UpdateOutcome::UnknownPlayer}, {false, 80, id, UpdateOutcome::Improved},
    };
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::optional<UpdateOutcome>> outcomes(cases.size());
    std::vector<PlayerRow> seen(cases.size());
    size_t finished = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        auto done = [&, i](UpdateOutcome outcome, std::exception_ptr error) {
            // Reported only once stored: another connection already reads the row.
            auto row = error ? std::nullopt : db().player(id);
            std::lock_guard lock(mu);
            if (!error) outcomes[i] = outcome;
            if (row) seen[i] = *row;
            ++finished;
            cv.notify_all();
        };
        const auto at = static_cast<int64_t>(i) + 10;
        if (c.score) db().updateScoreAsync({c.player, c.value, 2, 10001, 3, at}, done);
        else db().updateDistanceAsync({c.player, c.value, 10002, 4, at}, done);
    }
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return finished == cases.size(); });
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i], cases[i].expected);
        if (cases[i].expected == UpdateOutcome::Improved) {
            // Its group may hold later, better writes too.
            EXPECT_GE(cases[i].score ? seen[i].score : seen[i].distance, cases[i].value);
        }
    }
    const auto row = *db().player(id);
    EXPECT_EQ(row.score, 900);
    EXPECT_EQ(row.distance, 80);
    EXPECT_EQ(row.planeid, 10002) << "the last improving write sets the plane";
}

TEST_P(StorageTest, ListsRankedPlayersAndImportsRows) {
    // Names with the bulk format's separators and escapes must arrive verbatim.
    const std::string tricky = "t\tab\\N\nnew\rline \\. 飞";
    db().importPlayers({{10, tricky, 100, 0, 1, 10001, 1, 5, 0}, {20, "b", 0, 300, 0, 10002, 2, 0, 6},
                        {30, "c", 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(db().player(10)->name, tricky);
    std::map<int64_t, PlayerRow> seen;
    db().forEachRanked([&](const PlayerRow& r) { seen[r.id] = r; });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[10].score, 100);
    EXPECT_EQ(seen[20].distance, 300);
    EXPECT_EQ(seen[20].distAt, 6);
    // New registrations continue after the imported ids.
    EXPECT_GT(*db().registerPlayer("d", 0), 30);
}

TEST_P(StorageTest, RedeemsEachCodeOnceUnderConcurrency) {
    const auto codes = createGiftCodes(db(), 90001, 5);
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 5u);
    EXPECT_TRUE(db().addCodes({codes[0]}, 777).empty()) << "an existing code must not be taken over";

    // Several connections race for one code: exactly one wins.
    auto other = handle_->reopen(4);
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            Storage& s = t % 2 ? db() : *other;
            if (auto pack = s.redeemCode(codes[1], t)) {
                EXPECT_EQ(*pack, 90001);
                ++wins;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wins.load(), 1);
    EXPECT_EQ(db().redeemCode(codes[0], 1), 90001);
    EXPECT_FALSE(db().redeemCode(codes[0], 2));
    EXPECT_FALSE(db().redeemCode("NOSUCHCD", 3));
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         [](const auto& info) { return info.param == StorageKind::Sqlite ? "SQLite" : "PostgreSQL"; });

// How many times SQLite has started the write-ahead log over: the log's header counts them
// (big-endian, at byte 12) and is written again at each new start.
uint32_t walStarts(const std::string& walPath) {
    std::ifstream in(walPath, std::ios::binary);
    unsigned char h[16] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return 0;
    return uint32_t{h[12]} << 24 | uint32_t{h[13]} << 16 | uint32_t{h[14]} << 8 | h[15];
}

// Under writes that never pause, the write-ahead log must still start over now and then instead
// of growing with every upload. It can start over only once a checkpoint completes, which a
// loaded machine may hold off for a while (the log grows meanwhile, by as much as the stall
// lasts), so no size is promised: the writes go on until the log has started over a few times,
// within a budget of writes that a log growing without end would use up.
TEST(SqliteLog, StaysBoundedUnderSteadyWrites) {
    const auto path = std::filesystem::temp_directory_path() / ("vk_wal_" + std::to_string(::getpid()) + ".db");
    const std::string wal = path.string() + "-wal";
    auto removeAll = [&] {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    };
    removeAll();
    // The files go even when an assertion ends the test early (a failing run leaves a long log).
    struct AtExit {
        std::function<void()> run;
        ~AtExit() { run(); }
    } cleanup{removeAll};
    {
        SqliteTuning tuning;
        tuning.walRestartFrames = 64;
        tuning.checkpointPeriod = std::chrono::milliseconds(10);
        auto db = openSqliteStorage(path.string(), 2, tuning);
        std::vector<PlayerRow> rows;
        for (int64_t i = 1; i <= 20000; ++i) rows.push_back({i, "p" + std::to_string(i), 0, 0, 0, 0, 0, 0, 0});
        db->importPlayers(rows);
        const uint32_t first = walStarts(wal);
        auto starts = [&] {
            const uint32_t now = walStarts(wal);
            return now > first ? now - first : 0;
        };
        constexpr uint32_t kStarts = 5;
        constexpr int64_t kBudget = 60000;  // a log that never starts over would reach about 250 MB
        std::mt19937 rng(3);
        int64_t n = 0;
        // Every write lands on a random page, as real uploads do.
        while (starts() < kStarts && n < kBudget) {
            for (int k = 0; k < 50; ++k) {
                ++n;
                const int64_t id = static_cast<int64_t>(rng() % rows.size()) + 1;
                ASSERT_EQ(db->updateScore({id, n, 1, 10001, 1, n}), UpdateOutcome::Improved);
            }
        }
        EXPECT_GE(starts(), kStarts) << "the log did not start over in " << n << " writes ("
                                                  << std::filesystem::file_size(wal) << " bytes)";
        EXPECT_EQ(db->player(static_cast<int64_t>(rng() % rows.size()) + 1)->name.substr(0, 1), "p");
    }
}

class RankIndexTest : public ::testing::TestWithParam<IndexKind> {
protected:
    void SetUp() override {
        std::string skip;
        index_ = openIndex(GetParam(), skip);
        if (!index_) GTEST_SKIP() << skip;
    }
    std::unique_ptr<RankIndex> index_;
};

TEST_P(RankIndexTest, OrdersByValueThenEarlierRecordThenId) {
    auto& ix = *index_;
    // value, at, id
    ix.putMany(Board::Score, {{100, 50, 7}, {300, 90, 3}, {100, 20, 9}, {100, 20, 4}, {0, 1, 99}});
    ix.put(Board::Score, {200, 10, 5});
    EXPECT_EQ(ix.top(Board::Score, 10), (std::vector<int64_t>{3, 5, 4, 9, 7}));
    EXPECT_EQ(ix.top(Board::Score, 2), (std::vector<int64_t>{3, 5}));
    EXPECT_EQ(ix.place(Board::Score, 9), 4);
    EXPECT_EQ(ix.place(Board::Score, 99), 0) << "zero values are not ranked";
    EXPECT_EQ(ix.place(Board::Distance, 3), 0) << "boards are separate";

    // A worse or equal-but-later entry changes nothing; a better one moves the player up.
    ix.put(Board::Score, {50, 1, 3});
    ix.put(Board::Score, {100, 60, 4});
    EXPECT_EQ(ix.place(Board::Score, 3), 1);
    EXPECT_EQ(ix.place(Board::Score, 4), 3);
    ix.put(Board::Score, {400, 100, 7});
    EXPECT_EQ(ix.top(Board::Score, 10), (std::vector<int64_t>{7, 3, 5, 4, 9}));
    EXPECT_EQ(ix.size(Board::Score), 5u);
}

TEST_P(RankIndexTest, PlacesMatchASortedListAtScale) {
    std::vector<RankEntry> entries;
    for (int64_t id = 1; id <= 3000; ++id) entries.push_back({(id * 7919) % 500 + 1, (id * 31) % 97, id});
    index_->putMany(Board::Distance, entries);
    auto sorted = entries;
    std::sort(sorted.begin(), sorted.end(), [](const RankEntry& a, const RankEntry& b) {
        return std::tie(b.value, a.at, a.id) < std::tie(a.value, b.at, b.id);
    });
    std::vector<int64_t> want;
    for (size_t i = 0; i < 50; ++i) want.push_back(sorted[i].id);
    EXPECT_EQ(index_->top(Board::Distance, 50), want);
    for (size_t i : {0, 1, 777, 2999}) EXPECT_EQ(index_->place(Board::Distance, sorted[i].id), int64_t(i) + 1);
}

// Many improvements and removals in random order (entries leave their old place and take a new
// one, across whatever grouping the index keeps): every place and the top list match a plain
// sorted set.
TEST_P(RankIndexTest, PlacesFollowRandomImprovements) {
    std::mt19937_64 rng(5);
    std::map<int64_t, RankEntry> best;
    std::vector<RankEntry> start;
    for (int64_t id = 1; id <= 2000; ++id) start.push_back({static_cast<int64_t>(rng() % 1000) + 1, 0, id});
    index_->putMany(Board::Score, start);
    for (const auto& e : start) best[e.id] = e;
    for (int step = 1; step <= 3000; ++step) {
        // Some ids are new, some far beyond the others (imported or from another id range).
        const int64_t id = step % 10 == 0 ? int64_t{1'000'000'000'000} + static_cast<int64_t>(rng() % 40)
                                          : static_cast<int64_t>(rng() % 2500) + 1;
        if (step % 13 == 0) {
            // Taken off the board (a refuted entry); a later, even lower, entry is ranked again.
            index_->remove(Board::Score, id);
            best.erase(id);
            continue;
        }
        const RankEntry e{static_cast<int64_t>(rng() % 5000) + 1, step, id};
        index_->put(Board::Score, e);
        auto it = best.find(id);
        if (it == best.end()) best[id] = e;
        else if (e.value > it->second.value) it->second = e;
    }
    std::vector<RankEntry> sorted;
    for (const auto& [id, e] : best) sorted.push_back(e);
    std::sort(sorted.begin(), sorted.end(), [](const RankEntry& a, const RankEntry& b) {
        return std::tie(b.value, a.at, a.id) < std::tie(a.value, b.at, b.id);
    });
    ASSERT_EQ(index_->size(Board::Score), sorted.size());
    std::vector<int64_t> want;
    for (size_t i = 0; i < 50; ++i) want.push_back(sorted[i].id);
    EXPECT_EQ(index_->top(Board::Score, 50), want);
    std::vector<int64_t> ids;
    for (size_t i = 0; i < sorted.size(); i += 7) ids.push_back(sorted[i].id);
    const auto st = index_->standings(ids);
    for (size_t k = 0; k < ids.size(); ++k) {
        EXPECT_EQ(st[k][0].place, static_cast<int64_t>(k * 7) + 1) << "id " << ids[k];
        EXPECT_EQ(st[k][0].value, sorted[k * 7].value);
    }
}

// Records come back exactly as last stored or not at all (evicted), never beyond the capacity,
// whatever mix of new ids, rewrites and evictions reaches the tables.
TEST(RecordCacheTest, KeepsTheLatestCopyWithinItsCapacity) {
    for (const size_t capacity : {size_t{0}, size_t{1}, size_t{64}, size_t{1000}}) {
        SCOPED_TRACE(capacity);
        RecordCache cache(capacity);
        std::map<int64_t, PlayerRow> latest;
        std::mt19937_64 rng(capacity + 1);
        for (int step = 1; step <= 20000; ++step) {
            const int64_t id = static_cast<int64_t>(rng() % 3000) + 1 + (step % 5 == 0 ? int64_t{1} << 40 : 0);
            if (rng() % 3 == 0) {
                if (auto row = cache.find(id)) {
                    ASSERT_TRUE(latest.count(id));
                    EXPECT_EQ(row->score, latest[id].score);
                    EXPECT_EQ(row->name, latest[id].name);
                }
                continue;
            }
            PlayerRow row{id, "玩家" + std::to_string(step), step, id % 7, 1, 10001, 1, step, 0};
            cache.store(row);
            latest[id] = row;
            if (capacity > 0) {
                EXPECT_EQ(cache.find(id)->score, step) << "a record just stored is found";
            }
        }
        EXPECT_LE(cache.size(), capacity + 64) << "each of the 64 shards rounds up";
        if (capacity == 1000) {
            EXPECT_GT(cache.size(), 900u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RankIndexTest, ::testing::Values(IndexKind::Memory, IndexKind::Redis),
                         [](const auto& info) { return info.param == IndexKind::Memory ? "Memory" : "Redis"; });

}  // namespace
}  // namespace vk::server::test
