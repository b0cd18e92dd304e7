// Intrusive reference counting with a per-frame autorelease pool.
// Objects returned by create() are autoreleased: they live until the end of the frame unless
// somebody (a parent node, a retaining list) keeps them. That also makes it safe for a node to
// remove itself from inside its own callback: the caller retains it for the duration of the call.
#pragma once
#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace eng {

class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() = default;

    void retain() { ++refCount_; }
    void release() {
        assert(refCount_ > 0);
        if (--refCount_ == 0) delete this;
    }
    inline Ref* autorelease();
    int getReferenceCount() const { return refCount_; }

private:
    int refCount_ = 1;
};

// Objects autoreleased during a frame; drained by the director at the end of each step.
class AutoreleasePool {
public:
    static AutoreleasePool& instance() {
        static AutoreleasePool pool;
        return pool;
    }
    void add(Ref* r) { objects_.push_back(r); }
    void drain();
    size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
    std::vector<Ref*> releasing_; // the batch being released (its room is kept for the next)
    bool draining_ = false;
};

// Inline: a battle frame autoreleases hundreds of nodes.
Ref* Ref::autorelease() {
    AutoreleasePool::instance().add(this);
    return this;
}

// Smart pointer over Ref: retains on copy, releases on destruction.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }
    RefPtr(const RefPtr& o) : p_(o.p_) { if (p_) p_->retain(); }
    RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U>
    RefPtr(const RefPtr<U>& o) : p_(o.get()) { if (p_) p_->retain(); }
    ~RefPtr() { if (p_) p_->release(); }
    RefPtr& operator=(const RefPtr& o) { reset(o.p_); return *this; }
    RefPtr& operator=(RefPtr&& o) noexcept {
        if (this != &o) { if (p_) p_->release(); p_ = o.p_; o.p_ = nullptr; }
        return *this;
    }
    RefPtr& operator=(T* p) { reset(p); return *this; }
    void reset(T* p = nullptr) {
        if (p) p->retain();
        if (p_) p_->release();
        p_ = p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }
    bool operator==(const T* p) const { return p_ == p; }

private:
    T* p_ = nullptr;
};

// Helper for the create()/init() pattern: allocates, runs init, autoreleases; null when init fails.
template <class T, class... Args>
T* createAndInit(Args&&... args) {
    T* obj = new T();
    if (obj->init(std::forward<Args>(args)...)) {
        obj->autorelease();
        return obj;
    }
    delete obj;
    return nullptr;
}

// A vector that keeps every element retained (elements outlive their removal from the scene).
template <class T>
class RefVector {
public:
    RefVector() = default;
    RefVector(const RefVector& o) : v_(o.v_) { for (T* p : v_) p->retain(); }
    RefVector& operator=(const RefVector& o) {
        if (this != &o) { RefVector tmp(o); std::swap(v_, tmp.v_); }
        return *this;
    }
    ~RefVector() { clear(); }
    void reserve(size_t n) { v_.reserve(n); }
    void pushBack(T* p) { p->retain(); v_.push_back(p); }
    size_t size() const { return v_.size(); }
    bool empty() const { return v_.empty(); }
    T* at(size_t i) const { return v_[i]; }
    T* operator[](size_t i) const { return v_[i]; }
    T* back() const { return v_.back(); }
    T* const* data() const { return v_.data(); }
    bool contains(T* p) const { for (T* q : v_) if (q == p) return true; return false; }
    long getIndex(T* p) const {
        for (size_t i = 0; i < v_.size(); ++i) if (v_[i] == p) return long(i);
        return -1;
    }
    void eraseObject(T* p) {
        for (size_t i = 0; i < v_.size(); ++i)
            if (v_[i] == p) { erase(i); return; }
    }
    void erase(size_t i) { T* p = v_[i]; v_.erase(v_.begin() + long(i)); p->release(); }
    // Removal used by actor lists: swap with the last element and pop.
    void swapRemove(size_t i) {
        T* p = v_[i];
        v_[i] = v_.back();
        v_.pop_back();
        p->release();
    }
    void popBack() { T* p = v_.back(); v_.pop_back(); p->release(); }
    void clear() {
        std::vector<T*> old;
        old.swap(v_);
        for (T* p : old) p->release();
    }
    typename std::vector<T*>::const_iterator begin() const { return v_.begin(); }
    typename std::vector<T*>::const_iterator end() const { return v_.end(); }

private:
    std::vector<T*> v_;
};

} // namespace eng
