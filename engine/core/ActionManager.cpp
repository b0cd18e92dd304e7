/*
 * Steps the running actions of each node once per update, in the order the nodes were registered.
 * A map finds a node's entry, while a list of the same shared entries fixes the order. Actions can
 * call back into the manager while they step or stop, so a dropped entry is only marked dead and
 * leaves the list at the next update, and loops work on snapshots. The manager holds one reference
 * to each action from addAction until detach or dropEntry.
 */
#include "engine/core/ActionManager.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/core/Node.h"

namespace eng {

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::Entry* ActionManager::find(const Node* t) const {
    auto it = byTarget_.find(t);
    return it == byTarget_.end() ? nullptr : it->second.get();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    auto it = byTarget_.find(target);
    Entry* e;
    if (it == byTarget_.end()) {
        auto sp = std::make_shared<Entry>();
        sp->target = target;
        // The paused argument counts only for a new entry; a node already known keeps its current
        // state.
        sp->paused = paused;
        target->noteRegistered(Node::kInActions);
        byTarget_[target] = sp;
        order_.push_back(sp);
        e = sp.get();
    } else {
        e = it->second.get();
        if (std::find(e->actions.begin(), e->actions.end(), action) != e->actions.end()) {
            log("ActionManager: the action is already running on this node (clone it to run it twice)");
            return;
        }
    }
    action->retain();
    // Clears the mark left by an earlier removal, without which update would skip a reused action.
    action->markRemoved(false);
    e->actions.push_back(action);
    // Started last, when the action is already listed and retained, so calls back into the manager
    // find it.
    action->startWithTarget(target);
}

// The action leaves the list before stop() runs, so a nested removal cannot detach it twice. The
// release comes last because it may delete the action.
void ActionManager::detach(Entry& e, size_t i, bool stopAction) {
    Action* a = e.actions[i];
    e.actions.erase(e.actions.begin() + long(i));
    a->markRemoved(true);
    // Stopping lets an action restore what it changed (a blink gives back the visibility).
    if (stopAction) a->stop();
    a->release();
}

void ActionManager::compact() {
    if (deadInOrder_ == 0) return;
    order_.erase(std::remove_if(order_.begin(), order_.end(), [](auto& p) { return p->dead; }), order_.end());
    deadInOrder_ = 0;
}

void ActionManager::dropEntry(const Node* t, bool stopActions) {
    auto it = byTarget_.find(t);
    if (it == byTarget_.end()) return;
    // Snapshots in progress still share this entry, and the flag tells them to skip it.
    it->second->dead = true;
    ++deadInOrder_;
    std::vector<Action*> acts;
    // List and map are settled before any stop() runs, so an action added to the node from there
    // gets a fresh entry.
    acts.swap(it->second->actions);
    byTarget_.erase(it);
    for (Action* a : acts) a->markRemoved(true);
    if (stopActions)
        for (Action* a : acts) a->stop();
    for (Action* a : acts) a->release();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* t = action->getOriginalTarget();
    Entry* e = find(t);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i)
        if (e->actions[i] == action) {
            detach(*e, i, true);
            return;
        }
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
    Entry* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i)
        if (e->actions[i]->getTag() == tag) {
            detach(*e, i, true);
            return;
        }
}

void ActionManager::removeAllActionsByTag(int tag, const Node* target) {
    Entry* e = find(target);
    if (!e) return;
    // Goes backwards and checks the index again, since stop() may remove further actions and
    // shorten the list.
    for (size_t i = e->actions.size(); i-- > 0;)
        if (i < e->actions.size() && e->actions[i]->getTag() == tag) detach(*e, i, true);
}

void ActionManager::removeAllActionsFromTarget(const Node* target) { dropEntry(target, true); }

// Releases the actions without stop(), so none gets that call to restore state on the node.
void ActionManager::targetDestroyed(const Node* target) { dropEntry(target, false); }

void ActionManager::removeAllActions() {
    std::vector<std::shared_ptr<Entry>> entries = order_;
    for (auto& e : entries)
        if (!e->dead) dropEntry(e->target, true);
    // Stopping may have started new actions; those go too.
    while (!byTarget_.empty()) dropEntry(byTarget_.begin()->first, false);
    order_.clear();
    deadInOrder_ = 0;
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Entry* e = find(target);
    if (!e) return nullptr;
    for (Action* a : e->actions)
        if (a->getTag() == tag) return a;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Entry* e = find(target);
    return e ? e->actions.size() : 0;
}

void ActionManager::pauseTarget(const Node* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(const Node* target) {
    if (Entry* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt) {
    compact();
    // Snapshot: actions may add, stop or remove actions and nodes while they step.
    std::vector<std::shared_ptr<Entry>> entries = order_;
    // Holds a reference to each action, so one removed during its own step is not deleted while
    // still executing.
    std::vector<RefPtr<Action>> acts;
    for (auto& e : entries) {
        if (e->dead || e->paused || e->actions.empty()) continue;
        // Keeps the node alive until its actions have been stepped, even if one of them removes
        // it.
        RefPtr<Node> keep(e->target);
        acts.assign(e->actions.begin(), e->actions.end());
        for (auto& a : acts) {
            if (e->dead || e->paused) break;
            // An earlier action in this pass may have removed this one.
            if (a->isScheduledForRemoval()) continue;
            a->step(dt);
            // Whoever removed the action has already dealt with stopping it, so completion is not
            // handled again.
            if (a->isScheduledForRemoval() || e->dead) continue;
            if (a->isDone()) {
                a->stop();
                // The position is looked up afresh because step() and stop() may have changed the
                // list; false avoids a second stop().
                for (size_t i = 0; i < e->actions.size(); ++i)
                    if (e->actions[i] == a.get()) {
                        detach(*e, i, false);
                        break;
                    }
            }
        }
        acts.clear();
    }
    // Forget targets that have no actions left (keeps the order list short). A paused entry stays:
    // it remembers the pause for actions run later.
    for (auto& e : entries)
        if (!e->dead && e->actions.empty() && !e->paused) dropEntry(e->target, false);
}

} // namespace eng
