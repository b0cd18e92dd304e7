#include "rank_index.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>

namespace vk::server {
namespace {

struct Key {
    int64_t negValue;
    int64_t at;
    int64_t id;
    bool operator<(const Key& o) const { return std::tie(negValue, at, id) < std::tie(o.negValue, o.at, o.id); }
};

// Keys in order, in sorted blocks of at most 2 × kBlock, with the last key of every block in one
// array and a Fenwick tree over the block sizes. The count of keys before a key is two binary
// searches over contiguous memory and a short prefix sum, instead of some twenty pointer hops
// through a node tree that does not fit in the caches at a million players. The searches run
// over the values alone (a third of the bytes, so fewer cache lines) and look at whole keys only
// among equal values.
class OrderedKeys {
public:
    size_t size() const { return total_; }

    // Places (0-based) of keys that are in their sets, for one or two sets (a player's two
    // boards). Each stage runs the searches of all sets side by side (the block, then the
    // position in it), so that their reads from memory overlap instead of waiting for each other.
    static constexpr size_t kMaxSets = 2;
    static void placesOf(const OrderedKeys* const sets[], const Key keys[], size_t count, size_t out[]) {
        const int64_t* first[kMaxSets];
        size_t n[kMaxSets], pos[kMaxSets], block[kMaxSets];
        int64_t v[kMaxSets];
        for (size_t j = 0; j < count; ++j) {
            first[j] = sets[j]->lastValues_.data();
            n[j] = sets[j]->lastValues_.size();
            v[j] = keys[j].negValue;
        }
        lowerBounds(first, n, v, count, pos);
        for (size_t j = 0; j < count; ++j) {
            block[j] = sets[j]->skipEarlierBlocks(pos[j], keys[j]);
            const bool inside = block[j] < sets[j]->blocks_.size();
            first[j] = inside ? sets[j]->blocks_[block[j]].values.data() : nullptr;
            n[j] = inside ? sets[j]->blocks_[block[j]].values.size() : 0;
        }
        lowerBounds(first, n, v, count, pos);
        for (size_t j = 0; j < count; ++j) {
            const OrderedKeys& set = *sets[j];
            if (block[j] == set.blocks_.size()) {
                out[j] = set.total_;
                continue;
            }
            const auto& keysIn = set.blocks_[block[j]].keys;
            const auto& values = set.blocks_[block[j]].values;
            size_t i = pos[j];
            // The key is in this block, so when it is the block's only key of its value it sits at
            // i; only among equal values are the whole keys looked at.
            const bool alone = i < values.size() && values[i] == v[j] && (i + 1 == values.size() || values[i + 1] != v[j]);
            if (!alone)
                while (i < keysIn.size() && keysIn[i] < keys[j]) ++i;
            out[j] = set.prefix(block[j]) + i;
        }
    }

    void insert(const Key& k) {
        if (blocks_.empty()) {
            blocks_.push_back({{k}, {k.negValue}});
            return reindex();
        }
        size_t b = blockOf(k);
        if (b == blocks_.size()) b = blocks_.size() - 1;
        auto& block = blocks_[b];
        const size_t i = lowerBoundIn(b, k);
        block.keys.insert(block.keys.begin() + static_cast<std::ptrdiff_t>(i), k);
        block.values.insert(block.values.begin() + static_cast<std::ptrdiff_t>(i), k.negValue);
        ++total_;
        if (block.keys.size() > 2 * kBlock) {
            Block upper{{block.keys.begin() + kBlock, block.keys.end()}, {block.values.begin() + kBlock, block.values.end()}};
            block.keys.resize(kBlock);
            block.values.resize(kBlock);
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
            return reindex();
        }
        setLast(b);
        add(b, 1);
    }

    void erase(const Key& k) {
        const size_t b = blockOf(k);
        if (b == blocks_.size()) return;
        auto& block = blocks_[b];
        const size_t i = lowerBoundIn(b, k);
        if (i == block.keys.size() || k < block.keys[i]) return;
        block.keys.erase(block.keys.begin() + static_cast<std::ptrdiff_t>(i));
        block.values.erase(block.values.begin() + static_cast<std::ptrdiff_t>(i));
        --total_;
        if (block.keys.empty()) {
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
            return reindex();
        }
        setLast(b);
        add(b, -1);
    }

