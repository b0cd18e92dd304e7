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
// through a node tree that does not fit in the caches at a million players.
class OrderedKeys {
public:
    size_t size() const { return total_; }

    // Keys before `k` (its 0-based place when present).
    size_t countBefore(const Key& k) const {
        const size_t b = blockOf(k);
        if (b == blocks_.size()) return total_;
        const auto& block = blocks_[b];
        return prefix(b) + static_cast<size_t>(std::lower_bound(block.begin(), block.end(), k) - block.begin());
    }

    void insert(const Key& k) {
        if (blocks_.empty()) {
            blocks_.push_back({k});
            return reindex();
        }
        size_t b = blockOf(k);
        if (b == blocks_.size()) b = blocks_.size() - 1;
        auto& block = blocks_[b];
        block.insert(std::lower_bound(block.begin(), block.end(), k), k);
        ++total_;
        if (block.size() > 2 * kBlock) {
            std::vector<Key> upper(block.begin() + kBlock, block.end());
            block.resize(kBlock);
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
            return reindex();
        }
        lasts_[b] = block.back();
        add(b, 1);
    }

    void erase(const Key& k) {
        const size_t b = blockOf(k);
        if (b == blocks_.size()) return;
        auto& block = blocks_[b];
        auto it = std::lower_bound(block.begin(), block.end(), k);
        if (it == block.end() || k < *it) return;
        block.erase(it);
        --total_;
        if (block.empty()) {
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
            return reindex();
        }
        lasts_[b] = block.back();
        add(b, -1);
    }

    // Replaces the content with `sorted` keys (ascending).
    void assign(std::vector<Key> sorted) {
        blocks_.clear();
        for (size_t i = 0; i < sorted.size(); i += kBlock)
            blocks_.emplace_back(sorted.begin() + static_cast<std::ptrdiff_t>(i),
                                 sorted.begin() + static_cast<std::ptrdiff_t>(std::min(sorted.size(), i + kBlock)));
        reindex();
    }

    template <class Visit>
    void forEachInOrder(Visit&& visit) const {
        for (const auto& block : blocks_)
            for (const auto& k : block)
                if (!visit(k)) return;
    }

private:
    static constexpr size_t kBlock = 256;

    size_t blockOf(const Key& k) const {
        return static_cast<size_t>(std::lower_bound(lasts_.begin(), lasts_.end(), k,
                                                    [](const Key& last, const Key& key) { return last < key; }) -
                                   lasts_.begin());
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
    void reindex() {
        lasts_.clear();
        fenwick_.assign(blocks_.size(), 0);
        total_ = 0;
        for (size_t b = 0; b < blocks_.size(); ++b) {
            lasts_.push_back(blocks_[b].back());
            total_ += blocks_[b].size();
            fenwick_[b] += blocks_[b].size();
            const size_t parent = b + ((b + 1) & (~(b + 1) + 1));
            if (parent < fenwick_.size()) fenwick_[parent] += fenwick_[b];
        }
    }

    std::vector<std::vector<Key>> blocks_;
    std::vector<Key> lasts_;
    std::vector<size_t> fenwick_;
    size_t total_ = 0;
};

class MemoryRankIndex final : public RankIndex {
public:
    void put(Board b, const RankEntry& e) override {
        std::unique_lock lock(mu_);
        putLocked(boards_[idx(b)], e);
    }

    void putMany(Board b, const std::vector<RankEntry>& entries) override {
        std::unique_lock lock(mu_);
        auto& board = boards_[idx(b)];
        board.keys.reserve(board.keys.size() + entries.size());
        if (board.tree.size() != 0) {
            for (const auto& e : entries) putLocked(board, e);
            return;
        }
        // A fresh board (the start-up load): keep the best per id, sort once, build the blocks.
        for (const auto& e : entries) {
            if (e.value <= 0) continue;
            const Key key{-e.value, e.at, e.id};
            auto [it, inserted] = board.keys.try_emplace(e.id, key);
            if (!inserted && key < it->second) it->second = key;
        }
        std::vector<Key> sorted;
        sorted.reserve(board.keys.size());
        for (const auto& [id, key] : board.keys) sorted.push_back(key);
        std::sort(sorted.begin(), sorted.end());
        board.tree.assign(std::move(sorted));
    }

    void remove(Board b, int64_t id) override {
        std::unique_lock lock(mu_);
        auto& board = boards_[idx(b)];
        auto it = board.keys.find(id);
        if (it == board.keys.end()) return;
        board.tree.erase(it->second);
        board.keys.erase(it);
    }

    int64_t place(Board b, int64_t id) override {
        std::shared_lock lock(mu_);
        const auto& board = boards_[idx(b)];
        auto it = board.keys.find(id);
        if (it == board.keys.end()) return 0;
        return static_cast<int64_t>(board.tree.countBefore(it->second)) + 1;
    }

    std::vector<Standings> standings(const std::vector<int64_t>& ids) override {
        std::vector<Standings> out(ids.size());
        std::shared_lock lock(mu_);
        for (size_t i = 0; i < ids.size(); ++i) {
            for (size_t b = 0; b < 2; ++b) {
                const auto& board = boards_[b];
                auto it = board.keys.find(ids[i]);
                if (it == board.keys.end()) continue;
                out[i][b] = {static_cast<int64_t>(board.tree.countBefore(it->second)) + 1, -it->second.negValue,
                             it->second.at};
            }
        }
        return out;
    }

    std::vector<RankEntry> topEntries(Board b, size_t n) override {
        std::shared_lock lock(mu_);
        std::vector<RankEntry> entries;
        boards_[idx(b)].tree.forEachInOrder([&](const Key& k) {
            if (entries.size() >= n) return false;
            entries.push_back({-k.negValue, k.at, k.id});
            return true;
        });
        return entries;
    }

    bool local() const override { return true; }

    size_t size(Board b) override {
        std::shared_lock lock(mu_);
        return boards_[idx(b)].tree.size();
    }

private:
    struct BoardData {
        OrderedKeys tree;
        std::unordered_map<int64_t, Key> keys;
    };

    static size_t idx(Board b) { return static_cast<size_t>(b); }

    static void putLocked(BoardData& board, const RankEntry& e) {
        if (e.value <= 0) return;
        const Key key{-e.value, e.at, e.id};
        auto [it, inserted] = board.keys.try_emplace(e.id, key);
        if (!inserted) {
            if (!(key < it->second)) return;
            board.tree.erase(it->second);
            it->second = key;
        }
        board.tree.insert(key);
    }

    std::shared_mutex mu_;
    BoardData boards_[2];
};

}  // namespace

std::unique_ptr<RankIndex> makeMemoryRankIndex() { return std::make_unique<MemoryRankIndex>(); }

}  // namespace vk::server
