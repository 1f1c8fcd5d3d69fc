#include "engine/core/ref.h"

#include <cassert>

namespace engine::life_table {

namespace {
// Never freed: objects held in statics may die after every other static of the program.
struct Table {
  std::vector<std::uint32_t> generations{1};  // slot 0: never handed out
  std::vector<std::uint32_t> free_slots;
  std::size_t in_use = 0;
};
Table& table() {
  static Table* t = new Table;
  return *t;
}
}  // namespace

// Until the first object, slot 0 alone (constant-initialised, so that an empty Ref read before
// main finds it).
namespace {
std::uint32_t g_slot_zero = 1;
}
std::uint32_t* generations = &g_slot_zero;

std::uint32_t acquire() {
  Table& t = table();
  ++t.in_use;
  if (!t.free_slots.empty()) {
    // The most recently freed first: a spawn after a destroy fills the same stretch of the table.
    const std::uint32_t slot = t.free_slots.back();
    t.free_slots.pop_back();
    return slot;
  }
  t.generations.push_back(1);
  generations = t.generations.data();
  return static_cast<std::uint32_t>(t.generations.size() - 1);
}

void retire(std::uint32_t slot) {
  assert(slot != 0);
  std::uint32_t& g = table().generations[slot];
  if (++g == 0) g = 1;  // after four billion lives of one slot: never the empty generation
}

void release(std::uint32_t slot) {
  Table& t = table();
  --t.in_use;
  t.free_slots.push_back(slot);
}

std::size_t slots_in_use() { return table().in_use; }

}  // namespace engine::life_table
