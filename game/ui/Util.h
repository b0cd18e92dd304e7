// Helpers shared by every screen and the battle: the dialog board, prompts, the busy overlay,
// resource paths by file type, the screen offset and a few string helpers.
#pragma once
#include <cstdint>
#include <string>

#include "engine/base/Types.h"
#include "ui/ScreenIds.h"
#include "ui/UIBoardLayer.h"

namespace eng {
class Node;
class Sprite;
}

class Util {
public:
    static void showBoard(int buttonType, eng::Ref* target, BoardHandler confirmHandler, BoardHandler cancelHandler,
                          int confirmLabel, int cancelLabel, const std::string& text);
    static eng::Node* showPrompt(const std::string& text);
    static eng::Node* showPromptForReward(const std::string& text);
    static void removePrompt(eng::Node* frame);
    static void showLoading();
    static void removeLoading();

    static eng::Vec2 getOffset();
    static float getChangeY() { return 0; }
    static eng::Sprite* createWithShadow(const std::string& name, bool fromSheet);
    static std::string getStringWithInt(const std::string& prefix, int n, const std::string& suffix);
    static std::string getFullPathByPath(const std::string& path);
    static std::string getFullPath(const std::string& prefix, int n, const std::string& suffix);
    // Standard Base64 of a zero-terminated byte string; the caller frees the result with delete[].
    static char* base64_encode(const char* text);
    static int32_t getCurrentTime();
    static char* strCopy(const char* s);
    static int* copyIntArray(const int* p);
    static std::string GBKToUTF8(const std::string& s) { return s; }
    static std::string UTF8ToGBK(const std::string& s) { return s; }
    // Deletes the save file in the writable folder and ends the main loop.
    static void wipeCache();

    static constexpr int kBoardTag = screen::kBoard;
    // The text of a prompt (scripts wait for it by this name).
    static constexpr const char* kPromptTextName = "lab_prompt";

private:
    static eng::Node* prompt(const std::string& text, const eng::Size& frame, const eng::Size& box);
};
