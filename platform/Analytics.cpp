/*
 * Turns game events into log lines or, in RecordingAnalytics, into strings appended to a vector.
 * One slot, the static inside installed(), holds the sink in use; callers reach it through
 * analytics() and never meet an empty slot.
 */
#include "platform/Analytics.h"

#include "engine/base/Log.h"

namespace platform {

void LogAnalytics::levelBegin(const std::string& level) { eng::log("analytics: level begin %s", level.c_str()); }
void LogAnalytics::levelComplete(const std::string& level) {
    eng::log("analytics: level complete %s", level.c_str());
}
void LogAnalytics::levelFailed(const std::string& level, const std::string& reason) {
    eng::log("analytics: level failed %s (%s)", level.c_str(), reason.c_str());
}
void LogAnalytics::coinBalance(long long total, const std::string& currency) {
    eng::log("analytics: balance %s %lld", currency.c_str(), total);
}
void LogAnalytics::propPurchase(const std::string& item, int count, long long price, const std::string& currency) {
    eng::log("analytics: purchase %s x%d for %lld %s", item.c_str(), count, price, currency.c_str());
}

void RecordingAnalytics::levelBegin(const std::string& level) { events.push_back("levelBegin|" + level); }
void RecordingAnalytics::levelComplete(const std::string& level) { events.push_back("levelComplete|" + level); }
void RecordingAnalytics::levelFailed(const std::string& level, const std::string& reason) {
    events.push_back("levelFailed|" + level + "|" + reason);
}
void RecordingAnalytics::coinBalance(long long total, const std::string& currency) {
    events.push_back("coinBalance|" + std::to_string(total) + "|" + currency);
}
// Item "a" with count 2 and price 30 in currency "c" becomes "propPurchase|a|2|30|c". Separators
// inside the texts are not escaped.
void RecordingAnalytics::propPurchase(const std::string& item, int count, long long price,
                                      const std::string& currency) {
    events.push_back("propPurchase|" + item + "|" + std::to_string(count) + "|" + std::to_string(price) + "|" +
                     currency);
}

namespace {
std::unique_ptr<Analytics>& installed() {
    static std::unique_ptr<Analytics> sink;
    return sink;
}
} // namespace

// Fills an empty slot on the way, both on first use and after null was installed.
Analytics& analytics() {
    auto& s = installed();
    if (!s) s = std::make_unique<LogAnalytics>();
    return *s;
}

// The old sink is destroyed here, so references obtained from analytics() before this call must
// not be used afterwards.
void installAnalytics(std::unique_ptr<Analytics> sink) { installed() = std::move(sink); }

} // namespace platform
