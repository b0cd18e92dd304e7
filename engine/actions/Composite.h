// Actions made of actions: Sequence, Spawn, Repeat, RepeatForever, TargetedAction.
//
// Inner actions are owned (retained) by their composite and must not be shared with another
// running action: clone() them to reuse. An inner action is started when its composite reaches
// it and stopped when its composite leaves it, so "To" actions start from the values left by the
// actions before them. Instant (zero-duration) inner actions take effect exactly once per run,
// in order, even when one step passes over several of them.
#pragma once
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/actions/Action.h"

namespace eng {

class Sequence : public ActionInterval {
public:
    // Sequence::create(a, b, c ...); null (with a log line) if any action is null or endless.
    template <class... A>
    static Sequence* create(A... actions) {
        static_assert((std::is_convertible_v<A, FiniteTimeAction*> && ...), "Sequence takes actions");
        return createWithActions({static_cast<FiniteTimeAction*>(actions)...});
    }
    static Sequence* createWithActions(const std::vector<FiniteTimeAction*>& actions);
    bool init(const std::vector<FiniteTimeAction*>& actions);
    ~Sequence() override;

    Sequence* clone() const override;
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    size_t size() const { return kids_.size(); }
    FiniteTimeAction* getAction(size_t i) const { return kids_[i].action; }

private:
    enum class State : uint8_t { Idle, Running, Stopped, Fired };
    struct Kid {
        FiniteTimeAction* action = nullptr; // retained
        float start = 0, length = 0;        // length 0: instant
        State state = State::Idle;
        float end() const { return start + length; }
    };
    void enter(Kid& k);
    void leave(Kid& k);
    bool fire(Kid& k);
    std::vector<Kid> kids_;
    float total_ = 0;
    long current_ = -1;
    uint32_t epoch_ = 0; // changes on every start and stop: callbacks may restart or stop us
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    template <class... A>
    static Spawn* create(A... actions) {
        static_assert((std::is_convertible_v<A, FiniteTimeAction*> && ...), "Spawn takes actions");
        return createWithActions({static_cast<FiniteTimeAction*>(actions)...});
    }
    static Spawn* createWithActions(const std::vector<FiniteTimeAction*>& actions);
    bool init(const std::vector<FiniteTimeAction*>& actions);
    ~Spawn() override;

    Spawn* clone() const override;
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    enum class State : uint8_t { Idle, Running, Stopped, Fired };
    struct Kid {
        FiniteTimeAction* action = nullptr;
        float length = 0;
        State state = State::Idle;
    };
    std::vector<Kid> kids_;
    float total_ = 0;
    uint32_t epoch_ = 0;
};

// Runs an action `times` times in a row, restarting it for each round; 0 times does nothing.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, int times);
    bool init(FiniteTimeAction* action, int times);
    ~Repeat() override;

    Repeat* clone() const override;
    Repeat* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    FiniteTimeAction* getInnerAction() const { return inner_; }
    int getTimes() const { return times_; }

private:
    bool runRound(float local); // false when the repeat was stopped meanwhile
    FiniteTimeAction* inner_ = nullptr;
    int times_ = 0;
    int done_ = 0;
    bool innerRunning_ = false;
    uint32_t epoch_ = 0;
};

// Restarts an interval action whenever it ends, carrying over the time past its end. Never done.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    bool init(ActionInterval* action);
    ~RepeatForever() override;

    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    ActionInterval* getInnerAction() const { return inner_; }

private:
    ActionInterval* inner_ = nullptr;
    uint32_t epoch_ = 0;
};

// Runs an action on another node (one sequence driving several nodes in turn). Keeps that node
// alive while the action exists.
class TargetedAction : public ActionInterval {
public:
    static TargetedAction* create(Node* target, FiniteTimeAction* action);
    bool init(Node* target, FiniteTimeAction* action);
    ~TargetedAction() override;

    TargetedAction* clone() const override;
    TargetedAction* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Node* getForcedTarget() const { return forced_; }

private:
    Node* forced_ = nullptr;            // retained
    FiniteTimeAction* inner_ = nullptr; // retained
};

} // namespace eng
