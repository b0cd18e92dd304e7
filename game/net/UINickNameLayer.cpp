/*
 * Lets the player type a nickname, holds it to a display width and registers it with the server.
 * Insertions are measured by nameWidth and either accepted or cut back to what fits; deletions are
 * taken as they are. accepted_ and width_ carry the last accepted text and its width between
 * events and must change together, since the next cut starts from both. OkCallback sends the name,
 * and a successful answer closes the page and starts two uploads that report to updataCallback.
 */
#include "net/UINickNameLayer.h"

#include <algorithm>
#include <iterator>

#include <rapidjson/document.h>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "engine/ui/Button.h"
#include "net/NetUtil.h"
#include "net/OnlineCommon.h"
#include "results/ResultCommon.h"
#include "ui/Util.h"

using namespace eng;

namespace {

constexpr const char* kEmptyName = "树留影人留名，起个名儿吧！";
constexpr const char* kRegistered = "排行榜已开，大侠速去查看排名！";
constexpr const char* kNameTaken = "好尴尬！和另外的大侠重名了，555555";
constexpr int kUploadScore = 1, kUploadDistance = 2;

// Both ends belong to the range; a single character has the same value twice.
struct Range {
    char32_t first, last;
};
// East Asian Wide and Fullwidth blocks, sorted.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Covers the codes below 0x20, DEL (0x7F) and the block 0x80 to 0x9F.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

int charWidth(char32_t c) { return UINickNameLayer::isWide(c) ? 2 : 1; }

} // namespace

// upper_bound finds the first range that starts after `c`, so only the one before it can contain
// `c`. For 0x4E2D that is 0x4E00 to 0x9FFF, hence wide; 0x41 lies before the first range, hence
// narrow. This needs the table sorted and free of overlaps.
bool UINickNameLayer::isWide(char32_t c) {
    auto it = std::upper_bound(std::begin(kWide), std::end(kWide), c,
                               [](char32_t v, const Range& r) { return v < r.first; });
    return it != std::begin(kWide) && c <= std::prev(it)->last;
}

// Counts columns, not characters: "A中" is 1 + 2 = 3. Returns -1 for text that does not decode or
// holds a control character, so callers must test the sign before comparing with a limit.
int UINickNameLayer::nameWidth(const std::string& utf8) {
    std::vector<utf8::Char> chars;
    if (!utf8::decode(utf8, chars)) return -1;
    int width = 0;
    for (const auto& c : chars) {
        if (isControl(c.code)) return -1;
        width += charWidth(c.code);
    }
    return width;
}

UINickNameLayer* UINickNameLayer::create() { return createAndInit<UINickNameLayer>(); }

bool UINickNameLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI(kLayout, false)) return false;
    card_ = getUIbyName2("Node", "img_ban");
    // Must be read while the card is at rest, because the lift is added to it.
    if (card_) restY_ = card_->getPositionY();
    if (card_) {
        Node* holder = card_->getChildByName("img_anniu");
        if (auto* ok = dynamic_cast<ui::Button*>(holder ? holder->getChildByName("btn_queding") : nullptr))
            ok->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { OkCallback(s, t); });
        if (Node* bg = card_->getChildByName("img_nameBG")) field_ = dynamic_cast<ui::TextField*>(bg->getChildByName("txf_nicheng"));
        if (Node* code = card_->getChildByName("img_maBg")) code->setVisible(false);
    }
    if (field_) {
        field_->setPlaceHolder(kPlaceholder);
        // The field's own length limit is off because the limit here is a width, which onInsert
        // enforces after the text has changed.
        field_->setMaxLengthEnabled(false);
        field_->addEventListener([this](Ref* s, ui::TextField::EventType t) { textFieldEvent(s, t); });
    }
    if (auto* backing = getUIbyName<ui::Widget>("pnl_anban")) {
        results::coverScreen(backing);
        backing->addTouchEventListener([this](Ref*, ui::TouchEventType t) { backingTapped(t); });
    }
    return true;
}

void UINickNameLayer::textFieldEvent(Ref*, ui::TextField::EventType type) {
    switch (type) {
    case ui::TextField::EventType::ATTACH_WITH_IME: moveCard(true); break;
    case ui::TextField::EventType::DETACH_WITH_IME: moveCard(false); break;
    case ui::TextField::EventType::INSERT_TEXT: onInsert(); break;
    case ui::TextField::EventType::DELETE_BACKWARD: onDelete(); break;
    }
}

