/*
 * Exercises the small platform services one by one: stored settings, the sound preference and quit
 * hook, the analytics sink and the clock arithmetic. The settings tests each work in a scratch
 * folder and reopen the store on it to prove that values reached the disk. The host bridge and the
 * analytics sink are shared by the whole process, so their tests put a neutral state back before
 * they end. Where logging is part of the contract, a LogCapture is created just before the call
 * under test, so earlier lines do not count.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "platform/Analytics.h"
#include "platform/Clock.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"

using pftest::LogCapture;
using pftest::TempDir;

TEST(UserDefault, KeepsEachValueWithItsTypeAcrossRestarts) {
    TempDir dir;
    {
        platform::UserDefault ud(dir.path());
        // A missing key gives back the caller's default, here 7 and true.
        EXPECT_EQ(ud.getIntegerForKey("isPlayBGMKey", 7), 7);
        EXPECT_TRUE(ud.getBoolForKey("isPlayBGMKey", true));

        ud.setBoolForKey("isPlayBGMKey", true);
        EXPECT_TRUE(ud.getBoolForKey("isPlayBGMKey", false));
        EXPECT_EQ(ud.getIntegerForKey("isPlayBGMKey", 0), 0); // a boolean is not the integer 2 (or 1)

        // A key holds one value with one type: the integer replaces the boolean, so the boolean
        // getter then falls back to its default even though 2 is not zero.
        ud.setIntegerForKey("isPlayBGMKey", 2);
        EXPECT_EQ(ud.getIntegerForKey("isPlayBGMKey", 0), 2);
        EXPECT_FALSE(ud.getBoolForKey("isPlayBGMKey", false));
        ud.setIntegerForKey("negative", -5);
        ud.setBoolForKey("off", false);
    }
    // Every set reached the file: a new store reads the same values and types.
    platform::UserDefault again(dir.path());
    EXPECT_EQ(again.getIntegerForKey("isPlayBGMKey", 0), 2);
    EXPECT_EQ(again.getIntegerForKey("negative", 0), -5);
    EXPECT_FALSE(again.getBoolForKey("off", true));
    EXPECT_EQ(again.getIntegerForKey("off", 9), 9);
    again.removeKey("negative");
    // A third store on the same folder sees the removal while the second is still alive, so
    // removeKey writes at once.
    EXPECT_EQ(platform::UserDefault(dir.path()).getIntegerForKey("negative", 1), 1);
}

TEST(UserDefault, MalformedFileIsLoggedAndStartsEmpty) {
    TempDir dir;
    // The text breaks off inside the word true, so the file cannot be parsed as JSON.
    dir.put(platform::UserDefault::kFileName, "{\"isPlayBGMKey\": tru");
    LogCapture log;
    platform::UserDefault ud(dir.path());
    EXPECT_EQ(log.count("malformed"), 1);
    EXPECT_EQ(ud.getIntegerForKey("isPlayBGMKey", 3), 3);
    ud.setBoolForKey("k", true); // and is replaced by a good file
    EXPECT_TRUE(platform::UserDefault(dir.path()).getBoolForKey("k", false));
}

TEST(HostBridge, SoundPreferenceFromCommandLineThenEnvironment) {
    auto& host = platform::HostBridge::instance();
    // The command line wins when it is 0 or 1. With {5, "0", 0} the 5 does not count as on, and
    // the environment's 0 decides.
    struct Case {
        int commandLine;
        const char* env; // nullptr: unset
        int expected;
    } cases[] = {
        {-1, nullptr, -1}, {-1, "1", 1}, {-1, "0", 0}, {-1, "yes", -1},
        {0, "1", 0},       {1, nullptr, 1}, {5, "0", 0},
    };
    for (const auto& c : cases) {
        host.setSoundPreference(c.commandLine);
        if (c.env) ::setenv("VALKENRISE_SOUND", c.env, 1);
        else ::unsetenv("VALKENRISE_SOUND");
        LogCapture log;
        EXPECT_EQ(host.getIsPlaySound(), c.expected) << c.commandLine << " " << (c.env ? c.env : "-");
        // An undecided answer of -1 is the one result that logs a line.
        EXPECT_EQ(log.count("getIsPlaySound"), c.expected == -1 ? 1 : 0);
    }
    // The bridge and the environment outlive this test, so both go back to undecided.
    host.setSoundPreference(-1);
    ::unsetenv("VALKENRISE_SOUND");
}

TEST(HostBridge, QuitRunsTheInstalledCallback) {
    auto& host = platform::HostBridge::instance();
    int quits = 0;
    host.setQuitCallback([&] { ++quits; });
    host.quit();
    EXPECT_EQ(quits, 1);
    // The callback holds a reference to the local quits, so it must be gone before this function
    // returns.
    host.setQuitCallback(nullptr);
    LogCapture log;
    host.quit(); // no callback: logged, no crash
    EXPECT_EQ(log.count("quit"), 1);
}

TEST(Analytics, InstalledSinkReceivesEventsAndDefaultLogs) {
    auto rec = std::make_unique<platform::RecordingAnalytics>();
    // Ownership moves to the installed sink; the raw pointer is read only until that sink is
    // replaced.
    auto* r = rec.get();
    platform::installAnalytics(std::move(rec));
    platform::analytics().levelFailed("无尽模式", "无尽失败");
    platform::analytics().coinBalance(1200, "金币");
    EXPECT_EQ(r->events, (std::vector<std::string>{"levelFailed|无尽模式|无尽失败", "coinBalance|1200|金币"}));

    platform::installAnalytics(nullptr);
    LogCapture log;
    platform::analytics().levelBegin("第1关");
    EXPECT_EQ(log.count("第1关"), 1);
}

TEST(Clock, MillisecondsWrapToSigned32Bits) {
    // Microseconds are cut down to whole milliseconds, so {1, 999999} gives 1999. 2147483 s and
    // 647 ms is the largest 32-bit value, and one millisecond more wraps to the smallest.
    struct Case {
        int64_t sec, usec;
        int32_t expected;
    } cases[] = {
        {0, 0, 0},
        {1, 999999, 1999},
        {2147483, 647000, 2147483647},
        {2147483, 648000, -2147483647 - 1},
        {1700000000, 123456, -807049093},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::wrapMillis(c.sec, c.usec), c.expected) << c.sec;
    // The result depends on the day of the run, so only its range can be checked.
    int day = platform::todayDayOfMonth();
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
}
