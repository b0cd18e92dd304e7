/*
 * Computes hashes, keyed signatures and random strings with OpenSSL, mostly as lower-case hex. A
 * request is signed in two steps: playerKey derives a key from the master key and the id, and
 * requestSignature uses that key on the endpoint and query through hmacSha256Hex. Both HMAC
 * functions keep their own context per thread, so they need no lock, and each call must initialise
 * it again before adding data. A failing OpenSSL call in hashing, signing or random generation
 * throws std::runtime_error.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace vk::server {
namespace {

// Writes the high half of each byte first, so 0x4b becomes "4b".
std::string toHex(const unsigned char* data, size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kHex[data[i] >> 4];
        out[2 * i + 1] = kHex[data[i] & 15];
    }
    return out;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    return toHex(digest, len);
}

std::string hmacSha256Hex(std::string_view key, std::string_view message) {
    // Fetching the algorithm is the costly part of a one-shot HMAC(); do it once per thread. The
    // digest is set with the first key and kept for the later ones (naming it again would look
    // it up again on every request).
    struct Ctx {
        // mac must be declared before ctx, whose initialiser reads it. If the fetch fails both
        // stay null, and calls on this thread throw instead of using them.
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        bool digestSet = false;
        ~Ctx() {
            EVP_MAC_CTX_free(ctx);
            EVP_MAC_free(mac);
        }
    };
    thread_local Ctx c;
    // The OSSL_PARAM constructor takes a non-const char pointer and keeps it, hence a writable
    // static array. The length 0 makes it measure the string itself.
    static char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t len = 0;
    const bool keyed = c.ctx && EVP_MAC_init(c.ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                                             c.digestSet ? nullptr : params);
    // After a failed init the flag is false again, so the next call names the digest once more.
    c.digestSet = keyed;
    if (!keyed ||
        !EVP_MAC_update(c.ctx, reinterpret_cast<const unsigned char*>(message.data()), message.size()) ||
        !EVP_MAC_final(c.ctx, digest, &len, sizeof digest))
        throw std::runtime_error("HMAC-SHA256 failed");
    return toHex(digest, len);
}

// The id is hashed as decimal text, so 42 is the two bytes "42". The result is 64 hex characters,
// and requestSignature takes those characters themselves as the key, not the 32 bytes they stand
// for.
std::string playerKey(std::string_view masterKey, int64_t id) {
    // Every call uses the same master key: its keyed state is kept per thread and only reset,
    // which saves the key set-up of a fresh HMAC on every signed request.
    struct Keyed {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        std::string key;
        bool keyed = false;
        ~Keyed() {
            EVP_MAC_CTX_free(ctx);
            EVP_MAC_free(mac);
        }
    };
    thread_local Keyed k;
    static char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    bool ok = k.ctx != nullptr;
    // The keyed flag is tested as well as the text, because an unused context has an empty key
    // that would match an empty master key.
    if (ok && (!k.keyed || k.key != masterKey)) {
        // Cleared before the init, so a failure can't leave the context marked as holding the old
        // key.
        k.keyed = false;
        ok = EVP_MAC_init(k.ctx, reinterpret_cast<const unsigned char*>(masterKey.data()), masterKey.size(), params);
        if (ok) {
            k.key.assign(masterKey);
            k.keyed = true;
        }
    } else if (ok) {
        ok = EVP_MAC_init(k.ctx, nullptr, 0, nullptr);  // the same key again
    }
    const std::string message = std::to_string(id);
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t len = 0;
    if (!ok || !EVP_MAC_update(k.ctx, reinterpret_cast<const unsigned char*>(message.data()), message.size()) ||
        !EVP_MAC_final(k.ctx, digest, &len, sizeof digest)) {
        // The context may be half-way through a message, so the next call sets the key up from the
        // start.
        k.keyed = false;
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return toHex(digest, len);
}

// The endpoint is part of the message, so a signature made for one endpoint doesn't fit another
// with the same query. For the query "id=0" on getRankingList the message is
// "getRankingList?id=0".
std::string requestSignature(std::string_view key, std::string_view endpoint, std::string_view signedQuery) {
    std::string message;
    message.reserve(endpoint.size() + 1 + signedQuery.size());
    message.append(endpoint).push_back('?');
    message.append(signedQuery);
    return hmacSha256Hex(key, message).substr(0, kSignatureHexChars);
}

bool equalConstantTime(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so unequal lengths must be
    // turned away first.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The string is twice as long as the number asked for: 16 bytes give 32 characters.
std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) throw std::runtime_error("RAND_bytes failed");
    return toHex(buf.data(), buf.size());
}

// The alphabet must hold 1 to 256 symbols, because one random byte picks one symbol. A count of 0
// returns an empty string without drawing bytes.
std::string randomFromAlphabet(std::string_view alphabet, size_t count) {
    std::string out;
    out.reserve(count);
    // Rejection sampling keeps every symbol equally likely.
    const unsigned limit = 256 - 256 % alphabet.size();
    unsigned char buf[64];
    while (out.size() < count) {
        // Draws 64 bytes at a time and refills when rejected bytes leave the string short; bytes
        // left over at the end are discarded.
        if (RAND_bytes(buf, sizeof buf) != 1) throw std::runtime_error("RAND_bytes failed");
        for (unsigned char b : buf) {
            if (b >= limit) continue;
            out.push_back(alphabet[b % alphabet.size()]);
            if (out.size() == count) break;
        }
    }
    return out;
}

}  // namespace vk::server
