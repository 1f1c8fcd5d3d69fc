#pragma once
// Object: the base of everything a scene holds (scene objects and their components), and Ref<T>,
// the weak handle that game code keeps to them.
//
// A Ref reads as empty once its target has been destroyed (at the end of the frame in which
// destroy() was called), so a component can hold a Ref to another object's component without
// owning it and without ever dangling.
//
// How a Ref knows: every Object holds a slot in one table of generations shared by the whole
// program, and remembers the slot's generation when it took it. Destroying the object moves the
// slot on to the next generation, so every handle that remembers the old one reads as empty; the
// slot is handed to a new object only once the old one's memory is gone. A Ref is a pointer, a
// slot and a generation: copying it touches nothing, and reading it touches one 4-byte entry of a
// table in which the objects of one spawn sit side by side (a shared block per object, as this
// once was, cost a cache miss per Ref read once a few hundred cars drive).
// The table belongs to the main thread, as do the objects (see the engine's one-thread rule).

#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

namespace life_table {
// The generation of each slot. Slot 0 is never handed out, and no generation is 0, so the empty
// Liveness {0, 0} is never alive.
extern std::uint32_t* generations;
std::uint32_t acquire();                    // a free slot, at its current generation
void retire(std::uint32_t slot);            // the object in the slot is dead: next generation
void release(std::uint32_t slot);           // its memory is gone: the slot may be reused
std::size_t slots_in_use();                 // for tests: slots held by objects, dead or alive
}  // namespace life_table

// Whether one object is still alive: a slot of the table and the generation it had when the
// object took it. A plain value, cheap to copy; it stays valid (reading as dead) after the object
// has gone.
struct Liveness {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  bool alive() const { return life_table::generations[slot] == generation; }
};

class Engine;

class Object {
 public:
  Object() : life_{life_table::acquire(), 0} { life_.generation = life_table::generations[life_.slot]; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() {
    if (life_.alive()) life_table::retire(life_.slot);
    life_table::release(life_.slot);
  }

  // False from the moment the engine has destroyed the object.
  bool alive() const { return life_.alive(); }
  Liveness liveness() const { return life_; }

 private:
  friend class Engine;
  void expire() {
    if (life_.alive()) life_table::retire(life_.slot);
  }
  Liveness life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? static_cast<const Object*>(p)->liveness() : Liveness{}) {}
  Ref(T& p) : Ref(&p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : ptr_(other.get()), life_(ptr_ ? other.liveness() : Liveness{}) {}

  // The target, or nullptr once it has been destroyed (or when the handle was never set).
  T* get() const { return life_.alive() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() {
    ptr_ = nullptr;
    life_ = {};
  }
  Liveness liveness() const { return life_; }

 private:
  T* ptr_ = nullptr;
  Liveness life_;
};

}  // namespace engine
