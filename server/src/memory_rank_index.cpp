#include "rank_index.h"

#include <algorithm>
#include <mutex>
#include <optional>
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

    // The place of a key that is in the set, found in halving steps, so that the searches on both
    // boards can take turns and their cache misses overlap instead of waiting for each other. The
    // steps compare without branching and fetch both halves that may come next.
    class PlaceSearch {
    public:
        PlaceSearch(const OrderedKeys& set, const Key& k) : set_(set), key_(k) {
            block_ = set.blockOf(k);
            if (block_ == set.blocks_.size()) return;
            first_ = base_ = set.blocks_[block_].values.data();
            n_ = set.blocks_[block_].values.size();
            __builtin_prefetch(base_ + n_ / 2);
        }
        // One halving; false once the search is done.
        bool step() {
            if (n_ <= 1) return false;
            const size_t half = n_ / 2, next = (n_ - half) / 2;
            __builtin_prefetch(base_ + next);
            __builtin_prefetch(base_ + half + next);
            base_ = base_[half] < key_.negValue ? base_ + half : base_;
            n_ -= half;
            return n_ > 1;
        }
        // Keys before the key (its 0-based place); after the last step.
        size_t place() const {
            if (block_ == set_.blocks_.size()) return set_.total_;
            const auto& block = set_.blocks_[block_];
            const auto& values = block.values;
            size_t i = static_cast<size_t>(base_ - first_) + (*base_ < key_.negValue ? 1 : 0);
            // The key is in this block, so when it is the block's only key of its value it sits at
            // i; only among equal values are the whole keys looked at.
            const bool alone = i < values.size() && values[i] == key_.negValue &&
                               (i + 1 == values.size() || values[i + 1] != key_.negValue);
            if (!alone)
                while (i < block.keys.size() && block.keys[i] < key_) ++i;
            return set_.prefix(block_) + i;
        }

    private:
        const OrderedKeys& set_;
        Key key_;
        size_t block_ = 0;
        const int64_t* first_ = nullptr;
        const int64_t* base_ = nullptr;
        size_t n_ = 0;
    };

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
        size_t b = lowerBound(lastValues_.data(), lastValues_.size(), k.negValue);
        while (b < lasts_.size() && lasts_[b] < k) ++b;  // blocks ending in k's value but before k
        return b;
    }
    // First position of a sorted array whose value is not below `v`, without branching on the
    // comparisons (they are unpredictable, and a mispredicted step costs more than the compare).
    static size_t lowerBound(const int64_t* first, size_t n, int64_t v) {
        if (n == 0) return 0;
        const int64_t* base = first;
        while (n > 1) {
            const size_t half = n / 2;
            base = base[half] < v ? base + half : base;
            n -= half;
        }
        return static_cast<size_t>(base - first) + (*base < v ? 1 : 0);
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
        OrderedKeys::PlaceSearch search(trees_[i], {entry->negValue[i], entry->at[i], id});
        while (search.step()) {
        }
        return static_cast<int64_t>(search.place()) + 1;
    }

    std::vector<Standings> standings(const std::vector<int64_t>& ids) override {
        std::vector<Standings> out(ids.size());
        std::shared_lock lock(mu_);
        for (size_t k = 0; k < ids.size(); ++k) {
            const auto* entry = keys_.find(ids[k]);
            if (!entry) continue;
            std::optional<OrderedKeys::PlaceSearch> search[2];
            for (size_t i = 0; i < 2; ++i)
                if (entry->negValue[i] != 0) search[i].emplace(trees_[i], Key{entry->negValue[i], entry->at[i], ids[k]});
            // Both boards' searches in turn: their reads from memory overlap.
            for (bool more = true; more;) {
                more = false;
                for (auto& s : search)
                    if (s && s->step()) more = true;
            }
            for (size_t i = 0; i < 2; ++i)
                if (search[i]) out[k][i] = {static_cast<int64_t>(search[i]->place()) + 1, -entry->negValue[i], entry->at[i]};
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
