// Key-frame animation of a layout's node tree, read from the layout file (CSLoader::createTimeline).
//
// A timeline is a controller attached to one node (the layout's root), not an action: stopping
// actions by tag never touches it, Node::stopAllActions stops its playback (it stays attached and
// can be played again), it does not advance while its node is paused or out of the running
// scene, and it is dropped when the node is destroyed. One timeline per node: eng::getTimeline.
//
// Frames run at 60 per second, one per simulation step. A play covers the frame range
// [start, end] (both included): the start frame is shown at once, each step shows the next frame,
// and the step that reaches the end frame calls the last-frame callback; a looping play then
// continues at the start frame (a loop lasts end - start + 1 steps), a single play stops there.
// Callbacks may remove the node, start another range, or create nodes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Node;

class Timeline : public Ref {
public:
    enum class Property { Position, Scale, Rotation, Opacity, Color, Visible, Picture };
    enum class Ease {
        Linear, Constant, SineIn, SineOut, SineInOut, QuadIn, QuadOut, QuadInOut, CubicIn, CubicOut, CubicInOut,
        BackIn, BackOut, BackInOut, ElasticOut, BounceOut
    };
    struct Key {
        int frame = 0;
        float v[3] = {0, 0, 0};   // position (x, y), scale (x, y), rotation, opacity, colour (r, g, b), visible
        std::string picture;      // Picture: frame or file name
        bool pictureIsFile = false;
        Ease ease = Ease::Linear; // towards the next key
    };
    struct Track {
        std::string target; // name path from the root ("" = the root), e.g. "Node/img_ban"
        Property property = Property::Position;
        std::vector<Key> keys; // sorted by frame
    };
    struct Animation {
        std::string name;
        int start = 0, end = 0;
    };

    static Timeline* create();
    Timeline* clone() const;
    ~Timeline() override;

    // ---- content ----
    void setDuration(int frames) { duration_ = frames < 0 ? 0 : frames; }
    int getDuration() const { return duration_; }
    void addTrack(Track t);
    const std::vector<Track>& getTracks() const { return tracks_; }
    void addAnimation(const Animation& a) { animations_.push_back(a); }
    const Animation* getAnimation(const std::string& name) const;

    // ---- attaching ----
    // Makes this the node's timeline (replacing the one it had). Returns false for a null node.
    bool attach(Node* node);
    void detach();
    Node* getNode() const { return node_; }
    // Grows with every attachment: the engine steps timelines in this order.
    uint64_t getAttachSerial() const { return attachSerial_; }

    // ---- playing ----
    // From frame start to the last frame of the timeline.
    void gotoFrameAndPlay(int start, bool loop);
    void gotoFrameAndPlay(int start, int end, bool loop);
    void gotoFrameAndPlay(int start, int end, int current, bool loop);
    void gotoFrameAndPause(int frame);
    // Plays a named animation range; false (and a log line) when there is none.
    bool play(const std::string& animationName, bool loop);
    void pause() { playing_ = false; }
    void resume();
    bool isPlaying() const { return playing_; }
    bool isLooping() const { return loop_; }
    int getCurrentFrame() const { return current_; }
    int getStartFrame() const { return start_; }
    int getEndFrame() const { return end_; }
    void setLastFrameCallFunc(std::function<void()> fn) { lastFrameFn_ = std::move(fn); }
    void clearLastFrameCallFunc() { lastFrameFn_ = nullptr; }

    // One frame forward (the engine calls it once per step for attached timelines).
    void step();
    // Shows the given frame on the tree.
    void apply(int frame, bool force);

    // Called from Node: all actions stopped (playback stops) or node destroyed (detached).
    static void onNodeActionsStopped(Node* node, bool destroyed);

private:
    struct Bound {
        RefPtr<Node> node; // descendants only; the root is node_
        bool resolved = false;
        int lastKey = -2;
        float last[3] = {0, 0, 0};
        bool hasLast = false;
    };
    Node* targetOf(size_t track);
    void forceNextApply();

    int duration_ = 0;
    std::vector<Track> tracks_;
    std::vector<Animation> animations_;
    std::vector<Bound> bound_;
    Node* node_ = nullptr;
    bool playing_ = false, loop_ = false;
    int start_ = 0, end_ = 0, current_ = 0;
    uint64_t attachSerial_ = 0; // stepping order: earlier attachments first
    unsigned generation_ = 0; // bumped by every play/goto (a callback may start another range)
    std::function<void()> lastFrameFn_;
};

// The timeline attached to a node, or null.
Timeline* getTimeline(Node* node);
// Same as timeline->attach(node).
void runTimeline(Node* node, Timeline* timeline);

// Easing curve of a key (t in 0..1).
float timelineEase(Timeline::Ease e, float t);

} // namespace eng
