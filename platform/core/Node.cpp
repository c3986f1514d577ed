/*
 * Keeps the scene tree: ownership, activity flags, transforms and attached behaviours. The local
 * pose is the source of truth; its setters mark the subtree dirty, and the next world read
 * recomputes from the parent down. World setters convert into the parent's space and go through
 * the local ones. Activity changes first refresh the flags of the whole subtree, then leave it to
 * World to pass the change on. Revision counters tell holders of cached lists that layers or
 * children changed.
 */
#include "platform/core/Node.h"

#include <algorithm>

#include "platform/core/World.h"

namespace km {

Node::Node(World* world, std::string name) : world_(world), name_(std::move(name)) {}
Node::~Node() = default;

namespace {
uint64_t g_layerRevision = 0;
}

uint64_t Node::LayerRevision() { return g_layerRevision; }

void Node::SetName(std::string name) {
  name_ = std::move(name);
  if (parent_) ++parent_->childrenRevision_;
}

void Node::SetLayer(int layer) {
  // Setting the same layer again leaves the shared revision alone, so lists kept by layer are not
  // rebuilt for nothing.
  if (layer_ == layer) return;
  layer_ = layer;
  ++g_layerRevision;
}

void Node::SetLayerRecursive(int layer) {
  SetLayer(layer);
  for (auto& c : children_) c->SetLayerRecursive(layer);
}

void Node::RefreshActiveInHierarchy(bool parentActive) {
  // A child switched off by its own flag stays inactive when its parent comes back on.
  activeInHierarchy_ = parentActive && activeSelf_;
  for (auto& c : children_) c->RefreshActiveInHierarchy(activeInHierarchy_);
}

void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  bool was = activeInHierarchy_;
  activeSelf_ = active;
  // The whole subtree reads its new state before any OnEnable/OnDisable runs below.
  RefreshActiveInHierarchy(!parent_ || parent_->activeInHierarchy_);
  // Under an inactive parent only the node's own flag changes; its effective state does not, so
  // World hears nothing.
  if (was != activeInHierarchy_) world_->PropagateActivation(this, activeInHierarchy_);
}

Node* Node::Root() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

void Node::SetParent(Node* parent, bool keepWorldPose) {
  // Moving under itself or one of its own descendants would make a cycle that owns itself, so such
  // calls do nothing.
  if (parent == parent_ || parent == this || (parent && parent->IsChildOf(this))) return;
  // Read before relinking, since these values depend on the old parent.
  vec3 worldPos = Position();
  quat worldRot = Rotation();
  vec3 worldScale = LossyScale();
  bool wasActive = ActiveInHierarchy();

  // Owns the node between the two lists; erasing its entry without moving it out first would
  // destroy the node.
  std::unique_ptr<Node> self;
  if (parent_) {
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
    self = std::move(*it);
    siblings.erase(it);
    ++parent_->childrenRevision_;
  } else {
    self = world_->DetachRoot(this);
  }
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(std::move(self));
    ++parent->childrenRevision_;
  } else {
    world_->AdoptRoot(std::move(self));
  }

  if (keepWorldPose) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    vec3 parentScale = parent ? parent->LossyScale() : vec3(1);
    // Divides by the parent's size per axis, then puts its sign back: world scale 6 under a parent
    // at -2 gives -3. The small constants avoid dividing by zero and make a zero scale count as
    // positive.
    SetLocalScale(worldScale / glm::max(glm::abs(parentScale), vec3(1e-6f)) * glm::sign(parentScale + vec3(1e-12f)));
  } else {
    // The local pose is unchanged, but the cached world matrix still belongs to the old parent.
    MarkDirty();
  }
  RefreshActiveInHierarchy(!parent || parent->activeInHierarchy_);
  bool nowActive = activeInHierarchy_;
  if (wasActive != nowActive) world_->PropagateActivation(this, nowActive);
}

