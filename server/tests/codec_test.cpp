/*
 * Pins down the text formats that clients and server must agree on byte for byte: base64 queries,
 * key=value lists, decimal numbers, JSON strings and request signatures. The base64 and decimal
 * tests run tables of an input and the exact result wanted, with nullopt for a refusal, so a
 * parser made more lenient fails here too. The signature test compares the key helpers with plain
 * HMAC calls and with a published test vector.
 */
#include "codec.h"
#include "crypto.h"

#include <gtest/gtest.h>

namespace vk::server {
namespace {

TEST(QueryBase64, DecodesStrictlyAndAcceptsReencodedSymbols) {
    struct Case {
        const char* text;
        std::optional<std::string> want;
    };
    // Two spellings of one value must not both pass: in "aWQ9MA==" the last A supplies two bits of
    // '0' and four bits that are dropped, and B would set the lowest of those four, so "aWQ9MB=="
    // is refused.
    const Case cases[] = {
        {"aWQ9MA==", "id=0"},
        {"aWQ9MTIz", "id=123"},
        {"aWQ9MTI=", "id=12"},
        {"aWQ9MA%3D%3D", "id=0"},
        {"aWQ9MA%3d%3d", "id=0"},
        {"+/+/", std::string("\xfb\xff\xbf", 3)},
        {"%2B%2F%2b%2f", std::string("\xfb\xff\xbf", 3)},
        {"", std::nullopt},
        {"aWQ9MA=", std::nullopt},     // length not a multiple of 4
        {"aWQ9MA", std::nullopt},      // padding missing
        {"aW=9MA==", std::nullopt},    // padding inside
        {"aWQ9M===", std::nullopt},    // three padding characters
        {"aWQ9MB==", std::nullopt},    // non-zero bits under the padding
        {"aWQ 9MA=", std::nullopt},    // blank
        {"aWQ-MA==", std::nullopt},    // URL-safe alphabet is not ours
        {"aWQ9MA%3", std::nullopt},    // truncated escape
        {"aWQ9%41==", std::nullopt},   // other escapes are refused
        {"aWQ9MA==aWQ9", std::nullopt} // data after padding
    };
    for (const auto& c : cases) EXPECT_EQ(decodeQueryBase64(c.text), c.want) << c.text;
}

TEST(QueryBase64, RoundTripsEveryByteAndLength) {
    std::string bytes;
    // The string grows by one byte per round, so lengths 1 to 256 meet each padding case; the
    // empty string is left out because the decoder refuses it.
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
        EXPECT_EQ(decodeQueryBase64(encodeBase64(bytes)), bytes) << i;
    }
    EXPECT_EQ(encodeBase64("name=飞"), "bmFtZT3po54=");
}

TEST(QueryFields, SplitsAndRefusesMalformedLists) {
    auto ok = splitQuery("id=5&score=10&stage=");
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 3u);
    EXPECT_EQ((*ok)[1].key, "score");
    EXPECT_EQ((*ok)[1].value, "10");
    EXPECT_EQ((*ok)[2].value, "");
    for (const char* bad : {"", "id", "=5", "id=5&", "id=5&&score=1", "id=5&id=6", "&id=5"})
        EXPECT_FALSE(splitQuery(bad)) << bad;
}

TEST(QueryFields, ParsesOnlyPlainDecimalsInRange) {
    struct Case {
        const char* text;
        std::optional<int64_t> want;
    };
    const Case cases[] = {{"0", 0},           {"42", 42},           {"1000", 1000},  {"1001", std::nullopt},
                          {"-1", std::nullopt}, {"+1", std::nullopt}, {"01", std::nullopt}, {"1e3", std::nullopt},
                          {" 1", std::nullopt}, {"", std::nullopt},  {"0x10", std::nullopt},
                          {"99999999999999999999", std::nullopt}, {"9223372036854775808", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text, 0, 1000), c.want) << c.text;
    // With the bound at the type's own maximum, an overflow check that is one too strict would
    // show here.
    EXPECT_EQ(parseDecimal("9223372036854775807", 0, INT64_MAX), INT64_MAX);
}

TEST(Text, AcceptsPrintableUtf8AndEscapesJson) {
    EXPECT_TRUE(isPrintableUtf8("飞行员 Ace'; DROP TABLE players;--"));
    // In order: a stray byte, a control character, a cut-off three-byte sequence, an overlong '/',
    // the surrogate U+D800, a tab, DEL and the control character U+0085.
    for (const char* bad : {"\xff", "a\x01", "\xe9\xa3", "\xc0\xaf", "\xed\xa0\x80", "tab\t", "\x7f", "\xc2\x85"})
        EXPECT_FALSE(isPrintableUtf8(bad)) << bad;
    std::string out;
    appendJsonString(out, "a\"b\\c飞");
    EXPECT_EQ(out, "\"a\\\"b\\\\c飞\"");
}

TEST(Signatures, BindKeyEndpointAndQuery) {
    const std::string key = playerKey("master-key-for-tests", 7);
    EXPECT_EQ(key, hmacSha256Hex("master-key-for-tests", "7"));
    EXPECT_EQ(key.size(), 64u);
    EXPECT_NE(key, playerKey("master-key-for-tests", 8));
    EXPECT_NE(key, playerKey("another-master-key!!", 7));
    // The kept keyed state follows a change of master key and back.
    EXPECT_EQ(playerKey("another-master-key!!", 7), hmacSha256Hex("another-master-key!!", "7"));
    EXPECT_EQ(playerKey("master-key-for-tests", 7), key);
    EXPECT_EQ(playerKey("master-key-for-tests", 123456789), hmacSha256Hex("master-key-for-tests", "123456789"));
    // RFC 4231 test case 2.
    EXPECT_EQ(hmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    const std::string sig = requestSignature(key, "updatedata", "id=7&dis=5&planeid=10001&plevel=1");
    // What is signed is endpoint, '?' and query under the player's key, and the first 16 of the 64
    // hex digits are kept; the same query for another endpoint therefore signs differently.
    EXPECT_EQ(sig, hmacSha256Hex(key, "updatedata?id=7&dis=5&planeid=10001&plevel=1").substr(0, 16));
    EXPECT_NE(sig, requestSignature(key, "getRankingList", "id=7&dis=5&planeid=10001&plevel=1"));
    EXPECT_TRUE(equalConstantTime(sig, sig));
    EXPECT_FALSE(equalConstantTime(sig, sig.substr(0, 15) + (sig[15] == '0' ? "1" : "0")));
    EXPECT_FALSE(equalConstantTime(sig, sig.substr(0, 15)));
}

}  // namespace
}  // namespace vk::server