void UINickNameLayer::moveCard(bool up) { online::moveCard(card_, restY_, kKeyboardLift, kLiftSeconds, up); }

// Runs after the field already holds the new text; accepted_ still holds the text before it, which
// makes the cut or the restore possible.
void UINickNameLayer::onInsert() {
    const std::string text = field_->getString();
    const int width = nameWidth(text);
    if (width >= 0 && width <= kMaxWidth) {
        accepted_ = text;
        width_ = width;
        return;
    }
    if (width < 0) {
        // accepted_ stays as it was, so the setString below takes the whole insertion back.
        Util::showPrompt(online::kInvalidText);
    } else if (text.compare(0, accepted_.size(), accepted_) == 0) {
        // A paste or a committed phrase that runs over: its whole characters that still fit.
        const std::string added = text.substr(accepted_.size());
        std::vector<utf8::Char> chars;
        // The result needs no test: nameWidth has already decoded the whole text.
        utf8::decode(added, chars);
        for (const auto& c : chars) {
            // The first character that does not fit ends the loop. With one column left, a wide
            // character stops it even if a narrow one follows, so what is kept is an unbroken
            // start of the added text.
            if (width_ + charWidth(c.code) > kMaxWidth) break;
            accepted_.append(added, c.offset, c.length);
            width_ += charWidth(c.code);
        }
    }
    // Restores the old text after an invalid character, or after an overlong insertion that did
    // not simply extend it; otherwise shows the old text plus what fitted.
    field_->setString(accepted_);
}

void UINickNameLayer::onDelete() {
    accepted_ = field_->getString();
    // An unreadable text measures -1; stored as such, it would give the next cut in onInsert one
    // column too many.
    width_ = std::max(0, nameWidth(accepted_));
}

void UINickNameLayer::backingTapped(TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    online::backingTapped(this, field_);
}

void UINickNameLayer::OkCallback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick || !field_) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    const std::string name = field_->getString();
    if (name.empty()) {
        Util::showPrompt(kEmptyName);
        return;
    }
    // Needed although onInsert checks too, because onDelete accepts the field's text without
    // refusing an invalid one.
    if (nameWidth(name) < 0) {
        Util::showPrompt(online::kInvalidText);
        return;
    }
    NetUtil::CenterManager("name=" + name, this, &UINickNameLayer::onHttpRequestCompleted);
    Util::showLoading();
    field_->closeIME();
}

void UINickNameLayer::onHttpRequestCompleted(Node*, const platform::HttpResponse& response) {
    if (!online::answerArrived(this, response)) return;
    rapidjson::Document doc;
    switch (NetUtil::readResult(response, doc)) {
    case 1: {
        // NetUtil has stored and saved the id and key; the bests follow, distance first.
        Util::showPrompt(kRegistered);
        // The page leaves the scene on the next line, yet `this` is still used as the target of
        // both uploads.
        RefPtr<UINickNameLayer> keep(this);
        removeFromParent();
        NetUtil::uploadSorceOrDistance(kUploadDistance, this, &UINickNameLayer::updataCallback);
        NetUtil::uploadSorceOrDistance(kUploadScore, this, &UINickNameLayer::updataCallback);
        break;
    }
    case 2: Util::showPrompt(kNameTaken); break;
    case 3: break; // the id is cleared already
    // Includes 0, which readResult gives for an answer without a usable "result".
    default: log("UINickNameLayer: the registration was answered without a result"); break;
    }
}

// The page has already left the scene when these answers come, so online::answerArrived would
// return false before looking at the response. The checks are made here instead, and a failed
// upload shows no prompt.
void UINickNameLayer::updataCallback(Node*, const platform::HttpResponse& response) {
    if (!response.succeeded) {
        Util::removeLoading();
        return;
    }
    // readResult gives 0 for any other tag, which would be logged below as a missing result.
    if (response.tag != NetUtil::kTag) return;
    rapidjson::Document doc;
    if (NetUtil::readResult(response, doc) == 0) log("no result");
}
