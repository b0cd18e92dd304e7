/*
 * Emits, moves and draws particles for one emitter node, configured from a plist description or
 * from a bare particle count. Setup fills the base values and variances, chooses the blend mode
 * and then loads a texture that suits it, falling back to a generated dot. While on stage, the
 * scheduler calls update, which emits by rate, ages and moves each particle, and removes a
 * finished system if asked to. Particles keep positions relative to the emitter plus the origin
 * they were born at, and draw combines the two into one batch of quads. Random draws come from the
 * effects stream, so their order and number shape what later draws return.
 */
#include "engine/particles/ParticleSystem.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/render/Texture.h"
#include "engine/resources/Plist.h"
#include "engine/resources/TextureCache.h"
#include "engine/tilemap/Inflate.h"

namespace eng {

namespace {

constexpr const char* kDotKey = "#particle-dot";
// Keeps the premultiplied pixels of a picture apart from its plain pixels in the cache; without it
// one blend mode would get the other's texture.
constexpr const char* kPremultipliedSuffix = "#premultiplied";

// One draw in [-1, 1) from the effects stream (one draw per call, never two in one expression).
float rand11() { return Random::effects().floatRange(-1.0f, 1.0f); }

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }



// Converts to RGBA bytes and multiplies colour by alpha (for the premultiplied blend).
SDL_Surface* premultipliedCopy(SDL_Surface* s) {
    // Works on a converted copy, so the caller's surface is left untouched. On little-endian
    // machines this format lies in memory as R, G, B, A, which makes px[3] the alpha.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    if (!c) return nullptr;
    SDL_LockSurface(c);
    for (int y = 0; y < c->h; ++y) {
        // Rows are stepped by pitch, since a row may be padded beyond its w * 4 bytes.
        uint8_t* row = static_cast<uint8_t*>(c->pixels) + y * c->pitch;
        for (int x = 0; x < c->w; ++x) {
            uint8_t* px = row + x * 4;
            unsigned a = px[3];
            // Adding 127 rounds to nearest instead of down: 201 at alpha 128 gives 25855 / 255 =
            // 101, where plain division would give 100. Full alpha leaves the value unchanged.
            for (int k = 0; k < 3; ++k) px[k] = uint8_t((px[k] * a + 127) / 255);
        }
    }
    SDL_UnlockSurface(c);
    return c;
}

// Uploads a surface (premultiplied first when asked) and files it in the texture cache.
Texture* textureFromSurface(SDL_Surface* s, const std::string& key, bool premultiply) {
    if (!s) return nullptr;
    SDL_Surface* up = premultiply ? premultipliedCopy(s) : s;
    if (!up) return nullptr;
    Texture* t = Texture::createFromSurface(up, key);
    // Frees only the copy made here; the surface passed in stays with the caller.
    if (up != s) SDL_FreeSurface(up);
    if (t) Director::getInstance()->getTextureCache()->addTexture(t, key);
    return t;
}

// Plain pictures go through the cache's own loading. Premultiplied ones are decoded, converted and
// stored here under the suffixed key, so the work is done once per picture. Returns null when
// decoding fails.
Texture* textureFromResource(const std::string& name, bool premultiply) {
    TextureCache* tc = Director::getInstance()->getTextureCache();
    if (!premultiply) return tc->addImage(name);
    std::string key = name + kPremultipliedSuffix;
    if (Texture* t = tc->getTextureForKey(key)) return t;
    SDL_Surface* s = TextureCache::decode(name);
    if (!s) return nullptr;
    Texture* t = textureFromSurface(s, key, true);
    SDL_FreeSurface(s);
    return t;
}

// A white disc whose alpha falls off smoothly to the rim.
SDL_Surface* makeDotSurface() {
    const int n = 32;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!s) return nullptr;
    SDL_LockSurface(s);
    for (int y = 0; y < n; ++y) {
        uint8_t* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < n; ++x) {
            // Measures from pixel centres, scaled so that the rim is at distance 1: x = 0 gives
            // (0.5 - 16) / 16 = -0.97, and x = 15 gives -0.03, so the disc is symmetric.
            float dx = (x + 0.5f - n / 2.0f) / (n / 2.0f), dy = (y + 0.5f - n / 2.0f) / (n / 2.0f);
            float d = std::sqrt(dx * dx + dy * dy);
            // Squaring the falloff gives a bright core: halfway out, alpha is 0.25 and is stored
            // as 64. The corners lie beyond 1 and stay transparent.
            float a = d >= 1 ? 0 : (1 - d) * (1 - d);
            row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
            row[x * 4 + 3] = uint8_t(a * 255 + 0.5f);
        }
    }
    SDL_UnlockSurface(s);
    return s;
}

