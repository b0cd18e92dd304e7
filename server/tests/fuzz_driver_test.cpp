// Runs the fuzz target on a bounded, seeded set of generated inputs (for compilers without libFuzzer).
#include "codec.h"

#include <gtest/gtest.h>

#include <random>

// The target reports a broken answer with abort(), so a failure ends the test process instead of
// failing an expectation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(QueryFuzz, GeneratedTargetsNeverCrashAndAlwaysAnswerJson) {
    // A fixed seed and plain modulo on the generator keep the input set the same from run to run
    // of one build.
    std::mt19937 rng(12345);
    const std::string pieces[] = {"id=", "1", "0", "&", "score=", "dis=", "stage=", "planeid=10001", "plevel=5",
                                  "&sig=", "name=", "飞", "code=", "=", "%", "99999999999999999999", "-", "\xff"};
    for (int i = 0; i < 20000; ++i) {
        std::string query;
        const int n = static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) query += pieces[rng() % std::size(pieces)];
        std::string raw = vk::server::encodeBase64(query);
        // Damage some of them: flip, cut, escape or insert bytes.
        switch (rng() % 5) {
            case 0:
                if (!raw.empty()) raw[rng() % raw.size()] = static_cast<char>(rng() % 256);
                break;
            case 1:
                raw.resize(raw.size() / 2);
                break;
            case 2:
                if (auto p = raw.find('='); p != std::string::npos) raw.replace(p, 1, "%3d");
                break;
            case 3:
                // The + 1 allows insertion at the very end and keeps the modulus above zero when
                // the text is empty.
                raw.insert(raw.begin() + static_cast<long>(rng() % (raw.size() + 1)), static_cast<char>(rng() % 256));
                break;
            default:
                break;
        }
        // The target takes this first byte modulo 4 as its choice of endpoint, so 0 to 3 reach all
        // four, and the text after it is the raw query.
        raw.insert(raw.begin(), static_cast<char>(rng() % 4));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    }
    SUCCEED();
}

}  // namespace
