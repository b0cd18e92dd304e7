#include "engine/base/Ref.h"

namespace eng {

Ref* Ref::autorelease() {
    AutoreleasePool::instance().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::instance() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::drain() {
    if (draining_) return;
    draining_ = true;
    // Releasing may run destructors that autorelease further objects; loop until empty.
    while (!objects_.empty()) {
        std::vector<Ref*> batch;
        batch.swap(objects_);
        for (Ref* r : batch) r->release();
    }
    draining_ = false;
}

} // namespace eng
