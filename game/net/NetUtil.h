// The game's client of its own server: nickname registration, the two leaderboards, gift codes
// and the upload of the best score and distance. Each operation sends one GET through the
// platform HTTP client,
//
//     <hostPath()><endpoint>?<Base64(query)>
//
// tagged "json", and hands the answer to a member function of the calling object on the main
// thread (after eng::MainQueue::drain()).
//
// The target is retained from the send until its handler has run, so a page closed before its
// answer still gets a valid `this` (it is released right after). A handler therefore always
// runs; one that should do nothing once its page left the scene checks that itself.
//
// Before the handler runs, every "json" answer that parsed is applied to the profile:
//   - "result" 3 (the server does not know the player) clears the player id and key;
//   - a successful "register?" stores the new id and key and saves the profile at once (the
//     name is taken on the server from now on; losing the key would lock the player out).
//
// Requests that touch a player's data carry a signature (see sign()): "updatedata?" and
// "uploadreplay?" (a POST whose query names its body by SHA-256) always, "getRankingList?" whenever
// the id is not 0. A profile with an id but no key cannot sign:
// its board request goes out with id 0 and its uploads are skipped, both with a log line.
#pragma once
#include <concepts>
#include <string>

#include <rapidjson/document.h>

#include "engine/base/Ref.h"
#include "platform/HttpClient.h"

namespace eng {
class Node;
}

// A completion handler: a member function of the target. The node is the target itself when it
// is a node (null otherwise); the response always exists.
using NetHandler = void (eng::Ref::*)(eng::Node*, const platform::HttpResponse&);

class NetUtil {
public:
    static constexpr const char* kDefaultHostPath = "http://127.0.0.1:9000/";
    // Environment variable that overrides the setting.
    static constexpr const char* kHostPathEnv = "VALKENRISE_SERVER_URL";
    // The setting in UserDefault.json (a text) that overrides the default.
    static constexpr const char* kHostPathSetting = "serverUrl";
    static constexpr const char* kTag = "json";

    // Connect and read timeouts in seconds, per operation.
    struct Timeouts {
        int registerName = 5;
        int rankingList = 10;
        int gifts = 5;
        int upload = 100;
    };

    // The base URL, always ending in "/": the one set with setHostPath (the game's --server), else
    // $VALKENRISE_SERVER_URL, else the setting "serverUrl", else kDefaultHostPath. One that is not
    // http(s) is skipped with a log line.
    static std::string hostPath();
    // "" returns to the environment / default. A URL that is not http:// or https:// is refused
    // (logged, false); a missing final "/" is added.
    static bool setHostPath(const std::string& url);

    static Timeouts timeouts();
    static void setTimeouts(const Timeouts& t);

    // The HTTP client the requests go through (HttpClient::instance() unless set; null resets).
    static void setHttpClient(platform::HttpClient* client);
    static platform::HttpClient& httpClient();

    // ---- operations ------------------------------------------------------------------------
    // Registers a nickname: `text` is the whole query, "name=" + nickname.
    static void CenterManager(const std::string& text, eng::Ref* target, NetHandler handler);
    // Both leaderboards and the player's own entry and places, for the profile's player id.
    static void CenterManager(eng::Ref* target, NetHandler handler);
    // Redeems a gift code.
    static void GetGifts(const std::string& code, eng::Ref* target, NetHandler handler);
    // kind 1: best score, best stage; kind 2: best distance. Both with the current plane and its
    // level. Nothing is sent while the player id is 0.
    static void uploadSorceOrDistance(int kind, eng::Ref* target, NetHandler handler);

    // The replay of a finished endless run, so that the server can check the run's score and
    // distance before it trusts them (docs/server.md, "uploadreplay"): a signed POST of the replay
    // file with the run's own score, stage and distance and the current plane, after the score
    // uploads in their lane. Nothing is sent while the player id is 0, or for a replay flown under
    // another player id than the profile's (a run begun before the player registered: its seed
    // belongs to no one on the server).
    static void uploadReplay(int score, int stage, int distance, long long replayPlayer, const std::string& replay,
                             eng::Ref* target, NetHandler handler);
    static constexpr const char* kReplayEndpoint = "uploadreplay";

    // The same, taking a handler of the target's own class (no cast at the call site).
    template <class T, class U>
        requires std::derived_from<T, U> && std::derived_from<U, eng::Ref>
    static void CenterManager(const std::string& text, T* target,
                              void (U::*handler)(eng::Node*, const platform::HttpResponse&)) {
        CenterManager(text, static_cast<eng::Ref*>(target), static_cast<NetHandler>(handler));
    }
    template <class T, class U>
        requires std::derived_from<T, U> && std::derived_from<U, eng::Ref>
    static void CenterManager(T* target, void (U::*handler)(eng::Node*, const platform::HttpResponse&)) {
        CenterManager(static_cast<eng::Ref*>(target), static_cast<NetHandler>(handler));
    }
    template <class T, class U>
        requires std::derived_from<T, U> && std::derived_from<U, eng::Ref>
    static void GetGifts(const std::string& code, T* target,
                         void (U::*handler)(eng::Node*, const platform::HttpResponse&)) {
        GetGifts(code, static_cast<eng::Ref*>(target), static_cast<NetHandler>(handler));
    }
    template <class T, class U>
        requires std::derived_from<T, U> && std::derived_from<U, eng::Ref>
    static void uploadReplay(int score, int stage, int distance, long long replayPlayer, const std::string& replay,
                             T* target, void (U::*handler)(eng::Node*, const platform::HttpResponse&)) {
        uploadReplay(score, stage, distance, replayPlayer, replay, static_cast<eng::Ref*>(target),
                     static_cast<NetHandler>(handler));
    }
    template <class T, class U>
        requires std::derived_from<T, U> && std::derived_from<U, eng::Ref>
    static void uploadSorceOrDistance(int kind, T* target,
                                      void (U::*handler)(eng::Node*, const platform::HttpResponse&)) {
        uploadSorceOrDistance(kind, static_cast<eng::Ref*>(target), static_cast<NetHandler>(handler));
    }

    // ---- answers ---------------------------------------------------------------------------
    // Parses a succeeded "json" answer into `doc` and returns its integer "result"; 0 when the
    // request failed, the tag is not "json", the body is not a JSON object or has no integer
    // "result".
    static int readResult(const platform::HttpResponse& response, rapidjson::Document& doc);

    // ---- wire format -----------------------------------------------------------------------
    // Standard Base64 (RFC 4648, "+" "/", "=" padding) of any bytes.
    static std::string base64(const std::string& bytes);
    // First 16 lower-case hex characters of HMAC-SHA256(key, endpoint + "?" + query); `endpoint`
    // without "?" ("updatedata"), `query` the text sent before "&sig=".
    static std::string sign(const std::string& key, const std::string& endpoint, const std::string& query);
    // query + "&sig=" + sign(key, endpoint, query).
    static std::string signedQuery(const std::string& key, const std::string& endpoint, const std::string& query);
    // 64 lower-case hex characters of SHA-256(bytes): how a signed query names the body it carries.
    static std::string sha256Hex(const std::string& bytes);

private:
    static void send(const char* endpoint, const std::string& query, int timeoutSeconds, eng::Ref* target,
                     NetHandler handler, std::string body = {});
};
