/*
 * Turns a Replay into bytes and back: text lines in a fixed order, then the files, profile and
 * input sections compressed with zlib, then the plain state hashes. encode and decode must agree
 * on that order, because HeaderReader expects each line in its turn and skips none. decode checks
 * sizes and ranges as it goes and stops at the first bad one with the reason in `why`, leaving the
 * Replay partly filled. writeFile and readFile wrap the two for use with files.
 */
#include "replay/ReplayFile.h"

#include "battle/BattleSeed.h"

#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace replay {

namespace {

// These limit the unpacked size a header may claim, before memory is set aside for it. The profile
// limit, 4 MiB, also serves the files section.
constexpr size_t kMaxProfileBytes = 4u << 20;
constexpr size_t kMaxInputBytes = 64u << 20;

// ---- binary pieces ----

void putVarint(std::string& out, uint64_t v) {
    // Seven bits per byte, lowest first; the high bit says that more follow. 300 becomes AC 02:
    // its low seven bits, 2C, with the high bit set, then 300 >> 7 = 2.
    while (v >= 0x80) {
        out.push_back(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(uint8_t(v)));
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so that small negative numbers also fit one varint byte; a
// plain cast of -1 would take ten.
uint64_t zigzag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
int64_t unzigzag(uint64_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }

void putFloat(std::string& out, float f) {
    // Copies the bits instead of printing the number, so playback gets exactly the float that was
    // recorded. Shifting fixes the order at lowest byte first on any machine.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(bits >> (8 * i))));
}

void putU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}

// Reads the binary pieces back, each method returning false when the bytes run out. It holds a
// reference, so the string must outlive the reader, and a failed read may already have moved the
// position.
class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}
    bool done() const { return pos_ >= s_.size(); }
    bool varint(uint64_t& v) {
        v = 0;
        // Shifts run from 0 to 63, which allows ten bytes; if the tenth still says that more
        // follow, the number is refused.
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos_ >= s_.size()) return false;
            const uint8_t b = uint8_t(s_[pos_++]);
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool byte(uint8_t& b) {
        if (pos_ >= s_.size()) return false;
        b = uint8_t(s_[pos_++]);
        return true;
    }
    bool f32(float& f) {
        // pos_ never passes the end, so this subtraction cannot wrap round.
        if (s_.size() - pos_ < 4) return false;
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= uint32_t(uint8_t(s_[pos_++])) << (8 * i);
        std::memcpy(&f, &bits, 4);
        // NaN and infinity are refused here, so no touch or steering position read from a file can
        // carry them into the battle.
        return std::isfinite(f);
    }
    bool u64(uint64_t& v) {
        if (s_.size() - pos_ < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(uint8_t(s_[pos_++])) << (8 * i);
        return true;
    }

private:
    const std::string& s_;
    size_t pos_ = 0;
};

bool deflateText(const std::string& in, std::string& out) {
    // compressBound gives the largest size the result can have; compress2 then sets `size` to what
    // it used, and the string is cut to that.
    uLongf size = compressBound(uLong(in.size()));
    out.resize(size);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), uLong(in.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

bool inflateText(const std::string& in, size_t rawSize, std::string& out) {
    // Allocates what the file claims, so the caller must have limited rawSize first, as
    // HeaderReader::section does.
    out.resize(rawSize);
    uLongf size = uLongf(rawSize);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                   uLong(in.size())) != Z_OK)
        return false;
    // Text longer than claimed already fails in uncompress for want of room; this catches text
    // that came out shorter.
    return size == rawSize;
}

// ---- the input section ----

bool isTouch(EventKind k) { return uint8_t(k) <= uint8_t(EventKind::TouchCancelled); }

// Stores each frame as the distance from the event before: frames 10, 10, 25 become 10, 0, 15. The
// events must be in frame order, since a step back would wrap to a huge distance that decodeEvents
// refuses.
std::string encodeEvents(const std::vector<Event>& events) {
    std::string out;
    uint32_t frame = 0;
    for (const Event& e : events) {
        putVarint(out, e.frame - frame);
        frame = e.frame;
        out.push_back(char(e.kind));
        // The fields written for each kind, and their order, must match decodeEvents exactly: no
        // lengths are stored, so one mismatch would shift everything after it.
        if (isTouch(e.kind)) {
            putVarint(out, zigzag(e.finger));
            putFloat(out, e.x);
            putFloat(out, e.y);
        } else if (e.kind == EventKind::Key) {
            out.push_back(char(e.code));
            out.push_back(char(e.pressed ? 1 : 0));
        } else if (e.kind == EventKind::Steer || e.kind == EventKind::Steering) {
            putFloat(out, e.x);
            putFloat(out, e.y);
        } else if (e.kind == EventKind::Press) {
            out.push_back(char(e.code));
        }
    }
    return out;
}

