/*
 * Wraps an SDL texture together with its pixel size and key, and destroys it with the object. Both
 * factories record the size first and then ask SDL for the texture. Without a renderer, or when
 * SDL fails, they still return the object, with sdl() null and the size readable.
 */
#include "engine/render/Texture.h"

#include <SDL.h>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"

namespace eng {

Texture::~Texture() {
    if (tex_) SDL_DestroyTexture(tex_);
}

static SDL_Renderer* currentSdlRenderer() {
    Renderer* r = Director::getInstance()->getRenderer();
    return r ? r->sdl() : nullptr;
}

Texture* Texture::createFromSurface(SDL_Surface* s, const std::string& key) {
    if (!s) return nullptr;
    auto* t = new Texture();
    t->w_ = s->w;
    t->h_ = s->h;
    t->key_ = key;
    if (SDL_Renderer* r = currentSdlRenderer()) {
        t->tex_ = SDL_CreateTextureFromSurface(r, s);
        if (!t->tex_) log("Texture: cannot upload %s: %s", key.c_str(), SDL_GetError());
        else SDL_SetTextureBlendMode(t->tex_, SDL_BLENDMODE_BLEND);
    }
    t->autorelease();
    return t;
}

Texture* Texture::createTarget(int w, int h, SDL_Renderer* renderer) {
    auto* t = new Texture();
    t->w_ = w;
    t->h_ = h;
    t->target_ = true;
    // A renderer passed in wins; otherwise the Director's is used, if there is one.
    if (SDL_Renderer* r = renderer ? renderer : currentSdlRenderer()) {
        t->tex_ = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!t->tex_) log("Texture: cannot create a %dx%d target: %s", w, h, SDL_GetError());
    }
    t->autorelease();
    return t;
}

void Texture::setNearestFilter(bool nearest) {
    if (tex_) SDL_SetTextureScaleMode(tex_, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

} // namespace eng
