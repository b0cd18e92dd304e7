// Test back ends: SQLite in a temp file, and PostgreSQL / Redis started by the CTest fixtures
// (server/scripts/test-servers.sh). Each test gets its own schema or key prefix, so the
// tests can run in parallel against one server.
#pragma once

#include "rank_index.h"
#include "storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace vk::server::test {

enum class StorageKind { Sqlite, Postgres };
enum class IndexKind { Memory, Redis };

// A storage and rank-index pairing that a parameterised test runs on.
struct Pairing {
    StorageKind storage;
    IndexKind index;
};
// Its test-name suffix: "SQLiteMemory", "PostgreSQLRedis", ...
std::string pairingName(const ::testing::TestParamInfo<Pairing>& info);

// URL written by the fixture into $VK_TEST_SERVERS/<sub>/url, or the reason to skip.
struct FixtureUrl {
    std::optional<std::string> url;
    std::string skipReason;
};
FixtureUrl fixtureUrl(const char* sub, const char* what);

// Owns one isolated storage (and cleans it up).
class StorageHandle {
public:
    // Returns nullptr with `skip` set when the back end is not available.
    static std::unique_ptr<StorageHandle> open(StorageKind kind, std::string& skip, size_t connections = 4);
    ~StorageHandle();
    Storage& storage() { return *storage_; }
    // Opens a second storage on the same data (as a second server process would).
    std::unique_ptr<Storage> reopen(size_t connections = 2);

private:
    StorageKind kind_;
    std::string location_;  // SQLite path or PostgreSQL URL with its own search_path
    std::string schema_;
    std::string baseUrl_;
    std::unique_ptr<Storage> storage_;
};

std::unique_ptr<RankIndex> openIndex(IndexKind kind, std::string& skip, const std::string& prefix = "");
std::string uniqueName(const char* tag);

}  // namespace vk::server::test
