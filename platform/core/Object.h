#pragma once
// Every scene object (nodes and behaviours) is an Object. Objects are reached from other
// objects only through Ref<T>: a weak handle carrying the slot index and the generation the
// object had when the handle was made. Destroying an object bumps its slot's generation, so
// every handle to it reads as empty from then on, and a reused slot never revives old handles.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace km {

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t HandleIndex() const { return index_; }
  uint32_t HandleGeneration() const { return generation_; }
  // True from the moment destruction was requested until the object is gone.
  bool IsBeingDestroyed() const { return destroyRequested_; }

 private:
  friend class World;
  friend class Node;
  uint32_t index_;
  uint32_t generation_;
  bool destroyRequested_ = false;
};

namespace detail {
// Every object's slot. Handles are followed everywhere, many thousand times a frame: a lookup is
// a bounds check and two loads from one place, not a call.
struct HandleSlot {
  Object* object;
  uint32_t generation;
};
extern const HandleSlot* g_handleSlots;
extern uint32_t g_handleSlotCount;
inline Object* LookupHandle(uint32_t index, uint32_t generation) {
  if (index >= g_handleSlotCount) return nullptr;
  const HandleSlot& slot = g_handleSlots[index];
  return slot.generation == generation ? slot.object : nullptr;
}
size_t LiveObjectCount();
}  // namespace detail

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) {
    if (object) {
      index_ = object->HandleIndex();
      generation_ = object->HandleGeneration();
    }
  }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}

  T* Get() const {
    if (index_ == kNone) return nullptr;
    return static_cast<T*>(detail::LookupHandle(index_, generation_));
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& other) const { return Get() == other.Get(); }
  bool operator==(const T* other) const { return Get() == other; }
  void Reset() { index_ = kNone; }

 private:
  static constexpr uint32_t kNone = 0xffffffffu;
  uint32_t index_ = kNone;
  uint32_t generation_ = 0;
};

}  // namespace km
