// The public leaderboard page, read by a real headless browser (Debian's chromium).
#include "backends.h"
#include "codec.h"
#include "crypto.h"
#include "http_server.h"
#include "leaderboard_page.h"
#include "log.h"
#include "service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

namespace vk::server::test {
namespace {

namespace fs = std::filesystem;
// The server gets this key in SetUp and play() derives player keys from it again, so both sides
// must use the same value or each signed upload is refused.
constexpr const char* kMaster = "page-test-master-key-0123456789";
// If the page wrote either of these names out raw, the browser would run its code and change the
// document title, which the browser test reads back.
const std::string kScriptName = "<script>document.title='owned'</script><b>x</b>";
const std::string kImageName = "<img src=x onerror=\"document.title='img'\">";

// The browser on PATH (or in VK_CHROMIUM), empty when there is none.
std::string findChromium() {
    // The variable wins over the search and is taken as given; set but empty, it counts as unset.
    if (const char* c = std::getenv("VK_CHROMIUM"); c && *c) return c;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        // The shell's command -v prints the path of a program it finds and nothing otherwise, so
        // empty output means this name is not installed.
        const std::string cmd = std::string("command -v ") + name + " 2>/dev/null";
        std::array<char, 512> buf{};
        // When popen fails, p is null, out stays empty and the loop moves on to the next name.
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        while (p && std::fgets(buf.data(), buf.size(), p)) out += buf.data();
        if (p) ::pclose(p);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        if (!out.empty()) return out;
    }
    return "";
}

// Runs the headless browser on `url` with `args` and returns what it prints on stdout.
std::string browse(const std::string& chromium, const std::string& url, const std::string& args) {
    // The process id in the name keeps two test processes running at once from sharing one browser
    // profile.
    const fs::path profile = fs::temp_directory_path() / ("vk-chromium-" + std::to_string(::getpid()));
    // Without the background-networking flags it keeps dialling out of this closed network;
    // --no-sandbox only when running as root, where chromium refuses to start otherwise.
    std::string cmd = "timeout 90 '" + chromium +
                      "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
                      "--disable-component-update --disable-sync --hide-scrollbars --user-data-dir='" +
                      profile.string() + "' ";
    if (::geteuid() == 0) cmd += "--no-sandbox ";
    // The arguments go in unquoted so that a caller can pass several flags; a caller must quote
    // paths inside them itself. The url is quoted here.
    cmd += args + " '" + url + "' 2>/dev/null";
    std::string out;
    // The exit status is not looked at: a browser that fails to start or is cut by the 90 second
    // timeout gives an empty or partial string, so callers judge by the text or by the file it was
    // to write.
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf{};
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        ::pclose(p);
    }
    // pclose has waited for the command by now, so the next call starts with a fresh profile.
    fs::remove_all(profile);
    return out;
}

