// A throwaway game server for tests and scripted walks: the real valkenrise-server binary on a
// free loopback port, a fresh SQLite file in a scratch folder and a master key known to the test
// (so a test can sign for any id), with quick helpers to register players, post their bests and
// make gift codes. Requests go out on their own HTTP client and wait for the answer, so a helper
// can run before the game starts or between frames of a headless test.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace platform {
class HttpClient;
}

namespace testserver {

class Server {
public:
    static constexpr const char* kMasterKey = "valkenrise-test-master-key-0123456789";

    Server();
    ~Server(); // stop()
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Makes `count` codes for gift pack `pack` in the database of `folder` (before start()).
    std::vector<std::string> createCodes(const std::string& binary, const std::string& folder, int pack, int count,
                                         std::string* error);
    // Starts `binary` with its database in `folder` (created when missing), no upload interval and
    // generous address limits. False with a reason when it does not come up within 10 s.
    bool start(const std::string& binary, const std::string& folder, std::string* error,
               const std::vector<std::string>& extraArgs = {});
    void stop();
    bool running() const { return pid_ > 0; }
    // "http://127.0.0.1:PORT/".
    const std::string& url() const { return url_; }

    // The player key the server derives for `id` from the test master key.
    static std::string keyFor(int id);
    // GET <url><endpoint>?<Base64(query)>; the body ("" when the request failed). Waits up to 15 s.
    std::string get(const std::string& endpoint, const std::string& query);
    // The parsed answer of get(); "result" is 0 when there is no answer.
    int call(const std::string& endpoint, const std::string& query, rapidjson::Document* answer = nullptr);
    // Registers `name`; the new id or 0.
    int registerName(const std::string& name);
    // Signed uploads for `id` with a heroine (default 10001) at a level; the answer's "result".
    int uploadDistance(int id, int distance, int plane = 10001, int level = 1);
    int uploadScore(int id, int score, int stage, int plane = 10001, int level = 1);
    // The boards as player `id` (0: unsigned) sees them.
    bool boards(int id, rapidjson::Document& answer);
    // GET <url><path> as it comes (a page, a file); "" when the request failed or did not succeed.
    std::string fetch(const std::string& path);
    // POST of `body` to <url><endpoint>?<Base64(query)>; the answer's "result" (0 when none).
    int post(const std::string& endpoint, const std::string& query, const std::string& body);

private:
    int signedCall(int id, const std::string& endpoint, const std::string& query, rapidjson::Document* answer);

    pid_t pid_ = -1;
    std::string url_;
    std::unique_ptr<platform::HttpClient> http_;
};

} // namespace testserver
