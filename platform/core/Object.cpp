/*
 * Hands each object a slot in one shared table and takes it back on destruction. The constructor
 * reuses the most recently freed slot before growing the table.
 */
#include "platform/core/Object.h"

#include <vector>

namespace km {
namespace detail {
const HandleSlot* g_handleSlots = nullptr;
uint32_t g_handleSlotCount = 0;
}  // namespace detail

namespace {
struct HandleTable {
  std::vector<detail::HandleSlot> slots;
  std::vector<uint32_t> freeSlots;
  size_t live = 0;
};
HandleTable& Table() {
  static HandleTable table;
  return table;
}
}  // namespace

Object::Object() {
  HandleTable& table = Table();
  if (!table.freeSlots.empty()) {
    index_ = table.freeSlots.back();
    table.freeSlots.pop_back();
  } else {
    index_ = static_cast<uint32_t>(table.slots.size());
    table.slots.push_back({nullptr, 1});
    // Growing can move the array, so the pointer that handle lookups read must be refreshed here;
    // reusing a slot moves nothing.
    detail::g_handleSlots = table.slots.data();
    detail::g_handleSlotCount = static_cast<uint32_t>(table.slots.size());
  }
  table.slots[index_].object = this;
  generation_ = table.slots[index_].generation;
  ++table.live;
}

Object::~Object() {
  HandleTable& table = Table();
  table.slots[index_].object = nullptr;
  // A slot freed at generation 1 becomes 2, which its next object takes, so handles holding 1 stop
  // matching.
  ++table.slots[index_].generation;
  table.freeSlots.push_back(index_);
  --table.live;
}

namespace detail {
size_t LiveObjectCount() { return Table().live; }
}  // namespace detail

}  // namespace km
