/*
 * Gives each test private data on the back end it asks for, and a reason to skip when that back
 * end is not there. A SQLite handle gets a fresh temp file; for PostgreSQL the server URL is read
 * from a fixture file, a new schema is created there, and the URL is extended so that the
 * storage's connections work in that schema. The handle's destructor deletes what open made, so a
 * storage obtained from reopen should be gone before the handle is.
 */
#include "backends.h"

#include <libpq-fe.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace vk::server::test {

std::string uniqueName(const char* tag) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    return std::string(tag) + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(rd() % 100000);
}

FixtureUrl fixtureUrl(const char* sub, const char* what) {
    const char* root = std::getenv("VK_TEST_SERVERS");
    if (!root || !*root) return {std::nullopt, std::string(what) + " tests need VK_TEST_SERVERS (run them through ctest)"};
    const std::string dir = std::string(root) + "/" + sub;
    std::ifstream skip(std::string(dir) + "/skip");
    std::string reason;
    // A skip file counts only when it has a first line to quote: an empty one makes getline fail,
    // and the lookup goes on to the url file.
    if (skip && std::getline(skip, reason)) return {std::nullopt, std::string(what) + " not available: " + reason};
    std::ifstream in(std::string(dir) + "/url");
    std::string url;
    if (!in || !std::getline(in, url) || url.empty())
        return {std::nullopt, std::string(what) + " test server did not start (see the fixture output)"};
    return {url, ""};
}

namespace {

void pgExec(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        // libpq owns the message text and frees it with the connection, so it is copied before
        // PQfinish; a failed connection still has to be finished.
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw StorageError(msg);
    }
    PGresult* r = PQexec(c, sql.c_str());
    // PGRES_COMMAND_OK stands for a statement that returns no rows, so a SELECT run through here
    // would throw even on success.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string msg = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw StorageError(msg);
}

}  // namespace

std::unique_ptr<StorageHandle> StorageHandle::open(StorageKind kind, std::string& skip, size_t connections) {
    auto h = std::unique_ptr<StorageHandle>(new StorageHandle());
    h->kind_ = kind;
    if (kind == StorageKind::Sqlite) {
        h->location_ = (std::filesystem::temp_directory_path() / (uniqueName("vk_test_") + ".db")).string();
        h->storage_ = openSqliteStorage(h->location_, connections);
        return h;
    }
    auto fx = fixtureUrl("pg", "PostgreSQL");
    if (!fx.url) {
        skip = fx.skipReason;
        return nullptr;
    }
    // Names made here from digits and letters only; safe to put in the DDL text.
    h->baseUrl_ = *fx.url;
    h->schema_ = uniqueName("vk_");
    pgExec(h->baseUrl_, "CREATE SCHEMA " + h->schema_);
    // %3D is an escaped '=', needed because the setting is itself the value of the options
    // parameter; libpq decodes it to -csearch_path=<schema>.
    h->location_ = h->baseUrl_ + (h->baseUrl_.find('?') == std::string::npos ? "?" : "&") +
                   "options=-csearch_path%3D" + h->schema_;
    h->storage_ = openPostgresStorage(h->location_, connections);
    return h;
}

std::unique_ptr<Storage> StorageHandle::reopen(size_t connections) {
    return kind_ == StorageKind::Sqlite ? openSqliteStorage(location_, connections)
                                        : openPostgresStorage(location_, connections);
}

StorageHandle::~StorageHandle() {
    // The storage goes first, so that it is done with the file or schema before that is deleted.
    storage_.reset();
    if (kind_ == StorageKind::Sqlite) {
        if (location_.empty()) return;
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(location_ + suffix);
    } else if (!schema_.empty()) {
        try {
            pgExec(baseUrl_, "DROP SCHEMA " + schema_ + " CASCADE");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cleanup: %s\n", e.what());
        }
    }
}

std::unique_ptr<RankIndex> openIndex(IndexKind kind, std::string& skip, const std::string& prefix) {
    if (kind == IndexKind::Memory) return makeMemoryRankIndex();
    auto fx = fixtureUrl("redis", "Redis");
    if (!fx.url) {
        skip = fx.skipReason;
        return nullptr;
    }
    return makeRedisRankIndex(*fx.url, prefix.empty() ? uniqueName("t") + ":" : prefix, 2);
}

std::string pairingName(const ::testing::TestParamInfo<Pairing>& info) {
    std::string n = info.param.storage == StorageKind::Sqlite ? "SQLite" : "PostgreSQL";
    return n + (info.param.index == IndexKind::Memory ? "Memory" : "Redis");
}

}  // namespace vk::server::test
