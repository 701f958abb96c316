// stage: reference counting.
//
// Owns: the intrusive count shared by nodes, actions and emitters.
// Does not: collect cycles or run on other threads (everything lives on the main thread).
// Who frees what: an object is deleted when the last Ref<T> to it goes away. A parent
// keeps Ref<T> to its children; game code keeps plain pointers to what it added.
#pragma once

#include <cstdint>
#include <utility>

namespace stage {

// Base of every counted engine object. Starts at a count of 0; the first Ref takes it to 1.
class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted() = default;

  void retain() { ++refCount_; }
  void release() {
    if (--refCount_ == 0) delete this;
  }
  int32_t refCount() const { return refCount_; }

 private:
  int32_t refCount_ = 0;
};

// Owning handle to a RefCounted object (like a shared pointer with the count inside).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : p_(p) {
    if (p_) p_->retain();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
  ~Ref() { reset(); }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Ref& o) const { return p_ == o.p_; }

 private:
  T* p_ = nullptr;
};

// Makes a new counted object and hands out its first reference.
template <class T, class... Args>
Ref<T> make(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace stage