// Adds up the distances and reads the fields the kind calls for, until the bytes end exactly after
// an event.
bool decodeEvents(const std::string& raw, uint32_t frames, std::vector<Event>& out, std::string& why) {
    Reader r(raw);
    uint32_t frame = 0;
    while (!r.done()) {
        Event e;
        uint64_t delta = 0;
        uint8_t kind = 0;
        if (!r.varint(delta) || !r.byte(kind)) return (why = "the input section is cut short", false);
        // An event may lie at most one frame past the last. With 100 frames and the last event at
        // 90, a distance of 11 passes and 12 does not. `frame` thus never exceeds frames + 1, and
        // the subtraction cannot wrap.
        if (delta > uint64_t(frames) + 1 - frame) return (why = "an input lies after the end of the battle", false);
        frame += uint32_t(delta);
        e.frame = frame;
        // Checked before the cast, so that no value beyond the last kind becomes an EventKind.
        if (kind > uint8_t(EventKind::Steering)) return (why = "unknown input kind " + std::to_string(kind), false);
        e.kind = EventKind(kind);
        bool ok = true;
        if (isTouch(e.kind)) {
            uint64_t finger = 0;
            ok = r.varint(finger) && r.f32(e.x) && r.f32(e.y);
            const int64_t f = unzigzag(finger);
            // The varint can hold 64 bits, so the range is checked before the value is accepted as
            // a 32-bit finger.
            ok = ok && f >= INT32_MIN && f <= INT32_MAX;
            e.finger = int32_t(f);
        } else if (e.kind == EventKind::Key) {
            uint8_t pressed = 0;
            ok = r.byte(e.code) && r.byte(pressed) && pressed <= 1;
            e.pressed = pressed == 1;
        } else if (e.kind == EventKind::Steer || e.kind == EventKind::Steering) {
            ok = r.f32(e.x) && r.f32(e.y);
        } else if (e.kind == EventKind::Press) {
            ok = r.byte(e.code);
        }
        if (!ok) return (why = "a damaged input at frame " + std::to_string(frame), false);
        out.push_back(e);
    }
    return true;
}

// ---- the content list: "<16 hex> <name>" lines ----

bool decodeFiles(const std::string& raw, std::vector<ContentFile>& out) {
    size_t pos = 0;
    while (pos < raw.size()) {
        const size_t nl = raw.find('\n', pos);
        // 18 is the shortest line: 16 hex digits, the blank and one character of name.
        if (nl == std::string::npos || nl - pos < 18 || raw[pos + 16] != ' ') return false;
        ContentFile f;
        char* end = nullptr;
        const std::string hex = raw.substr(pos, 16);
        // strtoull would also accept upper-case digits, signs and leading blanks; hex64 writes
        // none of these, so they are refused here.
        if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
        f.fingerprint = std::strtoull(hex.c_str(), &end, 16);
        f.name = raw.substr(pos + 17, nl - pos - 17);
        // assetFingerprint appends the name to an asset folder, so a name that could lead out of
        // that folder is refused. The test is a plain search, so "a..b" is refused as well.
        if (f.name.empty() || f.name.find("..") != std::string::npos || f.name[0] == '/') return false;
        out.push_back(std::move(f));
        pos = nl + 1;
    }
    return true;
}

// ---- the text header ----

std::string hex64(uint64_t v) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

bool parseU64(const std::string& s, uint64_t& v, int base = 10) {
    // The largest 64-bit number has 20 decimal digits.
    if (s.empty() || s.size() > 20) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtoull(s.c_str(), &end, base);
    // The whole text must be used up, so "12x" fails, and errno reports overflow. The sign is
    // tested by hand because strtoull turns "-1" into the largest value without an error.
    return errno == 0 && end && *end == '\0' && s[0] != '-' && s[0] != '+';
}

// Both limits are inclusive. `v` is written even when the result is false, so it must not be used
// then.
bool parseInt(const std::string& s, int64_t lo, int64_t hi, int64_t& v) {
    if (s.empty() || s.size() > 20) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && v >= lo && v <= hi;
}

