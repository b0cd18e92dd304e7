#include "rank_index.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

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

using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                              __gnu_pbds::tree_order_statistics_node_update>;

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
        for (const auto& e : entries) putLocked(board, e);
    }

    int64_t place(Board b, int64_t id) override {
        std::shared_lock lock(mu_);
        const auto& board = boards_[idx(b)];
        auto it = board.keys.find(id);
        if (it == board.keys.end()) return 0;
        return static_cast<int64_t>(board.tree.order_of_key(it->second)) + 1;
    }

    std::vector<Standings> standings(const std::vector<int64_t>& ids) override {
        std::vector<Standings> out(ids.size());
        std::shared_lock lock(mu_);
        for (size_t i = 0; i < ids.size(); ++i) {
            for (size_t b = 0; b < 2; ++b) {
                const auto& board = boards_[b];
                auto it = board.keys.find(ids[i]);
                if (it == board.keys.end()) continue;
                out[i][b] = {static_cast<int64_t>(board.tree.order_of_key(it->second)) + 1, -it->second.negValue,
                             it->second.at};
            }
        }
        return out;
    }

    std::vector<RankEntry> topEntries(Board b, size_t n) override {
        std::shared_lock lock(mu_);
        std::vector<RankEntry> entries;
        const auto& tree = boards_[idx(b)].tree;
        for (auto it = tree.begin(); it != tree.end() && entries.size() < n; ++it)
            entries.push_back({-it->negValue, it->at, it->id});
        return entries;
    }

    bool local() const override { return true; }

    size_t size(Board b) override {
        std::shared_lock lock(mu_);
        return boards_[idx(b)].tree.size();
    }

private:
    struct BoardData {
        Tree tree;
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
