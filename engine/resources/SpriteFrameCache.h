// Named rectangles of sprite-sheet textures, read from frame-list plists.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Texture;

class SpriteFrame : public Ref {
public:
    static SpriteFrame* create(Texture* tex, const Rect& rectInPixels, bool rotated = false,
                               const Vec2& offset = Vec2::ZERO, const Size& originalSize = Size::ZERO);
    ~SpriteFrame() override;
    Texture* getTexture() const { return texture_; }
    const Rect& getRect() const { return rect_; }       // in the texture, pixels
    bool isRotated() const { return rotated_; }           // stored turned 90 degrees clockwise
    const Vec2& getOffset() const { return offset_; }     // trimmed centre offset
    const Size& getOriginalSize() const { return originalSize_; } // untrimmed size
    SpriteFrame* clone() const;

private:
    Texture* texture_ = nullptr;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();
    // Adds the frames of a plist; the texture is the given one, or the one the plist names
    // (metadata textureFileName, resolved beside the plist), or the plist name with ".png".
    bool addSpriteFramesWithFile(const std::string& plist, Texture* texture = nullptr);
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureName);
    bool addSpriteFramesWithText(const std::string& text, Texture* texture, const std::string& sourceName);
    void addSpriteFrame(SpriteFrame* f, const std::string& name);
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // The name a frame is cached under ("" when it is not in the cache); a linear search, for
    // tools that name what is on screen.
    std::string getNameOf(const SpriteFrame* frame) const;
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeUnusedSpriteFrames();
    void removeAll();
    size_t size() const { return frames_.size(); }
    // Changes whenever a frame is added, replaced or removed: while it stays the same, a frame
    // looked up earlier is still the one cached under its name (callers may keep it that long).
    uint64_t getGeneration() const { return generation_; }

private:
    std::map<std::string, SpriteFrame*> frames_; // retained
    std::map<std::string, std::vector<std::string>> byFile_;
    uint64_t generation_ = 0;
};

} // namespace eng
