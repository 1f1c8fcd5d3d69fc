#pragma once
// VKTEvent: a multicast list of handlers shared by every car (the controller's static events).
// Adding and removing a handler is atomic with respect to raising, so a handler may be added or
// removed from any thread and from inside another handler; raising runs a snapshot of the list
// taken at the moment of the call. An event with no handler is not raised at all.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <class Handler>
class VKTEvent {
 public:
  // Names one added handler for remove(); 0 is never given out.
  using Token = std::uint64_t;

  Token add(Handler h) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Token t = next_++;
    // Copy on write: a raise in progress keeps the list it started with.
    auto next = std::make_shared<List>(list_ ? *list_ : List{});
    next->emplace_back(t, std::move(h));
    list_ = std::move(next);
    return t;
  }
  // Removing an unknown or already removed token does nothing.
  void remove(Token t) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!list_) return;
    auto next = std::make_shared<List>();
    for (const auto& e : *list_)
      if (e.first != t) next->push_back(e);
    list_ = next->empty() ? nullptr : std::move(next);
  }
  bool has_handlers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_ != nullptr;
  }
  std::size_t handler_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_ ? list_->size() : 0;
  }
  // Calls every handler in the order added; false (and nothing called) when there is none.
  template <class... Args>
  bool raise(Args&&... args) const {
    std::shared_ptr<const List> snapshot;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      snapshot = list_;
    }
    if (!snapshot) return false;
    for (const auto& e : *snapshot) e.second(args...);
    return true;
  }

 private:
  using List = std::vector<std::pair<Token, Handler>>;
  mutable std::mutex mutex_;
  std::shared_ptr<const List> list_;  // null while empty
  Token next_ = 1;
};
