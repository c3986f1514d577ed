#pragma once
// A Node is an object in the scene: a name, an active flag (its own, and effective through its
// parents), a layer, ordered children, a transform and the behaviours attached to it.
// Nodes are owned by their parent (roots by the World); hold them with Ref<Node>.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {

class World;

class Node final : public Object {
 public:
  ~Node() override;

  World& GetWorld() const { return *world_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name);
  int Layer() const { return layer_; }
  void SetLayer(int layer);
  void SetLayerRecursive(int layer);
  // Counts layer changes of every node, so that lists kept by layer know when to look again.
  static uint64_t LayerRevision();

  // --- activity --------------------------------------------------------------
  bool ActiveSelf() const { return activeSelf_; }
  // Kept as a flag, refreshed below a node whenever its own flag or its parent changes.
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // --- hierarchy -------------------------------------------------------------
  Node* Parent() const { return parent_; }
  Node* Root();
  // Moves under a new parent (nullptr: a root). keepWorldPose keeps where it is on screen.
  void SetParent(Node* parent, bool keepWorldPose = true);
  size_t ChildCount() const { return children_.size(); }
  Node* Child(size_t i) const { return children_[i].get(); }
  std::vector<Node*> Children() const;
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
  // A direct child by name, or a path of names separated by '/'.
  Node* FindChild(const std::string& path) const;
  bool IsChildOf(const Node* ancestor) const;
  Node* CreateChild(std::string name);
  // Changes whenever a child comes, goes, changes places among its siblings or is renamed: what
  // is kept about a node's children (a path through its waypoints) knows when to look again.
  uint64_t ChildrenRevision() const { return childrenRevision_; }

  // --- transform: local ----------------------------------------------------------
  const vec3& LocalPosition() const { return localPosition_; }
  const quat& LocalRotation() const { return localRotation_; }
  const vec3& LocalScale() const { return localScale_; }
  void SetLocalPosition(const vec3& p);
  void SetLocalRotation(const quat& r);
  void SetLocalScale(const vec3& s);
  void SetLocalEuler(const vec3& degrees);
  vec3 LocalEuler() const;
  void SetLocalPose(const vec3& p, const quat& r);

  // --- transform: world ----------------------------------------------------------
  vec3 Position() const;
  quat Rotation() const;
  vec3 LossyScale() const;
  void SetPosition(const vec3& p);
  void SetRotation(const quat& r);
  void SetPose(const vec3& p, const quat& r);
  vec3 Euler() const;
  void SetEuler(const vec3& degrees);
  vec3 Forward() const { return Rotation() * kForward; }
  vec3 Right() const { return Rotation() * kRight; }
  vec3 Up() const { return Rotation() * kUp; }
  const mat4& LocalToWorld() const;
  const mat4& WorldToLocal() const;
  vec3 TransformPoint(const vec3& p) const;
  vec3 InverseTransformPoint(const vec3& p) const;
  vec3 TransformDirection(const vec3& d) const;         // rotation only
  vec3 InverseTransformDirection(const vec3& d) const;  // rotation only
  vec3 TransformVector(const vec3& v) const;            // rotation and scale
  void LookAt(const vec3& target, const vec3& up = kUp);
  void Translate(const vec3& worldDelta) { SetPosition(Position() + worldDelta); }
  void Rotate(const quat& localDelta) { SetLocalRotation(localRotation_ * localDelta); }

  // --- behaviours ------------------------------------------------------------
  template <class T, class... Args>
  T* Add(Args&&... args);
  template <class T> T* Get() const;
  template <class T> std::vector<T*> GetAll() const;
  template <class T> T* GetInChildren(bool includeInactive = false) const;
  template <class T> std::vector<T*> GetAllInChildren(bool includeInactive = false) const;
  template <class T> T* GetInParent() const;
  template <class T> T* GetOrAdd() { T* t = Get<T>(); return t ? t : Add<T>(); }
  const std::vector<std::unique_ptr<Behaviour>>& Behaviours() const { return behaviours_; }

 private:
  friend class World;
  explicit Node(World* world, std::string name);
  void MarkDirty();
  void UpdateWorld() const;
  // Sets the hierarchy flag of this node and everything below from the parent's flag.
  void RefreshActiveInHierarchy(bool parentActive);
  void AttachBehaviour(std::unique_ptr<Behaviour> behaviour, uint8_t hooks);
  template <class T, class Fn> void VisitChildren(bool includeInactive, Fn&& fn) const;