// Builds the dot on first use and afterwards returns the cached one. A failed surface passes
// through as null, which textureFromSurface accepts.
Texture* dotTexture(bool premultiply) {
    TextureCache* tc = Director::getInstance()->getTextureCache();
    std::string key = std::string(kDotKey) + (premultiply ? kPremultipliedSuffix : "");
    if (Texture* t = tc->getTextureForKey(key)) return t;
    SDL_Surface* s = makeDotSurface();
    Texture* t = textureFromSurface(s, key, premultiply);
    if (s) SDL_FreeSurface(s);
    return t;
}

// Linear part of the inverse of `t` applied to a vector.
Vec2 inverseLinear(const Affine& t, const Vec2& v) {
    // Translation is left out because callers pass differences between two points. For a pure
    // scale of 2, det is 4 and the vector (10, 0) becomes (5, 0).
    float det = t.a * t.d - t.b * t.c;
    // A node scaled to zero on an axis has no inverse; returning the vector unchanged avoids a
    // division by zero.
    if (det == 0) return v;
    float id = 1.0f / det;
    return {(t.d * v.x - t.c * v.y) * id, (-t.b * v.x + t.a * v.y) * id};
}

// The default serves for a missing key and is also handed to asNumber for a value that is present.
float num(const PlistValue& d, const char* key, float def) {
    const PlistValue* v = d.get(key);
    return v ? float(v->asNumber(def)) : def;
}

} // namespace

ParticleSystem::ParticleSystem() { anchor_ = Vec2::ANCHOR_MIDDLE; }

ParticleSystem::~ParticleSystem() {
    // Gives back the reference taken in setTexture.
    if (texture_) texture_->release();
}

ParticleSystem* ParticleSystem::create(const std::string& file) {
    auto* ps = new ParticleSystem();
    // The new system is handed to autorelease only after a successful init; a failed one is
    // deleted here and the caller gets null.
    if (ps->initWithFile(file)) {
        ps->autorelease();
        return ps;
    }
    delete ps;
    return nullptr;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int count) {
    auto* ps = new ParticleSystem();
    if (ps->initWithTotalParticles(count)) {
        ps->autorelease();
        return ps;
    }
    delete ps;
    return nullptr;
}

bool ParticleSystem::initWithTotalParticles(int count) {
    if (count <= 0) {
        log("ParticleSystem: a system needs at least one particle (got %d)", count);
        return false;
    }
    setTotalParticles(count);
    // Emits just fast enough to keep about `count` particles alive: 100 particles living 2 s need
    // 50 per second. Without a positive life, the count itself serves as the rate.
    emissionRate_ = life_ > 0 ? float(count) / life_ : float(count);
    setTexture(getDefaultTexture());
    return true;
}

bool ParticleSystem::initWithFile(const std::string& file) {
    Bytes bytes;
    if (!files().readBytes(file, bytes) || bytes.empty()) {
        log("ParticleSystem: cannot read %s", file.c_str());
        return false;
    }
    PlistValue root;
    std::string err;
    if (!parsePlist(std::string(bytes.begin(), bytes.end()), root, err)) {
        log("ParticleSystem %s: malformed plist: %s", file.c_str(), err.c_str());
        return false;
    }
    if (!initWithDictionary(root, folderOf(file), file)) return false;
    // One-shot bursts clean up after themselves; endless systems stay until removed.
    autoRemoveOnFinish_ = duration_ != DURATION_INFINITY;
    return true;
}

