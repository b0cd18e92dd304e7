/*
 * Builds the public leaderboard as one HTML string and maps replay downloads to file names and
 * back. The page renderer writes the head, then has one helper append each board and another
 * append each row, all into the same output string. Rows are shown in the order given, so the
 * caller must pass them already ranked. A row marked as verified links to a replay name, which the
 * parser here later turns back into an id and a board.
 */
#include "leaderboard_page.h"

#include "codec.h"
#include "web_content.h"  // generated: kHeroines, kLeaderboardCss

#include <cstdio>

namespace vk::server {
namespace {

enum class Column { Score, Distance };

// The name is player text, so it goes through the escaper, as does the heroine name; the rest is
// numbers and fixed markup. Places 1 to 3 get the classes top1 to top3.
void appendRow(std::string& out, size_t place, const PlayerRow& r, Column column, bool verified) {
    out += place <= 3 ? "<tr class=\"top" + std::to_string(place) + "\">" : std::string("<tr>");
    out += "<td class=\"place\">" + std::to_string(place) + "</td><td class=\"name\">";
    appendHtmlEscaped(out, r.name);
    if (verified)
        out += " <a class=\"verified\" href=\"" +
               replayFileName(r.id, column == Column::Score ? Board::Score : Board::Distance) +
               "\" download title=\"回放已由游戏验证：下载后用 --replay 观看\">✔ 已验证</a>";
    out += "</td><td class=\"heroine\">";
    appendHtmlEscaped(out, heroineName(r.planeid));
    out += "</td><td class=\"value\">";
    if (column == Column::Score) {
        out += std::to_string(r.score);
    } else {
        char km[48];
        // The stored distance is divided by 1000 for display: 12340 becomes "12.34 km".
        std::snprintf(km, sizeof km, "%.2f km", static_cast<double>(r.distance) / 1000.0);
        out += km;
    }
    out += "</td><td class=\"stage\">" + std::to_string(r.stage) + "</td></tr>\n";
}

void appendBoard(std::string& out, const char* id, const char* title, const char* valueHeading,
                 const std::vector<PlayerRow>& rows, Column column, const VerifiedMark& verified) {
    out += "<section class=\"board\" id=\"";
    out += id;
    out += "\"><h2>";
    out += title;
    out += "</h2>\n";
    if (rows.empty()) {
        out += "<p class=\"empty\">还没有成绩。</p></section>\n";
        return;
    }
    out += "<table><thead><tr><th class=\"place\">名次</th><th class=\"name\">昵称</th><th class=\"heroine\">英雄</th>"
           "<th class=\"value\">";
    out += valueHeading;
    out += "</th><th class=\"stage\">关卡</th></tr></thead>\n<tbody>\n";
    const Board board = column == Column::Score ? Board::Score : Board::Distance;
    // An empty `verified` callback is allowed and leaves every row without a link. Places come
    // from the index, so equal results still get different places.
    for (size_t i = 0; i < rows.size(); ++i) appendRow(out, i + 1, rows[i], column, verified && verified(board, rows[i]));
    out += "</tbody></table></section>\n";
}

}  // namespace

// Works byte by byte, so UTF-8 sequences pass through unchanged. Both quote kinds are replaced
// too, which lets the result stand inside an attribute value.
void appendHtmlEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
}

std::string_view heroineName(int64_t planeid) {
    for (const auto& h : kHeroines)
        if (h.id == planeid) return h.name;
    return "—";
}

std::string replayFileName(int64_t id, Board board) {
    return "replay-" + std::to_string(id) + (board == Board::Score ? "-score" : "-distance") + ".replay";
}

bool parseReplayFileName(std::string_view name, int64_t& id, Board& board) {
    constexpr std::string_view kPrefix = "replay-", kSuffix = ".replay";
    // The strict size check keeps prefix and suffix from overlapping and the middle from being
    // empty: "replay-.replay" is refused.
    if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix)
        return false;
    std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // Splitting at the first dash refuses a negative id: "-5-score" leaves "5-score", which names
    // no board.
    const size_t dash = middle.find('-');
    if (dash == std::string_view::npos) return false;
    const std::string_view which = middle.substr(dash + 1);
    // `board` is set before the id is checked, so callers must ignore it when the result is false.
    if (which == "score") board = Board::Score;
    else if (which == "distance") board = Board::Distance;
    else return false;
    const auto n = parseDecimal(middle.substr(0, dash), 1, INT64_MAX);
    if (!n) return false;
    id = *n;
    return true;
}

std::string renderLeaderboardPage(const std::vector<PlayerRow>& scores, const std::vector<PlayerRow>& distances,
                                  const VerifiedMark& verified) {
    std::string out;
    // A size estimate to limit regrowth: two boards of 50 rows reserve 22048 bytes.
    out.reserve(2048 + (scores.size() + distances.size()) * 200);
    out += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta http-equiv=\"refresh\" content=\"60\">\n"
           "<title>Valkenrise 排行榜</title>\n<link rel=\"stylesheet\" href=\"leaderboard.css\">\n</head>\n<body>\n"
           "<header><h1>Valkenrise 排行榜</h1><p>无尽模式 · 前 50 名 · 每分钟刷新 · ✔ 回放已由游戏验证</p>"
           "<nav><a href=\"#score\">积分榜</a><a href=\"#distance\">距离榜</a></nav></header>\n<main>\n";
    // The section ids must match the "#score" and "#distance" links in the header.
    appendBoard(out, "score", "积分榜", "积分", scores, Column::Score, verified);
    appendBoard(out, "distance", "距离榜", "距离", distances, Column::Distance, verified);
    out += "</main>\n</body>\n</html>\n";
    return out;
}

std::string_view leaderboardStyleSheet() { return kLeaderboardCss; }

}  // namespace vk::server
