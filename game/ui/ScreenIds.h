// Screen ids: every page and fixed pop-up tag of the menus. A page created for an id carries the id
// as its scene-graph tag, so these are also the tags other pages look pop-ups up by.
#pragma once

namespace screen {
constexpr int kMainMenuRequest = 10000; // asks the menu root for the main menu after a load
constexpr int kLogo = 10001;
constexpr int kMain = 10002;
constexpr int kPartnerChoose = 10003;
constexpr int kSet = 10004;
constexpr int kElse = 10005;
constexpr int kAnnouncement = 10006; // notice and gift-offer pop-ups
constexpr int kHasPartner = 10007;
constexpr int kPartnerProperty = 10008;
constexpr int kPartnerBag = 10009;
constexpr int kBuyProps = 10010;
constexpr int kHandBook = 10011;
constexpr int kExtractPartner = 10012;
constexpr int kCharacter = 10013;
constexpr int kAchievement = 10014;
constexpr int kSeniority = 10015;
constexpr int kRecharge = 10016;
constexpr int kReward = 10017;
constexpr int kBoard = 10018; // the dialog board; no page of its own
constexpr int kShop = 10019;
constexpr int kGifts = 10020;
constexpr int kNickName = 10021;
constexpr int kInviteCode = 10022;
constexpr int kMissionMap = 10023;
constexpr int kRewardDetails = 10024; // also opens the invite-code page from the factory
constexpr int kShare = 10025;
constexpr int kCover = 10026;
constexpr int kCurrency = 10027;
constexpr int kGiftsDetails = 10028;
constexpr int kSplash = 10029;
constexpr int kControlsPanel = 10030; // the key bindings, a pop-up of the settings page
constexpr int kComfortPanel = 10031;  // the comfort settings, a pop-up of the settings page
constexpr int kFirst = kLogo;
constexpr int kLast = kSplash;
} // namespace screen
