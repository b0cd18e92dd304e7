/*
 * Asks the server once for both leaderboards and then switches between them from memory.
 * ChangeClick sends the request, onSeniorityCompleted passes a good answer to readAnswer, and
 * showBoard puts the rows of one list into the list view. Rows and player data are kept in the
 * same order, so the index of a selected row finds the entry for its card. The card hangs on the
 * running scene, not on this page; the page is pushed aside while the card is open and must be
 * brought back by the same distance when it closes.
 */
#include "net/UISeniorityLayer.h"

#include <rapidjson/document.h>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/PlaneData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Text.h"
#include "net/NetUtil.h"
#include "net/OnlineCommon.h"
#include "results/ResultCommon.h"
#include "screens/UIPlane.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;
using seniority::Board;

namespace {

// Shown for result 2 and for an answer whose result is unknown.
constexpr const char* kServerFailed = "外星人干扰了网络，英雄请重试！";
constexpr const char* kNoData = "排行榜木有数据了！请大侠重新打个分数吧！";
// Shown on the open card when the entry names no heroine or level, or when no plane data can be
// made for them.
constexpr const char* kNoHeroine = "外星人干扰了网络，大侠请重试！";
constexpr float kTabPressed = 0.95f;
// In the card's own coordinates, since the figure is added to the card.
const Vec2 kFigureAt(200, 280);

// Numbers and names in the layouts may be atlas or plain text nodes, so both kinds are tried. A
// null node fails both casts and is left out quietly, which lets callers pass lookups unchecked.
void setText(Node* n, const std::string& s) {
    if (auto* a = dynamic_cast<ui::TextAtlas*>(n)) a->setString(s);
    else if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
}

// A child found by names along a path from `root`.
Node* at(Node* root, std::initializer_list<const char*> path) {
    // The first name that is not found turns `root` null, and it stays null for the rest of the
    // path; a null `root` at the start gives null too.
    for (const char* name : path) root = root ? root->getChildByName(name) : nullptr;
    return root;
}

// Gives 0 when the member is missing, is not a number, has a fraction or does not fit an int. `v`
// must be a JSON object, as FindMember requires.
int intMember(const rapidjson::Value& v, const char* key) {
    auto it = v.FindMember(key);
    return it != v.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : 0;
}

} // namespace

UISeniorityLayer* UISeniorityLayer::create() { return createAndInit<UISeniorityLayer>(); }

bool UISeniorityLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI(kLayout, false)) return false;
    // The tabs work in pairs: 1 and 2 stand for the distance board, 3 and 4 for the score board. 1
    // and 3 switch to their board; 2 and 4 are the faces shown while it is already open.
    wireTab("img_anniu1", &UISeniorityLayer::img1Callback);
    wireTab("img_anniu2", &UISeniorityLayer::img2Callback);
    wireTab("img_anniu3", &UISeniorityLayer::img3Callback);
    wireTab("img_anniu4", &UISeniorityLayer::img4Callback);
    if (auto* close = getUIbyName2<ui::Button>("img_anniu", "btn_close"))
        close->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { backCallback(s, t); });
    // Hidden until showOwnEntry has an entry to show, so the layout's sample contents are not seen
    // while the answer is awaited.
    if (Node* own = getUIbyName("img_itemBg")) own->setVisible(false);
    list_ = getUIbyName2<ui::ListView>("img_lstBg", "lst_cengrong");
    if (list_) {
        list_->setDirection(ui::ScrollView::Direction::VERTICAL);
        list_->setTouchEnabled(true);
        list_->setBounceEnabled(false);
        list_->setItemsMargin(5);
        list_->addEventListener([this](Ref* s, ui::ListView::EventType t) { selectedItemEvent(s, t); });
    }
    return true;
}

// Passes each touch event on to the handler, not just the release, because the handlers play their
// sound on BEGAN and switch on ENDED. A tab missing from the layout is skipped.
void UISeniorityLayer::wireTab(const char* name, void (UISeniorityLayer::*handler)(Ref*, TouchEventType)) {
    auto* tab = getUIbyName<ui::Widget>(name);
    if (!tab) return;
    tab->setTouchEnabled(true);
    tab->addTouchEventListener([this, tab, handler](Ref* s, ui::TouchEventType t) {
        if (!canClick) return;
        // Every tab gives under the finger and comes back when let go.
        if (t == ui::TouchEventType::BEGAN) tab->setScale(kTabPressed);
        else if (t == ui::TouchEventType::ENDED || t == ui::TouchEventType::CANCELED) tab->setScale(1.0f);
        (this->*handler)(s, t);
    });
}

