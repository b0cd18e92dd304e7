/*
 * Builds the game server's requests and applies the answers to the profile. The public calls
 * assemble a plain query from the profile, sign it where a player key is needed and pass it to
 * send, which encodes it and picks the host, timeouts and lane. When an answer arrives, the
 * profile is updated first and the caller's handler runs second. Host, timeouts and client live in
 * one shared settings object, which the setters change for later requests.
 */
#include "net/NetUtil.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <string_view>

#include "data/BaseGameData.h"
#include "data/PlaneData.h"
#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/core/Node.h"
#include "platform/UserDefault.h"

namespace {

// Main thread only, like every operation.
struct Settings {
    std::string hostPath; // "" = environment or default
    NetUtil::Timeouts timeouts;
    // Null selects the platform's shared client. The pointer is not owned, so a client set here
    // must outlive its use.
    platform::HttpClient* client = nullptr;
};

Settings& settings() {
    static Settings s;
    return s;
}

bool isHttpUrl(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

// send joins host and endpoint with nothing between them, so the slash has to be there already; a
// URL that ends in one is left alone.
std::string withSlash(std::string url) {
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

// The answer's effect on the profile, applied before the caller's handler runs.
void applyToProfile(std::string_view endpoint, const platform::HttpResponse& response) {
    rapidjson::Document doc;
    const int result = NetUtil::readResult(response, doc);
    BaseGameData* profile = BaseGameData::getInstance();
    // Checked before the endpoint, so result 3 from any request drops the player's identity. With
    // id 0 the upload calls return early and the ranking list is requested without an own entry.
    if (result == 3) {
        profile->setPlayerID(0);
        profile->setPlayerKey("");
        return;
    }
    if (result != 1 || endpoint != "register") return;
    auto id = doc.FindMember("id");
    // The order matters: the member must exist before its value is touched, and be an int before
    // GetInt. Zero is refused because id 0 stands for "not registered" elsewhere here.
    if (id == doc.MemberEnd() || !id->value.IsInt() || id->value.GetInt() <= 0) {
        eng::log("NetUtil: register answered without a valid id");
        return;
    }
    auto key = doc.FindMember("key");
    std::string keyText;
    if (key != doc.MemberEnd() && key->value.IsString())
        keyText.assign(key->value.GetString(), key->value.GetStringLength());
    else
        eng::log("NetUtil: register answered without a key; this player's uploads cannot be signed");
    // Id and key are both set before saving, so the file never pairs a new id with the previous
    // key. A missing key is stored as empty, which the signing calls check for.
    profile->setPlayerID(id->value.GetInt());
    profile->setPlayerKey(keyText);
    profile->SaveData();
}

} // namespace

// The first usable choice wins: the URL set at run time, the environment variable, the user
// default, then the built-in address. It is worked out again for each request, so a change takes
// effect on the next one.
std::string NetUtil::hostPath() {
    const Settings& s = settings();
    if (!s.hostPath.empty()) return s.hostPath;
    auto usable = [](const std::string& url, const char* from) {
        if (url.empty()) return false;
        if (isHttpUrl(url)) return true;
        // One flag serves both sources, so at most one such message is logged per process although
        // every request comes through here.
        static bool logged = false;
        if (!logged) eng::log("NetUtil: %s is not an http(s) URL; using the next choice", from);
        logged = true;
        return false;
    };
    const char* env = std::getenv(kHostPathEnv);
    if (env && usable(env, kHostPathEnv)) return withSlash(env);
    const std::string setting = platform::userDefault().getStringForKey(kHostPathSetting);
    if (usable(setting, kHostPathSetting)) return withSlash(setting);
    return kDefaultHostPath;
}

// An empty URL removes the override; a refused one leaves the previous override in force.
bool NetUtil::setHostPath(const std::string& url) {
    if (url.empty()) {
        settings().hostPath.clear();
        return true;
    }
    if (!isHttpUrl(url)) {
        eng::log("NetUtil: refused server URL %s (not http or https)", url.c_str());
        return false;
    }
    settings().hostPath = withSlash(url);
    return true;
}

NetUtil::Timeouts NetUtil::timeouts() { return settings().timeouts; }
void NetUtil::setTimeouts(const Timeouts& t) { settings().timeouts = t; }

void NetUtil::setHttpClient(platform::HttpClient* client) { settings().client = client; }
platform::HttpClient& NetUtil::httpClient() {
    platform::HttpClient* c = settings().client;
    return c ? *c : platform::HttpClient::instance();
}

// Standard base64 with padding. "Ma" (77, 97) gives v = 0x4D6100, whose six-bit groups 19, 22 and
// 4 become "TWE", and the missing third byte becomes "=".
std::string NetUtil::base64(const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Read as unsigned, since a byte of 0x80 or more in a signed char would spread its sign bit
    // over the rest of v.
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; i += 3) {
        unsigned v = unsigned(in[i]) << 16;
        if (i + 1 < n) v |= unsigned(in[i + 1]) << 8;
        if (i + 2 < n) v |= unsigned(in[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < n ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// Authenticates endpoint and query together, so a signature made for one endpoint does not fit
// another. Returns an empty string if the HMAC fails.
std::string NetUtil::sign(const std::string& key, const std::string& endpoint, const std::string& query) {
    const std::string message = endpoint + "?" + query;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &len)) {
        eng::log("NetUtil: HMAC-SHA256 failed");
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Only the first 8 bytes of the 32-byte MAC are used, two digits each, giving 16 hex digits.
    for (unsigned int i = 0; i < len && hex.size() < 16; ++i) {
        hex += kHex[mac[i] >> 4];
        hex += kHex[mac[i] & 15];
    }
    return hex;
}

// The signature covers the plain query before base64 and goes last, so parameters must be complete
// before this call.
std::string NetUtil::signedQuery(const std::string& key, const std::string& endpoint, const std::string& query) {
    return query + "&sig=" + sign(key, endpoint, query);
}

// Returns 0 for a failed request, a foreign tag, a body that is not a JSON object, or a missing or
// non-integer result. Callers should read doc's members only after a nonzero result.
int NetUtil::readResult(const platform::HttpResponse& response, rapidjson::Document& doc) {
    if (!response.succeeded || response.tag != kTag) return 0;
    std::string why;
    if (!eng::json::parse(doc, reinterpret_cast<const char*>(response.body.data()), response.body.size(), &why)) {
        eng::log("NetUtil: the server's answer is not JSON: %s", why.c_str());
        return 0;
    }
    if (!doc.IsObject()) return 0;
    auto it = doc.FindMember("result");
    return it != doc.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : 0;
}

std::string NetUtil::sha256Hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 15];
    }
    return hex;
}

void NetUtil::send(const char* endpoint, const std::string& query, int timeoutSeconds, eng::Ref* target,
                   NetHandler handler, std::string body) {
    // The timeouts are set on the client, not on the request, so they must be set anew before each
    // send.
    platform::HttpClient& client = httpClient();
    client.setTimeoutForConnect(timeoutSeconds);
    client.setTimeoutForRead(timeoutSeconds);

    // Held until the handler has run; retain and release both happen on the main thread.
    if (target) target->retain();
    std::string name = endpoint;
    // Uploads share a lane: the server sees the best distance before the best score it is
    // checked against. The other requests never wait behind an upload.
    const std::string lane = name == "updatedata" || name == kReplayEndpoint ? "upload" : "";
    // The callback owns copies of what it needs, since the caller's strings may be gone by then.
    // The profile is updated even without a target, and the release comes last so the handler
    // never runs on a freed object. A target that is not a Node gets a null sender.
    client.send({hostPath() + name + "?" + base64(query), kTag,
                 [target, handler, name](const platform::HttpResponse& response) {
                     applyToProfile(name, response);
                     if (target && handler) (target->*handler)(dynamic_cast<eng::Node*>(target), response);
                     if (target) target->release();
                 },
                 lane, std::move(body)});
}

void NetUtil::uploadReplay(int score, int stage, int distance, long long replayPlayer, const std::string& replay,
                           eng::Ref* target, NetHandler handler) {
    BaseGameData* profile = BaseGameData::getInstance();
    const int id = profile->getPlayerID();
    if (id == 0 || replay.empty()) return;
    const std::string key = profile->getPlayerKey();
    PLANE_DATA* plane = profile->getCurPlane();
    if (key.empty() || !plane) {
        eng::log("NetUtil: player %d cannot sign the replay upload; skipped", id);
        return;
    }
    // The player id can change between the run and the upload; signing with the current key would
    // credit the run to someone else.
    if (replayPlayer != id) {
        eng::log("NetUtil: the run was flown as player %lld, not %d; its replay is not uploaded", replayPlayer, id);
        return;
    }
    // The signature covers only the query, so the replay's size and hash are put there to tie the
    // body to it.
    const std::string query = "id=" + std::to_string(id) + "&score=" + std::to_string(score) + "&stage=" +
                              std::to_string(stage) + "&dis=" + std::to_string(distance) + "&planeid=" +
                              std::to_string(plane->base.id) + "&plevel=" + std::to_string(plane->level) +
                              "&size=" + std::to_string(replay.size()) + "&sha=" + sha256Hex(replay);
    eng::log("NetUtil: the run's replay goes to the server (%zu bytes)", replay.size());
    send(kReplayEndpoint, signedQuery(key, kReplayEndpoint, query), timeouts().upload, target, handler, replay);
}

// Sent unsigned, because the key arrives only with the answer, where applyToProfile stores it.
void NetUtil::CenterManager(const std::string& text, eng::Ref* target, NetHandler handler) {
    send("register", text, timeouts().registerName, target, handler);
}

void NetUtil::CenterManager(eng::Ref* target, NetHandler handler) {
    BaseGameData* profile = BaseGameData::getInstance();
    int id = profile->getPlayerID();
    const std::string key = profile->getPlayerKey();
    if (id != 0 && key.empty()) {
        eng::log("NetUtil: player %d has no key; the boards are requested without an own entry", id);
        id = 0;
    }
    const std::string query = "id=" + std::to_string(id);
    // Id 0 asks for the list without a player and needs no signature; any other id is signed.
    send("getRankingList", id == 0 ? query : signedQuery(key, "getRankingList", query), timeouts().rankingList,
         target, handler);
}

void NetUtil::GetGifts(const std::string& code, eng::Ref* target, NetHandler handler) {
    send("getExchangeCodeItem", "code=" + code, timeouts().gifts, target, handler);
}

// Kind 1 sends the score with its stage, kind 2 the distance; both take the profile's values at
// the time of the call and add the current plane. For player 7, kind 2 might sign
// "id=7&dis=1200&planeid=3&plevel=5".
void NetUtil::uploadSorceOrDistance(int kind, eng::Ref* target, NetHandler handler) {
    BaseGameData* profile = BaseGameData::getInstance();
    const int id = profile->getPlayerID();
    if (id == 0) return;
    if (kind != 1 && kind != 2) {
        eng::log("NetUtil: unknown upload kind %d", kind);
        return;
    }
    const std::string key = profile->getPlayerKey();
    if (key.empty()) {
        eng::log("NetUtil: player %d has no key; upload skipped", id);
        return;
    }
    PLANE_DATA* plane = profile->getCurPlane();
    if (!plane) {
        eng::log("NetUtil: no current plane; upload skipped");
        return;
    }
    std::string query = "id=" + std::to_string(id);
    if (kind == 1)
        query += "&score=" + std::to_string(profile->getallScore()) + "&stage=" + std::to_string(profile->getStage());
    else
        query += "&dis=" + std::to_string(profile->getallFlyDistance());
    query += "&planeid=" + std::to_string(plane->base.id) + "&plevel=" + std::to_string(plane->level);
    send("updatedata", signedQuery(key, "updatedata", query), timeouts().upload, target, handler);
}
