/*
 * Checks that scramble XORs bytes with a repeating six-byte key, that a second pass restores the
 * data, and that other key lengths are refused.
 */
#include "Scramble.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

using namespace vkc;

TEST(Scramble, XorsWithTheKeyCyclingEverySixBytes) {
    const std::string key = "VkR1se";
    std::vector<uint8_t> zeros(20, 0);
    scramble(zeros, key);
    for (size_t i = 0; i < zeros.size(); ++i) EXPECT_EQ(zeros[i], static_cast<uint8_t>(key[i % 6])) << i;
}

TEST(Scramble, RoundTripsAndChunkedEqualsWhole) {
    // The literal is split because \xff would otherwise take the 9 as another hex digit.
    const std::string key = "a\x01Z\xff" "9q";
    std::vector<uint8_t> original(1000);
    std::iota(original.begin(), original.end(), 0);

    std::vector<uint8_t> whole = original;
    scramble(whole, key);
    EXPECT_NE(whole, original);

    // Chunks at offsets that are not multiples of 6 must continue the key where it left off.
    std::vector<uint8_t> chunked = original;
    // The second chunk starts at offset 7, so with key byte 1; the last one holds 6 bytes.
    for (size_t pos = 0; pos < chunked.size(); pos += 7)
        scramble(chunked.data() + pos, std::min<size_t>(7, chunked.size() - pos), key, pos);
    EXPECT_EQ(chunked, whole);

    scramble(whole, key);
    EXPECT_EQ(whole, original);
}

TEST(Scramble, RejectsKeysThatAreNotSixBytes) {
    std::vector<uint8_t> data(4, 0);
    for (const std::string bad : {"", "short", "toolong7"})
        EXPECT_THROW(scramble(data, bad), std::invalid_argument) << bad;
}
