// A particle emitter described by a .plist in the common public particle format (the one free and
// commercial particle designers export), drawn as one batch of rotated, coloured quads.
//
// Two emitter modes: gravity (particles fly off at an angle and speed, pulled by gravity and by
// radial / tangential acceleration) and radius (particles circle the source while their radius
// moves from a start to an end value). Every random draw comes from the effects stream, so
// particles never disturb a replay.
//
// Systems created from a file with a finite duration remove themselves from their parent once the
// emission is over and the last particle has died (one-shot bursts clean up after themselves);
// call setAutoRemoveOnFinish(false) to keep such a system for resetSystem(). Endless systems
// (duration -1) are kept. The system runs by scheduleUpdate, so it pauses with its node.
#pragma once
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/Renderer.h"

namespace eng {

class Texture;
class PlistValue;

struct Particle {
    Vec2 pos;       // offset from the birth origin, in node units
    Vec2 startPos;  // birth origin: world point (free), parent point (relative), unused (grouped)
    Color4F color, deltaColor;
    float size = 0, deltaSize = 0;
    float rotation = 0, deltaRotation = 0;
    float timeToLive = 0;
    // gravity mode
    Vec2 dir;
    float radialAccel = 0, tangentialAccel = 0;
    // radius mode
    float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;
};

class ParticleSystem : public Node {
public:
    enum class Mode { Gravity = 0, Radius = 1 };
    enum class PositionType {
        Free,     // particles stay where they were born in the world when the emitter moves
        Relative, // particles follow the emitter's parent but not the emitter's own moves
        Grouped,  // particles move with the emitter
    };
    static constexpr float DURATION_INFINITY = -1.0f;
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1.0f;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1.0f;

    // From a .plist resource (read through the file service); null with a log line on failure.
    static ParticleSystem* create(const std::string& plistFile);
    // An empty system for code-built effects: gravity mode, endless, the built-in soft dot.
    static ParticleSystem* createWithTotalParticles(int count);

    ParticleSystem();
    ~ParticleSystem() override;
    bool initWithFile(const std::string& plistFile);
    // `dir` is the folder of the description, where its texture is looked for first.
    bool initWithDictionary(const PlistValue& dict, const std::string& dir, const std::string& sourceName = "");
    bool initWithTotalParticles(int count);

    // ---- running ----
    void resetSystem();  // kills every particle and starts emitting again
    void stopSystem();   // stops emitting; living particles finish their lives
    bool isActive() const { return active_; }
    bool isFull() const { return int(particles_.size()) >= totalParticles_; }
    int getParticleCount() const { return int(particles_.size()); }
    const std::vector<Particle>& getParticles() const { return particles_; }
    void setAutoRemoveOnFinish(bool v) { autoRemoveOnFinish_ = v; }
    bool isAutoRemoveOnFinish() const { return autoRemoveOnFinish_; }
    // Capacity; lowering it drops the newest particles beyond the new count.
    void setTotalParticles(int count);
    int getTotalParticles() const { return totalParticles_; }

