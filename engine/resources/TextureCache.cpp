/*
 * Keeps one retained texture per name and obtains new ones by decoding pictures, at once in
 * addImage() or on a worker thread. An asynchronous request passes from queue_ through current_ to
 * finished_, then pumpAsync() makes the texture and calls back on the pumping thread. mutex_
 * guards these three, inFlight_ and stop_. textures_ is used without the lock, so worker() must
 * not touch it.
 */
#include "engine/resources/TextureCache.h"

#include <chrono>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/render/Texture.h"

namespace eng {

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() {
    {
        // stop_ changes under the lock so that the worker cannot miss it between testing its
        // condition and going to sleep. A decode in progress still lands in finished_, so surfaces
        // are freed after the join.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (auto& j : finished_)
        if (j->surface) SDL_FreeSurface(j->surface);
    for (auto& [k, t] : textures_) t->release();
}

SDL_Surface* TextureCache::decode(const std::string& name) {
    Bytes bytes;
    if (!files().readBytes(name, bytes) || bytes.empty()) {
        log("TextureCache: missing picture %s", name.c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    // The 1 makes SDL_image close rw itself, on failure too. rw reads straight from bytes, which
    // has to outlive this call.
    SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!s) log("TextureCache: cannot decode %s: %s", name.c_str(), IMG_GetError());
    return s;
}

Texture* TextureCache::getTextureForKey(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

Texture* TextureCache::addImage(const std::string& name) {
    if (Texture* t = getTextureForKey(name)) return t;
    SDL_Surface* s = decode(name);
    if (!s) return nullptr;
    Texture* t = Texture::createFromSurface(s, name);
    SDL_FreeSurface(s);
    addTexture(t, name);
    return t;
}

void TextureCache::addTexture(Texture* tex, const std::string& key) {
    if (!tex) return;
    auto it = textures_.find(key);
    if (it != textures_.end()) {
        // Without this test, re-adding a texture under its own key could release the last
        // reference before the retain below.
        if (it->second == tex) return;
        it->second->release();
    }
    tex->retain();
    tex->setKey(key);
    textures_[key] = tex;
}

void TextureCache::addImageAsync(const std::string& name, std::function<void(Texture*)> cb) {
    auto job = std::make_shared<Job>();
    job->name = name;
    job->cb = std::move(cb);
    if (getTextureForKey(name)) {
        // Already loaded: still answer asynchronously, on the next step, like a real load.
        job->done = true;
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.push_back(job);
        ++inFlight_;
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread starts with the first request that needs a decode, and waits for mutex_ until the
    // job is queued.
    if (!thread_.joinable()) thread_ = std::thread([this] { worker(); });
    queue_.push_back(job);
    ++inFlight_;
    cv_.notify_one();
}

void TextureCache::worker() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            job = queue_.front();
            queue_.pop_front();
            current_ = job;
        }
        // Decoding runs outside the lock, so new requests and the pump are not held up by a large
        // picture.
        job->surface = decode(job->name);
        job->done = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.push_back(job);
            current_.reset();
        }
        doneCv_.notify_all();
    }
}

void TextureCache::pumpAsync() {
    std::vector<std::shared_ptr<Job>> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_.empty()) return;
        done.swap(finished_);
    }
    for (auto& j : done) {
        // Two requests for one name may both get decoded: the first makes the texture, the second
        // finds it here and just drops its surface.
        Texture* t = getTextureForKey(j->name);
        if (!t && j->surface) {
            t = Texture::createFromSurface(j->surface, j->name);
            addTexture(t, j->name);
        }
        if (j->surface) SDL_FreeSurface(j->surface);
        j->surface = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --inFlight_;
        }
        // The lock is free here, so a callback may call addImageAsync() again; that job waits for
        // a later pump.
        if (j->cb) j->cb(t);
    }
}

void TextureCache::waitForAsync(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    doneCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return finished_.size() >= inFlight_; });
}

void TextureCache::cancelAsync() {
    std::vector<std::shared_ptr<Job>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.assign(queue_.begin(), queue_.end());
        dropped.insert(dropped.end(), finished_.begin(), finished_.end());
        inFlight_ -= dropped.size();
        queue_.clear();
        finished_.clear();
        // The job being decoded stays counted in inFlight_ and reaches finished_ as usual, so the
        // next pump settles the count.
        if (current_) current_->cb = nullptr;
    }
    for (auto& j : dropped)
        if (j->surface) SDL_FreeSurface(j->surface);
    doneCv_.notify_all();
}

bool TextureCache::hasPendingAsync() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlight_ > 0;
}

void TextureCache::removeUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 is the cache's own retain.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = textures_.find(key);
    if (it == textures_.end()) return;
    it->second->release();
    textures_.erase(it);
}

void TextureCache::removeAllTextures() {
    for (auto& [k, t] : textures_) t->release();
    textures_.clear();
}

} // namespace eng
