/*
 * Puts boards, prompts and a busy overlay on the running scene, and offers small helpers for
 * layout offsets, resource paths, Base64 and string copies. The scene pieces are stacked by
 * z-order: prompts at 90000, the board at 100000, the busy overlay at 110000. Showing one of them
 * without a running scene does nothing. Numbered files go from getFullPath through
 * getStringWithInt to getFullPathByPath.
 */
#include "ui/Util.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "platform/Clock.h"

using namespace eng;

// While one board is up, a second request is dropped without notice and its handlers never run;
// the tag is what keeps boards single.
void Util::showBoard(int buttonType, Ref* target, BoardHandler confirmHandler, BoardHandler cancelHandler,
                     int confirmLabel, int cancelLabel, const std::string& text) {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || scene->getChildByTag(kBoardTag)) return;
    UIBoardLayer* board =
        UIBoardLayer::creat(buttonType, target, confirmHandler, cancelHandler, confirmLabel, cancelLabel, text);
    if (!board) return;
    board->setTag(kBoardTag);
    // Above every page, panel and prompt.
    scene->addChild(board, 100000, kBoardTag);
    SoundManager::getInstance()->playEffect(sfx::kPopUp, false);
    // The board grows from a tenth of its size in 0.4 s. ChangeClick runs on both paths, after the
    // animation or at once when there is no img_ban, because backCallback ignores presses until
    // canClick is true.
    if (Node* ban = board->getUIbyName2("Node", "img_ban")) {
        ban->setScale(0.1f);
        ban->runAction(Sequence::create(EaseElasticOut::create(ScaleTo::create(0.4f, 1.0f), 0.3f),
                                        CallFunc::create([board] { board->ChangeClick(); })));
    } else {
        board->ChangeClick();
    }
}

// The prompt removes itself after 0.2 + 1.0 + 0.5 = 1.7 s of actions, so a caller must not rely on
// the returned pointer past that. Null comes back when there is no scene or no frame picture.
Node* Util::prompt(const std::string& text, const Size& frameSize, const Size& box) {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    Size vs = Director::getInstance()->getVisibleSize();
    Scale9Sprite* frame = Scale9Sprite::createWithSpriteFrameName("jm_ban7.png");
    if (!frame) return nullptr;
    frame->setContentSize(frameSize);
    frame->setAnchorPoint(Vec2(0.5f, 0.5f));
    frame->setPosition(vs.width / 2, vs.height / 2);
    // Lets the label fade together with the frame, whose opacity is the only one animated.
    frame->setCascadeOpacityEnabled(true);
    Label* label = Label::createWithTTF(text, "fonts/YAFont.ttf", 20, box, TextHAlignment::CENTER, TextVAlignment::CENTER);
    if (label) {
        label->setTextColor(Color4B(2, 45, 103, 255));
        label->setName(kPromptTextName);
        label->setPosition(frameSize.width / 2, frameSize.height / 2);
        frame->addChild(label);
    }
    scene->addChild(frame, 90000);
    frame->setOpacity(0);
    frame->runAction(Sequence::create(FadeIn::create(0.2f), DelayTime::create(1.0f),
                                      Spawn::create(MoveBy::create(0.5f, Vec2(0, 100)), FadeOut::create(0.5f)),
                                      CallFunc::create([frame] { Util::removePrompt(frame); })));
    SoundManager::getInstance()->playEffect(sfx::kPopUp, false);
    return frame;
}

Node* Util::showPrompt(const std::string& text) { return prompt(text, Size(250, 80), Size(200, 80)); }

Node* Util::showPromptForReward(const std::string& text) { return prompt(text, Size(300, 120), Size(280, 110)); }

void Util::removePrompt(Node* frame) {
    if (frame) frame->removeFromParent();
}

// The window-sized layer claims each touch in onTouchBegan and swallows it, even if the spinner
// picture is missing. Each call adds another layer and removeLoading takes off one, so calls must
// be paired while the same scene is running.
void Util::showLoading() {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return;
    Size win = Director::getInstance()->getWinSize();
    Layer* layer = Layer::create();
    layer->setContentSize(win);
    layer->setName("layer");
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [](Touch*, Event*) { return true; };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, layer);
    if (Sprite* spin = Sprite::createWithSpriteFrameName("tu_loading.png")) {
        // Centred in the window and turning about its own centre (a corner anchor would make
        // the spinner orbit instead of spin).
        spin->setAnchorPoint(Vec2(0.5f, 0.5f));
        spin->setPosition(win.width / 2, win.height / 2);
        spin->runAction(RepeatForever::create(RotateBy::create(1.0f, 360)));
        layer->addChild(spin);
    }
    // Above the board too: while a request runs nothing can be pressed.
    scene->addChild(layer, 110000);
}

