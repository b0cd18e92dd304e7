// The battle background: one picture repeated vertically and scrolled down without a seam,
// drifting clouds above it, the cloud band that hides a picture change between endless segments,
// the map speed the battle adds to the distance, and the shake of explosions.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/core/Scene.h"

namespace eng {
class Sprite;
}

// Every frame the target stands at its start position plus a random offset in
// [-strength, strength] on each axis (effects stream); at the end it is back at the start.
class MapShake : public eng::ActionInterval {
public:
    static constexpr int kTag = 1000;
    static MapShake* create(float duration, float strength);
    bool init(float duration, float strength);
    MapShake* clone() const override;
    void startWithTarget(eng::Node* target) override;
    void update(float t) override;
    void stop() override;

private:
    float strength_ = 0;
    eng::Vec2 start_;
};

class MapLayer : public eng::Layer {
public:
    static constexpr int kCloudPoolSize = 5;
    static constexpr float kPictureScaleX = 1.25f;
    static constexpr float kPictureScaleY = 1.875f;

    static MapLayer* createMapLayer(const std::string& picture);
    bool init(const std::string& picture);
    ~MapLayer() override;

    virtual float getMapSpeed() const { return mapSpeed_; }
    // Negative speeds are ignored.
    virtual void setMapSpeen(float s);
    virtual float getSprintSpeed() const { return transferSpeed_; }
    virtual void MapSpeedUP();   // sprint speed, fast scroll
    virtual void MapSpeedUP2();  // transfer speed, fast scroll
    virtual void MapSpeedDown(); // normal speed, normal scroll

    // Queues the next picture; ambient clouds stop for "bg3.png" and are allowed for any other
    // (and start again when they were stopped).
    virtual void changeMap(const std::string& picture);
    virtual void shakeMap(float duration, float strength);
    void update(float dt) override;

    // Called once the cloud band has left the bottom of the screen (the battle's boss-dead step).
    void setOnBandPassed(std::function<void()> f) { onBandPassed_ = std::move(f); }

    void showCloudEffect();
    void createNewCloud(eng::Node* cloud);

    // State, for the battle and its tests.
    float getScrollStep() const { return scrollStep_; }
    float getNormalSpeed() const { return normalSpeed_; }
    float getFastSpeed() const { return fastSpeed_; }
    eng::Sprite* getPictureA() const { return pictureA_; }
    eng::Sprite* getPictureB() const { return pictureB_; }
    // The texture file each copy shows (full path).
    const std::string& getPictureFileA() const { return fileA_; }
    const std::string& getPictureFileB() const { return fileB_; }
    const std::string& getPendingPicture() const { return pending_; }
    int getChangeCounter() const { return changeCounter_; }
    eng::Node* getBand() const { return band_; }
    bool getCloudsOn() const { return cloudsOn_; }
    int getCloudCount() const { return cloudCount_; }
    const eng::RefVector<eng::Sprite>& getCloudPool() const { return cloudPool_; }
    // Scaled height of one copy (the visible height when the picture could not be loaded).
    float pictureHeight(eng::Sprite* s) const;

private:
    void wrap(eng::Sprite* copy, std::string& file);
    void changeStep(eng::Sprite* copy, std::string& file);

    float mapSpeed_ = 3, normalSpeed_ = 3, sprintSpeed_ = 9, transferSpeed_ = 19.5f;
    float scrollStep_ = 2, normalScrollStep_ = 2, fastScrollStep_ = 20;
    float fastSpeed_ = 9;
    eng::Sprite* pictureA_ = nullptr;
    eng::Sprite* pictureB_ = nullptr;
    std::string fileA_, fileB_;
    std::string pending_;
    int changeCounter_ = -1;
    eng::Node* band_ = nullptr;
    bool cloudsOn_ = true;
    int cloudCount_ = 0;
    eng::RefVector<eng::Sprite> cloudPool_;
    std::function<void()> onBandPassed_;
};