// Counts matches that do not overlap, since each search resumes behind the last match: "aa" is
// found twice in "aaaa". The searched text must not be empty, or the position would never move on.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Runs the real service and HTTP server on a loopback port inside the test process, with SQLite
// storage and an in-memory rank index. Tests fill the boards through the public requests with
// play() and read pages with get().
class LeaderboardPage : public ::testing::Test {
protected:
    void SetUp() override {
        setLogQuiet(true);
        std::string skip;
        store_ = StorageHandle::open(StorageKind::Sqlite, skip);
        index_ = makeMemoryRankIndex();
        ServiceSettings s;
        // The browser test registers 70 players one after another, so the limits are set far above
        // that.
        s.registerPerMinute = s.registerBurst = 1000;
        // play() sends two uploads for the same player back to back, so there must be no waiting
        // time between them.
        s.uploadInterval = std::chrono::milliseconds(0);
        s.boardCacheTtl = std::chrono::milliseconds(0);
        service_ = std::make_unique<GameService>(store_->storage(), *index_, kMaster, s);
        service_->loadIndex();
        HttpSettings http;
        // Port 0 lets the system pick a free port; bind() returns the one it got.
        http.port = 0;
        server_ = std::make_unique<HttpServer>(*service_, http);
        port_ = server_->bind();
        // A failed assertion leaves SetUp here, before the thread starts, which is why TearDown
        // checks what exists.
        ASSERT_GT(port_, 0);
        // run() keeps its thread busy until stop(), so it gets its own; the loop below holds back
        // the first request until the server is up.
        thread_ = std::thread([this] { server_->run(); });
        while (!server_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // Queries are already Base64 when they reach the client, and a second encoding would alter
        // characters such as + and =.
        client_->set_url_encode(false);
    }
    void TearDown() override {
        // The stop comes before the join, because the thread ends only when run() returns.
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    // Gives the body whatever the HTTP status is, and an empty string when no reply came; in that
    // case `type` keeps its old value.
    std::string get(const std::string& path, std::string* type = nullptr) {
        auto res = client_->Get(path.c_str());
        if (!res) return "";
        if (type) *type = res->get_header_value("Content-Type");
        return res->body;
    }
    // Registers `name` and uploads a distance, then a score that fits it.
    void play(const std::string& name, int64_t distance, int64_t score, int64_t stage, int plane) {
        auto body = get("/register?" + encodeBase64("name=" + name));
        std::smatch m;
        // A failed assertion in this helper leaves only play(), not the calling test, which goes
        // on with the player missing.
        ASSERT_TRUE(std::regex_search(body, m, std::regex("\"id\":([0-9]+)"))) << body;
        const int64_t id = std::stoll(m[1]);
        const std::string key = playerKey(kMaster, id);
        const std::string ids = "id=" + std::to_string(id), pl = "&planeid=" + std::to_string(plane) + "&plevel=3";
        // The distance goes first in the loop below because the score that follows is judged
        // against it.
        for (const std::string& q : {ids + "&dis=" + std::to_string(distance) + pl,
                                    ids + "&score=" + std::to_string(score) + "&stage=" + std::to_string(stage) + pl}) {
            // The signature covers the endpoint name and the query as it stands before "&sig=" is
            // added; the whole is then encoded as one piece.
            const auto r = get("/updatedata?" + encodeBase64(q + "&sig=" + requestSignature(key, "updatedata", q)));
            ASSERT_EQ(r, "{\"result\":1}") << q;
        }
    }

    // Members are destroyed in reverse order, so the server goes before the service it refers to,
    // and the service before the index and the storage.
    std::unique_ptr<StorageHandle> store_;
    std::unique_ptr<RankIndex> index_;
    std::unique_ptr<GameService> service_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<httplib::Client> client_;
    std::thread thread_;
    int port_ = 0;
};

TEST_F(LeaderboardPage, ServedAtTheRootAndUnderAPrefixWithItsStyleSheet) {
    play("王牌", 25000, 90000, 3, 10002);
    std::string type;
    const std::string root = get("/", &type);
    EXPECT_EQ(type, "text/html; charset=utf-8");
    // No upload comes between these requests, so the pages can be compared whole.
    EXPECT_EQ(get("/game/leaderboard"), root) << "the same page under a proxy's path prefix";
    EXPECT_EQ(get("/leaderboard?x=1"), root);
    // The link is relative, so under /game/ the browser asks for /game/leaderboard.css, the path
    // fetched next.
    EXPECT_NE(root.find("<link rel=\"stylesheet\" href=\"leaderboard.css\">"), std::string::npos);
    const std::string css = get("/game/leaderboard.css", &type);
    EXPECT_EQ(type, "text/css; charset=utf-8");
    EXPECT_EQ(css, std::string(leaderboardStyleSheet()));
    EXPECT_NE(css.find("@media"), std::string::npos);
    // One row per board: place, nickname, heroine, value, stage.
    EXPECT_NE(root.find("<td class=\"name\">王牌</td><td class=\"heroine\">妮妮</td><td class=\"value\">90000</td>"
                        "<td class=\"stage\">3</td>"),
              std::string::npos);
    // The distance of 25000 from play() shows as kilometres with two decimals: 25000 / 1000 =
    // 25.00.
    EXPECT_NE(root.find("<td class=\"value\">25.00 km</td>"), std::string::npos);
    // rfind with position 0 can match only at the start, so this compares the beginning of the
    // reply and leaves the rest open.
    EXPECT_EQ(get("/getRankingList?" + encodeBase64("id=0")).rfind("{\"result\":1", 0), 0u) << "the API is unchanged";
}

TEST(LeaderboardEscaping, EveryMarkupCharacterBecomesAReference) {
    std::string out;
    // The text holds a reference already: its & is escaped like any other, so "&amp;" becomes
    // "&amp;amp;" and the browser shows what was typed.
    appendHtmlEscaped(out, "<a href=\"x\" title='y'>&amp;</a>");
    EXPECT_EQ(out, "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
}

// 70 players, two of them named with markup and script: the browser shows 50 rows per board and
// the names as text, and runs none of it.
TEST_F(LeaderboardPage, BrowserShowsTopFiftyOfBothBoardsAndNamesAsText) {
    const std::string chromium = findChromium();
    // A machine without a browser skips the test instead of failing it.
    if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH (install the chromium package)";
    play(kScriptName, 40000, 500000, 8, 10001);
    play(kImageName, 39000, 400000, 7, 10003);
    // The last of these has i = 67, with distance 7700 and score 4350, far below the two players
    // above, so the two markup names hold the first two places on both boards.
    for (int i = 0; i < 68; ++i) play("飞行员" + std::to_string(i), 1000 + i * 100, 1000 + i * 50, 1, 10001 + i % 5);
    // The first player's run was checked by the game on both boards: the page marks it.
    for (Board b : {Board::Score, Board::Distance}) {
        ReplayRow r;
        // This relies on the first registration, the player with the script name, having got id 1.
        r.id = 1;
        r.board = b;
        // Score, distance and stage repeat what that player uploaded above, so that the replay
        // matches the entries it is to mark.
        r.score = 500000;
        r.distance = 40000;
        r.stage = 8;
        r.at = 1;
        r.status = ReplayStatus::Verified;
        r.data = "VKREPLAY 1\n";
        store_->storage().putReplay(r);
    }
    // The replays went straight into the storage, past the service, so it loads its data again
    // before the page is read.
    service_->loadIndex();

    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/";
    // The dump is the document after loading, with any script's changes in it, so a script that
    // ran would show in the title checked below.
    const std::string dom = browse(chromium, url, "--dump-dom");
    ASSERT_FALSE(dom.empty()) << "chromium printed nothing";
    EXPECT_NE(dom.find("<title>Valkenrise 排行榜</title>"), std::string::npos) << "no script ran";
    EXPECT_EQ(dom.find("<script>document"), std::string::npos);
    EXPECT_EQ(dom.find("<b>x</b>"), std::string::npos);
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    // The browser writes text back with < > & escaped: that is the names shown as text.
    EXPECT_EQ(count(dom, "&lt;script&gt;document.title='owned'&lt;/script&gt;&lt;b&gt;x&lt;/b&gt;"), 2u);
    // Inside text the browser writes quotes back plain, though the server sent them as references,
    // so only < and > appear escaped here. Two matches mean one on each board.
    EXPECT_EQ(count(dom, "&lt;img src=x onerror=\"document.title='img'\"&gt;"), 2u);
    // 70 players are cut to 50 on each of the two boards, which makes 100 rows.
    EXPECT_EQ(count(dom, "<td class=\"place\">"), 100u) << "top 50 on each board";
    EXPECT_EQ(count(dom, "<tr class=\"top1\">"), 2u);
    EXPECT_EQ(count(dom, "class=\"verified\""), 2u) << "the verified run, on both boards";

    // Pictures to look at: a phone and a desktop window.
    for (const auto& [file, size] : {std::pair{"leaderboard-phone.png", "412,915"}, {"leaderboard-desktop.png", "1280,900"}}) {
        const fs::path shot = fs::current_path() / file;
        // A picture left by an earlier run would make the check below pass even if the browser
        // wrote nothing.
        fs::remove(shot);
        browse(chromium, url, "--window-size=" + std::string(size) + " --screenshot='" + shot.string() + "'");
        ASSERT_TRUE(fs::exists(shot)) << shot;
        // Only a rough floor on the file size; what the picture shows is left to whoever opens it.
        EXPECT_GT(fs::file_size(shot), 10000u) << shot;
    }
}

}  // namespace
}  // namespace vk::server::test