// Fails only when the description is not a dictionary or maxParticles is below 1; other missing
// keys take defaults. The order matters in places: blend_ must be set before loadTexture, and
// life_ before the emission rate is derived.
bool ParticleSystem::initWithDictionary(const PlistValue& d, const std::string& dir, const std::string& sourceName) {
    std::string name = sourceName.empty() ? std::string("(dictionary)") : sourceName;
    if (!d.isDict()) {
        log("ParticleSystem %s: the description is not a dictionary", name.c_str());
        return false;
    }
    // Truncated to a whole number before the check, so 0.5 counts as 0 and is rejected.
    int total = int(num(d, "maxParticles", 0));
    if (total <= 0) {
        log("ParticleSystem %s: maxParticles missing or not positive", name.c_str());
        return false;
    }
    sourceFile_ = sourceName;
    setTotalParticles(total);

    angle_ = num(d, "angle", 0);
    angleVar_ = num(d, "angleVariance", 0);
    duration_ = num(d, "duration", DURATION_INFINITY);
    // Later tests compare with DURATION_INFINITY exactly, so any negative duration is folded into
    // that one value.
    if (duration_ < 0) duration_ = DURATION_INFINITY;
    blend_ = blendModeFor(int(num(d, "blendFuncSource", 770)), int(num(d, "blendFuncDestination", 771)));

    startColor_ = {num(d, "startColorRed", 1), num(d, "startColorGreen", 1), num(d, "startColorBlue", 1),
                   num(d, "startColorAlpha", 1)};
    startColorVar_ = {num(d, "startColorVarianceRed", 0), num(d, "startColorVarianceGreen", 0),
                      num(d, "startColorVarianceBlue", 0), num(d, "startColorVarianceAlpha", 0)};
    // The final alpha defaults to 0, so particles fade out unless the description says otherwise.
    endColor_ = {num(d, "finishColorRed", 1), num(d, "finishColorGreen", 1), num(d, "finishColorBlue", 1),
                 num(d, "finishColorAlpha", 0)};
    endColorVar_ = {num(d, "finishColorVarianceRed", 0), num(d, "finishColorVarianceGreen", 0),
                    num(d, "finishColorVarianceBlue", 0), num(d, "finishColorVarianceAlpha", 0)};

    startSize_ = num(d, "startParticleSize", 16);
    startSizeVar_ = num(d, "startParticleSizeVariance", 0);
    // When the key is absent, the marker value makes initParticle keep each particle at its
    // starting size.
    endSize_ = num(d, "finishParticleSize", START_SIZE_EQUAL_TO_END_SIZE);
    endSizeVar_ = num(d, "finishParticleSizeVariance", 0);

    // The designer's source position is where the emitter sits; the game usually moves it after.
    setPosition(num(d, "sourcePositionx", 0), num(d, "sourcePositiony", 0));
    posVar_ = {num(d, "sourcePositionVariancex", 0), num(d, "sourcePositionVariancey", 0)};

    startSpin_ = num(d, "rotationStart", 0);
    startSpinVar_ = num(d, "rotationStartVariance", 0);
    endSpin_ = num(d, "rotationEnd", 0);
    endSpinVar_ = num(d, "rotationEndVariance", 0);

    int emitter = int(num(d, "emitterType", 0));
    if (emitter != 0 && emitter != 1) {
        log("ParticleSystem %s: unknown emitterType %d, using gravity", name.c_str(), emitter);
        emitter = 0;
    }
    // Gravity and radius settings are both read whatever the mode; initParticle and update use
    // only the set that matches mode_.
    mode_ = emitter == 1 ? Mode::Radius : Mode::Gravity;
    gravity_ = {num(d, "gravityx", 0), num(d, "gravityy", 0)};
    speed_ = num(d, "speed", 0);
    speedVar_ = num(d, "speedVariance", 0);
    radialAccel_ = num(d, "radialAcceleration", 0);
    // Accepts two spellings of the key; the shorter one wins when both are present. The tangential
    // variance below works the same way.
    radialAccelVar_ = num(d, "radialAccelVariance", num(d, "radialAccelerationVariance", 0));
    tangentialAccel_ = num(d, "tangentialAcceleration", 0);
    tangentialAccelVar_ = num(d, "tangentialAccelVariance", num(d, "tangentialAccelerationVariance", 0));
    rotationIsDir_ = d.get("rotationIsDir") && d.get("rotationIsDir")->asBool();
    // Particles travel from the maximum radius to the minimum one, so max is the start and min the
    // end.
    startRadius_ = num(d, "maxRadius", 0);
    startRadiusVar_ = num(d, "maxRadiusVariance", 0);
    endRadius_ = num(d, "minRadius", 0);
    endRadiusVar_ = num(d, "minRadiusVariance", 0);
    rotatePerSecond_ = num(d, "rotatePerSecond", 0);
    rotatePerSecondVar_ = num(d, "rotatePerSecondVariance", 0);

    life_ = num(d, "particleLifespan", 1);
    lifeVar_ = num(d, "particleLifespanVariance", 0);
    // An explicit rate wins over the derived one. With 60 particles living 1.5 s and no rate
    // given, it becomes 40 per second.
    if (const PlistValue* r = d.get("emissionRate")) emissionRate_ = float(r->asNumber(0));
    else emissionRate_ = life_ > 0 ? float(total) / life_ : float(total);
    if (emissionRate_ < 0) emissionRate_ = 0;

    int pt = int(num(d, "positionType", 0));
    positionType_ = pt == 1 ? PositionType::Relative : (pt == 2 ? PositionType::Grouped : PositionType::Free);
    // Only a negative value flips the y axis; 0, positive numbers and a missing key leave it as it
    // is.
    yFlipped_ = num(d, "yCoordFlipped", 1) < 0 ? -1 : 1;

    // The result is not checked: a system whose texture cannot be had still initialises, and draw
    // skips it while it has none.
    loadTexture(d, dir, name);
    return true;
}

