/*
 * Collects the names of the assets read and fingerprints them on demand. The observer set by
 * noteContentReads adds names to a shared log; contentRead turns them into a list, contentHashOf
 * folds a list into one value, and changedContent compares a list with the files as they are now.
 * One mutex guards the log and the fingerprint cache, and it is not held while a file is read and
 * hashed. A cached fingerprint is kept until the set of asset folders changes, even if the file
 * itself does.
 */
#include "replay/ContentHash.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "engine/base/Files.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

namespace replay {

namespace {

namespace fs = std::filesystem;

// Only the look: left out of the fingerprint.
bool lookOnly(const std::string& name) {
    // The comparison is case-sensitive: "a.mp3" is left out, "a.MP3" is not.
    const std::string ext = fs::path(name).extension().string();
    return ext == ".mp3" || ext == ".ogg" || ext == ".wav" || ext == ".ttf" || ext == ".otf" || ext == ".css" ||
           ext == ".html";
}

uint64_t sha64(const void* data, size_t n) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data, n, md, &len, EVP_sha256(), nullptr);
    uint64_t v = 0;
    // Keeps the first 8 of the digest's 32 bytes, the first one highest: a digest starting 01 02
    // gives a value starting 0x0102.
    for (int i = 0; i < 8; ++i) v = v << 8 | md[i];
    return v ? v : 1; // 0 means missing
}

// The width and height of a scrambled PNG, from its header; false when it is not one.
bool pngSize(const eng::Bytes& raw, uint32_t size[2]) {
    if (raw.size() < 24) return false;
    uint8_t head[24];
    std::memcpy(head, raw.data(), sizeof head);
    // Works on a copy of the header, so `raw` keeps its stored bytes for the caller to hash if
    // this turns out not to be a PNG.
    platform::scramble(head, sizeof head, platform::assetKey());
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(kSignature, kSignature + 8, head)) return false;
    // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, highest byte first: 00
    // 00 01 00 is 256.
    size[0] = uint32_t(head[16]) << 24 | uint32_t(head[17]) << 16 | uint32_t(head[18]) << 8 | head[19];
    size[1] = uint32_t(head[20]) << 24 | uint32_t(head[21]) << 16 | uint32_t(head[22]) << 8 | head[23];
    return true;
}

struct Log {
    std::mutex mu;
    std::vector<std::string> roots;     // of the file service that reports
    std::set<std::string> names;        // relative names read
    std::map<std::string, uint64_t> fingerprints; // by name, for `cachedRoots`
    std::vector<std::string> cachedRoots;
};

Log& contentLog() {
    static Log l;
    return l;
}

std::vector<std::string> currentRoots() {
    // With any other file service there are no roots, and every fingerprint comes out as 0.
    auto* service = dynamic_cast<platform::FileService*>(&eng::files());
    return service ? service->assetRoots() : std::vector<std::string>{};
}

uint64_t fingerprintUnder(const std::vector<std::string>& roots, const std::string& name) {
    // The first root that has the file decides; copies under later roots are not looked at.
    for (const std::string& root : roots) {
        eng::Bytes raw;
        if (!eng::readRawFile(root + name, raw)) continue;
        uint32_t size[2];
        // A picture with new pixels but the same size keeps its fingerprint. A ".png" without a
        // readable header is hashed whole.
        if (fs::path(name).extension() == ".png" && pngSize(raw, size)) return sha64(size, sizeof size);
        return sha64(raw.data(), raw.size());
    }
    return 0;
}

} // namespace

void noteContentReads(platform::FileService& files) {
    {
        std::lock_guard<std::mutex> lock(contentLog().mu);
        contentLog().roots = files.assetRoots();
    }
    files.setReadObserver([](const std::string& path) {
        if (lookOnly(path)) return;
        Log& l = contentLog();
        std::lock_guard<std::mutex> lock(l.mu);
        // Cutting the root off makes names independent of where the game is installed: under root
        // "/a/" the path "/a/UI/x.csb" is noted as "UI/x.csb". Paths under none of the roots are
        // not noted.
        for (const std::string& root : l.roots)
            if (path.size() > root.size() && path.compare(0, root.size(), root) == 0) {
                l.names.insert(path.substr(root.size()));
                return;
            }
    });
}

uint64_t assetFingerprint(const std::string& name) {
    const std::vector<std::string> roots = currentRoots();
    Log& l = contentLog();
    {
        std::lock_guard<std::mutex> lock(l.mu);
        if (l.cachedRoots != roots) {
            l.cachedRoots = roots;
            l.fingerprints.clear();
        }
        if (auto it = l.fingerprints.find(name); it != l.fingerprints.end()) return it->second;
    }
    // Hashed without the lock, so threads reporting reads do not wait for it. Two threads may both
    // compute the same name; the later one then overwrites the entry.
    const uint64_t f = fingerprintUnder(roots, name);
    std::lock_guard<std::mutex> lock(l.mu);
    l.fingerprints[name] = f;
    return f;
}

std::vector<ContentFile> contentRead() {
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(contentLog().mu);
        // The names are copied out because assetFingerprint locks the same mutex, and calling it
        // with the lock held would deadlock. The set hands them over sorted, which gives the list
        // a fixed order.
        names.assign(contentLog().names.begin(), contentLog().names.end());
    }
    std::vector<ContentFile> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back({n, assetFingerprint(n)});
    return out;
}

// The order of the list counts: the same files in another order give another hash.
std::string contentHashOf(const std::vector<ContentFile>& files) {
    std::string all;
    for (const ContentFile& f : files) {
        all += f.name;
        // The zero byte marks where a name ends and its fingerprint begins. The 8 bytes are
        // written lowest first by shifting, whatever the machine's byte order.
        all.push_back('\0');
        for (int i = 0; i < 8; ++i) all.push_back(char(uint8_t(f.fingerprint >> (8 * i))));
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sha64(all.data(), all.size())));
    return hex;
}

std::vector<std::string> changedContent(const std::vector<ContentFile>& files) {
    std::vector<std::string> changed;
    // A missing file has fingerprint 0 and so differs from any file that was present; one recorded
    // as missing and still missing counts as unchanged.
    for (const ContentFile& f : files)
        if (assetFingerprint(f.name) != f.fingerprint) changed.push_back(f.name);
    return changed;
}

} // namespace replay
