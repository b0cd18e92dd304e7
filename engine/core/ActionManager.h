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
    void removeAllActionsFromTarget(const Node* target);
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
    void dropEntry(const Node* t);
    void detach(Entry& e, size_t i);

    std::vector<std::shared_ptr<Entry>> order_;
    std::unordered_map<const Node*, std::shared_ptr<Entry>> byTarget_;
};

} // namespace eng
