// Leaderboard places without counting rows: an order-statistic index per board.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vk::server {

enum class Board { Score = 0, Distance = 1 };

// Order on a board: value descending, then the earlier record, then the lower id.
struct RankEntry {
    int64_t value = 0;
    int64_t at = 0;
    int64_t id = 0;
};

// A player's entry on one board as the index holds it; all zero when not on the board.
struct Standing {
    int64_t place = 0;  // 1-based
    int64_t value = 0;
    int64_t at = 0;
};
using Standings = std::array<Standing, 2>;  // indexed by Board

class RankIndex {
public:
    virtual ~RankIndex() = default;
    // Keeps the better of the stored entry and `e` for e.id (entries with value <= 0 are ignored).
    virtual void put(Board b, const RankEntry& e) = 0;
    virtual void putMany(Board b, const std::vector<RankEntry>& entries) = 0;
    // Takes the id off the board (nothing when it is not on it).
    virtual void remove(Board b, int64_t id) = 0;
    // 1-based place, 0 when the id is not on the board.
    virtual int64_t place(Board b, int64_t id) = 0;
    // Both boards for each id, in one look-up (one round trip with Redis).
    virtual std::vector<Standings> standings(const std::vector<int64_t>& ids) = 0;
    Standings standings(int64_t id) { return standings(std::vector<int64_t>{id}).front(); }
    // The first `n` entries, best first.
    virtual std::vector<RankEntry> topEntries(Board b, size_t n) = 0;
    std::vector<int64_t> top(Board b, size_t n) {
        std::vector<int64_t> ids;
        for (const auto& e : topEntries(b, n)) ids.push_back(e.id);
        return ids;
    }
    virtual size_t size(Board b) = 0;
    // True when look-ups stay in this process (no network round trip).
    virtual bool local() const { return false; }
};

// In-process index (sorted blocks with counted prefixes, see memory_rank_index.cpp).
std::unique_ptr<RankIndex> makeMemoryRankIndex();

// Shared index in Redis sorted sets, for several server processes on one database.
// `url`: redis://[:password@]host[:port][/db]; `prefix` namespaces the keys.
std::unique_ptr<RankIndex> makeRedisRankIndex(const std::string& url, const std::string& prefix, size_t connections);

}  // namespace vk::server
