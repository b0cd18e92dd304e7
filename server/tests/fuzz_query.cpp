// Fuzz target: any request target through decoding, parsing and the endpoints.
// With clang: cmake -DVK_SERVER_FUZZ=ON builds server_fuzz_query (libFuzzer).
#include "codec.h"
#include "http_server.h"
#include "log.h"
#include "rank_index.h"
#include "service.h"
#include "storage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

vk::server::GameService& service() {
    static auto storage = [] {
        vk::server::setLogQuiet(true);
        auto s = vk::server::openSqliteStorage(":memory:", 1);
        s->registerPlayer("fuzz", 0);
        s->addCodes({"ABCD2345"}, 90001);
        return s;
    }();
    static auto index = vk::server::makeMemoryRankIndex();
    static vk::server::ServiceSettings settings = [] {
        vk::server::ServiceSettings s;
        s.uploadInterval = std::chrono::milliseconds(0);
        s.registerPerMinute = s.registerBurst = 1e9;
        s.codesPerMinute = s.codesBurst = 1e9;
        return s;
    }();
    static vk::server::GameService svc(*storage, *index, "fuzz-master-key-0123", settings);
    return svc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto decoded = vk::server::decodeQueryBase64(input)) {
        // Decoding is the exact inverse of encoding for every accepted canonical text.
        if (input.find('%') == std::string_view::npos && vk::server::encodeBase64(*decoded) != input) std::abort();
        vk::server::splitQuery(*decoded);
    }
    // The first byte picks the endpoint, the rest is the raw query.
    static const char* kEndpoints[] = {"/register?", "/getRankingList?", "/getExchangeCodeItem?", "/updatedata?"};
    const std::string target = std::string(kEndpoints[size ? data[0] % 4 : 0]) + std::string(input.substr(size ? 1 : 0));
    const std::string answer = vk::server::answerTarget(service(), target, "fuzz", 2048);
    if (answer.rfind("{\"result\":", 0) != 0 || answer.back() != '}') std::abort();
    return 0;
}
