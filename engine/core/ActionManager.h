// Runs the actions of every node. Targets are kept in the order they first got an action, so a
// replay with the same input steps actions in the same order.
#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace eng {

class Action;
class Node;

class ActionManager {
public:
    ~ActionManager();
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, const Node* target);
    void removeAllActionsByTag(int tag, const Node* target);
    // Stops (stop() is called on each) and removes the target's actions.
    void removeAllActionsFromTarget(const Node* target);
    // The target is being destroyed: its actions are dropped without stop(), which would touch it.
    void targetDestroyed(const Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);
    void update(float dt);

private:
    struct Entry {
        Node* target = nullptr;
        std::vector<Action*> actions; // retained
        bool paused = false;
        bool dead = false;
    };
    Entry* find(const Node* t) const;
    void dropEntry(const Node* t, bool stopActions);
    void detach(Entry& e, size_t i, bool stopAction);
    void compact();

    // Dead entries stay in order_ until the next compaction (dropping one is O(1)).
    std::vector<std::shared_ptr<Entry>> order_;
    size_t deadInOrder_ = 0;
    std::unordered_map<const Node*, std::shared_ptr<Entry>> byTarget_;
};

} // namespace eng