    // Replaces the content with `sorted` keys (ascending).
    void assign(const std::vector<Key>& sorted) {
        blocks_.clear();
        for (size_t i = 0; i < sorted.size(); i += kBlock) {
            Block block;
            block.keys.assign(sorted.begin() + static_cast<std::ptrdiff_t>(i),
                              sorted.begin() + static_cast<std::ptrdiff_t>(std::min(sorted.size(), i + kBlock)));
            for (const auto& k : block.keys) block.values.push_back(k.negValue);
            blocks_.push_back(std::move(block));
        }
        reindex();
    }

    template <class Visit>
    void forEachInOrder(Visit&& visit) const {
        for (const auto& block : blocks_)
            for (const auto& k : block.keys)
                if (!visit(k)) return;
    }

private:
    static constexpr size_t kBlock = 256;

    struct Block {
        std::vector<Key> keys;
        std::vector<int64_t> values;  // keys[i].negValue, searched first
    };

    // First block whose last key is not below `k`.
    size_t blockOf(const Key& k) const {
        return skipEarlierBlocks(lowerBound(lastValues_.data(), lastValues_.size(), k.negValue), k);
    }
    // From the first block whose last value is not below k's, past the blocks that end in k's
    // value but before k (whole last keys are read only then).
    size_t skipEarlierBlocks(size_t b, const Key& k) const {
        while (b < lasts_.size() && lastValues_[b] == k.negValue && lasts_[b] < k) ++b;
        return b;
    }
    // First position of a sorted array whose value is not below `v`, without branching on the
    // comparisons (they are unpredictable, and a mispredicted step costs more than the compare).
    static size_t lowerBound(const int64_t* first, size_t n, int64_t v) {
        size_t out;
        lowerBounds(&first, &n, &v, 1, &out);
        return out;
    }
    // The same over up to kMaxSets arrays in turn, each step also fetching both halves that may
    // come next.
    static void lowerBounds(const int64_t* const first[], const size_t size[], const int64_t v[], size_t count,
                            size_t out[]) {
        const int64_t* base[kMaxSets];
        size_t n[kMaxSets];
        for (size_t j = 0; j < count; ++j) {
            base[j] = first[j];
            n[j] = size[j];
        }
        for (bool more = true; more;) {
            more = false;
            for (size_t j = 0; j < count; ++j) {
                if (n[j] <= 1) continue;
                const size_t half = n[j] / 2, next = (n[j] - half) / 2;
                __builtin_prefetch(base[j] + next);
                __builtin_prefetch(base[j] + half + next);
                base[j] = base[j][half] < v[j] ? base[j] + half : base[j];
                n[j] -= half;
                more = more || n[j] > 1;
            }
        }
        for (size_t j = 0; j < count; ++j)
            out[j] = size[j] == 0 ? 0 : static_cast<size_t>(base[j] - first[j]) + (*base[j] < v[j] ? 1 : 0);
    }
    // First position in block `b` whose key is not below `k`.
    size_t lowerBoundIn(size_t b, const Key& k) const {
        const auto& block = blocks_[b];
        size_t i = static_cast<size_t>(std::lower_bound(block.values.begin(), block.values.end(), k.negValue) -
                                       block.values.begin());
        while (i < block.keys.size() && block.keys[i] < k) ++i;  // equal values, earlier records
        return i;
    }
    size_t prefix(size_t b) const {  // keys in blocks [0, b)
        size_t sum = 0;
        for (size_t i = b; i > 0; i -= i & (~i + 1)) sum += fenwick_[i - 1];
        return sum;
    }
    void add(size_t b, int delta) {
        for (size_t i = b + 1; i <= fenwick_.size(); i += i & (~i + 1))
            fenwick_[i - 1] = static_cast<size_t>(static_cast<std::ptrdiff_t>(fenwick_[i - 1]) + delta);
    }
    void setLast(size_t b) {
        lasts_[b] = blocks_[b].keys.back();
        lastValues_[b] = lasts_[b].negValue;
    }
    void reindex() {
        lasts_.clear();
        lastValues_.clear();
        fenwick_.assign(blocks_.size(), 0);
        total_ = 0;
        for (size_t b = 0; b < blocks_.size(); ++b) {
            lasts_.push_back(blocks_[b].keys.back());
            lastValues_.push_back(lasts_.back().negValue);
            total_ += blocks_[b].keys.size();
            fenwick_[b] += blocks_[b].keys.size();
            const size_t parent = b + ((b + 1) & (~(b + 1) + 1));
            if (parent < fenwick_.size()) fenwick_[parent] += fenwick_[b];
        }
    }