// Nothing sets requested_ back, so later calls on the same page run the base part and ask for
// nothing.
void UISeniorityLayer::ChangeClick() {
    BaseUI::ChangeClick();
    if (requested_) return;
    requested_ = true;
    Util::showLoading();
    NetUtil::CenterManager(this, &UISeniorityLayer::onSeniorityCompleted);
}

// ---- tabs ----

void UISeniorityLayer::img1Callback(Ref*, TouchEventType type) {
    // The sound comes with the press and the switch with the release, so a touch that ends as
    // CANCELED changes no board.
    if (type == TouchEventType::BEGAN) SoundManager::getInstance()->playEffect(sfx::kButton, false);
    if (type == TouchEventType::ENDED) showBoard(seniority::DISTANCE);
}

void UISeniorityLayer::img2Callback(Ref*, TouchEventType) {} // the board on show

void UISeniorityLayer::img3Callback(Ref*, TouchEventType type) {
    if (type == TouchEventType::BEGAN) SoundManager::getInstance()->playEffect(sfx::kButton, false);
    if (type == TouchEventType::ENDED) showBoard(seniority::SCORE);
}

void UISeniorityLayer::img4Callback(Ref*, TouchEventType) {} // the board on show

// Works from the lists already read, with no new request. For DISTANCE, tabs 2 and 3 become
// visible and 1 and 4 hidden; for SCORE it is the other way round.
void UISeniorityLayer::showBoard(Board board) {
    board_ = board;
    const bool distance = board == seniority::DISTANCE;
    const std::pair<const char*, bool> tabs[] = {
        {"img_anniu1", !distance}, {"img_anniu2", distance}, {"img_anniu3", distance}, {"img_anniu4", !distance}};
    for (const auto& [name, visible] : tabs)
        if (Node* tab = getUIbyName(name)) tab->setVisible(visible);
    if (list_) {
        // Taking the rows out of the list view does not destroy them: the RefPtrs in BoardList
        // still hold them, and the same nodes go back in at the next switch.
        list_->removeAllItems();
        for (const auto& row : (distance ? distance_ : score_).rows) list_->pushBackCustomItem(row.get());
        list_->jumpToTop();
    }
    // Without a player id the own entry is not touched and stays as init left it, hidden.
    if (BaseGameData::getInstance()->getPlayerID() != 0) showOwnEntry(board);
}

void UISeniorityLayer::backCallback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    BaseUIFactory::ChangeLayer(screen::kSeniority, screen::kMain);
}

// ---- the answer ----

void UISeniorityLayer::onSeniorityCompleted(Node*, const platform::HttpResponse& response) {
    if (!online::answerArrived(this, response)) return;
    rapidjson::Document doc;
    // Result 1 alone fills the lists. With any other the boards stay as they were, which on a page
    // that asks once means empty.
    switch (NetUtil::readResult(response, doc)) {
    case 1: readAnswer(doc); break;
    case 2: Util::showPrompt(kServerFailed); break;
    case 3: Util::showPrompt(kNoData); break; // the id is cleared already
    default:
        log("UISeniorityLayer: the boards were answered without a result");
        Util::showPrompt(kServerFailed);
        break;
    }
}

// Replaces both lists and the own entry with what the answer holds, then opens the score board.
void UISeniorityLayer::readAnswer(const rapidjson::Document& doc) {
    // A key that is missing or holds no array gives null, and the board it belongs to stays empty
    // instead of failing the whole answer.
    auto array = [&doc](const char* key) -> const rapidjson::Value* {
        auto it = doc.FindMember(key);
        return it != doc.MemberEnd() && it->value.IsArray() ? &it->value : nullptr;
    };
    score_.clear();
    distance_.clear();
    if (const auto* s = array("rank_s")) readBoard(*s, seniority::SCORE, score_);
    if (const auto* d = array("rank_d")) readBoard(*d, seniority::DISTANCE, distance_);
    // Cleared first, so an answer without a usable "info" cannot leave an earlier own entry on
    // show.
    hasOwn_ = false;
    if (BaseGameData::getInstance()->getPlayerID() != 0)
        if (const auto* info = array("info"))
            for (const auto& e : info->GetArray()) {
                own_ = seniority::Entry::fromJson(e); // the last one counts
                hasOwn_ = true;
            }
    // Both places must be set before showBoard, which hands the matching one to the own entry. A
    // missing place reads as 0.
    selfScore_ = intMember(doc, "self_s");
    selfDistance_ = intMember(doc, "self_d");
    // The distance place is neither compared nor stored here; that waits until its tab is opened.
    showBoard(seniority::SCORE);
}

