// Textures by name. Pictures are read through the file provider (so they may be scrambled) and
// decoded with SDL_image; asynchronous loads decode on a worker thread and finish on the main thread.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"

struct SDL_Surface;

namespace eng {

class Texture;

class TextureCache {
public:
    TextureCache();
    ~TextureCache();
    // Loads (or returns the cached) texture of a resource name; null with a log line when missing.
    Texture* addImage(const std::string& name);
    Texture* getTextureForKey(const std::string& name) const;
    // Decodes on a worker thread; the callback runs on the main thread with the texture (or null).
    void addImageAsync(const std::string& name, std::function<void(Texture*)> callback);
    void addTexture(Texture* tex, const std::string& key);
    // Drops textures that only the cache still holds.
    void removeUnusedTextures();
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    size_t size() const { return textures_.size(); }
    // Called by the director each step: uploads decoded pictures and runs their callbacks.
    void pumpAsync();
    bool hasPendingAsync() const;
    // Blocks until every queued decode has finished (or the timeout passes); the callbacks still
    // run at the next pump. Headless runs use it so that loads take the same frames every time.
    void waitForAsync(int timeoutMs);
    // Forgets every pending decode and its callback (and what the callback holds); a decode in
    // progress still finishes into the cache, without its callback. For teardown.
    void cancelAsync();

    // Decodes a picture file from bytes; caller frees the surface.
    static SDL_Surface* decode(const std::string& name);

private:
    struct Job {
        std::string name;
        std::function<void(Texture*)> cb;
        SDL_Surface* surface = nullptr;
        bool done = false;
    };
    void worker();

    std::map<std::string, Texture*> textures_; // retained
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable doneCv_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::vector<std::shared_ptr<Job>> finished_;
    std::shared_ptr<Job> current_; // being decoded by the worker
    size_t inFlight_ = 0;
    std::thread thread_;
    bool stop_ = false;
};

} // namespace eng