std::vector<Node*> Node::Children() const {
  std::vector<Node*> out;
  out.reserve(children_.size());
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

int Node::SiblingIndex() const {
  if (!parent_) {
    auto& roots = world_->RootList();
    for (size_t i = 0; i < roots.size(); ++i)
      if (roots[i].get() == this) return static_cast<int>(i);
    return 0;
  }
  for (size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Node::SetSiblingIndex(int index) {
  if (!parent_) {
    auto self = world_->DetachRoot(this);
    world_->AdoptRoot(std::move(self), index);
    return;
  }
  auto& siblings = parent_->children_;
  int from = SiblingIndex();
  auto self = std::move(siblings[from]);
  siblings.erase(siblings.begin() + from);
  // The index counts places after the node is taken out: in A B C D, moving A to 2 gives B C A D.
  // Out-of-range values go to the nearest end.
  int to = std::clamp(index, 0, static_cast<int>(siblings.size()));
  siblings.insert(siblings.begin() + to, std::move(self));
  ++parent_->childrenRevision_;
}

Node* Node::FindChild(const std::string& path) const {
  size_t slash = path.find('/');
  std::string head = path.substr(0, slash);
  for (auto& c : children_) {
    if (c->name_ != head || c->destroyRequested_) continue;
    if (slash == std::string::npos) return c.get();
    // Siblings may share a name, so when one branch lacks the rest of the path the search goes on
    // with the next match.
    if (Node* deeper = c->FindChild(path.substr(slash + 1))) return deeper;
  }
  return nullptr;
}

bool Node::IsChildOf(const Node* ancestor) const {
  // Starts at the parent, so a node is not a child of itself.
  for (const Node* n = parent_; n; n = n->parent_)
    if (n == ancestor) return true;
  return false;
}

Node* Node::CreateChild(std::string name) { return world_->CreateNode(std::move(name), this); }

// --- transform -----------------------------------------------------------------------

void Node::MarkDirty() {
  // A dirty node's descendants are all dirty already (computing one needs its parent clean).
  if (worldDirty_) return;
  worldDirty_ = true;
  for (auto& c : children_) c->MarkDirty();
}

void Node::UpdateWorld() const {
  if (!worldDirty_) return;
  // Translation × rotation × scale written out: the same numbers as the three matrix products,
  // without the products (this runs for every moved node every frame).
  glm::mat3 r = glm::mat3_cast(localRotation_);
  // Each rotation column is multiplied by the scale of its own axis, which is what rotation ×
  // scale comes to.
  mat4 local(vec4(r[0] * localScale_.x, 0), vec4(r[1] * localScale_.y, 0), vec4(r[2] * localScale_.z, 0),
             vec4(localPosition_, 1));
  if (parent_) {
    // Asking the parent cleans it first, up to the root, which keeps the rule MarkDirty's early
    // return depends on: a clean node has no dirty ancestor.
    localToWorld_ = parent_->LocalToWorld() * local;
    worldRotation_ = glm::normalize(parent_->Rotation() * localRotation_);
  } else {
    localToWorld_ = local;
    worldRotation_ = localRotation_;
  }
  worldDirty_ = false;
  inverseStale_ = true;
}

void Node::SetLocalPosition(const vec3& p) { localPosition_ = p; MarkDirty(); }
void Node::SetLocalRotation(const quat& r) { localRotation_ = glm::normalize(r); MarkDirty(); }
void Node::SetLocalScale(const vec3& s) { localScale_ = s; MarkDirty(); }
void Node::SetLocalEuler(const vec3& degrees) { SetLocalRotation(km::Euler(degrees)); }
vec3 Node::LocalEuler() const { return EulerAngles(localRotation_); }
void Node::SetLocalPose(const vec3& p, const quat& r) {
  localPosition_ = p;
  localRotation_ = glm::normalize(r);
  MarkDirty();
}

const mat4& Node::LocalToWorld() const {
  UpdateWorld();
  return localToWorld_;
}
const mat4& Node::WorldToLocal() const {
  // Has to come before the stale check, because recomputing the world matrix is what sets
  // inverseStale_.
  const mat4& toWorld = LocalToWorld();
  if (!worldToLocal_) worldToLocal_ = std::make_unique<mat4>();
  if (inverseStale_) {
    *worldToLocal_ = glm::inverse(toWorld);
    inverseStale_ = false;
  }
  return *worldToLocal_;
}

vec3 Node::Position() const { return vec3(LocalToWorld()[3]); }
quat Node::Rotation() const {
  UpdateWorld();
  return worldRotation_;
}
vec3 Node::LossyScale() const {
  // Multiplies scales axis by axis and ignores rotations, so it is only approximate for a turned
  // child under an unevenly scaled parent.
  vec3 s = localScale_;
  for (const Node* n = parent_; n; n = n->parent_) s *= n->localScale_;
  return s;
}

void Node::SetPosition(const vec3& p) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}
void Node::SetRotation(const quat& r) {
  // Undoes the parent's rotation so that parent × local gives r: under a parent at yaw 90, a
  // wanted yaw of 120 is stored as 30.
  SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * r : r);
}
void Node::SetPose(const vec3& p, const quat& r) {
  SetPosition(p);
  SetRotation(r);
}
vec3 Node::Euler() const { return EulerAngles(Rotation()); }
void Node::SetEuler(const vec3& degrees) { SetRotation(km::Euler(degrees)); }

vec3 Node::TransformPoint(const vec3& p) const { return vec3(LocalToWorld() * vec4(p, 1)); }
vec3 Node::InverseTransformPoint(const vec3& p) const { return vec3(WorldToLocal() * vec4(p, 1)); }
vec3 Node::TransformDirection(const vec3& d) const { return Rotation() * d; }
vec3 Node::InverseTransformDirection(const vec3& d) const { return glm::inverse(Rotation()) * d; }
// A w of 0 leaves out the translation.
vec3 Node::TransformVector(const vec3& v) const { return vec3(LocalToWorld() * vec4(v, 0)); }

void Node::LookAt(const vec3& target, const vec3& up) {
  vec3 d = target - Position();
  // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it was.
  if (glm::dot(d, d) > 1e-12f) SetRotation(LookRotation(d, up));
}

// --- behaviours --------------------------------------------------------------------

size_t detail::NextPartTypeSlot() {
  // PartTypeSlot keeps the number it gets here in a static per type, so each type takes one slot,
  // in order of first use.
  static size_t next = 0;
  return next++;
}

void Node::AttachBehaviour(std::unique_ptr<Behaviour> behaviour, uint8_t hooks) {
  Behaviour* b = behaviour.get();
  b->node_ = this;
  b->hooks_ = hooks;
  behaviours_.push_back(std::move(behaviour));
  // The cache also remembers types that were not found, so it must be emptied before OnCreate,
  // which may ask for this very part.
  found_.clear();
  world_->RegisterBehaviour(b);
  // On an inactive node OnCreate does not run here, and the behaviour stays registered but not
  // created.
  if (ActiveInHierarchy() && !destroyRequested_) {
    // Set before the call, so whatever OnCreate sets off already sees the behaviour as created.
    b->created_ = true;
    b->OnCreate();
    // OnCreate may have disabled or destroyed it.
    if (b->enabled_ && !b->destroyed_ && !b->live_ && ActiveInHierarchy()) world_->ActivateBehaviour(b);
  }
}

}  // namespace km
