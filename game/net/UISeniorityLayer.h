// The leaderboard page (10015): the best-score and best-distance boards of the game server (at
// most 50 entries each), the player's own entry under them with its place (a trophy for the
// first three) and an arrow for its movement since the board was last shown, and a card with the
// heroine of any listed entry. The boards are asked for once the page has come in; every failure
// ends the busy overlay with a prompt.
#pragma once
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/ui/ScrollView.h"
#include "net/SeniorityRow.h"
#include "platform/HttpClient.h"
#include "ui/BaseUI.h"

class UISeniorityLayer : public BaseUI {
public:
    static constexpr const char* kLayout = "UI/paihang.csb";
    static constexpr const char* kCardLayout = "UI/xiangqing.csb";
    static constexpr const char* kCardName = "xiangqing";
    static constexpr size_t kMaxEntries = 50;
    static constexpr float kCardShift = 1000;
    // The character screen's bar maxima; the attack-speed bar is always full.
    static constexpr float kHpBarMax = 500, kAttackBarMax = 600;

    static UISeniorityLayer* create();
    bool init() override;
    // After the entrance: asks for the boards (once per opening).
    void ChangeClick() override;

    void img1Callback(eng::Ref* sender, TouchEventType type);
    void img2Callback(eng::Ref* sender, TouchEventType type);
    void img3Callback(eng::Ref* sender, TouchEventType type);
    void img4Callback(eng::Ref* sender, TouchEventType type);
    void backCallback(eng::Ref* sender, TouchEventType type);
    void selectedItemEvent(eng::Ref* sender, eng::ui::ListView::EventType type);
    void xiangqingback(eng::Ref* sender, TouchEventType type);
    void onSeniorityCompleted(eng::Node* node, const platform::HttpResponse& response);

    seniority::Board getBoard() const { return board_; }
    const std::vector<Player_Data>& getScoreList() const { return score_.players; }
    const std::vector<Player_Data>& getDistanceList() const { return distance_.players; }
    int getOwnScorePlace() const { return selfScore_; }
    int getOwnDistancePlace() const { return selfDistance_; }

private:
    struct BoardList {
        std::vector<Player_Data> players;
        std::vector<eng::RefPtr<eng::Node>> rows;
        void clear() {
            players.clear();
            rows.clear();
        }
    };
    void wireTab(const char* name, void (UISeniorityLayer::*handler)(eng::Ref*, TouchEventType));
    void readBoard(const rapidjson::Value& entries, seniority::Board board, BoardList& into);
    void readAnswer(const rapidjson::Document& doc);
    void showBoard(seniority::Board board);
    void showOwnEntry(seniority::Board board);
    void showArrow(seniority::Board board, int place);
    void openCard(const Player_Data& p);
    void fillCard(eng::Node* card, const Player_Data& p);

    eng::ui::ListView* list_ = nullptr; // in the layout
    BoardList score_, distance_;
    seniority::Entry own_;
    bool hasOwn_ = false;
    int selfScore_ = 0, selfDistance_ = 0;
    seniority::Board board_ = seniority::SCORE;
    bool requested_ = false;
};
