// The public leaderboard page: both top-50 boards as one HTML document and its style sheet, with
// the verified mark and a link to the replay of each entry the game has checked.
#pragma once

#include "storage.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::server {

// Text as HTML character data or attribute value: & < > " ' become references.
void appendHtmlEscaped(std::string& out, std::string_view text);

// The heroine's name for a plane id (from the heroine table at build time), or "—".
std::string_view heroineName(int64_t planeid);

// Whether an entry carries the verified mark (its replay was checked by the game).
using VerifiedMark = std::function<bool(Board board, const PlayerRow& row)>;

// The page for the two boards, best first; places count from 1. A verified entry's nickname is
// followed by the mark, a link to its replay ("replay-<id>-score.replay", relative).
std::string renderLeaderboardPage(const std::vector<PlayerRow>& scores, const std::vector<PlayerRow>& distances,
                                  const VerifiedMark& verified = {});

// The file name of an entry's replay in the page's links, and back (false for any other name).
std::string replayFileName(int64_t id, Board board);
bool parseReplayFileName(std::string_view name, int64_t& id, Board& board);

// The page's style sheet (content/web/leaderboard.css, built in).
std::string_view leaderboardStyleSheet();

}  // namespace vk::server