void UISeniorityLayer::readBoard(const rapidjson::Value& entries, Board board, BoardList& into) {
    const int self = BaseGameData::getInstance()->getPlayerID();
    // Entries beyond kMaxEntries are dropped: of 60 entries, indexes 0 to 49 are read.
    for (rapidjson::SizeType i = 0; i < entries.Size() && i < kMaxEntries; ++i) {
        const seniority::Entry e = seniority::Entry::fromJson(entries[i]);
        // The place comes from the position in the answer, so index 0 is place 1. The test for a
        // nonzero `self` keeps an unregistered player from being matched with an entry whose id is
        // 0.
        Node* row = seniority::createRow(e, int(i) + 1, board, self != 0 && e.id == self);
        // A row that cannot be made is left out of both vectors, so their indexes still agree. If
        // entries[2] fails, entries[3] still shows place 4 but sits at index 2 in both.
        if (!row) continue;
        into.players.push_back(e.data);
        into.rows.emplace_back(row);
    }
}

// ---- the own entry ----

void UISeniorityLayer::showOwnEntry(Board board) {
    Node* own = getUIbyName("img_itemBg");
    if (!own) return;
    // An entry without a positive plane id counts as no entry, because the portrait is chosen by
    // that id.
    if (!hasOwn_ || own_.data.planeid <= 0) {
        own->setVisible(false);
        return;
    }
    own->setVisible(true);
    if (auto* head = dynamic_cast<ui::ImageView*>(own->getChildByName("img_touxiang")))
        head->loadTexture(seniority::headFrame(own_.data.planeid), ui::TextureResType::PLIST);
    setText(own->getChildByName("tab_myname"), own_.data.name);
    setText(own->getChildByName("atl_myjuli"), seniority::kilometres(own_.distance));
    seniority::placeKm(own->getChildByName("atl_myjuli"), own->getChildByName("img_mykm"));
    setText(own->getChildByName("atl_jifen"), std::to_string(own_.data.score));
    setText(at(own, {"img_chuangguan", "atl_mychuangguanshu"}), std::to_string(own_.stage));
    // The place and its arrow are all that differs between the boards; the name, distance, score
    // and stage above come from the one own entry.
    const int place = board == seniority::DISTANCE ? selfDistance_ : selfScore_;
    seniority::showPlace(own, place);
    showArrow(board, place);
}

// Compares the place with the one kept in the profile for this board, shows the arrow, then
// updates the profile if movement() says so.
void UISeniorityLayer::showArrow(Board board, int place) {
    auto* arrow = dynamic_cast<ui::ImageView*>(getUIbyName2("img_itemBg", "img_jiantou"));
    if (!arrow) return;
    BaseGameData* profile = BaseGameData::getInstance();
    const bool distance = board == seniority::DISTANCE;
    // Read before the setters below run, since they overwrite it. Once a place is stored, opening
    // this board again compares the place with itself.
    const int stored = distance ? profile->getDistanceSeniority() : profile->getScoreSeniority();
    const seniority::Movement m = seniority::movement(place, stored);
    arrow->setVisible(m.arrow != seniority::Arrow::NONE);
    if (m.arrow != seniority::Arrow::NONE)
        arrow->loadTexture(m.arrow == seniority::Arrow::UP ? "pm_jiantou1.png" : "pm_jiantou2.png",
                           ui::TextureResType::PLIST);
    if (!m.store) return;
    if (distance) profile->setDistanceSeniority(place);
    else profile->setScoreSeniority(place);
}

// ---- the details card ----

