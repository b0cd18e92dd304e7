// The public leaderboard page: both top-50 boards as one HTML document and its style sheet.
#pragma once

#include "storage.h"

#include <string>
#include <string_view>
#include <vector>

namespace vk::server {

// Text as HTML character data or attribute value: & < > " ' become references.
void appendHtmlEscaped(std::string& out, std::string_view text);

// The heroine's name for a plane id (from the heroine table at build time), or "—".
std::string_view heroineName(int64_t planeid);

// The page for the two boards, best first; places count from 1.
std::string renderLeaderboardPage(const std::vector<PlayerRow>& scores, const std::vector<PlayerRow>& distances);

// The page's style sheet (content/web/leaderboard.css, built in).
std::string_view leaderboardStyleSheet();

}  // namespace vk::server
