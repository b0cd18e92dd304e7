/*
 * Keeps sprite-sheet frames by name, filled from property lists. The file loaders find the
 * texture, and addSpriteFramesWithText reads the list in one of its layouts, checks each rectangle
 * and stores the frames through addSpriteFrame. frames_ holds one reference per entry, while
 * byFile_ remembers which names each list brought in, so that a sheet can be queried or removed as
 * a whole. generation_ rises whenever a frame is stored or removed.
 */
#include "engine/resources/SpriteFrameCache.h"

#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Texture.h"
#include "engine/resources/Plist.h"
#include "engine/resources/TextureCache.h"

namespace eng {

SpriteFrame* SpriteFrame::create(Texture* tex, const Rect& r, bool rotated, const Vec2& offset, const Size& orig) {
    auto* f = new SpriteFrame();
    f->texture_ = tex;
    if (tex) tex->retain();
    f->rect_ = r;
    f->rotated_ = rotated;
    f->offset_ = offset;
    // The rectangle has the size as stored in the texture, so for a rotated frame without an
    // original size the sides are swapped: 20x50 stored means a 50x20 picture.
    f->originalSize_ = orig == Size::ZERO ? (rotated ? Size(r.size.height, r.size.width) : r.size) : orig;
    f->autorelease();
    return f;
}

SpriteFrame::~SpriteFrame() {
    if (texture_) texture_->release();
}

// The copy shares the texture but is a separate object, so getNameOf, which compares pointers,
// does not find it unless it is added itself.
SpriteFrame* SpriteFrame::clone() const { return create(texture_, rect_, rotated_, offset_, originalSize_); }

SpriteFrameCache* SpriteFrameCache::getInstance() {
    static SpriteFrameCache* c = new SpriteFrameCache();
    return c;
}

// Keeps the trailing slash, so "ui/a.plist" gives "ui/" and a file name can be appended directly.
// Without a slash the result is empty.
static std::string dirOf(const std::string& p) {
    auto pos = p.find_last_of('/');
    return pos == std::string::npos ? "" : p.substr(0, pos + 1);
}

// The texture is loaded first; if that fails, the frame list is not read and the cache stays as it
// was.
bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureName) {
    Texture* t = Director::getInstance()->getTextureCache()->addImage(textureName);
    if (!t) return false;
    return addSpriteFramesWithFile(plist, t);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture* texture) {
    Bytes bytes;
    if (!files().readBytes(plist, bytes)) {
        log("SpriteFrameCache: missing frame list %s", plist.c_str());
        return false;
    }
    std::string text(bytes.begin(), bytes.end());
    // Without a texture, the name comes from the metadata, relative to the list's directory, or
    // else from the list's own name: "ui/a.plist" leads to "ui/a.png". A parse error is not
    // reported at this point, because addSpriteFramesWithText parses the text again and logs it.
    if (!texture) {
        PlistValue root;
        std::string err;
        std::string texName;
        if (parsePlist(text, root, err))
            if (auto* md = root.get("metadata"))
                if (auto* tf = md->get("textureFileName")) texName = dirOf(plist) + tf->asString();
        if (texName.empty()) {
            texName = plist;
            auto dot = texName.rfind(".plist");
            if (dot != std::string::npos) texName.replace(dot, 6, ".png");
        }
        texture = Director::getInstance()->getTextureCache()->addImage(texName);
        if (!texture) return false;
    }
    return addSpriteFramesWithText(text, texture, plist);
}

