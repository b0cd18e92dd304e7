#include "engine/base/Ref.h"

namespace eng {

void AutoreleasePool::drain() {
    if (draining_) return;
    draining_ = true;
    // Releasing may run destructors that autorelease further objects; loop until empty.
    while (!objects_.empty()) {
        releasing_.swap(objects_);
        for (Ref* r : releasing_) r->release();
        releasing_.clear();
    }
    draining_ = false;
}

} // namespace eng
