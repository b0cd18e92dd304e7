/*
 * Plays actions built from other actions: in order, together, repeated, or on another node. Each
 * composite retains its inner actions and works out its own duration in init(). Its update() turns
 * the fraction t into a local fraction for the inner actions, while RepeatForever works in seconds
 * from step() instead. startWithTarget() resets the run state and must come before update(). Inner
 * updates can run game code that stops or restarts the composite, so Sequence, Spawn, Repeat and
 * RepeatForever compare an epoch counter after such calls and drop the pass when it has moved.
 */
#include "engine/actions/Composite.h"

#include <algorithm>
#include <cfloat>

#include "engine/actions/IntervalActions.h"
#include "engine/base/Log.h"
#include "engine/core/Node.h"

namespace eng {

namespace {

// Boundaries closer than this (seconds) to the current time count as reached, so float rounding
// of t * duration never delays an inner action's end by a whole step.
constexpr float kEps = 2e-5f;

// Durations up to FLT_EPSILON count as zero. Sequence and Spawn then store a length of exactly 0,
// which is what lets their update() test length == 0.
bool isInstant(const FiniteTimeAction* a) { return a->getDuration() <= FLT_EPSILON; }

// Runs before an inner action is retained, so a refused init() leaves nothing to undo. One level
// is enough for nested composites, as each of them ran the same check on its own parts.
bool checkInner(const FiniteTimeAction* a, const char* who) {
    if (!a) {
        log("%s: null action", who);
        return false;
    }
    // RepeatForever reports the duration of a single round, so without this test it would get a
    // slot of that length although its isDone() never turns true.
    if (dynamic_cast<const RepeatForever*>(a)) {
        log("%s: an endless action cannot be part of it", who);
        return false;
    }
    return true;
}

// Gives back an autoreleased composite, or null if init() refuses the list. A caller that wants to
// keep the result must retain it.
template <class T>
T* createFrom(const std::vector<FiniteTimeAction*>& v) {
    T* a = new T();
    if (!a->init(v)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

} // namespace

// ---- Sequence ----

Sequence* Sequence::createWithActions(const std::vector<FiniteTimeAction*>& v) { return createFrom<Sequence>(v); }

// Every action is checked before the first is retained, so a failure leaves kids_ empty for the
// destructor. Lengths 1, 0 and 3 give starts 0, 1 and 1 and a total of 4. An empty list is
// accepted and lasts 0 seconds.
bool Sequence::init(const std::vector<FiniteTimeAction*>& v) {
    for (auto* a : v)
        if (!checkInner(a, "Sequence")) return false;
    float at = 0;
    kids_.reserve(v.size());
    for (auto* a : v) {
        a->retain();
        Kid k;
        k.action = a;
        k.start = at;
        k.length = isInstant(a) ? 0.0f : a->getDuration();
        at += k.length;
        kids_.push_back(k);
    }
    total_ = at;
    initWithDuration(total_);
    return true;
}

Sequence::~Sequence() {
    for (auto& k : kids_) k.action->release();
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> v;
    for (auto& k : kids_) v.push_back(k.action->clone());
    return createWithActions(v);
}

// Walks the kids from last to first and reverses each, so a, b becomes reversed b, reversed a. One
// action without a reverse makes the whole result null.
Sequence* Sequence::reverse() const {
    std::vector<FiniteTimeAction*> v;
    for (auto it = kids_.rbegin(); it != kids_.rend(); ++it) {
        FiniteTimeAction* r = it->action->reverse();
        if (!r) {
            log("Sequence: reverse() needs every action to be reversible");
            return nullptr;
        }
        v.push_back(r);
    }
    return createWithActions(v);
}

// Only resets the run; no kid is started here. Setting every state to Idle also re-arms the
// instants that fired in the last run.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (auto& k : kids_) k.state = State::Idle;
    current_ = -1;
    ++epoch_;
}

void Sequence::stop() {
    if (current_ >= 0 && kids_[size_t(current_)].state == State::Running) leave(kids_[size_t(current_)]);
    current_ = -1;
    // Tells an update() still on the stack that its pass is over.
    ++epoch_;
    ActionInterval::stop();
}

// An Idle kid gets a full start, which captures its start values. A Stopped one is only given its
// node again, so a curve that swings back replays it from the values captured the first time. A
// Running one carries on.
void Sequence::enter(Kid& k) {
    if (k.state == State::Idle) k.action->startWithTarget(target_);
    else if (k.state == State::Stopped) k.action->setTarget(target_); // stepping back into it
    k.state = State::Running;
}

void Sequence::leave(Kid& k) {
    if (k.state != State::Running) return;
    // The state changes before the call, so a leave() made from inside stop() finds nothing left
    // to do.
    k.state = State::Stopped;
    k.action->stop();
}

// Runs a whole instant in one go. Returns false when its callback stopped or restarted the
// sequence; the caller must then touch no more kids.
bool Sequence::fire(Kid& k) {
    uint32_t ep = epoch_;
    // Marked before the callback runs, so an update() entered again from inside it does not fire
    // the same kid twice.
    k.state = State::Fired;
    k.action->startWithTarget(target_);
    k.action->update(1.0f);
    k.action->stop();
    return target_ && ep == epoch_;
}

// Finds the kid that time T falls in, completes or unwinds the kids between it and current_, then
// updates it with its local fraction. With lengths 1 and 3, t = 0.5 gives T = 2, so the first kid
// is finished and the second gets (2 - 1) / 3 = 0.33.
void Sequence::update(float t) {
    // An empty sequence must leave here, as n - 1 below would wrap around.
    if (!target_ || kids_.empty()) return;
    const uint32_t ep = epoch_;
    auto alive = [&] { return target_ && ep == epoch_; };
    const size_t n = kids_.size();
    const float T = t * total_;
    const bool atEnd = t >= 1.0f || T >= total_ - kEps;
    size_t k = n - 1;
    // Steps over the kids whose end has been reached. An instant's end is its start, so it is
    // passed, and fired by the loop below, as soon as T gets there.
    if (!atEnd) {
        k = 0;
        while (k + 1 < n && kids_[k].end() <= T + kEps) ++k;
    }

    // On the first update current_ is -1 and the loop starts at kid 0. Later it starts at current_
    // itself, which may still need its final update.
    if (current_ < long(k)) {
        // Finish everything passed over, in order; instants fire here.
        for (size_t i = size_t(std::max(current_, 0L)); i < k; ++i) {
            Kid& c = kids_[i];
            if (c.length == 0) {
                // A Fired instant is skipped, so a curve going back and forth over it does not run
                // it again.
                if (c.state == State::Idle && !fire(c)) return;
                continue;
            }
            // A kid jumped over in one step is still started, brought to 1 and stopped, so the
            // next one starts from its end values.
            enter(c);
            c.action->update(1.0f);
            if (!alive()) return;
            leave(c);
        }
    } else if (long(k) < current_) {
        // An ease went back in time: unwind the interval actions passed back over.
        for (size_t i = size_t(current_); i > k; --i) {
            Kid& c = kids_[i];
            // Instants are not undone, and an Idle kid was never started, so neither has anything
            // to unwind.
            if (c.length == 0 || c.state == State::Idle) continue;
            enter(c);
            c.action->update(0.0f);
            if (!alive()) return;
            leave(c);
        }
    }
    current_ = long(k);

    Kid& c = kids_[k];
    if (c.length == 0) {
        // An instant can be the chosen kid when it is last, or when it is first and a curve holds
        // t below 0; in that case it waits until T reaches its start.
        if (c.state == State::Idle && T >= c.start - kEps) fire(c);
        return;
    }
    float local;
    // Passes an exact 1, because actions such as MoveTo set their exact end value only for t ==
    // 1.0f.
    if (t == 1.0f && k + 1 == n) {
        local = 1.0f;
    } else {
        // Only the first kid can get a fraction below 0 and only the last one above 1, so an
        // overshooting curve runs past the outer ends but not across inner boundaries. With
        // lengths 1 and 3, t = 1.1 gives (4.4 - 1) / 3 = 1.13.
        local = (T - c.start) / c.length;
        if (k > 0 && local < kEps / c.length) local = 0; // rounding at the boundary
        if (k + 1 < n && local > 1) local = 1;
    }
    // Updated even at local 0: a nested sequence fires its leading instants then.
    enter(c);
    c.action->update(local);
}

// ---- Spawn ----

Spawn* Spawn::createWithActions(const std::vector<FiniteTimeAction*>& v) { return createFrom<Spawn>(v); }

bool Spawn::init(const std::vector<FiniteTimeAction*>& v) {
    for (auto* a : v)
        if (!checkInner(a, "Spawn")) return false;
    float longest = 0;
    kids_.reserve(v.size());
    for (auto* a : v) {
        a->retain();
        Kid k;
        k.action = a;
        k.length = isInstant(a) ? 0.0f : a->getDuration();
        longest = std::max(longest, k.length);
        kids_.push_back(k);
    }
    total_ = longest;
    initWithDuration(total_);
    return true;
}

Spawn::~Spawn() {
    for (auto& k : kids_) k.action->release();
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> v;
    for (auto& k : kids_) v.push_back(k.action->clone());
    return createWithActions(v);
}

Spawn* Spawn::reverse() const {
    // Each part reversed, delayed so that all of them end together (at the spawn's start state).
    std::vector<FiniteTimeAction*> v;
    for (auto& k : kids_) {
        FiniteTimeAction* r = k.action->reverse();
        if (!r) {
            log("Spawn: reverse() needs every action to be reversible");
            return nullptr;
        }
        // For lengths 1 and 3 the shorter reverse waits 2 seconds first. An instant has length 0,
        // so its reverse waits for the whole total_.
        float lead = total_ - k.length;
        if (lead > kEps) {
            r = Sequence::create(DelayTime::create(lead), r);
        }
        v.push_back(r);
    }
    return createWithActions(v);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (auto& k : kids_) k.state = State::Idle;
    ++epoch_;
}

void Spawn::stop() {
    for (auto& k : kids_)
        if (k.state == State::Running) {
            k.state = State::Stopped;
            k.action->stop();
        }
    ++epoch_;
    ActionInterval::stop();
}

// Scales the shared time to each kid. With total_ 4 and a kid of length 1, t = 0.1 gives that kid
// 0.4, and t = 0.5 gives 2, which is cut to 1 and ends it.
void Spawn::update(float t) {
    if (!target_) return;
    const uint32_t ep = epoch_;
    auto alive = [&] { return target_ && ep == epoch_; };
    const float T = t * total_;
    for (auto& k : kids_) {
        if (k.length == 0) {
            // Waits while a curve holds t below 0, then fires once per run.
            if (k.state == State::Idle && t >= 0) {
                k.state = State::Fired;
                k.action->startWithTarget(target_);
                k.action->update(1.0f);
                k.action->stop();
                if (!alive()) return;
            }
            continue;
        }
        // The longest kids take t unchanged, so they get an exact 1 at the end and follow a curve
        // beyond 0..1. They stay Running until stop().
        bool longest = k.length >= total_ - kEps;
        float local = longest ? t : T / k.length;
        if (!longest && local >= 1.0f) {
            // Already finished; it is only woken again if t falls back below its end.
            if (k.state == State::Stopped) continue;
            local = 1.0f;
        }
        // Each kid starts just before its first update, when the kids ahead of it in the list have
        // already changed the node in this step.
        if (k.state == State::Idle) k.action->startWithTarget(target_);
        else if (k.state == State::Stopped) k.action->setTarget(target_);
        k.state = State::Running;
        k.action->update(local);
        if (!alive()) return;
        if (!longest && local >= 1.0f) {
            k.state = State::Stopped;
            k.action->stop();
        }
    }
}

// ---- Repeat ----

Repeat* Repeat::create(FiniteTimeAction* a, int times) {
    auto* r = new Repeat();
    if (!r->init(a, times)) {
        delete r;
        return nullptr;
    }
    r->autorelease();
    return r;
}

// Zero rounds are accepted and give a duration of 0. Three rounds of a 0.5 s action last 1.5 s.
bool Repeat::init(FiniteTimeAction* a, int times) {
    if (!checkInner(a, "Repeat")) return false;
    if (times < 0) {
        log("Repeat: negative count %d", times);
        return false;
    }
    a->retain();
    inner_ = a;
    times_ = times;
    initWithDuration(isInstant(a) ? 0.0f : a->getDuration() * float(times));
    return true;
}

Repeat::~Repeat() {
    if (inner_) inner_->release();
}

Repeat* Repeat::clone() const {
    return create(inner_->clone(), times_);
}

Repeat* Repeat::reverse() const {
    FiniteTimeAction* r = inner_->reverse();
    return r ? create(r, times_) : nullptr;
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    done_ = 0;
    innerRunning_ = false;
    ++epoch_;
}

void Repeat::stop() {
    if (innerRunning_) {
        innerRunning_ = false;
        inner_->stop();
    }
    ++epoch_;
    ActionInterval::stop();
}

// Finishes the current round, starting it first if no earlier step did. Each round is a new start,
// so relative actions add up: three rounds of a MoveBy by 10 move the node by 30.
bool Repeat::runRound(float local) {
    const uint32_t ep = epoch_;
    if (!innerRunning_) {
        inner_->startWithTarget(target_);
        innerRunning_ = true;
    }
    inner_->update(local);
    // After a stop or restart from inside the update, done_ and innerRunning_ belong to another
    // run and must be left alone.
    if (!target_ || ep != epoch_) return false;
    innerRunning_ = false;
    inner_->stop();
    ++done_;
    return true;
}

void Repeat::update(float t) {
    if (!target_ || times_ == 0) return;
    const float len = inner_->getDuration();
    if (len <= FLT_EPSILON) {
        // Rounds of an instant all happen in the one step the repeat takes.
        while (done_ < times_)
            if (!runRound(1.0f)) return;
        return;
    }
    // Time measured in rounds. With 3 rounds, a first step to t = 0.9 gives 2.7, so two rounds are
    // completed and the third gets 0.7. eps is kEps converted from seconds to rounds.
    const float rounds = t * float(times_);
    const float eps = kEps / len;
    const bool atEnd = t >= 1.0f;
    while (done_ < times_ && (atEnd || rounds >= float(done_ + 1) - eps))
        if (!runRound(1.0f)) return;
    if (done_ >= times_) return;
    // done_ does not go down during a run, so when a curve moves back into a finished round, local
    // turns negative and is held at 0: with done_ = 1 and rounds = 0.8, -0.2 becomes 0.
    float local = rounds - float(done_);
    if (local < eps) local = 0; // rounding at the boundary
    if (!innerRunning_) {
        inner_->startWithTarget(target_);
        innerRunning_ = true;
    } else if (!inner_->getTarget()) {
        inner_->setTarget(target_);
    }
    inner_->update(local);
}

// ---- RepeatForever ----

RepeatForever* RepeatForever::create(ActionInterval* a) {
    auto* r = new RepeatForever();
    if (!r->init(a)) {
        delete r;
        return nullptr;
    }
    r->autorelease();
    return r;
}

bool RepeatForever::init(ActionInterval* a) {
    if (!checkInner(a, "RepeatForever")) return false;
    a->retain();
    inner_ = a;
    initWithDuration(a->getDuration());
    return true;
}

RepeatForever::~RepeatForever() {
    if (inner_) inner_->release();
}

RepeatForever* RepeatForever::clone() const {
    return create(inner_->clone());
}

RepeatForever* RepeatForever::reverse() const {
    ActionInterval* r = inner_->reverse();
    return r ? create(r) : nullptr;
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Unlike in Repeat, the inner action starts right away, as step() drives it without checking
    // whether it was started.
    inner_->startWithTarget(target);
    ++epoch_;
}

void RepeatForever::stop() {
    if (inner_->getTarget()) inner_->stop();
    ++epoch_;
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    if (!target_) return;
    const uint32_t ep = epoch_;
    auto alive = [&] { return target_ && ep == epoch_; };
    elapsed_ += dt;
    inner_->step(dt);
    if (!alive()) return;
    // A very short inner action may end several times within one step; each round gets the time
    // left over from the one before. Bounded so that a near-zero duration cannot spin.
    for (int rounds = 0; inner_->isDone() && rounds < 1000; ++rounds) {
        // Read before the restart, while the elapsed time is still that of the finished round. A
        // 0.5 s action standing at 0.7 s hands on 0.2 s.
        float over = inner_->getElapsed() - inner_->getDuration();
        inner_->stop();
        inner_->startWithTarget(target_);
        if (!alive()) return;
        // An instant round happens once per step; a timed one starts now, so its leading
        // instants fire in this step even when the boundary falls exactly on it.
        if (isInstant(inner_)) break;
        inner_->step(std::max(over, 0.0f));
        if (!alive()) return;
    }
}

// ---- TargetedAction ----

TargetedAction* TargetedAction::create(Node* target, FiniteTimeAction* a) {
    auto* r = new TargetedAction();
    if (!r->init(target, a)) {
        delete r;
        return nullptr;
    }
    r->autorelease();
    return r;
}

// Both checks come before either retain(), so a refused init() holds no reference.
bool TargetedAction::init(Node* target, FiniteTimeAction* a) {
    if (!target) {
        log("TargetedAction: null target node");
        return false;
    }
    if (!checkInner(a, "TargetedAction")) return false;
    target->retain();
    forced_ = target;
    a->retain();
    inner_ = a;
    initWithDuration(isInstant(a) ? 0.0f : a->getDuration());
    return true;
}

TargetedAction::~TargetedAction() {
    if (inner_) inner_->release();
    if (forced_) forced_->release();
}

// The copy acts on the same node; only the inner action is cloned.
TargetedAction* TargetedAction::clone() const {
    return create(forced_, inner_->clone());
}

TargetedAction* TargetedAction::reverse() const {
    FiniteTimeAction* r = inner_->reverse();
    return r ? create(forced_, r) : nullptr;
}

void TargetedAction::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The node this action runs on is kept as target_ by the base class, but the inner action only
    // sees forced_.
    inner_->startWithTarget(forced_);
}

void TargetedAction::stop() {
    if (inner_->getTarget()) inner_->stop();
    ActionInterval::stop();
}

void TargetedAction::update(float t) {
    if (!target_) return;
    // A Sequence that steps back into this action calls setTarget() on the wrapper alone, so an
    // inner action that lost its target when stopped is given it again here.
    if (!inner_->getTarget()) inner_->setTarget(forced_);
    inner_->update(t);
}

} // namespace eng
