// A recorded battle as data, and its file format (docs/replays.md): the game version and a hash
// of the content it was recorded with (and the files it covers), the player and the nonce its seed comes from, what the
// battle read from the profile, every input of every frame, a hash of the battle's state every 60
// frames, and how and when it ended. Text header lines, then the profile, the input and the
// hashes as binary sections (the first two deflated). Reading is strict: a file that is cut
// short, oversized or inconsistent is refused with the reason, never half read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "replay/ContentHash.h"

namespace replay {

constexpr int kFormatVersion = 1;
constexpr const char* kMagic = "VKREPLAY";
// Frames between two state hashes (one second of battle).
constexpr uint32_t kHashInterval = 60;
// Ten hours of battle: longer files are refused.
constexpr uint32_t kMaxFrames = 60u * 60u * 60u * 10u;

enum class EventKind : uint8_t {
    TouchBegan = 0,
    TouchMoved = 1,
    TouchEnded = 2,
    TouchCancelled = 3,
    Key = 4,        // code: the engine's KeyCode; pressed or released
    Background = 5, // the game lost the focus (the battle pauses)
    Steer = 6,      // a bot's drag of the heroine by (x, y), inside the step
    Press = 7,      // a bot's press of a HUD command (code), inside the step
    Steering = 8,   // the keys' or a pad's steering (x, y) the heroine's layer took in the step
};

struct Event {
    uint32_t frame = 0; // the battle step it belongs to (1 = the step that built the battle)
    EventKind kind = EventKind::TouchMoved;
    int32_t finger = 0;   // touches
    float x = 0, y = 0;   // touch location in design points, or the steer's delta
    uint8_t code = 0;     // key code or command
    bool pressed = false; // keys
    bool operator==(const Event&) const = default;
};

// How the recording ended.
enum class EndKind : uint8_t {
    Ended,   // the battle finished (victory, defeat, tally) during step `frames`
    Left,    // the battle was left before its end and went after step `frames`
    Stopped, // the run stopped after step `frames` with the battle still going
};

// What the battle reads from the profile, beyond the save text.
struct BattleSetup {
    int stageType = 0; // 0 endless run, 1 stage mission
    int missionId = 0; // stage missions
    int difficulty = 0;
    int heroineId = 0;
    int heroineLevel = 0;
    int scoreBonus = 100; // percent
    int goldBonus = 100;
    bool shield = false, reviveDash = false, doubleHp = false, sprint = false;
    bool dev = false; // developer mode (the battle has the diagnostic buttons)
    // The profile as its save file holds it, without the player's key and id.
    std::string profile;
    bool operator==(const BattleSetup&) const = default;
};

struct Replay {
    std::string gameVersion;
    std::string contentHash;          // contentHashOf(content)
    std::vector<ContentFile> content; // the assets the run read, with their fingerprints
    int64_t player = 0;  // the player id the run was flown under (0: not registered)
    uint64_t nonce = 0;  // with the player id, gives the battle's seed
    BattleSetup setup;
    std::vector<Event> events;
    std::vector<uint64_t> hashes; // after frames 60, 120, ... (up to `frames`)
    uint32_t frames = 0;
    EndKind end = EndKind::Stopped;
    std::string endedBy; // "victory", "defeat", "tally" for Ended
    uint64_t finalHash = 0;
    std::string summary; // the battle's summary line at the end
    bool operator==(const Replay&) const = default;

    // The seed of the battle's random streams: bound to the player, so that a run cannot be
    // passed off under another player's id.
    uint64_t seed() const { return seedFor(player, nonce); }
    static uint64_t seedFor(int64_t player, uint64_t nonce);
};

const char* endKindName(EndKind k);

// The file's bytes.
std::string encode(const Replay& r);
// False with the reason in `why` when the bytes are not a replay this version can read.
bool decode(const std::string& bytes, Replay& out, std::string& why);

bool writeFile(const std::string& path, const Replay& r, std::string& why);
bool readFile(const std::string& path, Replay& out, std::string& why);

} // namespace replay