  World* world_;
  std::string name_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool keepAcrossLoads_ = false;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  uint64_t childrenRevision_ = 0;
  std::vector<std::unique_ptr<Behaviour>> behaviours_;
  // What Get<T> found here (or that nothing was), by type: game code asks a node for its parts
  // many times a step, and each part that is not the one asked for costs a dear cast. Forgotten
  // whenever a part comes or goes.
  struct FoundPart {
    size_t type;
    void* part;
  };
  mutable std::vector<FoundPart> found_;

  vec3 localPosition_{0};
  quat localRotation_{1, 0, 0, 0};
  vec3 localScale_{1};
  mutable bool worldDirty_ = true;
  mutable mat4 localToWorld_{1};
  // The inverse of localToWorld_, made when first asked for since it changed: a parent that
  // stays put (a railway, a street) places moving children without inverting its matrix each time.
  mutable std::unique_ptr<mat4> worldToLocal_;
  mutable bool inverseStale_ = true;
  mutable quat worldRotation_{1, 0, 0, 0};
};

// --- templates ---------------------------------------------------------------------

namespace detail {
template <class T>
constexpr uint8_t HookBitsOf() {
  uint8_t bits = 0;
  if constexpr (!std::is_same_v<decltype(&T::Tick), decltype(&Behaviour::Tick)>) bits |= 1;
  if constexpr (!std::is_same_v<decltype(&T::PhysicsTick), decltype(&Behaviour::PhysicsTick)>) bits |= 2;
  if constexpr (!std::is_same_v<decltype(&T::LateTick), decltype(&Behaviour::LateTick)>) bits |= 4;
  return bits;
}
}  // namespace detail

template <class T, class... Args>
T* Node::Add(Args&&... args) {
  static_assert(std::is_base_of_v<Behaviour, T>, "Node::Add takes a Behaviour");
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = owned.get();
  AttachBehaviour(std::move(owned), detail::HookBitsOf<T>());
  return raw;
}

namespace detail {
size_t NextPartTypeSlot();
template <class T>
size_t PartTypeSlot() {
  static const size_t slot = NextPartTypeSlot();
  return slot;
}
}  // namespace detail

template <class T>
T* Node::Get() const {
  const size_t type = detail::PartTypeSlot<T>();
  for (const FoundPart& f : found_)
    if (f.type == type) return static_cast<T*>(f.part);
  T* found = nullptr;
  for (auto& b : behaviours_)
    if (!b->destroyed_)
      if ((found = dynamic_cast<T*>(b.get()))) break;
  found_.push_back({type, const_cast<std::remove_const_t<T>*>(found)});
  return found;
}

template <class T>
std::vector<T*> Node::GetAll() const {
  std::vector<T*> out;
  for (auto& b : behaviours_)
    if (!b->destroyed_)
      if (T* t = dynamic_cast<T*>(b.get())) out.push_back(t);
  return out;
}

template <class T, class Fn>
void Node::VisitChildren(bool includeInactive, Fn&& fn) const {
  if (!includeInactive && !activeSelf_) return;
  fn(*this);
  for (auto& c : children_) c->VisitChildren<T>(includeInactive, fn);
}

template <class T>
T* Node::GetInChildren(bool includeInactive) const {
  if (!includeInactive && !ActiveInHierarchy()) return nullptr;
  T* found = nullptr;
  VisitChildren<T>(includeInactive, [&](const Node& n) {
    if (!found) found = n.Get<T>();
  });
  return found;
}

template <class T>
std::vector<T*> Node::GetAllInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !ActiveInHierarchy()) return out;
  VisitChildren<T>(includeInactive, [&](const Node& n) {
    for (T* t : n.GetAll<T>()) out.push_back(t);
  });
  return out;
}

template <class T>
T* Node::GetInParent() const {
  for (const Node* n = this; n; n = n->parent_)
    if (T* t = n->Get<T>()) return t;
  return nullptr;
}

template <class T>
T* Behaviour::Get() const {
  return node_->Get<T>();
}

}  // namespace km