// Tries the named file, then the picture embedded in the description, then the built-in dot, and
// stops at the first that gives a texture.
bool ParticleSystem::loadTexture(const PlistValue& d, const std::string& dir, const std::string& name) {
    // Reads blend_, which must already be final: it decides both how the pixels are prepared and
    // which cache key is used.
    bool pma = blend_ == BlendMode::Premultiplied;
    std::string file = d.get("textureFileName") ? d.get("textureFileName")->asString() : "";
    Texture* tex = nullptr;
    if (!file.empty()) {
        // Beside the description first, then as a resource name of its own.
        std::vector<std::string> candidates;
        if (!dir.empty() && file[0] != '/') candidates.push_back(normalisePath(dir + file));
        candidates.push_back(file);
        for (const auto& c : candidates) {
            if (!files().isFileExist(c)) continue;
            tex = textureFromResource(c, pma);
            if (tex) break;
        }
    }
    std::string data = d.get("textureImageData") ? d.get("textureImageData")->asString() : "";
    if (!tex && !data.empty()) {
        // The key is built from the texture's file name, or from the system's name when there is
        // none, so loading the same description again finds the decoded picture in the cache.
        std::string key = (file.empty() ? name : normalisePath(dir + file)) + "#embedded" + (pma ? kPremultipliedSuffix : "");
        tex = Director::getInstance()->getTextureCache()->getTextureForKey(key);
        if (!tex) {
            Bytes packed, image;
            std::string err;
            if (!base64Decode(data, packed)) {
                log("ParticleSystem %s: textureImageData is not valid base64", name.c_str());
            } else {
                bool ok = true;
                // The decoded base64 may be gzip, zlib or a bare picture file; the leading bytes
                // decide, and a bare picture is moved across without unpacking.
                if (isGzip(packed.data(), packed.size())) ok = gzipDecompress(packed.data(), packed.size(), image, err);
                else if (isZlib(packed.data(), packed.size())) ok = zlibDecompress(packed.data(), packed.size(), image, err);
                else image = std::move(packed);
                if (!ok) {
                    log("ParticleSystem %s: textureImageData cannot be unpacked: %s", name.c_str(), err.c_str());
                } else {
                    // SDL reads from `image` in place without copying, so the buffer must live
                    // until the load is done. The 1 passed to IMG_Load_RW makes it close the
                    // stream, also on failure.
                    SDL_RWops* rw = SDL_RWFromConstMem(image.data(), int(image.size()));
                    SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
                    if (!s) {
                        log("ParticleSystem %s: textureImageData is not a picture: %s", name.c_str(), IMG_GetError());
                    } else {
                        tex = textureFromSurface(s, key, pma);
                        SDL_FreeSurface(s);
                    }
                }
            }
        }
    }
    if (!tex) {
        log("ParticleSystem %s: texture '%s' not found; using the built-in soft dot", name.c_str(), file.c_str());
        tex = dotTexture(pma);
    }
    setTexture(tex);
    return tex != nullptr;
}

Texture* ParticleSystem::getDefaultTexture() { return dotTexture(false); }

BlendMode ParticleSystem::blendModeFor(int src, int dst) {
    constexpr int ONE = 1, SRC_ALPHA = 770, ONE_MINUS_SRC_ALPHA = 771;
    // Tested first, as the destination factor alone settles this case. Pairs that match none of
    // the tests, such as 0/0, end up as Alpha.
    if (dst == ONE) return BlendMode::Additive; // 770/1 and 1/1: glows add up
    if (src == ONE && dst == ONE_MINUS_SRC_ALPHA) return BlendMode::Premultiplied;
    if (src == SRC_ALPHA && dst == ONE_MINUS_SRC_ALPHA) return BlendMode::Alpha;
    return BlendMode::Alpha;
}

