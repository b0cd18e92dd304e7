// Per-process copies of player records, so that a board answer needs no storage round trip.
#pragma once

#include "rank_index.h"
#include "storage.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vk::server {

// A record changes only through an upload that improves a board, and every such upload also
// puts the new (value, record time) into the rank index. A cached copy is therefore current
// exactly when both of its boards agree with the index, which works for the in-process index
// and for the Redis index that several processes share: the cache is never trusted on its own.
bool standingsConfirm(const PlayerRow& row, const Standings& st);

// Bounded, sharded map from player id to record. A full shard drops a random entry.
class RecordCache {
public:
    explicit RecordCache(size_t capacity);

    std::optional<PlayerRow> find(int64_t id);
    void store(const PlayerRow& row);
    size_t size();

private:
    static constexpr size_t kShards = 64;
    // Open addressing with linear probing: a look-up usually reads the one slot that holds the
    // record itself (a node-based map follows two or three pointers first). Id 0 marks a free
    // slot; player ids start at 1.
    struct Shard {
        std::mutex mu;
        std::vector<PlayerRow> slots;
        size_t used = 0;
        uint64_t rng = 0x9e3779b97f4a7c15ull;
    };
    static void eraseAt(Shard& s, size_t i);
    static void evictOne(Shard& s);
    void grow(Shard& s);
    Shard& shardOf(int64_t id) { return shards_[static_cast<uint64_t>(id) % kShards]; }

    size_t perShard_;
    size_t maxSlots_;
    std::array<Shard, kShards> shards_;
};

}  // namespace vk::server