// Splits "key rest" at the first blank.
bool splitLine(const std::string& line, const char* key, std::string& rest) {
    // The blank must follow the key directly, so "game" does not match a line that starts with
    // "games". The rest may be empty, as with an empty summary.
    const size_t n = std::strlen(key);
    if (line.compare(0, n, key) != 0 || line.size() < n + 1 || line[n] != ' ') return false;
    rest = line.substr(n + 1);
    return true;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Walks through the bytes with a single position for lines and sections, so a section's data
// starts right after the newline of its own line. It refers to the caller's bytes and must not
// outlive them.
class HeaderReader {
public:
    HeaderReader(const std::string& bytes) : bytes_(bytes) {}
    // The next line (without its newline); false at the end of the bytes.
    bool line(std::string& out) {
        const size_t nl = bytes_.find('\n', pos_);
        // Binary data can go on for long without a newline; the limit of 4096 keeps such a stretch
        // from being taken for a line.
        if (nl == std::string::npos || nl - pos_ > 4096) return false;
        out = bytes_.substr(pos_, nl - pos_);
        pos_ = nl + 1;
        return true;
    }
    bool field(const char* key, std::string& rest, std::string& why) {
        std::string l;
        if (!line(l) || !splitLine(l, key, rest)) {
            why = std::string("the header has no \"") + key + "\" line where one belongs";
            return false;
        }
        return true;
    }
    // "name N [M]" followed by N bytes and a newline.
    bool section(const char* key, std::string& data, uint64_t& rawSize, size_t maxRaw, bool sized, std::string& why) {
        std::string rest;
        if (!field(key, rest, why)) return false;
        const auto w = words(rest);
        uint64_t n = 0;
        rawSize = 0;
        // Compressed data can come out slightly larger than its source, hence the 1024 bytes of
        // room above maxRaw. The last test compares with the bytes that remain, so a huge n cannot
        // overflow a sum. Without `sized` there is one number, and rawSize stays 0.
        if (w.size() != (sized ? 2u : 1u) || !parseU64(w[0], n) || (sized && !parseU64(w[1], rawSize)) ||
            rawSize > maxRaw || n > maxRaw + 1024 || n > bytes_.size() - pos_) {
            why = std::string("the ") + key + " section has a bad size";
            return false;
        }
        data = bytes_.substr(pos_, size_t(n));
        pos_ += size_t(n);
        // The data may contain newlines itself, so the length decides where it ends; the newline
        // after it merely confirms that the length was right.
        if (pos_ >= bytes_.size() || bytes_[pos_] != '\n') {
            why = std::string("the ") + key + " section is cut short";
            return false;
        }
        ++pos_;
        return true;
    }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

bool parseEnd(const std::string& rest, Replay& r) {
    const auto w = words(rest);
    if (w.empty()) return false;
    // "ended" needs a second word saying how, one of the three below; "left" and "stopped" must
    // stand alone.
    if (w[0] == "ended" && w.size() == 2) {
        r.end = EndKind::Ended;
        r.endedBy = w[1];
        return r.endedBy == "victory" || r.endedBy == "defeat" || r.endedBy == "tally";
    }
    if (w.size() != 1) return false;
    if (w[0] == "left") r.end = EndKind::Left;
    else if (w[0] == "stopped") r.end = EndKind::Stopped;
    else return false;
    return true;
}

// Reads the six setup lines in the order encode writes them, checking each number against its
// range before it is narrowed to int.
bool parseSetup(HeaderReader& h, BattleSetup& s, std::string& why) {
    std::string rest;
    int64_t a = 0, b = 0;
    if (!h.field("battle", rest, why)) return false;
    auto w = words(rest);
    if (w.size() != 2 || !parseInt(w[0], 0, 1, a) || !parseInt(w[1], 0, INT32_MAX, b)) return (why = "bad battle line", false);
    s.stageType = int(a);
    s.missionId = int(b);
    if (!h.field("difficulty", rest, why)) return false;
    if (!parseInt(rest, -1, 2, a)) return (why = "bad difficulty line", false);
    s.difficulty = int(a);
    if (!h.field("heroine", rest, why)) return false;
    w = words(rest);
    if (w.size() != 2 || !parseInt(w[0], 0, INT32_MAX, a) || !parseInt(w[1], 0, 100000, b)) return (why = "bad heroine line", false);
    s.heroineId = int(a);
    s.heroineLevel = int(b);
    if (!h.field("bonus", rest, why)) return false;
    w = words(rest);
    if (w.size() != 2 || !parseInt(w[0], 0, 100000, a) || !parseInt(w[1], 0, 100000, b)) return (why = "bad bonus line", false);
    s.scoreBonus = int(a);
    s.goldBonus = int(b);
    if (!h.field("switches", rest, why)) return false;
    w = words(rest);
    if (w.size() != 4) return (why = "bad switches line", false);
    // The same order as in encode's "switches" line; changing one without the other would swap the
    // props without any error.
    bool* flags[] = {&s.shield, &s.reviveDash, &s.doubleHp, &s.sprint};
    for (size_t i = 0; i < 4; ++i) {
        if (w[i] != "0" && w[i] != "1") return (why = "bad switches line", false);
        *flags[i] = w[i] == "1";
    }
    if (!h.field("dev", rest, why)) return false;
    if (rest != "0" && rest != "1") return (why = "bad dev line", false);
    s.dev = rest == "1";
    return true;
}

} // namespace

// The seed has no line of its own in the file; it follows from the player and the nonce, which
// both do.
uint64_t Replay::seedFor(int64_t player, uint64_t nonce) { return battleSeed(player, nonce); }

const char* endKindName(EndKind k) {
    switch (k) {
    case EndKind::Ended: return "ended";
    case EndKind::Left: return "left";
    case EndKind::Stopped: return "stopped";
    }
    // Reached by a value outside the enum, so encode still writes a word that parseEnd knows.
    return "stopped";
}

// The version, content hash, summary and endedBy go into lines as they are, so none may contain a
// newline, or decode would take the rest for the next line.
std::string encode(const Replay& r) {
    std::string out = std::string(kMagic) + " " + std::to_string(kFormatVersion) + "\n";
    auto line = [&](const std::string& key, const std::string& value) { out += key + " " + value + "\n"; };
    const BattleSetup& s = r.setup;
    line("game", r.gameVersion);
    line("content", r.contentHash);
    line("player", std::to_string(r.player));
    line("nonce", std::to_string(r.nonce));
    line("battle", std::to_string(s.stageType) + " " + std::to_string(s.missionId));
    line("difficulty", std::to_string(s.difficulty));
    line("heroine", std::to_string(s.heroineId) + " " + std::to_string(s.heroineLevel));
    line("bonus", std::to_string(s.scoreBonus) + " " + std::to_string(s.goldBonus));
    line("switches", std::string(s.shield ? "1" : "0") + " " + (s.reviveDash ? "1" : "0") + " " + (s.doubleHp ? "1" : "0") +
                         " " + (s.sprint ? "1" : "0"));
    line("dev", s.dev ? "1" : "0");
    line("frames", std::to_string(r.frames));
    line("end", std::string(endKindName(r.end)) + (r.end == EndKind::Ended ? " " + r.endedBy : ""));
    line("final", hex64(r.finalHash));
    line("summary", r.summary);
    std::string files, filesRaw, profile, input;
    // The same form decodeFiles expects: 16 hex digits, a blank, the name and a newline.
    for (const ContentFile& f : r.content) filesRaw += hex64(f.fingerprint) + " " + f.name + "\n";
    deflateText(filesRaw, files);
    // The first number is the size in the file, the second the unpacked size; section() reads them
    // in that order.
    out += "files " + std::to_string(files.size()) + " " + std::to_string(filesRaw.size()) + "\n" + files + "\n";
    deflateText(s.profile, profile);
    const std::string raw = encodeEvents(r.events);
    deflateText(raw, input);
    out += "profile " + std::to_string(profile.size()) + " " + std::to_string(s.profile.size()) + "\n" + profile + "\n";
    out += "input " + std::to_string(input.size()) + " " + std::to_string(raw.size()) + "\n" + input + "\n";
    std::string hashes;
    // 8 bytes each and not compressed, so the "hashes" line carries a single size.
    for (uint64_t h : r.hashes) putU64(hashes, h);
    out += "hashes " + std::to_string(hashes.size()) + "\n" + hashes + "\n";
    return out;
}

bool decode(const std::string& bytes, Replay& r, std::string& why) {
    // Starts from an empty Replay, so nothing of an earlier one remains in the vectors that are
    // appended to below.
    r = Replay{};
    HeaderReader h(bytes);
    std::string l, rest;
    if (!h.line(l) || !splitLine(l, kMagic, rest)) return (why = "not a replay file", false);
    int64_t version = 0;
    if (!parseInt(rest, 1, 1000000, version)) return (why = "not a replay file", false);
    // Checked before any other line, because another format may arrange the rest differently, and
    // the version is a more useful reason than a missing line.
    if (version != kFormatVersion)
        return (why = "replay format " + std::to_string(version) + " (this game reads format " +
                      std::to_string(kFormatVersion) + ")",
                false);
    if (!h.field("game", r.gameVersion, why) || !h.field("content", r.contentHash, why)) return false;
    int64_t n = 0;
    uint64_t u = 0;
    if (!h.field("player", rest, why)) return false;
    if (!parseInt(rest, 0, INT64_MAX, n)) return (why = "bad player line", false);
    r.player = n;
    if (!h.field("nonce", rest, why)) return false;
    if (!parseU64(rest, r.nonce)) return (why = "bad nonce line", false);
    if (!parseSetup(h, r.setup, why)) return false;
    if (!h.field("frames", rest, why)) return false;
    if (!parseInt(rest, 0, kMaxFrames, n)) return (why = "bad frames line", false);
    // Must be known before the input and hash sections, which are both checked against it.
    r.frames = uint32_t(n);
    if (!h.field("end", rest, why)) return false;
    if (!parseEnd(rest, r)) return (why = "bad end line", false);
    if (!h.field("final", rest, why)) return false;
    if (rest.size() != 16 || !parseU64(rest, u, 16)) return (why = "bad final line", false);
    r.finalHash = u;
    if (!h.field("summary", r.summary, why)) return false;

    std::string data, raw;
    uint64_t rawSize = 0;
    if (!h.section("files", data, rawSize, kMaxProfileBytes, true, why)) return false;
    if (!inflateText(data, size_t(rawSize), raw) || !decodeFiles(raw, r.content))
        return (why = "the files section is damaged", false);
    // Shows that the list in the file is the one its hash was made from. It does not look at the
    // game's own assets; comparing with those is the work of changedContent.
    if (contentHashOf(r.content) != r.contentHash) return (why = "its content list does not match its content hash", false);
    if (!h.section("profile", data, rawSize, kMaxProfileBytes, true, why)) return false;
    if (!inflateText(data, size_t(rawSize), r.setup.profile)) return (why = "the profile section is damaged", false);
    if (!h.section("input", data, rawSize, kMaxInputBytes, true, why)) return false;
    if (!inflateText(data, size_t(rawSize), raw)) return (why = "the input section is damaged", false);
    if (!decodeEvents(raw, r.frames, r.events, why)) return false;
    // The limit is the size for the longest battle allowed: 8 bytes for each full kHashInterval of
    // frames.
    if (!h.section("hashes", data, rawSize, size_t(kMaxFrames / kHashInterval) * 8, false, why)) return false;
    // The division rounds down, so a battle of two and a half intervals must have two hashes, 16
    // bytes; the frames after the last full interval have none.
    if (data.size() != size_t(r.frames / kHashInterval) * 8) return (why = "the hashes do not cover the battle", false);
    Reader hr(data);
    for (uint64_t v; !hr.done();) {
        // The result needs no check: the size was just found to be a multiple of 8, so each read
        // has its full 8 bytes.
        hr.u64(v);
        r.hashes.push_back(v);
    }
    if (!h.atEnd()) return (why = "unexpected bytes after the hashes", false);
    return true;
}

bool writeFile(const std::string& path, const Replay& r, std::string& why) {
    const std::string bytes = encode(r);
    // Written beside the target and renamed at the end, so a write that fails halfway leaves an
    // existing replay at `path` as it was.
    const std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return (why = "cannot write " + tmp, false);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Forces the buffered bytes out, so that a full disk is noticed here and not after the
        // rename.
        if (!out.flush()) return (why = "cannot write " + tmp, false);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return (why = "cannot replace " + path, false);
    }
    return true;
}

bool readFile(const std::string& path, Replay& out, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return (why = "cannot read " + path, false);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Checked before the string is allocated. The limit is 64 + 4 + 1 = 69 MiB: the input and
    // profile limits plus 1 MiB for the rest.
    if (size < 0 || size > std::streamoff(kMaxInputBytes + kMaxProfileBytes + (1u << 20)))
        return (why = path + " is too large for a replay", false);
    in.seekg(0);
    std::string bytes(size_t(size), '\0');
    if (!in.read(bytes.data(), size)) return (why = "cannot read " + path, false);
    return decode(bytes, out, why);
}

} // namespace replay
