#pragma once
#include "engine/core/Node.h"

namespace eng {

// The root of what is drawn. Covers the visible area; positioned by its lower-left corner.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

// A full-screen container: positioned by its lower-left corner, pivots about its centre.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

} // namespace eng