    // ---- description ----
    Mode getEmitterMode() const { return mode_; }
    void setEmitterMode(Mode m) { mode_ = m; }
    PositionType getPositionType() const { return positionType_; }
    void setPositionType(PositionType t) { positionType_ = t; }
    float getDuration() const { return duration_; }
    void setDuration(float d) { duration_ = d; }
    float getElapsed() const { return elapsed_; }
    float getEmissionRate() const { return emissionRate_; }
    void setEmissionRate(float r) { emissionRate_ = r; }
    float getLife() const { return life_; }
    void setLife(float v) { life_ = v; }
    float getLifeVar() const { return lifeVar_; }
    void setLifeVar(float v) { lifeVar_ = v; }
    float getAngle() const { return angle_; }
    void setAngle(float v) { angle_ = v; }
    float getAngleVar() const { return angleVar_; }
    void setAngleVar(float v) { angleVar_ = v; }
    const Vec2& getSourcePosition() const { return sourcePosition_; }
    void setSourcePosition(const Vec2& p) { sourcePosition_ = p; }
    const Vec2& getPosVar() const { return posVar_; }
    void setPosVar(const Vec2& v) { posVar_ = v; }
    float getStartSize() const { return startSize_; }
    void setStartSize(float v) { startSize_ = v; }
    float getStartSizeVar() const { return startSizeVar_; }
    void setStartSizeVar(float v) { startSizeVar_ = v; }
    float getEndSize() const { return endSize_; }
    void setEndSize(float v) { endSize_ = v; }
    float getEndSizeVar() const { return endSizeVar_; }
    void setEndSizeVar(float v) { endSizeVar_ = v; }
    const Color4F& getStartColor() const { return startColor_; }
    void setStartColor(const Color4F& c) { startColor_ = c; }
    const Color4F& getStartColorVar() const { return startColorVar_; }
    void setStartColorVar(const Color4F& c) { startColorVar_ = c; }
    const Color4F& getEndColor() const { return endColor_; }
    void setEndColor(const Color4F& c) { endColor_ = c; }
    const Color4F& getEndColorVar() const { return endColorVar_; }
    void setEndColorVar(const Color4F& c) { endColorVar_ = c; }
    float getStartSpin() const { return startSpin_; }
    void setStartSpin(float v) { startSpin_ = v; }
    float getStartSpinVar() const { return startSpinVar_; }
    void setStartSpinVar(float v) { startSpinVar_ = v; }
    float getEndSpin() const { return endSpin_; }
    void setEndSpin(float v) { endSpin_ = v; }
    float getEndSpinVar() const { return endSpinVar_; }
    void setEndSpinVar(float v) { endSpinVar_ = v; }
    // gravity mode
    const Vec2& getGravity() const { return gravity_; }
    void setGravity(const Vec2& g) { gravity_ = g; }
    float getSpeed() const { return speed_; }
    void setSpeed(float v) { speed_ = v; }
    float getSpeedVar() const { return speedVar_; }
    void setSpeedVar(float v) { speedVar_ = v; }
    float getRadialAccel() const { return radialAccel_; }
    void setRadialAccel(float v) { radialAccel_ = v; }
    float getRadialAccelVar() const { return radialAccelVar_; }
    void setRadialAccelVar(float v) { radialAccelVar_ = v; }
    float getTangentialAccel() const { return tangentialAccel_; }
    void setTangentialAccel(float v) { tangentialAccel_ = v; }
    float getTangentialAccelVar() const { return tangentialAccelVar_; }
    void setTangentialAccelVar(float v) { tangentialAccelVar_ = v; }
    bool getRotationIsDir() const { return rotationIsDir_; }
    void setRotationIsDir(bool v) { rotationIsDir_ = v; }
    // radius mode
    float getStartRadius() const { return startRadius_; }
    void setStartRadius(float v) { startRadius_ = v; }
    float getStartRadiusVar() const { return startRadiusVar_; }
    void setStartRadiusVar(float v) { startRadiusVar_ = v; }
    float getEndRadius() const { return endRadius_; }
    void setEndRadius(float v) { endRadius_ = v; }
    float getEndRadiusVar() const { return endRadiusVar_; }
    void setEndRadiusVar(float v) { endRadiusVar_ = v; }
    float getRotatePerSecond() const { return rotatePerSecond_; }
    void setRotatePerSecond(float v) { rotatePerSecond_ = v; }
    float getRotatePerSecondVar() const { return rotatePerSecondVar_; }
    void setRotatePerSecondVar(float v) { rotatePerSecondVar_ = v; }
    // -1 mirrors the particles' offsets from the emitter vertically (descriptions made for a
    // y-down screen); 1 leaves them as they are.
    int getYCoordFlipped() const { return yFlipped_; }
    void setYCoordFlipped(int v) { yFlipped_ = v < 0 ? -1 : 1; }

    // ---- look ----
    Texture* getTexture() const { return texture_; }
    void setTexture(Texture* tex);
    BlendMode getBlendFunc() const { return blend_; }
    void setBlendFunc(BlendMode m) { blend_ = m; }
    // The blend mode for a pair of GL blend-factor numbers of the description.
    static BlendMode blendModeFor(int source, int destination);
    // The built-in soft round dot used when a description's texture cannot be found.
    static Texture* getDefaultTexture();

    // ---- node ----
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void draw(Renderer& r, const Affine& transform) override;
    // Node-space centre of a particle as it is drawn (emitter moves applied).
    Vec2 getParticleDrawPosition(const Particle& p) const;

    // Emits one particle now (false when full).
    bool addParticle();

protected:
    void initParticle(Particle& p);
    Vec2 birthOrigin() const;
    Vec2 worldToNodeVector(const Vec2& worldDelta) const;
    bool loadTexture(const PlistValue& dict, const std::string& dir, const std::string& sourceName);

    std::vector<Particle> particles_;
    int totalParticles_ = 0;
    bool active_ = true;
    bool autoRemoveOnFinish_ = false;
    float emitCounter_ = 0;
    float elapsed_ = 0;

    Mode mode_ = Mode::Gravity;
    PositionType positionType_ = PositionType::Free;
    float duration_ = DURATION_INFINITY;
    float emissionRate_ = 0;
    float life_ = 1, lifeVar_ = 0;
    float angle_ = 90, angleVar_ = 0;
    Vec2 sourcePosition_, posVar_;
    float startSize_ = 16, startSizeVar_ = 0, endSize_ = START_SIZE_EQUAL_TO_END_SIZE, endSizeVar_ = 0;
    Color4F startColor_{1, 1, 1, 1}, startColorVar_{0, 0, 0, 0}, endColor_{1, 1, 1, 0}, endColorVar_{0, 0, 0, 0};
    float startSpin_ = 0, startSpinVar_ = 0, endSpin_ = 0, endSpinVar_ = 0;
    Vec2 gravity_;
    float speed_ = 0, speedVar_ = 0;
    float radialAccel_ = 0, radialAccelVar_ = 0, tangentialAccel_ = 0, tangentialAccelVar_ = 0;
    bool rotationIsDir_ = false;
    float startRadius_ = 0, startRadiusVar_ = 0, endRadius_ = START_RADIUS_EQUAL_TO_END_RADIUS, endRadiusVar_ = 0;
    float rotatePerSecond_ = 0, rotatePerSecondVar_ = 0;
    int yFlipped_ = 1;

    Texture* texture_ = nullptr; // retained
    BlendMode blend_ = BlendMode::Alpha;
    std::string sourceFile_;

    std::vector<Vertex> verts_;
    std::vector<int> indices_;
};

// The usual name of the quad-batched system.
using ParticleSystemQuad = ParticleSystem;

} // namespace eng