void Util::removeLoading() {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return;
    if (Node* l = scene->getChildByName("layer")) l->removeFromParent();
}

// Half of what the visible area has beyond 640x960: 720x1280 gives (40, 160). A smaller view gives
// negative offsets, for example -20 for a width of 600.
Vec2 Util::getOffset() {
    Size vs = Director::getInstance()->getVisibleSize();
    return Vec2((vs.width - 640) / 2, (vs.height - 960) / 2);
}

Sprite* Util::createWithShadow(const std::string& name, bool fromSheet) {
    Sprite* s = fromSheet ? Sprite::createWithSpriteFrameName(name) : Sprite::create(name);
    if (s) s->setAnchorPoint(Vec2(0.5f, 0.5f));
    return s;
}

std::string Util::getStringWithInt(const std::string& prefix, int n, const std::string& suffix) {
    return prefix + std::to_string(n) + suffix;
}

// The extension may stand anywhere in the name, and the first test that matches picks the folder:
// "a.png" is tried as "game/a.png" and then as "a.png". If neither is found the prefixed path is
// returned, so a non-empty result does not prove that the file exists.
std::string Util::getFullPathByPath(const std::string& path) {
    std::string p = path;
    if (path.find(".png") != std::string::npos || path.find(".plist") != std::string::npos) p = "game/" + path;
    else if (path.find(".tmx") != std::string::npos) p = "tmx/" + path;
    else if (path.find(".csb") != std::string::npos) p = "csb/" + path;
    else if (path.find(".xml") != std::string::npos) p = "xml/" + path;
    else if (path.find(".json") != std::string::npos) p = "json/" + path;
    std::string full = files().fullPathForFilename(p);
    if (!full.empty()) return full;
    // A name that already carries its folder ("UI/x.png", "tmx/a.tmx") is found as it is.
    if (p != path) {
        full = files().fullPathForFilename(path);
        if (!full.empty()) return full;
    }
    return p;
}

std::string Util::getFullPath(const std::string& prefix, int n, const std::string& suffix) {
    return getFullPathByPath(getStringWithInt(prefix, n, suffix));
}

// Null is treated as empty text and gives an empty string. Every 3 bytes become 4 characters,
// rounded up: "Hi" has 2 bytes, so (2 + 2) / 3 = 1 group and 5 bytes with the terminator, and the
// result is "SGk=".
char* Util::base64_encode(const char* text) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t len = text ? std::strlen(text) : 0;
    size_t groups = (len + 2) / 3;
    char* out = new (std::nothrow) char[groups * 4 + 1];
    if (!out) {
        std::printf("No enough memory.\n");
        std::exit(0);
    }
    // Unsigned bytes keep values from 0x80 up, as in UTF-8 text, from turning negative and
    // spilling sign bits into the rest of v.
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    size_t o = 0;
    for (size_t i = 0; i < len; i += 3) {
        unsigned v = unsigned(in[i]) << 16;
        if (i + 1 < len) v |= unsigned(in[i + 1]) << 8;
        if (i + 2 < len) v |= unsigned(in[i + 2]);
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = i + 1 < len ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = i + 2 < len ? kAlphabet[v & 63] : '=';
    }
    out[o] = '\0';
    return out;
}

int32_t Util::getCurrentTime() { return platform::currentTimeMillis(); }

// The copy includes the terminator and must be freed with delete[]; null gives null.
char* Util::strCopy(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    char* c = new char[n + 1];
    std::memcpy(c, s, n + 1);
    return c;
}

int* Util::copyIntArray(const int* p) {
    if (!p) return nullptr;
    return new int[1]{*p};
}

void Util::wipeCache() {
    // The writable path is a folder: what can be wiped there is the profile. The profile deletes
    // it, so that neither a save still being written nor the save at exit brings it back.
    BaseGameData::getInstance()->deleteSaveFile();
    Director::getInstance()->end();
}
