/*
 * Moves and restyles a node tree from key frames, one frame per step. A registry pairs each node
 * with its one timeline and holds a reference to that timeline until it is detached or the node
 * dies. The scheduler calls stepAll, which steps a snapshot of the registry; step moves the
 * current frame on and apply turns the frame into node properties through targetOf and
 * timelineEase. Each track has a Bound at the same index, holding the node it found and the last
 * value it wrote. A timeline must be attached before play or goto shows anything, because apply
 * does nothing without a node.
 */
#include "engine/ui/Timeline.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Scheduler.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Widget.h"

namespace eng {

// Set in Node.cpp: called by Node::stopAllActions (destroyed = false) and ~Node (true).
namespace detail {
extern void (*g_nodeActionsStoppedHook)(Node*, bool);
}

namespace {

constexpr const char* kSystemKey = "eng.timelines";

std::unordered_map<Node*, Timeline*>& registry() {
    // Never destroyed: nodes that live to the end of the process (singleton pages) still reach it
    // from their destructors, and their timelines stay reachable through it. Values retained.
    static auto* r = new std::unordered_map<Node*, Timeline*>();
    return *r;
}

void stepAll(float) {
    // The snapshot holds references because a callback may detach or replace timelines while the
    // loop runs, which would break iteration over the map itself.
    std::vector<RefPtr<Timeline>> snapshot;
    snapshot.reserve(registry().size());
    for (auto& [n, t] : registry()) snapshot.emplace_back(t);
    // In the order they were attached, not the map's (which follows node addresses): one
    // timeline's callback may start or stop another, and a replay must see that in the same frame.
    std::sort(snapshot.begin(), snapshot.end(), [](const RefPtr<Timeline>& a, const RefPtr<Timeline>& b) {
        return a->getAttachSerial() < b->getAttachSerial();
    });
    // An earlier callback in this pass may have detached this one. A timeline that is not in the
    // snapshot is first stepped in the next pass.
    for (auto& t : snapshot)
        if (t->getNode()) t->step();
}

float bounceOut(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

} // namespace

float timelineEase(Timeline::Ease e, float t) {
    using E = Timeline::Ease;
    t = std::clamp(t, 0.0f, 1.0f);
    // Sets how far the Back curves swing outside 0..1, about 10% for BackIn and BackOut, so
    // callers must accept results beyond that range.
    const float s = 1.70158f;
    switch (e) {
    case E::Linear: return t;
    case E::Constant: return t >= 1.0f ? 1.0f : 0.0f;
    case E::SineIn: return 1.0f - std::cos(t * kPi / 2);
    case E::SineOut: return std::sin(t * kPi / 2);
    case E::SineInOut: return -0.5f * (std::cos(kPi * t) - 1.0f);
    case E::QuadIn: return t * t;
    case E::QuadOut: return -t * (t - 2);
    case E::QuadInOut: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case E::CubicIn: return t * t * t;
    case E::CubicOut: {
        float u = t - 1;
        return u * u * u + 1;
    }
    case E::CubicInOut: {
        if (t < 0.5f) return 4 * t * t * t;
        float u = 2 * t - 2;
        return 0.5f * u * u * u + 1;
    }
    case E::BackIn: return t * t * ((s + 1) * t - s);
    case E::BackOut: {
        float u = t - 1;
        return u * u * ((s + 1) * u + s) + 1;
    }
    case E::BackInOut: {
        const float s2 = s * 1.525f;
        float u = t * 2;
        if (u < 1) return 0.5f * (u * u * ((s2 + 1) * u - s2));
        u -= 2;
        return 0.5f * (u * u * ((s2 + 1) * u + s2) + 2);
    }
    case E::ElasticOut: {
        // The ends are returned exactly; at t = 1 the formula would give about 1.0005 and leave
        // the target slightly off its key.
        if (t == 0 || t == 1) return t;
        const float period = 0.3f;
        return std::pow(2.0f, -10 * t) * std::sin((t - period / 4) * (2 * kPi) / period) + 1;
    }
    case E::BounceOut: return bounceOut(t);
    }
    return t;
}

// ---- registry and node hooks ----

void Timeline::onNodeActionsStopped(Node* node, bool destroyed) {
    auto& reg = registry();
    auto it = reg.find(node);
    if (it == reg.end()) return;
    Timeline* t = it->second;
    if (!destroyed) {
        t->playing_ = false;
        return;
    }
    // The node is being destroyed, so its pointer must leave both the map and the timeline. The
    // release comes last because it may delete t.
    reg.erase(it);
    t->node_ = nullptr;
    t->bound_.assign(t->tracks_.size(), Bound());
    t->playing_ = false;
    t->release();
}

Timeline* getTimeline(Node* node) {
    if (!node) return nullptr;
    auto it = registry().find(node);
    return it == registry().end() ? nullptr : it->second;
}

void runTimeline(Node* node, Timeline* timeline) {
    if (timeline) timeline->attach(node);
}

// ---- Timeline ----

Timeline* Timeline::create() {
    auto* t = new Timeline();
    t->autorelease();
    return t;
}

// Copies the content only: the clone starts unattached and stopped, without the last-frame
// callback.
Timeline* Timeline::clone() const {
    Timeline* t = create();
    t->duration_ = duration_;
    t->tracks_ = tracks_;
    t->animations_ = animations_;
    t->bound_.assign(tracks_.size(), Bound());
    return t;
}

Timeline::~Timeline() = default;

void Timeline::addTrack(Track tr) {
    // apply scans for the active key and needs ascending frames. The stable sort keeps keys with
    // equal frames in the order given, so the last of them wins.
    std::stable_sort(tr.keys.begin(), tr.keys.end(), [](const Key& a, const Key& b) { return a.frame < b.frame; });
    tracks_.push_back(std::move(tr));
    bound_.emplace_back();
}

const Timeline::Animation* Timeline::getAnimation(const std::string& name) const {
    for (auto& a : animations_)
        if (a.name == name) return &a;
    return nullptr;
}

bool Timeline::attach(Node* node) {
    if (!node) return false;
    if (node_ == node) return true;
    // The registry may hold the only reference, and detach gives it up; without this one, moving a
    // timeline to another node could delete it midway.
    RefPtr<Timeline> keep(this);
    detach();
    // Setting the hook this late misses nothing, since the registry is empty until the first
    // attach.
    detail::g_nodeActionsStoppedHook = &Timeline::onNodeActionsStopped;
    auto& reg = registry();
    auto it = reg.find(node);
    if (it != reg.end()) it->second->detach();
    retain();
    node->noteRegistered(Node::kInTimelines);
    reg[node] = this;
    static uint64_t serials = 0;
    attachSerial_ = ++serials;
    node_ = node;
    bound_.assign(tracks_.size(), Bound());
    Director::getInstance()->getScheduler()->scheduleSystem(&stepAll, kSystemKey);
    return true;
}

void Timeline::detach() {
    if (!node_) return;
    auto& reg = registry();
    auto it = reg.find(node_);
    node_ = nullptr;
    playing_ = false;
    bound_.assign(tracks_.size(), Bound());
    if (it != reg.end() && it->second == this) {
        // The release may delete this object, so no member may be touched after it.
        reg.erase(it);
        release();
    }
}

// No key index equals -2, so the next apply writes every track again, even where the game changed
// the node since.
void Timeline::forceNextApply() {
    for (auto& b : bound_) {
        b.lastKey = -2;
        b.hasLast = false;
    }
}

void Timeline::gotoFrameAndPlay(int start, bool loop) { gotoFrameAndPlay(start, duration_, start, loop); }

void Timeline::gotoFrameAndPlay(int start, int end, bool loop) { gotoFrameAndPlay(start, end, start, loop); }

void Timeline::gotoFrameAndPlay(int start, int end, int current, bool loop) {
    if (start < 0) start = 0;
    // A reversed range shrinks to its start frame: 10 to 5 plays as 10 to 10.
    if (end < start) end = start;
    start_ = start;
    end_ = end;
    current_ = std::clamp(current, start, end);
    loop_ = loop;
    playing_ = true;
    ++generation_;
    forceNextApply();
    apply(current_, true);
}

void Timeline::gotoFrameAndPause(int frame) {
    current_ = std::max(0, frame);
    playing_ = false;
    ++generation_;
    forceNextApply();
    apply(current_, true);
}

bool Timeline::play(const std::string& name, bool loop) {
    const Animation* a = getAnimation(name);
    if (!a) {
        log("Timeline: no animation named %s", name.c_str());
        return false;
    }
    gotoFrameAndPlay(a->start, a->end, loop);
    return true;
}

void Timeline::resume() {
    // A single play that has reached its end stays stopped, while a looping one carries on from
    // its start frame at the next step.
    if (current_ < end_ || loop_) playing_ = true;
}

void Timeline::step() {
    if (!playing_ || !node_) return;
    if (!node_->isRunning() || node_->isPaused()) return;
    RefPtr<Timeline> keep(this);
    // For a looping range 0 to 2, goto shows 0 and the steps show 1, 2, 0, so the wrap takes a
    // step of its own.
    if (current_ >= end_) {
        if (!loop_) {
            // A single play of a one-frame range ends on its first step.
            playing_ = false;
            if (lastFrameFn_) {
                auto fn = lastFrameFn_;
                fn();
            }
            return;
        }
        current_ = start_;
    } else {
        ++current_;
    }
    apply(current_, false);
    if (current_ == end_) {
        // Playback is stopped before the callback runs, so a range started inside the callback is
        // not cancelled afterwards.
        if (!loop_) playing_ = false;
        if (lastFrameFn_) {
            auto fn = lastFrameFn_; // the callback may clear or replace itself, or start a range
            fn();
        }
    }
}

Node* Timeline::targetOf(size_t i) {
    if (!node_) return nullptr;
    const Track& tr = tracks_[i];
    if (tr.target.empty()) return node_;
    Bound& b = bound_[i];
    // A path that found nothing is searched again on every apply, so a child added later is picked
    // up. A found node is kept until the timeline is attached elsewhere or detached.
    if (!b.resolved || !b.node) {
        b.node = ui::findChildByPath(node_, tr.target);
        b.resolved = true;
    }
    return b.node.get();
}

void Timeline::apply(int frame, bool force) {
    if (!node_) return;
    RefPtr<Node> keepRoot(node_);
    for (size_t i = 0; i < tracks_.size(); ++i) {
        const Track& tr = tracks_[i];
        if (tr.keys.empty()) continue;
        Node* n = targetOf(i);
        if (!n) continue;
        Bound& b = bound_[i];
        // Active key: the last key at or before the frame (the first key before it starts).
        int k = 0;
        while (k + 1 < int(tr.keys.size()) && tr.keys[size_t(k) + 1].frame <= frame) ++k;
        const Key& a = tr.keys[size_t(k)];
        bool discrete = tr.property == Property::Visible || tr.property == Property::Picture;
        if (discrete) {
            // Visibility and pictures are written only when the active key changes, which avoids
            // reloading a texture on every frame.
            if (!force && b.lastKey == k) continue;
            b.lastKey = k;
            if (tr.property == Property::Visible) {
                n->setVisible(a.v[0] != 0);
            } else if (auto* s = dynamic_cast<Sprite*>(n)) {
                if (a.pictureIsFile) s->setTexture(a.picture);
                else s->setSpriteFrame(a.picture);
            } else if (auto* iv = dynamic_cast<ui::ImageView*>(n)) {
                iv->loadTexture(a.picture, a.pictureIsFile ? ui::TextureResType::LOCAL : ui::TextureResType::PLIST);
            } else if (auto* bt = dynamic_cast<ui::Button*>(n)) {
                bt->loadTextureNormal(a.picture, a.pictureIsFile ? ui::TextureResType::LOCAL : ui::TextureResType::PLIST);
            }
            continue;
        }
        float v[3] = {a.v[0], a.v[1], a.v[2]};
        // Before the first key and after the last one the key's own value holds. In between, the
        // next key lies beyond frame, so the divisor is positive. With keys 100 at frame 10 and
        // 200 at frame 20, QuadIn at frame 15 gives t = 0.5, e = 0.25 and the value 125.
        if (frame > a.frame && size_t(k) + 1 < tr.keys.size()) {
            const Key& c = tr.keys[size_t(k) + 1];
            float t = float(frame - a.frame) / float(c.frame - a.frame);
            float e = timelineEase(a.ease, t);
            for (int j = 0; j < 3; ++j) v[j] = a.v[j] + (c.v[j] - a.v[j]) * e;
        }
        // A value the timeline holds still is written once, so the game may change it meanwhile.
        if (!force && b.hasLast && v[0] == b.last[0] && v[1] == b.last[1] && v[2] == b.last[2]) continue;
        std::copy(v, v + 3, b.last);
        b.hasLast = true;
        switch (tr.property) {
        case Property::Position: n->setPosition(Vec2(v[0], v[1])); break;
        case Property::Scale:
            n->setScaleX(v[0]);
            n->setScaleY(v[1]);
            break;
        case Property::Rotation: n->setRotation(v[0]); break;
        // Back and Elastic curves can overshoot: a BackOut fade from 0 to 255 peaks near 280,
        // which would wrap to about 24 in a uint8_t without the clamp.
        case Property::Opacity: n->setOpacity(uint8_t(std::clamp(std::lround(v[0]), 0L, 255L))); break;
        case Property::Color:
            n->setColor(Color3B(uint8_t(std::clamp(std::lround(v[0]), 0L, 255L)),
                                uint8_t(std::clamp(std::lround(v[1]), 0L, 255L)),
                                uint8_t(std::clamp(std::lround(v[2]), 0L, 255L))));
            break;
        default: break;
        }
    }
}

} // namespace eng
