// The analytics sink. Nothing in the game depends on it; by default each event is a log line.
// Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void levelBegin(const std::string& level) = 0;
    virtual void levelComplete(const std::string& level) = 0;
    virtual void levelFailed(const std::string& level, const std::string& reason) = 0;
    // The new balance of a currency after a change ("金币", "钻石").
    virtual void coinBalance(long long total, const std::string& currency) = 0;
    virtual void propPurchase(const std::string& item, int count, long long price, const std::string& currency) = 0;
};

class LogAnalytics : public Analytics {
public:
    void levelBegin(const std::string& level) override;
    void levelComplete(const std::string& level) override;
    void levelFailed(const std::string& level, const std::string& reason) override;
    void coinBalance(long long total, const std::string& currency) override;
    void propPurchase(const std::string& item, int count, long long price, const std::string& currency) override;
};

// Test fake: each event as one line, fields separated by '|' ("levelFailed|第3关|闯关失败").
class RecordingAnalytics : public Analytics {
public:
    std::vector<std::string> events;
    void levelBegin(const std::string& level) override;
    void levelComplete(const std::string& level) override;
    void levelFailed(const std::string& level, const std::string& reason) override;
    void coinBalance(long long total, const std::string& currency) override;
    void propPurchase(const std::string& item, int count, long long price, const std::string& currency) override;
};

// The installed sink (a LogAnalytics until one is installed). Installing null restores it.
Analytics& analytics();
void installAnalytics(std::unique_ptr<Analytics> sink);

} // namespace platform
