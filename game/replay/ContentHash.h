// The content a battle ran on, fingerprinted: every asset the run read through the file service
// that can change a rule (tables, stage scripts, bullet patterns, layouts, sheets, and the sizes
// of the pictures, which make the hit boxes), but not the sounds, the fonts or the pictures'
// pixels, which change only the look. A replay keeps the list with one fingerprint per file, so
// that playing it back checks exactly the files it depends on and can name the ones that changed;
// adding or changing art or pages the battle never reads leaves old replays playable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class FileService;
}

namespace replay {

struct ContentFile {
    std::string name; // relative to the asset folder it was found in
    uint64_t fingerprint = 0;
    bool operator==(const ContentFile&) const = default;
};

// From now on, notes every asset `files` reads (any thread).
void noteContentReads(platform::FileService& files);
// Every asset read so far that can change a rule, by name, with its fingerprint.
std::vector<ContentFile> contentRead();
// One asset's fingerprint under the current asset folders (0 when it is missing); cached per name
// and set of folders.
uint64_t assetFingerprint(const std::string& name);
// One fingerprint for a list of files: 16 lower-case hex characters.
std::string contentHashOf(const std::vector<ContentFile>& files);
// The names among `files` whose fingerprint is not what it was (missing files included).
std::vector<std::string> changedContent(const std::vector<ContentFile>& files);

} // namespace replay
