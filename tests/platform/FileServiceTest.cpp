/*
 * Checks how files are found, decoded and written through FileService and its helper functions,
 * using real files in temporary folders. Reads resolve a name against the roots in order and undo
 * the scrambling with the current key; names that would leave a root are refused. Writes go to a
 * separate writable folder and replace a file as a whole. Further tests cover the scrambling
 * itself, the default writable folder, and an atomic write whose chunk writer fails part of the
 * way through.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "TestSupport.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

using platform::FileService;
using pftest::LogCapture;
using pftest::TempDir;

namespace {

// The string is taken by value because scramble works in place; the caller's text stays as it was.
std::string scrambled(std::string s) {
    platform::scramble(s, platform::assetKey());
    return s;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    // A folder that cannot be opened gives an empty list, so a check for one expected entry also
    // proves that the folder was there.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
        ::closedir(d);
    }
    return out;
}

} // namespace

TEST(Scramble, IsItsOwnInverseAndPositional) {
    // The loop below takes i modulo 6, so a key of another length has to stop the test here.
    ASSERT_EQ(platform::assetKey().size(), 6u);
    std::string text = "{\"m_glodNum\":1000,\"名字\":\"洛兰\"}";
    std::string s = scrambled(text);
    EXPECT_NE(s, text);
    // byte i uses key[i mod 6]
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t>(s[i]), static_cast<uint8_t>(text[i] ^ platform::assetKey()[i % 6]));
    EXPECT_EQ(scrambled(s), text);
}

TEST(FileService, ReadsScrambledFilesAsBytesAndText) {
    TempDir root;
    const std::string text = "第一关\nline two";
    root.put("json/table.json", scrambled(text));
    FileService fsvc({root.path()});

    std::string out;
    ASSERT_TRUE(fsvc.readText("table.json", out));
    EXPECT_EQ(out, text);
    EXPECT_EQ(out.c_str()[out.size()], '\0');
    eng::Bytes bytes;
    ASSERT_TRUE(fsvc.readBytes("json/table.json", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);

    // Read with another key the content is garbage, not the text.
    fsvc.setKey("abcdef");
    // The file is unchanged; only the key used to decode it differs now.
    EXPECT_NE(fsvc.getStringFromFile("table.json"), text);

    LogCapture log;
    // Text left from an earlier read must not survive a failed one.
    out = "stale";
    EXPECT_FALSE(fsvc.readText("nothing.json", out));
    EXPECT_EQ(out, "");
}

TEST(FileService, ResolvesNamesInOrder) {
    TempDir r1, r2;
    r1.put("a.json", "");            // as given beats the type folder
    r1.put("json/a.json", "");
    r1.put("json/b.json", "");       // type folder
    r1.put("game/c.png", "");        // type folder beats the other folders
    r1.put("csb/c.png", "");
    r1.put("xml/d.txt", "");         // no type folder: the other folders
    r1.put("tmx/e.csb", "");         // not in its type folder: the other folders
    r1.put("csb/UI/f.csb", "");      // a name with a folder goes under the type folder too
    r1.put("UI/g.csb", "");
    r1.put("csb/UI/g.csb", "");
    r1.put("xml/h.json", "");        // the first root is searched completely first
    r2.put("h.json", "");
    r2.put("i.plist", "");           // only in the second root
    r1.put("audio/j.mp3", "");

    // Each root is tried with the name as given, then with the type folder for its extension, then
    // with the other folders, before the next root gets a turn. So h.json comes from xml in the
    // first root, although the second has it at top level.
    FileService fsvc({r1.path(), r2.path()});
    // An empty expected path means not found. A bare j.mp3 is not found although audio/j.mp3
    // exists: audio is not among the folders searched for a bare name.
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"a.json", r1.path() + "a.json"},          {"b.json", r1.path() + "json/b.json"},
        {"c.png", r1.path() + "game/c.png"},       {"d.txt", r1.path() + "xml/d.txt"},
        {"e.csb", r1.path() + "tmx/e.csb"},        {"UI/f.csb", r1.path() + "csb/UI/f.csb"},
        {"UI/g.csb", r1.path() + "UI/g.csb"},      {"h.json", r1.path() + "xml/h.json"},
        {"i.plist", r2.path() + "i.plist"},        {"audio/j.mp3", r1.path() + "audio/j.mp3"},
        {"j.mp3", ""},                             {"missing.png", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fsvc.fullPathForFilename(c.name), c.expected) << c.name;
        EXPECT_EQ(fsvc.isFileExist(c.name), !c.expected.empty()) << c.name;
    }
}

TEST(FileService, LogsAMissOnceAndRefusesEscapingNames) {
    TempDir root, outside;
    root.put("json/ok.json", scrambled("ok"));
    outside.put("secret.json", scrambled("secret"));
    FileService fsvc({root.path() + "json"});
    LogCapture log;

    for (int i = 0; i < 3; ++i) EXPECT_FALSE(fsvc.isFileExist("gone.png"));
    EXPECT_EQ(log.count("gone.png"), 1);

    eng::Bytes b;
    // Some of these climb above the root, one is a full path elsewhere, and one starts with the
    // root's own path and then climbs out, so comparing the prefix alone would not do. The length
    // of 8 keeps the zero byte inside the string; read as a C string it would end after ok.
    for (const std::string& bad : std::vector<std::string>{"../secret.json", "json/../../secret.json", "..", outside.path() + "secret.json",
                            root.path() + "json/../../secret.json", std::string("ok\0.json", 8), ""}) {
        EXPECT_FALSE(fsvc.readBytes(bad, b)) << bad;
        EXPECT_TRUE(b.empty());
    }
    // A full path inside a root is accepted (what fullPathForFilename hands out).
    std::string full = fsvc.fullPathForFilename("ok.json");
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(fsvc.getStringFromFile(full), "ok");
    // Names with dots that are not "..": fine.
    root.put("json/..x/v.1.json", scrambled("v"));
    EXPECT_EQ(fsvc.getStringFromFile("..x/v.1.json"), "v");
}

TEST(FileService, WritableFolderWritesReadsAndDeletes) {
    TempDir tmp;
    FileService fsvc;
    // Neither folder level exists yet, so this call has to create both.
    ASSERT_TRUE(fsvc.setWritablePath(tmp.path() + "deep/data"));
    EXPECT_EQ(fsvc.getWritablePath(), tmp.path() + "deep/data/");

    ASSERT_TRUE(fsvc.writeScrambled("LocalData.json", "{\"m_boomNum\":3}"));
    EXPECT_EQ(tmp.get("deep/data/LocalData.json"), scrambled("{\"m_boomNum\":3}"));
    EXPECT_TRUE(fsvc.writableFileExists("LocalData.json"));
    // No roots were given, so this full path is accepted because it lies in the writable folder.
    EXPECT_EQ(fsvc.getStringFromFile(fsvc.getWritablePath() + "LocalData.json"), "{\"m_boomNum\":3}");
    eng::Bytes b;
    ASSERT_TRUE(fsvc.readWritable("LocalData.json", b));
    EXPECT_EQ(std::string(b.begin(), b.end()), "{\"m_boomNum\":3}");

    // Overwrite replaces the whole content, leaving no temporary files.
    ASSERT_TRUE(fsvc.writeFile("LocalData.json", std::string_view("x")));
    // writeFile stores the bytes as given, unlike writeScrambled.
    EXPECT_EQ(tmp.get("deep/data/LocalData.json"), "x");
    EXPECT_EQ(entries(tmp.path() + "deep/data").size(), 1u);

    LogCapture log;
    for (const char* bad : {"../escape.json", "/tmp/escape.json", "a/../../escape.json"}) {
        std::string err;
        EXPECT_FALSE(fsvc.writeFile(bad, std::string_view("no"), &err)) << bad;
        EXPECT_FALSE(err.empty());
    }
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"deep"});

    EXPECT_TRUE(fsvc.removeFile("LocalData.json"));
    EXPECT_FALSE(fsvc.writableFileExists("LocalData.json"));
    EXPECT_FALSE(fsvc.removeFile("LocalData.json"));
}

TEST(FileService, DefaultWritableFolderFollowsXdg) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, since a later setenv may invalidate what getenv returned; after that the
    // pointer only tells set from unset.
    std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", "/var/xdg-test", 1);
    EXPECT_EQ(platform::defaultWritablePath(), "/var/xdg-test/valkenrise/");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(platform::defaultWritablePath(), std::string(std::getenv("HOME")) + "/.local/share/valkenrise/");
    // EXPECT does not leave the test on failure, so the variable is restored either way.
    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

TEST(AtomicWrite, FailureKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.path() + "LocalData.json";
    ASSERT_TRUE(platform::writeFileAtomic(path, reinterpret_cast<const uint8_t*>("old save"), 8));

    // The disk fills up half way through the new content.
    size_t written = 0;
    // Lets through 4 bytes in total. Offered all 22 bytes, the first call writes 4 and returns
    // that short count; the caller has to come back with the rest and then gets the error.
    platform::ChunkWriter failing = [&](int fd, const uint8_t* data, size_t size) -> ssize_t {
        if (written >= 4) {
            errno = ENOSPC;
            return -1;
        }
        size_t n = std::min<size_t>(size, 4 - written);
        written += n;
        return ::write(fd, data, n);
    };
    const std::string fresh = "a much longer new save";
    std::string err;
    EXPECT_FALSE(platform::writeFileAtomic(path, reinterpret_cast<const uint8_t*>(fresh.data()), fresh.size(),
                                           &err, failing));
    EXPECT_NE(err.find("No space"), std::string::npos) << err;
    EXPECT_EQ(dir.get("LocalData.json"), "old save");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"LocalData.json"}); // temp file removed

    // A folder that does not exist: reported, nothing created.
    EXPECT_FALSE(platform::writeFileAtomic(dir.path() + "none/x.json", reinterpret_cast<const uint8_t*>("x"), 1, &err));
    EXPECT_FALSE(err.empty());
}
