// Per-node schedules: a per-frame update and keyed timers (interval, repeat count, first delay).
// A timer fires for the first time one interval (or its delay) after it was scheduled, at most
// once per step, and re-scheduling a key that is running replaces it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

class Node;

class Scheduler {
public:
    // System-callback order of what acts as input inside a step (a bot, a replay of its moves):
    // before everything else that runs then.
    static constexpr int kInputOrder = -100;
    ~Scheduler();
    void scheduleUpdate(Node* target, bool paused);
    void unscheduleUpdate(Node* target);
    // repeat: extra runs after the first; -1 repeats forever.
    void schedule(std::function<void(float)> fn, Node* target, float interval, int repeat, float delay, bool paused,
                  const std::string& key);
    void unschedule(const std::string& key, const Node* target);
    void unscheduleAllForTarget(const Node* target);
    bool isScheduled(const std::string& key, const Node* target) const;
    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);
    bool isTargetPaused(const Node* target) const;
    // Target-less callbacks (run every step before node updates), lowest `order` first, then in
    // the order they were first scheduled. Re-scheduling a key replaces its callback in place, so
    // the order of system callbacks never depends on when something re-registers.
    void scheduleSystem(std::function<void(float)> fn, const std::string& key, int order = 0);
    void unscheduleSystem(const std::string& key);
    void update(float dt);
    void clear();

private:
    struct Timer {
        std::function<void(float)> fn;
        std::string key;
        float interval = 0, delay = 0, elapsed = 0;
        int repeat = -1, runs = 0;
        bool useDelay = false;
        bool cancelled = false;
    };
    struct Entry {
        Node* target = nullptr;
        bool update = false;
        bool paused = false;
        bool dead = false;
        std::vector<std::shared_ptr<Timer>> timers;
    };
    Entry* find(const Node* t) const;
    Entry& obtain(Node* t, bool paused);
    void maybeDrop(const Node* t);

    std::vector<std::shared_ptr<Entry>> order_;
    std::unordered_map<const Node*, std::shared_ptr<Entry>> byTarget_;
    struct System {
        std::string key;
        std::function<void(float)> fn;
        int order = 0;
    };
    std::vector<System> system_;
};

} // namespace eng