void UISeniorityLayer::selectedItemEvent(Ref*, ui::ListView::EventType type) {
    // Acts when the touch on an item ends, not when it starts.
    if (type != ui::ListView::EventType::ON_SELECTED_ITEM_END || !canClick || !list_) return;
    const long index = list_->getCurSelectedIndex();
    // Must be the list of the board on show, as the index counts the rows showBoard put in.
    const auto& players = (board_ == seniority::DISTANCE ? distance_ : score_).players;
    // The sign is tested before the cast, which would turn -1 into a huge size.
    if (index < 0 || size_t(index) >= players.size()) return;
    openCard(players[size_t(index)]);
}

// Opens the card and moves the page aside. Nothing is moved until the card exists, so a layout
// that fails to load leaves the page where it was.
void UISeniorityLayer::openCard(const Player_Data& p) {
    Scene* scene = Director::getInstance()->getRunningScene();
    // The name marks the open card: while a node with it is in the scene, a second selection opens
    // nothing and shifts nothing.
    if (!scene || scene->getChildByName(kCardName)) return;
    Node* card = CSLoader::createNode(kCardLayout);
    if (!card) return;
    card->setName(kCardName);
    card->setPosition(Util::getOffset());
    results::coverScreen(card->getChildByName("pnl_anban"));
    if (auto* close = dynamic_cast<ui::Button*>(at(card, {"img_anniu", "btn_close"})))
        close->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { xiangqingback(s, t); });
    // Added to the scene, so the shift of this page on the next line does not carry the card
    // along.
    scene->addChild(card);
    setPositionX(getPositionX() + kCardShift);
    // The card stays open under the prompt with its layout contents, and its close button still
    // brings the page back.
    if (p.planeid == 0 || p.plevel == 0) {
        Util::showPrompt(kNoHeroine);
        return;
    }
    fillCard(card, p);
}

void UISeniorityLayer::fillCard(Node* card, const Player_Data& p) {
    // The plane data made here belongs to this method, which deletes it at the end; the early
    // return below has nothing to free.
    PLANE_DATA* plane = PLANE_DATA::creatPlaneDataByid(p.planeid, p.plevel);
    if (!plane) {
        log("UISeniorityLayer: no heroine %d at level %d", p.planeid, p.plevel);
        Util::showPrompt(kNoHeroine);
        return;
    }
    // If the board is missing, at() passes the null on, and each text and bar below is skipped.
    Node* board = card->getChildByName("img_ban");
    setText(at(board, {"tab_name"}), p.name);
    setText(at(board, {"atl_fenshu"}), std::to_string(p.score));
    setText(at(board, {"tab_dengji"}), std::to_string(p.plevel));
    setText(at(board, {"tab_shengmingzhi"}), std::to_string(plane->hp));
    setText(at(board, {"tab_gongjili"}), std::to_string(plane->attack));
    setText(at(board, {"tab_gongjisudu"}), std::to_string(plane->base.speed));
    // Holds the bar between 0 and 100. With kHpBarMax 500, 250 hp fills half, while 650 hp comes
    // to 130 and is cut to 100.
    auto bar = [board](const char* holder, const char* name, float percent) {
        if (auto* b = dynamic_cast<ui::LoadingBar*>(at(board, {holder, name})))
            b->setPercent(percent > 100 ? 100 : percent < 0 ? 0 : percent);
    };
    bar("img_shengmingzhi", "lad_shengming", float(plane->hp) / kHpBarMax * 100);
    bar("img_gongjili", "lad_gongjili", float(plane->attack) / kAttackBarMax * 100);
    bar("img_gongjisudu", "lad_gongjisudu", 100);
    if (auto* head = dynamic_cast<ui::ImageView*>(at(board, {"img_touxiang"})))
        head->loadTexture(seniority::headFrame(p.planeid), ui::TextureResType::PLIST);
    if (UIPlane* figure = UIPlane::createWithIDLevel(p.planeid, p.plevel, UIPlane::HEROINE, false)) {
        figure->setPosition(kFigureAt);
        card->addChild(figure);
    }
    // The figure was made from the id and level, not from this object, so it can be deleted while
    // the figure stays.
    delete plane;
}

void UISeniorityLayer::xiangqingback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED) return;
    Scene* scene = Director::getInstance()->getRunningScene();
    // Without this test a second release would shift the page another kCardShift to the left and
    // off its place.
    if (!scene || !scene->getChildByName(kCardName)) return; // closed already
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    scene->removeChildByName(kCardName);
    setPositionX(getPositionX() - kCardShift);
}
