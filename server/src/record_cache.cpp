#include "record_cache.h"

namespace vk::server {

bool standingsConfirm(const PlayerRow& row, const Standings& st) {
    auto agrees = [](int64_t value, int64_t at, const Standing& s) {
        return s.place == 0 ? value <= 0 : value == s.value && at == s.at;
    };
    return agrees(row.score, row.scoreAt, st[static_cast<size_t>(Board::Score)]) &&
           agrees(row.distance, row.distAt, st[static_cast<size_t>(Board::Distance)]);
}

void RecordCache::evictOne(Shard& s) {
    // Random bucket, then the next non-empty one; the load factor keeps the walk short.
    s.rng ^= s.rng << 13;
    s.rng ^= s.rng >> 7;
    s.rng ^= s.rng << 17;
    const size_t buckets = s.rows.bucket_count();
    for (size_t i = 0, b = s.rng % buckets; i < buckets; ++i, b = (b + 1) % buckets) {
        if (s.rows.bucket_size(b) > 0) {
            s.rows.erase(s.rows.begin(b)->first);
            return;
        }
    }
}

RecordCache::RecordCache(size_t capacity) : perShard_((capacity + kShards - 1) / kShards) {}

std::optional<PlayerRow> RecordCache::find(int64_t id) {
    Shard& s = shardOf(id);
    std::lock_guard lock(s.mu);
    auto it = s.rows.find(id);
    if (it == s.rows.end()) return std::nullopt;
    return it->second;
}

void RecordCache::store(const PlayerRow& row) {
    if (perShard_ == 0) return;
    Shard& s = shardOf(row.id);
    std::lock_guard lock(s.mu);
    auto it = s.rows.find(row.id);
    if (it != s.rows.end()) {
        it->second = row;
        return;
    }
    if (s.rows.size() >= perShard_) evictOne(s);
    s.rows.emplace(row.id, row);
}

size_t RecordCache::size() {
    size_t n = 0;
    for (auto& s : shards_) {
        std::lock_guard lock(s.mu);
        n += s.rows.size();
    }
    return n;
}

}  // namespace vk::server