    std::vector<Block> blocks_;
    std::vector<Key> lasts_;
    std::vector<int64_t> lastValues_;
    std::vector<size_t> fenwick_;
    size_t total_ = 0;
};

// A player's key on both boards, found by id in one memory access: ids are handed out in
// sequence, so they index a plain array; far-off ids (imported or hostile) go to a map.
class PlayerKeys {
public:
    struct Entry {
        int64_t negValue[2] = {0, 0};  // 0: not on that board (values are positive)
        int64_t at[2] = {0, 0};
    };

    const Entry* find(int64_t id) const {
        if (id >= 0 && static_cast<uint64_t>(id) < dense_.size()) {
            const Entry& e = dense_[static_cast<size_t>(id)];
            return e.negValue[0] != 0 || e.negValue[1] != 0 ? &e : nullptr;
        }
        auto it = sparse_.find(id);
        return it == sparse_.end() ? nullptr : &it->second;
    }

    Entry& at(int64_t id) {
        if (id >= 0 && static_cast<uint64_t>(id) < dense_.size()) return dense_[static_cast<size_t>(id)];
        // Grow the array when the id is near its end, so that the array stays mostly filled.
        if (id >= 0 && static_cast<uint64_t>(id) < std::max<uint64_t>(2 * dense_.size(), kMinDense)) {
            dense_.resize(static_cast<size_t>(id) + static_cast<size_t>(id) / 2 + 1024);
            // Ids below the new end that were far off before move into the array.
            for (auto it = sparse_.begin(); it != sparse_.end();) {
                if (it->first >= 0 && static_cast<uint64_t>(it->first) < dense_.size()) {
                    dense_[static_cast<size_t>(it->first)] = it->second;
                    it = sparse_.erase(it);
                } else {
                    ++it;
                }
            }
            return dense_[static_cast<size_t>(id)];
        }
        return sparse_[id];
    }

    // A far-off id on neither board leaves the map.
    void forgetIfEmpty(int64_t id) {
        auto it = sparse_.find(id);
        if (it != sparse_.end() && it->second.negValue[0] == 0 && it->second.negValue[1] == 0) sparse_.erase(it);
    }

    void reserve(size_t maxId) {
        if (maxId < std::max<size_t>(2 * dense_.size(), kMinDense) && maxId >= dense_.size()) at(static_cast<int64_t>(maxId));
    }

private:
    static constexpr uint64_t kMinDense = 1 << 16;
    std::vector<Entry> dense_;
    std::unordered_map<int64_t, Entry> sparse_;
};

class MemoryRankIndex final : public RankIndex {
public:
    void put(Board b, const RankEntry& e) override {
        std::unique_lock lock(mu_);
        putLocked(idx(b), e);
    }