// The texture must not be null, since the bounds check reads its size. src serves both as the
// label in log lines and as the key under which the names are recorded.
bool SpriteFrameCache::addSpriteFramesWithText(const std::string& text, Texture* texture, const std::string& src) {
    PlistValue root;
    std::string err;
    if (!parsePlist(text, root, err)) {
        log("SpriteFrameCache: %s is not a valid frame list: %s", src.c_str(), err.c_str());
        return false;
    }
    const PlistValue* frames = root.get("frames");
    if (!frames || !frames->isDict()) {
        log("SpriteFrameCache: %s has no frames dictionary", src.c_str());
        return false;
    }
    // A list without a format entry is read as format 0, with separate number fields and no
    // rotation. Format 3 has its own key names, and other values share the last branch.
    int format = 0;
    if (auto* md = root.get("metadata"))
        if (auto* f = md->get("format")) format = f->asInt();
    // Loading the same src again appends its names a second time. That does no harm on removal,
    // because removeSpriteFrameByName ignores names already gone.
    std::vector<std::string>& names = byFile_[src];
    int added = 0;
    for (auto& [name, fd] : frames->dict) {
        Rect rect;
        Vec2 offset;
        Size orig;
        bool rotated = false;
        bool ok = true;
        if (format == 0) {
            rect = Rect(float(fd.get("x") ? fd.get("x")->asNumber() : 0), float(fd.get("y") ? fd.get("y")->asNumber() : 0),
                        float(fd.get("width") ? fd.get("width")->asNumber() : 0),
                        float(fd.get("height") ? fd.get("height")->asNumber() : 0));
            offset = Vec2(float(fd.get("offsetX") ? fd.get("offsetX")->asNumber() : 0),
                          float(fd.get("offsetY") ? fd.get("offsetY")->asNumber() : 0));
            orig = Size(float(fd.get("originalWidth") ? fd.get("originalWidth")->asNumber() : rect.size.width),
                        float(fd.get("originalHeight") ? fd.get("originalHeight")->asNumber() : rect.size.height));
        } else if (format == 3) {
            ok = fd.get("textureRect") && parseRectString(fd.get("textureRect")->asString(), rect);
            if (auto* o = fd.get("spriteOffset")) parsePointString(o->asString(), offset);
            if (auto* s = fd.get("spriteSourceSize")) parseSizeString(s->asString(), orig);
            if (auto* r = fd.get("textureRotated")) rotated = r->asBool();
            // From here on rect is the area covered in the texture: {{2,2},{50,20}} with rotation
            // becomes 20 wide and 50 high. The bounds check below relies on this.
            if (rotated) rect.size = Size(rect.size.height, rect.size.width);
        } else {
            const PlistValue* fr = fd.get("frame");
            if (!fr) fr = fd.get("textureRect");
            ok = fr && parseRectString(fr->asString(), rect);
            if (auto* o = fd.get("offset")) parsePointString(o->asString(), offset);
            if (auto* s = fd.get("sourceSize")) parseSizeString(s->asString(), orig);
            if (auto* r = fd.get("rotated")) rotated = r->asBool();
            // The stored rectangle of a rotated frame has width and height of the unrotated picture.
            if (rotated) rect.size = Size(rect.size.height, rect.size.width);
        }
        // A bad frame is logged and skipped, and the rest of the list still loads.
        if (!ok || rect.size.width <= 0 || rect.size.height <= 0) {
            log("SpriteFrameCache: %s: frame %s has no valid rectangle", src.c_str(), name.c_str());
            continue;
        }
        // Half a pixel of tolerance: in a 512 pixel wide texture a right edge at 512.4 passes and
        // one at 512.6 does not.
        if (rect.getMaxX() > texture->getPixelsWide() + 0.5f || rect.getMaxY() > texture->getPixelsHigh() + 0.5f) {
            log("SpriteFrameCache: %s: frame %s lies outside its texture", src.c_str(), name.c_str());
            continue;
        }
        SpriteFrame* f = SpriteFrame::create(texture, rect, rotated, offset, orig == Size::ZERO ? Size::ZERO : orig);
        addSpriteFrame(f, name);
        names.push_back(name);
        ++added;
    }
    // An empty frames dictionary counts as success; a list whose frames were all refused does not.
    return added > 0 || frames->dict.empty();
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* f, const std::string& name) {
    if (!f) return;
    // Retaining before the old entry is released keeps f alive when the same frame is stored again
    // under its name.
    f->retain();
    auto it = frames_.find(name);
    if (it != frames_.end()) it->second->release();
    frames_[name] = f;
    ++generation_;
}

// The cache keeps its reference and adds none for the caller, who must retain a frame that has to
// survive its removal.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second;
}

std::string SpriteFrameCache::getNameOf(const SpriteFrame* frame) const {
    if (!frame) return {};
    for (const auto& [name, f] : frames_)
        if (f == frame) return name;
    return {};
}

// The list's names may outlive its frames, for instance after removeUnusedSpriteFrames, so the
// answer depends on whether at least one name is still in frames_.
bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    auto it = byFile_.find(plist);
    if (it == byFile_.end()) return false;
    for (auto& n : it->second)
        if (frames_.count(n)) return true;
    return false;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = frames_.find(name);
    if (it == frames_.end()) return;
    // Only the cache's reference goes; a sprite showing the frame holds its own and is not
    // affected.
    it->second->release();
    frames_.erase(it);
    ++generation_;
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = byFile_.find(plist);
    if (it == byFile_.end()) return;
    for (auto& n : it->second) removeSpriteFrameByName(n);
    // Erased last, because the loop passes references to strings stored in this entry.
    byFile_.erase(it);
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
    for (auto it = frames_.begin(); it != frames_.end();) {
        // A count of 1 means that only the cache holds the frame. Frames retain their texture, so
        // this has to run before TextureCache::removeUnusedTextures if the sheet's texture is to
        // be dropped as well.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = frames_.erase(it);
            ++generation_;
        } else {
            ++it;
        }
    }
}

void SpriteFrameCache::removeAll() {
    for (auto& [n, f] : frames_) f->release();
    frames_.clear();
    byFile_.clear();
    ++generation_;
}

} // namespace eng
