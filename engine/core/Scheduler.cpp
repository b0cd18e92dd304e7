/*
 * Runs one step of the game's schedules: system callbacks, then per-frame node updates, then keyed
 * timers. Each node has one shared Entry, held both in byTarget_ for lookup and in order_ for run
 * order, and the two must change together. Callbacks may add, replace or clear schedules while a
 * step is running, so update walks copies and relies on the dead, cancelled and paused flags to
 * skip what has gone.
 */
#include "engine/core/Scheduler.h"

#include <algorithm>

#include "engine/core/Node.h"

namespace eng {

Scheduler::~Scheduler() { clear(); }

void Scheduler::clear() {
    for (auto& e : order_) {
        // A step in progress holds its own copies of entries and timers; the flags are what stop
        // it from running them after the lists are emptied.
        e->dead = true;
        for (auto& t : e->timers) t->cancelled = true;
    }
    order_.clear();
    byTarget_.clear();
    system_.clear();
}

Scheduler::Entry* Scheduler::find(const Node* t) const {
    auto it = byTarget_.find(t);
    return it == byTarget_.end() ? nullptr : it->second.get();
}

// `paused` counts only when the entry is new; an existing entry keeps its current state.
Scheduler::Entry& Scheduler::obtain(Node* t, bool paused) {
    auto it = byTarget_.find(t);
    if (it != byTarget_.end()) return *it->second;
    auto sp = std::make_shared<Entry>();
    sp->target = t;
    sp->paused = paused;
    t->noteRegistered(Node::kInScheduler);
    byTarget_[t] = sp;
    order_.push_back(sp);
    return *sp;
}

// Forgets a node once it has neither an update nor a timer left. The reference stays valid after
// the map erase because order_ still shares the entry.
void Scheduler::maybeDrop(const Node* t) {
    auto it = byTarget_.find(t);
    if (it == byTarget_.end()) return;
    Entry& e = *it->second;
    if (e.update || !e.timers.empty()) return;
    e.dead = true;
    byTarget_.erase(it);
    order_.erase(std::remove_if(order_.begin(), order_.end(), [](auto& p) { return p->dead; }), order_.end());
}

void Scheduler::scheduleUpdate(Node* target, bool paused) {
    Entry& e = obtain(target, paused);
    e.update = true;
}

void Scheduler::unscheduleUpdate(Node* target) {
    if (Entry* e = find(target)) {
        e->update = false;
        maybeDrop(target);
    }
}

void Scheduler::schedule(std::function<void(float)> fn, Node* target, float interval, int repeat, float delay,
                         bool paused, const std::string& key) {
    if (!target || !fn) return;
    Entry& e = obtain(target, paused);
    for (auto it = e.timers.begin(); it != e.timers.end(); ++it)
        if ((*it)->key == key) {
            (*it)->cancelled = true;
            e.timers.erase(it);
            break;
        }
    auto t = std::make_shared<Timer>();
    t->fn = std::move(fn);
    t->key = key;
    // An interval of 0 comes due on every step.
    t->interval = interval < 0 ? 0 : interval;
    t->repeat = repeat;
    t->delay = delay;
    // The delay replaces the interval for the first run only; a delay of 0 means the first wait is
    // a full interval.
    t->useDelay = delay > 0;
    e.timers.push_back(t);
}

void Scheduler::unschedule(const std::string& key, const Node* target) {
    Entry* e = find(target);
    if (!e) return;
    for (auto it = e->timers.begin(); it != e->timers.end(); ++it)
        if ((*it)->key == key) {
            (*it)->cancelled = true;
            e->timers.erase(it);
            break;
        }
    maybeDrop(target);
}

void Scheduler::unscheduleAllForTarget(const Node* target) {
    Entry* e = find(target);
    if (!e) return;
    for (auto& t : e->timers) t->cancelled = true;
    e->timers.clear();
    e->update = false;
    maybeDrop(target);
}

bool Scheduler::isScheduled(const std::string& key, const Node* target) const {
    Entry* e = find(target);
    if (!e) return false;
    for (auto& t : e->timers)
        if (t->key == key) return true;
    return false;
}

void Scheduler::pauseTarget(const Node* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void Scheduler::resumeTarget(const Node* target) {
    if (Entry* e = find(target)) e->paused = false;
}

bool Scheduler::isTargetPaused(const Node* target) const {
    Entry* e = find(target);
    return e && e->paused;
}

void Scheduler::scheduleSystem(std::function<void(float)> fn, const std::string& key, int order) {
    for (auto& s : system_)
        if (s.key == key && s.order == order) {
            s.fn = std::move(fn);
            return;
        }
    unscheduleSystem(key);
    // Inserting before the first higher order places a newcomer after its equals: 0 added to -100,
    // 0, 5 lands just before 5.
    auto at = std::find_if(system_.begin(), system_.end(), [&](const System& s) { return s.order > order; });
    system_.insert(at, System{key, std::move(fn), order});
}

void Scheduler::unscheduleSystem(const std::string& key) {
    system_.erase(std::remove_if(system_.begin(), system_.end(), [&](auto& s) { return s.key == key; }),
                  system_.end());
}

void Scheduler::update(float dt) {
    // Iterates a copy because a callback may change system_; one removed during this pass still
    // runs in this step.
    auto sys = system_;
    for (auto& s : sys) s.fn(dt);

    // Copied after the system callbacks, so a node they schedule already runs in this step.
    std::vector<std::shared_ptr<Entry>> entries = order_;
    // Per-frame updates first, then timers.
    for (auto& e : entries) {
        if (e->dead || e->paused || !e->update) continue;
        // Holds a reference so the node outlives its own callback even if that callback removes
        // it.
        RefPtr<Node> keep(e->target);
        e->target->update(dt);
    }
    std::vector<std::shared_ptr<Timer>> timers;
    for (auto& e : entries) {
        if (e->dead || e->paused || e->timers.empty()) continue;
        RefPtr<Node> keep(e->target);
        timers = e->timers;
        for (auto& t : timers) {
            if (t->cancelled || e->dead || e->paused) continue;
            t->elapsed += dt;
            float due = t->useDelay ? t->delay : t->interval;
            // Small tolerance so that n steps of 1/60 reach an n/60 s interval exactly.
            if (t->elapsed + 1e-5f < due) continue;
            float passed = t->elapsed;
            // A timer shorter than a step fires once per step; no catch-up bursts.
            t->elapsed = 0;
            t->useDelay = false;
            ++t->runs;
            // With repeat 2 the runs count 1, 2, 3, and the third exceeds 2, so it is the last.
            bool last = t->repeat >= 0 && t->runs > t->repeat;
            if (last) {
                // Retired before the call, so the callback can schedule the same key afresh.
                t->cancelled = true;
                auto& v = e->timers;
                v.erase(std::remove(v.begin(), v.end(), t), v.end());
            }
            auto fn = t->fn; // the callback may unschedule or replace its own timer
            fn(passed);
        }
        timers.clear();
        maybeDrop(e->target);
    }
}

} // namespace eng
