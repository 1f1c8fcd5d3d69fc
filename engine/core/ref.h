#pragma once
// Object: the base of everything a scene holds (scene objects and their components), and Ref<T>,
// the weak handle that game code keeps to them.
//
// A Ref reads as empty once its target has been destroyed (at the end of the frame in which
// destroy() was called), so a component can hold a Ref to another object's component without
// owning it and without ever dangling.

#include <cstdint>
#include <memory>
#include <type_traits>

namespace engine {

struct Liveness {
  bool alive = true;
};

class Engine;

class Object {
 public:
  Object() : life_(std::make_shared<Liveness>()) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->alive = false; }

  // False from the moment the engine has destroyed the object.
  bool alive() const { return life_->alive; }
  const std::shared_ptr<Liveness>& liveness() const { return life_; }

 private:
  friend class Engine;
  void expire() { life_->alive = false; }
  std::shared_ptr<Liveness> life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? static_cast<const Object*>(p)->liveness() : nullptr) {}
  Ref(T& p) : Ref(&p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : ptr_(other.get()), life_(other.get() ? other.liveness() : nullptr) {}

  // The target, or nullptr once it has been destroyed (or when the handle was never set).
  T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() {
    ptr_ = nullptr;
    life_.reset();
  }
  const std::shared_ptr<Liveness>& liveness() const { return life_; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<Liveness> life_;
};

}  // namespace engine