void ParticleSystem::setTexture(Texture* tex) {
    if (tex == texture_) return;
    // Retains the new texture before releasing the old one, so the member never points at a
    // texture this system holds no reference to.
    if (tex) tex->retain();
    if (texture_) texture_->release();
    texture_ = tex;
}

void ParticleSystem::setTotalParticles(int count) {
    if (count < 0) count = 0;
    totalParticles_ = count;
    // Lowering the limit drops the particles at the end of the list at once. Reserving the full
    // count means that emission up to the limit does not reallocate.
    if (int(particles_.size()) > count) particles_.resize(size_t(count));
    particles_.reserve(size_t(count));
}

// Restarts emission from time zero and discards the particles still alive.
void ParticleSystem::resetSystem() {
    active_ = true;
    elapsed_ = 0;
    emitCounter_ = 0;
    particles_.clear();
}

// Ends emission only: particles already alive go on moving and ageing in update until their time
// runs out.
void ParticleSystem::stopSystem() {
    active_ = false;
    elapsed_ = duration_;
    emitCounter_ = 0;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit() { Node::onExit(); }

// Gives the emitter's origin in the space where a particle should stay put: world space for Free,
// the parent's space for Relative. Grouped particles follow the node, so they need no origin.
// getParticleDrawPosition and draw undo this with the matching transform.
Vec2 ParticleSystem::birthOrigin() const {
    switch (positionType_) {
    case PositionType::Free: return convertToWorldSpace(Vec2::ZERO);
    case PositionType::Relative: return getPosition();
    case PositionType::Grouped: break;
    }
    return Vec2::ZERO;
}

// Adds one particle regardless of rate or active state, and returns false when the system is full.
bool ParticleSystem::addParticle() {
    if (isFull()) return false;
    particles_.emplace_back();
    initParticle(particles_.back());
    return true;
}

// Rolls one particle's values as base + variance * r, with r in [-1, 1). Each draw is its own
// statement so that the order is fixed; adding, dropping or swapping a draw changes every later
// value from the stream.
void ParticleSystem::initParticle(Particle& p) {
    float r = rand11();
    // With life 1 and variance 0.5, r = -0.4 gives 0.8 s; a negative result becomes 0.
    p.timeToLive = std::max(0.0f, life_ + lifeVar_ * r);
    // Used only as a divisor, so a zero lifetime does not divide by zero. timeToLive itself stays
    // 0 and the next update removes the particle.
    float ttl = std::max(p.timeToLive, 1e-6f);

    r = rand11();
    float px = posVar_.x * r;
    r = rand11();
    float py = posVar_.y * r;
    p.pos = {px, py};

    Color4F s, e;
    r = rand11();
    s.r = clamp01(startColor_.r + startColorVar_.r * r);
    r = rand11();
    s.g = clamp01(startColor_.g + startColorVar_.g * r);
    r = rand11();
    s.b = clamp01(startColor_.b + startColorVar_.b * r);
    r = rand11();
    s.a = clamp01(startColor_.a + startColorVar_.a * r);
    r = rand11();
    e.r = clamp01(endColor_.r + endColorVar_.r * r);
    r = rand11();
    e.g = clamp01(endColor_.g + endColorVar_.g * r);
    r = rand11();
    e.b = clamp01(endColor_.b + endColorVar_.b * r);
    r = rand11();
    e.a = clamp01(endColor_.a + endColorVar_.a * r);
    p.color = s;
    // Changes are stored per second: alpha going from 1 to 0 over 2 s gives -0.5, which update
    // multiplies by dt.
    p.deltaColor = {(e.r - s.r) / ttl, (e.g - s.g) / ttl, (e.b - s.b) / ttl, (e.a - s.a) / ttl};

    r = rand11();
    p.size = std::max(0.0f, startSize_ + startSizeVar_ * r);
    // Skips the draw for the end size altogether, so such a system uses one random number fewer
    // per particle.
    if (endSize_ == START_SIZE_EQUAL_TO_END_SIZE) {
        p.deltaSize = 0;
    } else {
        r = rand11();
        float end = std::max(0.0f, endSize_ + endSizeVar_ * r);
        p.deltaSize = (end - p.size) / ttl;
    }

    r = rand11();
    p.rotation = startSpin_ + startSpinVar_ * r;
    r = rand11();
    float endSpin = endSpin_ + endSpinVar_ * r;
    p.deltaRotation = (endSpin - p.rotation) / ttl;

    // Recorded once at birth; this is what lets Free and Relative particles stay behind when the
    // emitter moves.
    p.startPos = birthOrigin();

    r = rand11();
    float a = degToRad(angle_ + angleVar_ * r);
    if (mode_ == Mode::Gravity) {
        r = rand11();
        float sp = speed_ + speedVar_ * r;
        p.dir = Vec2(std::cos(a), std::sin(a)) * sp;
        r = rand11();
        p.radialAccel = radialAccel_ + radialAccelVar_ * r;
        r = rand11();
        p.tangentialAccel = tangentialAccel_ + tangentialAccelVar_ * r;
        // The texture's +x axis follows the direction of flight (rotation is clockwise).
        if (rotationIsDir_) p.rotation = -radToDeg(p.dir.getAngle());
    } else {
        r = rand11();
        float start = startRadius_ + startRadiusVar_ * r;
        float end = start;
        // With the marker value, the radius stays constant and no number is drawn for the end.
        if (endRadius_ != START_RADIUS_EQUAL_TO_END_RADIUS) {
            r = rand11();
            end = endRadius_ + endRadiusVar_ * r;
        }
        p.radius = start;
        p.deltaRadius = (end - start) / ttl;
        p.angle = a;
        r = rand11();
        // Despite the field's name this is radians per second, because update adds it to p.angle,
        // which is in radians.
        p.degreesPerSecond = degToRad(rotatePerSecond_ + rotatePerSecondVar_ * r);
        // Replaces the position rolled from posVar_ above. The minus signs put a particle opposite
        // its angle: angle 0 and radius 50 give (-50, 0). update uses the same formula, so there
        // is no jump on the first step.
        p.pos = {-std::cos(a) * start, -std::sin(a) * start};
    }
}

// Emits first and then advances all particles, so those born in this step are already aged and
// moved by the full dt. Removal comes last, after the final particle has gone.
void ParticleSystem::update(float dt) {
    if (active_ && emissionRate_ > 0) {
        float rate = 1.0f / emissionRate_;
        // The counter stands still on steps that begin full, so time spent full does not turn into
        // a burst once places free up.
        if (!isFull()) emitCounter_ += dt;
        // The remainder carries over between steps. At 50 per second a particle is due every 0.02
        // s: a first step of 0.0167 emits none, the second reaches 0.0333, emits one and keeps
        // 0.0133.
        while (!isFull() && emitCounter_ > rate) {
            addParticle();
            emitCounter_ -= rate;
        }
        elapsed_ += dt;
        // The comparison is strict and follows emission, so a duration of 0 still emits during its
        // first step.
        if (duration_ != DURATION_INFINITY && duration_ < elapsed_) stopSystem();
    } else if (active_ && duration_ != DURATION_INFINITY) {
        // Without an emission rate, a finite system still has to run out its time, or one filled
        // through addParticle alone would never stop.
        elapsed_ += dt;
        if (duration_ < elapsed_) stopSystem();
    }

    // The index advances only past a living particle; after a swap the same slot holds one that
    // has not been handled yet.
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // Order of particles does not matter: swap the last one in and look at it next.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        if (mode_ == Mode::Gravity) {
            Vec2 radial = p.pos.getNormalized();
            // The radial direction turned a quarter counter-clockwise: (1, 0) becomes (0, 1), so a
            // positive tangential acceleration swirls that way around the emitter.
            Vec2 tangential(-radial.y, radial.x);
            Vec2 acc = radial * p.radialAccel + tangential * p.tangentialAccel + gravity_;
            // Velocity is updated before position, so the new velocity already counts in this
            // step.
            p.dir += acc * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            p.pos = {-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius};
        }
        // Colours are not clamped here; draw limits them to 0..1 when it builds the vertices.
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    if (!active_ && particles_.empty() && autoRemoveOnFinish_ && parent_) {
        // Stops the per-frame update before leaving the parent. The scheduler holds a reference to
        // the node during this call, so the members remain valid until it returns.
        unscheduleUpdate();
        removeFromParent(); // destruction waits for the end of the frame
    }
}

