#include "platform/core/Object.h"

#include <vector>

namespace km {
namespace {
struct HandleTable {
  std::vector<Object*> objects;
  std::vector<uint32_t> generations;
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
    index_ = static_cast<uint32_t>(table.objects.size());
    table.objects.push_back(nullptr);
    table.generations.push_back(1);
  }
  table.objects[index_] = this;
  generation_ = table.generations[index_];
  ++table.live;
}

Object::~Object() {
  HandleTable& table = Table();
  table.objects[index_] = nullptr;
  ++table.generations[index_];
  table.freeSlots.push_back(index_);
  --table.live;
}

namespace detail {
Object* LookupHandle(uint32_t index, uint32_t generation) {
  HandleTable& table = Table();
  if (index >= table.objects.size() || table.generations[index] != generation) return nullptr;
  return table.objects[index];
}
size_t LiveObjectCount() { return Table().live; }
}  // namespace detail

}  // namespace km