    void putMany(Board b, const std::vector<RankEntry>& entries) override {
        std::unique_lock lock(mu_);
        const size_t i = idx(b);
        if (trees_[i].size() != 0) {
            for (const auto& e : entries) putLocked(i, e);
            return;
        }
        // A fresh board (the start-up load): keep the best per id, sort once, build the blocks.
        int64_t maxId = 0;
        for (const auto& e : entries) maxId = std::max(maxId, e.id);
        keys_.reserve(static_cast<size_t>(maxId));
        size_t count = 0;
        for (const auto& e : entries) {
            if (e.value <= 0) continue;
            auto& entry = keys_.at(e.id);
            const Key key{-e.value, e.at, e.id};
            if (entry.negValue[i] == 0) ++count;
            else if (!(key < Key{entry.negValue[i], entry.at[i], e.id})) continue;
            entry.negValue[i] = key.negValue;
            entry.at[i] = key.at;
        }
        std::vector<Key> sorted;
        sorted.reserve(count);
        for (const auto& e : entries) {
            const auto* entry = keys_.find(e.id);
            if (e.value <= 0 || !entry || entry->negValue[i] != -e.value || entry->at[i] != e.at) continue;
            sorted.push_back({entry->negValue[i], entry->at[i], e.id});
        }
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end(),
                                 [](const Key& a, const Key& b) { return !(a < b) && !(b < a); }),
                     sorted.end());
        trees_[i].assign(sorted);
    }

    void remove(Board b, int64_t id) override {
        std::unique_lock lock(mu_);
        const size_t i = idx(b);
        const auto* found = keys_.find(id);
        if (!found || found->negValue[i] == 0) return;
        auto& entry = keys_.at(id);
        trees_[i].erase({entry.negValue[i], entry.at[i], id});
        entry.negValue[i] = 0;
        entry.at[i] = 0;
        keys_.forgetIfEmpty(id);
    }

    int64_t place(Board b, int64_t id) override {
        std::shared_lock lock(mu_);
        const auto* entry = keys_.find(id);
        const size_t i = idx(b);
        if (!entry || entry->negValue[i] == 0) return 0;
        const OrderedKeys* set = &trees_[i];
        const Key key{entry->negValue[i], entry->at[i], id};
        size_t before;
        OrderedKeys::placesOf(&set, &key, 1, &before);
        return static_cast<int64_t>(before) + 1;
    }

    std::vector<Standings> standings(const std::vector<int64_t>& ids) override {
        std::vector<Standings> out(ids.size());
        std::shared_lock lock(mu_);
        for (size_t k = 0; k < ids.size(); ++k) {
            const auto* entry = keys_.find(ids[k]);
            if (!entry) continue;
            // The boards the player is on, searched together.
            const OrderedKeys* sets[2];
            Key keys[2];
            size_t boards[2], before[2], count = 0;
            for (size_t i = 0; i < 2; ++i) {
                if (entry->negValue[i] == 0) continue;
                sets[count] = &trees_[i];
                keys[count] = {entry->negValue[i], entry->at[i], ids[k]};
                boards[count++] = i;
            }
            OrderedKeys::placesOf(sets, keys, count, before);
            for (size_t j = 0; j < count; ++j)
                out[k][boards[j]] = {static_cast<int64_t>(before[j]) + 1, -keys[j].negValue, keys[j].at};
        }
        return out;
    }

    std::vector<RankEntry> topEntries(Board b, size_t n) override {
        std::shared_lock lock(mu_);
        std::vector<RankEntry> entries;
        trees_[idx(b)].forEachInOrder([&](const Key& k) {
            if (entries.size() >= n) return false;
            entries.push_back({-k.negValue, k.at, k.id});
            return true;
        });
        return entries;
    }

    bool local() const override { return true; }

    size_t size(Board b) override {
        std::shared_lock lock(mu_);
        return trees_[idx(b)].size();
    }

private:
    static size_t idx(Board b) { return static_cast<size_t>(b); }

    void putLocked(size_t i, const RankEntry& e) {
        if (e.value <= 0) return;
        auto& entry = keys_.at(e.id);
        const Key key{-e.value, e.at, e.id};
        if (entry.negValue[i] != 0) {
            const Key old{entry.negValue[i], entry.at[i], e.id};
            if (!(key < old)) return;
            trees_[i].erase(old);
        }
        entry.negValue[i] = key.negValue;
        entry.at[i] = key.at;
        trees_[i].insert(key);
    }

    std::shared_mutex mu_;
    OrderedKeys trees_[2];
    PlayerKeys keys_;
};

}  // namespace

std::unique_ptr<RankIndex> makeMemoryRankIndex() { return std::make_unique<MemoryRankIndex>(); }

}  // namespace vk::server
