#include "record_cache.h"

namespace vk::server {
namespace {

// Slot of `id` in a table of `n` slots: the id's bits mixed, then scaled to the table.
size_t homeSlot(size_t n, int64_t id) {
    const uint64_t h = (static_cast<uint64_t>(id) / 64) * 0x9e3779b97f4a7c15ull;  // ids of a shard differ by 64
    return static_cast<size_t>((static_cast<unsigned __int128>(h) * n) >> 64);
}

}  // namespace

bool standingsConfirm(const PlayerRow& row, const Standings& st) {
    auto agrees = [](int64_t value, int64_t at, const Standing& s) {
        return s.place == 0 ? value <= 0 : value == s.value && at == s.at;
    };
    return agrees(row.score, row.scoreAt, st[static_cast<size_t>(Board::Score)]) &&
           agrees(row.distance, row.distAt, st[static_cast<size_t>(Board::Distance)]);
}

// Tables keep at least a third of their slots free, so probes stay short; they grow as records
// come, up to the capacity.
RecordCache::RecordCache(size_t capacity)
    : perShard_((capacity + kShards - 1) / kShards), maxSlots_(perShard_ + perShard_ / 2 + 1) {}

void RecordCache::grow(Shard& s) {
    std::vector<PlayerRow> old(std::min(maxSlots_, std::max<size_t>(64, s.slots.size() * 2)));
    old.swap(s.slots);
    const size_t n = s.slots.size();
    for (auto& row : old) {
        if (row.id == 0) continue;
        size_t i = homeSlot(n, row.id);
        while (s.slots[i].id != 0) i = (i + 1) % n;
        s.slots[i] = std::move(row);
    }
}

// Removes slot i and moves later entries of its probe run back, so no look-up needs tombstones.
void RecordCache::eraseAt(Shard& s, size_t i) {
    const size_t n = s.slots.size();
    for (size_t j = (i + 1) % n;; j = (j + 1) % n) {
        if (s.slots[j].id == 0) break;
        const size_t h = homeSlot(n, s.slots[j].id);
        // Entry j may fill the hole at i when its home is not in (i, j] cyclically.
        const bool stays = i <= j ? (h > i && h <= j) : (h > i || h <= j);
        if (stays) continue;
        s.slots[i] = std::move(s.slots[j]);
        i = j;
    }
    s.slots[i] = PlayerRow{};
    --s.used;
}

void RecordCache::evictOne(Shard& s) {
    s.rng ^= s.rng << 13;
    s.rng ^= s.rng >> 7;
    s.rng ^= s.rng << 17;
    const size_t n = s.slots.size();
    for (size_t k = 0, i = s.rng % n; k < n; ++k, i = (i + 1) % n) {
        if (s.slots[i].id != 0) return eraseAt(s, i);
    }
}

std::optional<PlayerRow> RecordCache::find(int64_t id) {
    if (perShard_ == 0 || id == 0) return std::nullopt;
    Shard& s = shardOf(id);
    std::lock_guard lock(s.mu);
    const size_t n = s.slots.size();
    if (n == 0) return std::nullopt;
    for (size_t i = homeSlot(n, id);; i = (i + 1) % n) {
        if (s.slots[i].id == id) return s.slots[i];
        if (s.slots[i].id == 0) return std::nullopt;
    }
}

void RecordCache::store(const PlayerRow& row) {
    if (perShard_ == 0 || row.id == 0) return;
    Shard& s = shardOf(row.id);
    std::lock_guard lock(s.mu);
    for (size_t n = s.slots.size(), i = n ? homeSlot(n, row.id) : 0; n > 0; i = (i + 1) % n) {
        if (s.slots[i].id == row.id) {
            s.slots[i] = row;
            return;
        }
        if (s.slots[i].id == 0) break;
    }
    if (s.used >= perShard_) evictOne(s);
    else if ((s.used + 1) * 3 > s.slots.size() * 2 && s.slots.size() < maxSlots_) grow(s);
    const size_t n = s.slots.size();
    for (size_t i = homeSlot(n, row.id);; i = (i + 1) % n) {
        if (s.slots[i].id == 0) {
            s.slots[i] = row;
            ++s.used;
            return;
        }
    }
}

size_t RecordCache::size() {
    size_t n = 0;
    for (auto& s : shards_) {
        std::lock_guard lock(s.mu);
        n += s.used;
    }
    return n;
}

}  // namespace vk::server
