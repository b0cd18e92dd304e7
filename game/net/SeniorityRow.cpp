/*
 * Turns a leaderboard entry from the server's JSON into a row node, and holds the display rules
 * that go with it. Entry::fromJson reads the values, then createRow loads the layout and fills it
 * through showPlace, headFrame, kilometres and placeKm. Nodes are found by name, and one that the
 * layout lacks is skipped. movement stands apart: it compares two places and touches no node.
 */
#include "net/SeniorityRow.h"

#include <cstdio>

#include "data/GameData.h"
#include "data/PlaneData.h"
#include "engine/base/Log.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

using namespace eng;

namespace seniority {

namespace {

constexpr int kTrophies = 3;
constexpr float kKmGap = 30;

// A dynamic_cast of null gives null, so a missing node or one of another type is left alone.
// Callers rely on this and pass getChildByName results unchecked.
void setText(Node* n, const std::string& s) {
    if (auto* a = dynamic_cast<ui::TextAtlas*>(n)) a->setString(s);
    else if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
}

void setPicture(Node* n, const std::string& frame) {
    if (auto* image = dynamic_cast<ui::ImageView*>(n)) image->loadTexture(frame, ui::TextureResType::PLIST);
}

} // namespace

Entry Entry::fromJson(const rapidjson::Value& v) {
    Entry e;
    e.data = Player_Data::fromEntry(v);
    // Must come before the lookups: rapidjson allows FindMember on objects only. Anything else
    // gives an entry of defaults.
    if (!v.IsObject()) return e;
    auto id = v.FindMember("id");
    if (id != v.MemberEnd() && id->value.IsInt()) e.id = id->value.GetInt();
    auto d = v.FindMember("distance");
    // Takes any JSON number, 1500 as well as 1500.5, while `id` above must be an integer that fits
    // an int.
    if (d != v.MemberEnd() && d->value.IsNumber()) e.distance = d->value.GetDouble();
    auto s = v.FindMember("stage");
    // The cast drops the fraction: 12.9 becomes 12.
    if (s != v.MemberEnd() && s->value.IsNumber()) e.stage = int(s->value.GetDouble());
    return e;
}

void showPlace(Node* holder, int place) {
    if (!holder) return;
    Node* number = holder->getChildByName("atl_mingci");
    Node* trophy = holder->getChildByName("img_jiangbei");
    // Place 2 shows the trophy with "pm_paiming2.png" and hides the number; place 4 does the
    // reverse.
    const bool cup = place >= 1 && place <= kTrophies;
    if (number) {
        number->setVisible(!cup && place > 0);
        setText(number, std::to_string(place));
    }
    if (!trophy) return;
    trophy->setVisible(cup);
    if (cup) setPicture(trophy, "pm_paiming" + std::to_string(place) + ".png");
    // Set both ways, so a holder shown again for another place loses its sparkle.
    if (Node* sparkle = trophy->getChildByName("ptl_tx")) sparkle->setVisible(place == 1);
}

std::string headFrame(int planeId) {
    if (planeId == 0) return kDefaultHead;
    auto* table = GameDataManger::getInstance()->getData<PlaneData>("PlaneData");
    plane_BaseData* base = table ? table->getBaseDataById(planeId) : nullptr;
    return base && !base->headImage.empty() ? base->headImage : kDefaultHead;
}

std::string kilometres(double distance) {
    char km[32];
    std::snprintf(km, sizeof km, "%0.2f", distance / 1000.0);
    return km;
}

void placeKm(Node* number, Node* km) {
    if (!number || !km) return;
    // The part of the scaled width that lies right of the anchor is added to the position. At x
    // 100, width 80, scale 1 and anchor 0.5 the edge is 140, so the mark goes to 170.
    const float right = number->getPositionX() +
                        number->getContentSize().width * number->getScaleX() * (1 - number->getAnchorPoint().x);
    km->setPositionX(right + kKmGap);
}

Node* createRow(const Entry& e, int place, Board board, bool own) {
    Node* row = CSLoader::createNode(kRowLayout);
    if (!row) return nullptr;
    // The container a list item is: a tap on it selects the row, a drag scrolls the list.
    ui::Layout* item = ui::Layout::create();
    item->setContentSize(row->getContentSize());
    item->setTouchEnabled(true);
    item->setSwallowTouches(false);
    item->setPropagateTouchEvents(true);
    item->addChild(row);
    // The background widget gets the same two settings as the container, so that touches on it
    // still reach the container and the list.
    if (auto* bg = dynamic_cast<ui::Widget*>(row->getChildByName("btn_itemBg"))) {
        bg->setSwallowTouches(false);
        bg->setPropagateTouchEvents(true);
        if (own)
            if (Node* band = bg->getChildByName("Image_2")) band->setColor(Color3B(kOwnTint[0], kOwnTint[1], kOwnTint[2]));
    }
    setText(row->getChildByName("tab_wanjianame"), e.data.name);
    Node* distance = row->getChildByName("atl_juli");
    Node* km = row->getChildByName("img_km");
    Node* score = row->getChildByName("atl_jifen");
    const bool byDistance = board == DISTANCE;
    if (distance) distance->setVisible(byDistance);
    if (km) km->setVisible(byDistance);
    if (score) score->setVisible(!byDistance);
    if (byDistance) {
        setText(distance, kilometres(e.distance));
        // Only after the text is set, because the position depends on the number's width.
        placeKm(distance, km);
    } else {
        setText(score, std::to_string(e.data.score));
    }
    if (Node* stage = row->getChildByName("img_chuangguan")) setText(stage->getChildByName("atl_chuangguanshu"), std::to_string(e.stage));
    showPlace(row, place);
    setPicture(row->getChildByName("img_touxiang"), headFrame(e.data.planeid));
    return item;
}

Movement movement(int place, int stored) {
    // Place 0 is "not on this board": no movement to show, and the stored place stays.
    if (place <= 0 || place == stored) return {Arrow::NONE, false};
    // A stored 0 means no earlier place, so a first appearance at 50 counts as up. From 5 to 3 is
    // up as well; from 3 to 5 is down.
    if (stored == 0 || place < stored) return {Arrow::UP, true};
    return {Arrow::DOWN, true};
}

} // namespace seniority