Vec2 ParticleSystem::worldToNodeVector(const Vec2& v) const { return inverseLinear(getNodeToWorldTransform(), v); }

// Returns the particle's position in this node's own coordinates. draw repeats the same steps with
// transforms computed once, so a change to one must be made in the other.
Vec2 ParticleSystem::getParticleDrawPosition(const Particle& p) const {
    Vec2 pos = p.pos;
    if (yFlipped_ < 0) pos.y = -pos.y;
    switch (positionType_) {
    // Cancels the emitter's movement since birth: born at world x 100 with the unrotated, unscaled
    // emitter now at 130, the offset is -30 and the particle appears to stay at its place.
    case PositionType::Free: pos += worldToNodeVector(p.startPos - convertToWorldSpace(Vec2::ZERO)); break;
    case PositionType::Relative: pos += inverseLinear(getNodeToParentTransform(), p.startPos - getPosition()); break;
    case PositionType::Grouped: break;
    }
    return pos;
}

// Builds four vertices and six indices per particle in buffers kept between frames, then submits
// them as a single batch with one texture and one blend mode.
void ParticleSystem::draw(Renderer& r, const Affine& t) {
    if (particles_.empty() || !texture_) return;
    size_t n = particles_.size();
    verts_.resize(n * 4);
    indices_.resize(n * 6);
    float opacity = displayedOpacity_ / 255.0f;
    float cr = displayedColor_.r / 255.0f, cg = displayedColor_.g / 255.0f, cb = displayedColor_.b / 255.0f;
    bool pma = blend_ == BlendMode::Premultiplied;
    // Only needed for free and relative particles; computed once for the whole batch.
    Vec2 worldOrigin = positionType_ == PositionType::Free ? convertToWorldSpace(Vec2::ZERO) : Vec2::ZERO;
    Affine toWorld = getNodeToWorldTransform();
    Affine toParent = getNodeToParentTransform();
    size_t q = 0;
    for (const Particle& p : particles_) {
        Vec2 c = p.pos;
        float rot = p.rotation;
        if (yFlipped_ < 0) {
            c.y = -c.y;
            // Mirroring the y axis reverses the sense of rotation, so the angle is negated along
            // with the position.
            rot = -rot;
        }
        if (positionType_ == PositionType::Free) c += inverseLinear(toWorld, p.startPos - worldOrigin);
        else if (positionType_ == PositionType::Relative) c += inverseLinear(toParent, p.startPos - Node::getPosition());
        float h = p.size * 0.5f;
        // Particle rotation is clockwise in degrees, while cos and sin turn counter-clockwise in
        // radians, hence the minus sign.
        float rad = -degToRad(rot);
        float cs = std::cos(rad) * h, sn = std::sin(rad) * h;
        // Corners of the rotated square around c: (+-h, +-h) turned by rad.
        Vec2 ax(cs, sn), ay(-sn, cs);
        float a = clamp01(p.color.a) * opacity;
        // The premultiplied blend expects colour already scaled by alpha. Full red at alpha 0.5
        // and full opacity is written as 128 red with 128 alpha there, and as 255 red with 128
        // alpha in the other modes.
        float m = pma ? a : 1.0f;
        Color4B col(uint8_t(clamp01(p.color.r) * cr * m * 255 + 0.5f), uint8_t(clamp01(p.color.g) * cg * m * 255 + 0.5f),
                    uint8_t(clamp01(p.color.b) * cb * m * 255 + 0.5f), uint8_t(a * 255 + 0.5f));
        Vertex* v = &verts_[q * 4];
        v[0] = {t.apply(c - ax + ay), col, 0, 0}; // top left
        v[1] = {t.apply(c + ax + ay), col, 1, 0}; // top right
        v[2] = {t.apply(c - ax - ay), col, 0, 1}; // bottom left
        v[3] = {t.apply(c + ax - ay), col, 1, 1}; // bottom right
        // Two triangles share the diagonal from top right to bottom left. Indices count across the
        // whole batch, so the second particle uses 4, 5, 6 and 5, 7, 6.
        int base = int(q * 4);
        int* ix = &indices_[q * 6];
        ix[0] = base;
        ix[1] = base + 1;
        ix[2] = base + 2;
        ix[3] = base + 1;
        ix[4] = base + 3;
        ix[5] = base + 2;
        ++q;
    }
    r.drawTriangles(texture_, verts_.data(), int(n * 4), indices_.data(), int(n * 6), blend_);
}

} // namespace eng
