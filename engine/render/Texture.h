// A picture in video memory. Textures are shared by the cache and by the nodes that draw them;
// a texture nobody else holds can be dropped by TextureCache::removeUnusedTextures.
#pragma once
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

struct SDL_Texture;
struct SDL_Surface;
struct SDL_Renderer;

namespace eng {

class Texture : public Ref {
public:
    ~Texture() override;
    // Takes a surface (any format) and uploads it; the surface stays owned by the caller.
    static Texture* createFromSurface(SDL_Surface* surface, const std::string& key = "");
    // An empty texture that can be drawn into (render target).
    static Texture* createTarget(int w, int h, SDL_Renderer* renderer = nullptr);
    int getPixelsWide() const { return w_; }
    int getPixelsHigh() const { return h_; }
    Size getContentSize() const { return Size(float(w_), float(h_)); }
    SDL_Texture* sdl() const { return tex_; }
    const std::string& getKey() const { return key_; }
    void setKey(const std::string& k) { key_ = k; }
    // Nearest filtering keeps nine-slice seams and pixel art sharp.
    void setNearestFilter(bool nearest);
    bool isTarget() const { return target_; }

private:
    SDL_Texture* tex_ = nullptr;
    int w_ = 0, h_ = 0;
    bool target_ = false;
    std::string key_;
};

} // namespace eng
