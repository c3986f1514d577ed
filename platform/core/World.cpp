// The World: scene graph ownership, the behaviour lifecycle and the frame.
//
// Sections: construction · nodes and destruction · activation · queries · scenes ·
// the frame · routines · systems · shorthands.
#include "platform/core/World.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Scenes.h"

namespace km {

namespace {
// The world behind World::Current() and the free functions at the end; null when there is none.
World* g_current = nullptr;
}

// --- construction ----------------------------------------------------------------------

World::World() {
  if (g_current) LogWarning("a second World was created; the newest one is now current");
  g_current = this;
}

World::~World() {
  // Coroutine frames go first, so the locals in them are destroyed while the nodes they may point
  // to still exist.
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  while (!roots_.empty()) DestroyNodeNow(roots_.back().get());
  // Holds bare pointers to the systems, so it is emptied before they are freed; SortedSystems is
  // empty from here on.
  systemOrder_.clear();
  // One by one, each let go before it is destroyed: a system's teardown that looks another up
  // finds it alive or not at all.
  for (auto& system : systems_) system.reset();
  systems_.clear();
  // An older world that dies after a newer one took over leaves the newer one current.
  if (g_current == this) g_current = nullptr;
}

World* World::Current() { return g_current; }

// --- nodes and destruction ---------------------------------------------------------------

Node* World::CreateNode(std::string name, Node* parent) {
  std::unique_ptr<Node> node(new Node(this, std::move(name)));
  Node* raw = node.get();
  if (parent) {
    raw->parent_ = parent;
    // A node made under an inactive parent starts inactive as well.
    raw->activeInHierarchy_ = parent->activeInHierarchy_;
    parent->children_.push_back(std::move(node));
    ++parent->childrenRevision_;
  } else {
    roots_.push_back(std::move(node));
  }
  return raw;
}

std::vector<Node*> World::Roots() const {
  std::vector<Node*> out;
  for (auto& r : roots_) out.push_back(r.get());
  return out;
}

size_t World::NodeCount() const {
  size_t count = 0;
  // Walks with its own stack instead of recursion, so a deep tree cannot exhaust the call stack.
  // Inactive nodes and those waiting for destruction count too.
  std::vector<const Node*> stack;
  for (auto& r : roots_) stack.push_back(r.get());
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    ++count;
    for (auto& c : n->children_) stack.push_back(c.get());
  }
  return count;
}

// Hands ownership to the caller without running any hook; null when the node is not a root.
std::unique_ptr<Node> World::DetachRoot(Node* node) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& r) { return r.get() == node; });
  if (it == roots_.end()) return nullptr;
  auto owned = std::move(*it);
  roots_.erase(it);
  return owned;
}

void World::AdoptRoot(std::unique_ptr<Node> node, int index) {
  // An index outside the list appends: with three roots, -1 and 3 both add at the end, while 1
  // inserts before the second root.
  if (index < 0 || index >= static_cast<int>(roots_.size())) roots_.push_back(std::move(node));
  else roots_.insert(roots_.begin() + index, std::move(node));
}

void World::KeepAcrossLoads(Node* node) {
  // The mark goes on the root because ApplySceneLoad looks at roots alone, so the whole tree
  // around the node is kept.
  if (node) node->Root()->keepAcrossLoads_ = true;
}

void World::MarkSubtreeForDestruction(Node* n) {
  // Marking the whole subtree at once makes ticks, pending starts and FindNode pass over it from
  // now on, although it is freed later.
  n->destroyRequested_ = true;
  for (auto& b : n->behaviours_) b->destroyRequested_ = true;
  for (auto& c : n->children_) MarkSubtreeForDestruction(c.get());
}

void World::Destroy(Node* node) {
  // An object already marked, by itself or through an ancestor, is not queued again.
  if (!node || node->destroyRequested_) return;
  MarkSubtreeForDestruction(node);
  // Queued as a Ref because DestroyImmediate may free the object before the queue is flushed.
  destroyQueue_.push_back(Ref<Object>(node));
}

void World::Destroy(Behaviour* b) {
  if (!b || b->destroyRequested_) return;
  b->destroyRequested_ = true;
  destroyQueue_.push_back(Ref<Object>(b));
}

void World::DestroyImmediate(Node* node) {
  if (node) DestroyNodeNow(node);
}

void World::DestroyImmediate(Behaviour* b) {
  if (!b || b->destroyed_) return;
  TearDownBehaviour(b);
  auto& owned = b->node_->behaviours_;
  // Searched only after the teardown, whose hooks may have changed the list and made an earlier
  // iterator invalid.
  auto it = std::find_if(owned.begin(), owned.end(), [&](auto& p) { return p.get() == b; });
  if (it != owned.end()) owned.erase(it);
}

// Runs the closing hooks in the order OnDisable, OnDestroy and takes the behaviour off the lists,
// but does not free it. The caller does that, by erasing it or by freeing its node.
void World::TearDownBehaviour(Behaviour* b) {
  if (b->destroyed_) return;
  b->destroyRequested_ = true;
  if (b->live_) DeactivateBehaviour(b);
  // Set before OnDestroy, so a second teardown begun from that hook returns at once.
  b->destroyed_ = true;
  b->node_->found_.clear();
  StopRoutinesOf(b);
  // A behaviour whose node was never active had no OnCreate, so it gets no OnDestroy either.
  if (b->created_) b->OnDestroy();
  RemoveFromRegistries(b);
  for (int list = 0; list < 4; ++list) {
    int32_t& index = b->listIndex_[list];
    if (index >= 0) {
      // The slot is emptied, not erased, because TickList may be walking this list by index;
      // CompactLists closes the gap later.
      lists_[list][index] = nullptr;
      index = -1;
      listsNeedCompaction_ = true;
    }
  }
}

void World::TearDownNode(Node* node) {
  MarkSubtreeForDestruction(node);
  // Disable everything below first, then destroy children before parents.
  if (node->ActiveInHierarchy()) PropagateActivation(node, false);
  // Collects parents before their children, and the loop below reads it backwards. For A with
  // children B and C, and D under B, the order is A, C, B, D, so the teardown runs D, B, C, A.
  std::vector<Node*> order;
  std::vector<Node*> stack{node};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    order.push_back(n);
    for (auto& c : n->children_) stack.push_back(c.get());
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    for (auto& b : (*it)->behaviours_) TearDownBehaviour(b.get());
}

void World::DetachAndFree(Node* node) {
  if (Node* parent = node->parent_) {
    auto& siblings = parent->children_;
    // Search from the back: the newest children are the ones most often thrown away.
    for (size_t i = siblings.size(); i-- > 0;)
      if (siblings[i].get() == node) {
        auto owned = std::move(siblings[i]);  // freed after the erase, so siblings stay consistent
        siblings.erase(siblings.begin() + static_cast<long>(i));
        ++parent->childrenRevision_;
        return;
      }
  } else {
    // The node is freed when `owned` goes out of scope, after the root list has already closed up.
    auto owned = DetachRoot(node);
  }
}

// Hooks run while the node is still attached, so they can still reach its parent and siblings;
// only then is it unlinked and freed.
void World::DestroyNodeNow(Node* node) {
  TearDownNode(node);
  DetachAndFree(node);
}

void World::FlushDestroyQueue() {
  // Destroying may queue more destruction (from OnDestroy): loop until quiet.
  while (!destroyQueue_.empty()) {
    // Taken out as a batch: a Destroy call made by a hook lands in the emptied queue and is
    // handled by the next round.
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    bool rootsDoomed = false;
    for (auto& ref : queue) {
      Object* object = ref.Get();
      // Already freed since it was queued, for example along with a parent earlier in this batch.
      if (!object) continue;
      if (auto* node = dynamic_cast<Node*>(object)) {
        TearDownNode(node);
        if (node->parent_) DetachAndFree(node);
        else rootsDoomed = true;
      } else if (auto* b = dynamic_cast<Behaviour*>(object)) {
        DestroyImmediate(b);
      }
    }
    // Many roots at once (a scene's worth) go in one pass instead of one search each.
    if (rootsDoomed) {
      // Holds the roots until erase_if has finished, so no node is freed while the root list is
      // half rearranged.
      std::vector<std::unique_ptr<Node>> doomed;
      std::erase_if(roots_, [&](std::unique_ptr<Node>& r) {
        if (!r->destroyRequested_) return false;
        doomed.push_back(std::move(r));
        return true;
      });
    }
  }
}

// Closes the gaps that teardown left, keeping the order. A list [A, empty, B] becomes [A, B], and
// B's stored index goes from 2 to 1. Entries shift here, so a loop over these lists must not be
// under way.
void World::CompactLists() {
  if (!listsNeedCompaction_) return;
  for (int list = 0; list < 4; ++list) {
    auto& v = lists_[list];
    size_t out = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i]) continue;
      v[i]->listIndex_[list] = static_cast<int32_t>(out);
      v[out++] = v[i];
    }
    v.resize(out);
  }
  listsNeedCompaction_ = false;
  for (int slot : builtRegistries_) {
    TypeRegistry& r = *registries_[static_cast<size_t>(slot)];
    if (!r.hasHoles) continue;
    // Erasing keeps the remaining serials ascending, which the binary search in
    // RemoveFromRegistries needs.
    std::erase_if(r.members, [](const TypeRegistry::Member& m) { return !m.behaviour; });
    r.hasHoles = false;
  }
}

// --- per-type registries -------------------------------------------------------------------

size_t detail::NextSystemTypeSlot() {
  // One counter for the process, shared by all worlds, so each call gives a new slot. The caller
  // has to keep the number it got.
  static size_t next = 0;
  return next++;
}

size_t detail::NextQueryTypeSlot() {
  static size_t next = 0;
  return next++;
}

// Builds the list of behaviours that pass `isA` from those already registered; later ones are
// added by AddToRegistries. The kAll list is in serial order, so the members come out sorted by
// serial.
const World::TypeRegistry& World::BuildRegistry(size_t slot, bool (*isA)(const Behaviour*)) const {
  if (registries_.size() <= slot) registries_.resize(slot + 1);
  auto registry = std::make_unique<TypeRegistry>();
  registry->isA = isA;
  for (Behaviour* b : lists_[kAll])
    if (b && !b->destroyed_ && isA(b)) registry->members.push_back({b->serial_, b});
  // Registries are held by pointer, so growing the table for a new slot does not move the existing
  // ones.
  registries_[slot] = std::move(registry);
  builtRegistries_.push_back(static_cast<int>(slot));
  registriesOfClass_.clear();  // every class must now also be tested against the new one
  return *registries_[slot];
}

// Tells which registries accept the class of `b`. The answer is kept per exact class, so `isA`
// runs for the first object of a class and a lookup serves the later ones.
const std::vector<int>& World::RegistriesHolding(const Behaviour* b) const {
  auto [it, isNew] = registriesOfClass_.try_emplace(std::type_index(typeid(*b)));
  if (isNew)
    for (int slot : builtRegistries_)
      if (registries_[static_cast<size_t>(slot)]->isA(b)) it->second.push_back(slot);
  return it->second;
}

void World::AddToRegistries(Behaviour* b) {
  for (int slot : RegistriesHolding(b)) registries_[static_cast<size_t>(slot)]->members.push_back({b->serial_, b});
}

void World::RemoveFromRegistries(Behaviour* b) {
  // Members are in the order added, which is the order of their serials: a binary search
  // finds the entry, and it is left empty until the end of the frame so that a query walking
  // the list meanwhile (a tick destroying what it finds) never sees it shift.
  for (int slot : RegistriesHolding(b)) {
    TypeRegistry& r = *registries_[static_cast<size_t>(slot)];
    auto it = std::lower_bound(r.members.begin(), r.members.end(), b->serial_,
                               [](const TypeRegistry::Member& m, uint64_t serial) { return m.serial < serial; });
    // A registry built during this behaviour's OnDestroy left it out, as it was already marked
    // destroyed; then there is nothing to empty.
    if (it == r.members.end() || it->behaviour != b) continue;
    // The serial stays in the emptied entry, so the list remains sorted: after 7 is removed from
    // 3, 7, 9, a search for 9 still works.
    it->behaviour = nullptr;
    r.hasHoles = true;
  }
}

// --- activation ---------------------------------------------------------------------

void World::RegisterBehaviour(Behaviour* b) {
  // Must come before AddToRegistries, which stores the serial; growing numbers are what keep each
  // registry sorted by plain appending.
  b->serial_ = nextSerial_++;
  AddToRegistries(b);
  auto add = [&](int list) {
    // Remembering the position lets the teardown empty the slot without a search.
    b->listIndex_[list] = static_cast<int32_t>(lists_[list].size());
    lists_[list].push_back(b);
  };
  add(kAll);
  if (b->hooks_ & Behaviour::kTick) add(kTick);
  if (b->hooks_ & Behaviour::kPhysics) add(kPhysics);
  if (b->hooks_ & Behaviour::kLate) add(kLate);
}

void World::ActivateBehaviour(Behaviour* b) {
  b->live_ = true;
  b->OnEnable();
  // OnStart is left to RunPendingStarts. A behaviour switched off and on before it started is
  // queued twice, and `started_` makes the second entry harmless.
  if (!b->started_) pendingStarts_.push_back(Ref<Behaviour>(b));
}

void World::DeactivateBehaviour(Behaviour* b) {
  // Cleared before the hook, so a teardown begun inside OnDisable does not call OnDisable again.
  b->live_ = false;
  b->OnDisable();
}

void World::PropagateActivation(Node* node, bool active) {
  // The node itself changed; below it, only children whose own flag is on follow.
  for (size_t i = 0; i < node->behaviours_.size(); ++i) {
    // Fetched by index on each pass, because a hook may add behaviours and move the vector's
    // storage; those added are visited too.
    Behaviour* b = node->behaviours_[i].get();
    if (b->destroyed_) continue;
    if (active) {
      // OnCreate runs the first time the node becomes active, even for a behaviour that is itself
      // disabled.
      if (!b->created_) {
        b->created_ = true;
        b->OnCreate();
      }
      // Tested after OnCreate, which may have disabled or destroyed the behaviour or switched the
      // node off.
      if (b->enabled_ && !b->live_ && !b->destroyed_ && node->ActiveInHierarchy()) ActivateBehaviour(b);
    } else {
      if (b->live_) DeactivateBehaviour(b);
      // Also done for behaviours that were not live: a routine depends on its owner's node being
      // active, not on the owner being enabled.
      StopRoutinesOf(b);
    }
  }
  for (size_t i = 0; i < node->children_.size(); ++i)
    if (node->children_[i]->activeSelf_) PropagateActivation(node->children_[i].get(), active);
}

// --- queries -----------------------------------------------------------------------------

Node* World::FindNode(const std::string& name, bool includeInactive) const {
  // Roots and children are pushed in reverse so that they are popped in order. With roots A and B,
  // and C under A, the visit is A, C, B, and the first match in that order wins.
  std::vector<Node*> stack;
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->destroyRequested_) continue;
    // Skipping a node skips everything below it, so an active child of an inactive parent is not
    // found either.
    if (!includeInactive && !n->activeSelf_) continue;
    if (n->name_ == name) return n;
    for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

// --- scenes --------------------------------------------------------------------------------

void World::LoadScene(const std::string& name) { pendingLoad_ = name.empty() ? std::string(" ") : name; }

// Loads at once, inside the caller. Pointers into the old scene are dead on return, unless their
// root was kept across loads. An unknown name changes nothing and gives false.
bool World::LoadSceneNow(const std::string& name) {
  if (!Scenes::Find(name)) {
    LogError(Str("scene \"", name, "\" is not in the build; staying in \"", activeScene_, "\""));
    return false;
  }
  ApplySceneLoad(name);
  return true;
}

void World::ApplySceneLoad(const std::string& name) {
  const Scenes::Builder* builder = Scenes::Find(name);
  if (!builder) {
    LogError(Str("scene \"", name, "\" is not in the build; staying in \"", activeScene_, "\""));
    return;
  }
  // Systems are told while the old scene's nodes still exist.
  for (WorldSystem* s : SortedSystems()) s->OnSceneUnloading(*this);
  for (auto& r : roots_)
    if (!r->keepAcrossLoads_) Destroy(r.get());
  // The old nodes are freed before the builder runs, so names and queries in the new scene do not
  // meet them.
  FlushDestroyQueue();
  CompactLists();

  activeScene_ = name;
  Scenes::Builder build = *builder;  // the builder may register scenes and move the list
  build(*this);
  clock_.sceneLoadGameTime = clock_.gameTime;
  ++scenesLoaded_;
  for (WorldSystem* s : SortedSystems()) s->OnSceneLoaded(*this, name);
  // Called from a copy, since a handler may add or remove handlers; one added now is first called
  // at the next load.
  auto handlers = sceneLoadedHandlers_;
  for (auto& [id, handler] : handlers) handler(name);
}

int World::AddSceneLoadedHandler(SceneLoadedHandler handler) {
  // The id is what removal goes by, because std::function objects cannot be compared with each
  // other.
  int id = nextHandlerId_++;
  sceneLoadedHandlers_.emplace_back(id, std::move(handler));
  return id;
}

void World::RemoveSceneLoadedHandler(int id) {
  std::erase_if(sceneLoadedHandlers_, [&](auto& h) { return h.first == id; });
}

// --- the frame -------------------------------------------------------------------------------

void World::RunPendingStarts() {
  // The size is read again on each pass, so a behaviour activated by another's OnStart starts in
  // this same call.
  for (size_t i = 0; i < pendingStarts_.size(); ++i) {
    Behaviour* b = pendingStarts_[i].Get();
    // One disabled before its start is dropped here; enabling it again queues it anew through
    // ActivateBehaviour.
    if (!b || b->started_ || !b->live_ || b->destroyRequested_) continue;
    b->started_ = true;
    b->OnStart();
  }
  pendingStarts_.clear();
}

template <class Fn>
static void TickList(std::vector<Behaviour*>& list, Fn&& call) {
  // Behaviours added during the loop are appended; they tick from their first full frame.
  size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    // Read by index because a tick may append and move the list's storage. It is null when an
    // earlier tick tore the behaviour down.
    Behaviour* b = list[i];
    if (b && b->IsLive() && b->HasStarted() && !b->IsBeingDestroyed()) call(b);
  }
}

void World::RunPhysicsSteps() {
  Clock& c = clock_;
  c.accumulator += c.frameDelta;
  // With a step of 0.02, a frame of 0.05 gives 2 steps and carries about 0.01 over; the next such
  // frame then gives 3. The small addend keeps rounding from losing a step that is due.
  int steps = static_cast<int>(std::floor((c.accumulator + 1e-9) / c.fixedStep));
  if (steps > c.maxStepsPerFrame) {
    // With the default step of 0.02 and limit of 8, a frame of one second asks for 50 steps and
    // gets 8; the rest is dropped, not carried over.
    steps = c.maxStepsPerFrame;
    c.accumulator = 0;
  } else {
    // The addend above can round up to a step not quite paid for, so the remainder is kept from
    // going below zero.
    c.accumulator = std::max(0.0, c.accumulator - steps * static_cast<double>(c.fixedStep));
  }
  c.stepsThisFrame = steps;
  if (steps == 0) return;
  auto systems = SortedSystems();
  c.inPhysicsStep = true;
  // Code that reads the frame delta gets the step length inside PhysicsTick; the frame's own value
  // is put back after the last step.
  c.delta = c.fixedStep;
  for (int i = 0; i < steps; ++i) {
    // In each step the behaviours go before the systems, so a system sees what they did in that
    // same step.
    TickList(lists_[kPhysics], [](Behaviour* b) { b->PhysicsTick(); });
    for (WorldSystem* s : systems) s->OnPhysicsStep(*this, c.fixedStep);
  }
  c.inPhysicsStep = false;
  c.delta = c.frameDelta;
}

void World::RunFrame(double frameSeconds) {
  if (frameSeconds < 0) frameSeconds = 0;
  if (!pendingLoad_.empty()) {
    // A load asked for outside a frame (or before the first one) happens before it.
    std::string name = pendingLoad_ == " " ? "" : pendingLoad_;
    pendingLoad_.clear();
    ApplySceneLoad(name);
  }
  Clock& c = clock_;
  c.unscaledDelta = static_cast<float>(frameSeconds);
  // Only game time is scaled: 0.1 real seconds at scale 0.5 advance the game clock by 0.05 and the
  // real clock by 0.1.
  c.frameDelta = static_cast<float>(frameSeconds * c.timeScale);
  c.delta = c.frameDelta;
  c.gameTime += c.frameDelta;
  c.realTime += frameSeconds;

  // 1. Input has been polled by the host; systems (UI) dispatch it.
  for (WorldSystem* s : SortedSystems()) s->OnFrameBegin(*this);
  // Called again after physics, so that behaviours made during the steps have had OnStart before
  // the Ticks.
  RunPendingStarts();
  // 2. Physics.
  RunPhysicsSteps();
  // 3. Ticks.
  RunPendingStarts();
  TickList(lists_[kTick], [](Behaviour* b) { b->Tick(); });
  // 4. Routines.
  RunRoutines();
  // 5. Late ticks.
  TickList(lists_[kLate], [](Behaviour* b) { b->LateTick(); });
  for (WorldSystem* s : SortedSystems()) s->OnAfterLateTick(*this);
  // 6. Destruction, then a requested scene load.
  FlushDestroyQueue();
  // The tick loops are over, so entries may shift now.
  CompactLists();
  if (!pendingLoad_.empty()) {
    // A single space stands for a requested empty name, since an empty `pendingLoad_` means that
    // no load was asked for.
    std::string name = pendingLoad_ == " " ? "" : pendingLoad_;
    // Cleared before the load, so a LoadScene call made by the builder or a handler survives and
    // is carried out at the start of the next frame.
    pendingLoad_.clear();
    ApplySceneLoad(name);
  }
  // Counted last, so a wait begun in this frame can end in the next one at the earliest.
  ++c.frame;
}

void World::Draw() {
  for (WorldSystem* s : SortedSystems()) s->OnDraw(*this);
}

// --- routines ----------------------------------------------------------------------------------

RoutineId World::StartRoutine(Routine routine) {
  if (!routine.Valid()) return 0;
  // Release empties the Routine, so the world now holds the coroutine and has to destroy it.
  RoutineEntry entry{nextRoutineId_++, routine.Release(), false, {}};
  // Runs up to the first wait. A routine that ends before waiting is not stored, but its id is
  // still returned.
  if (!ResumeRoutine(entry)) return entry.id;
  routines_.push_back(std::move(entry));
  return routines_.back().id;
}

RoutineId World::StartRoutineFor(Behaviour* owner, Routine routine) {
  if (!routine.Valid()) return 0;
  if (!owner || owner->destroyed_ || !owner->node_->ActiveInHierarchy()) {
    LogWarning("a routine was started on a behaviour that is not active; it does not run");
    return 0;
  }
  RoutineEntry entry{nextRoutineId_++, routine.Release(), true, Ref<Behaviour>(owner)};
  // Filled in before the first resume, so the owner is on record when the body first runs.
  entry.handle.promise().ownerIndex = owner->HandleIndex();
  entry.handle.promise().ownerGeneration = owner->HandleGeneration();
  // Copied out because the entry may be moved away on the next line.
  RoutineId id = entry.id;
  if (ResumeRoutine(entry)) routines_.push_back(std::move(entry));
  return id;
}

void World::StopRoutine(RoutineId id) {
  for (auto& r : routines_)
    if (r.id == id && r.handle) {
      // Leaves an entry with an empty handle instead of erasing it, since RunRoutines may be
      // walking the list; its final sweep removes it.
      r.handle.destroy();
      r.handle = {};
    }
}

void World::StopRoutinesOf(const Behaviour* owner) {
  if (!owner) return;
  for (auto& r : routines_)
    if (r.owned && r.handle && r.owner.Get() == owner) {
      r.handle.destroy();
      r.handle = {};
    }
}

bool World::WaitIsOver(const RoutineWait& w) const {
  if (w.kind == RoutineWait::Kind::None) return true;
  // A wait begun in frame 10 is not over in frame 10 whatever its kind, so even zero seconds last
  // until frame 11, and a condition is not called before then.
  if (clock_.frame <= w.frame) return false;
  switch (w.kind) {
    case RoutineWait::Kind::Frame: return true;
    // The margin absorbs rounding in the summed clock, which could otherwise cost one more frame.
    case RoutineWait::Kind::GameTime: return clock_.gameTime + 1e-9 >= w.until;
    case RoutineWait::Kind::RealTime: return clock_.realTime + 1e-9 >= w.until;
    case RoutineWait::Kind::Condition: return !w.condition || w.condition();
    default: return true;
  }
}

// Runs the coroutine to its next wait. True means it is suspended and must be kept; false means it
// ended and has been destroyed here.
bool World::ResumeRoutine(RoutineEntry& entry) {
  auto& promise = entry.handle.promise();
  promise.wait = {};
  entry.handle.resume();
  // The coroutine also suspends at its end, so its frame still exists, `done` may be asked, and
  // destroying it falls to this code.
  if (!entry.handle || entry.handle.done()) {
    if (entry.handle) entry.handle.destroy();
    entry.handle = {};
    return false;
  }
  return true;
}

void World::RunRoutines() {
  // Routines started during the loop lie beyond this count: they have already run to their first
  // wait and are looked at next frame.
  size_t count = routines_.size();
  for (size_t i = 0; i < count && i < routines_.size(); ++i) {
    RoutineEntry* r = &routines_[i];
    if (!r->handle) continue;
    if (r->owned) {
      Behaviour* owner = r->owner.Get();
      if (!owner || owner->destroyed_ || !owner->node_->ActiveInHierarchy()) {
        // A routine does not outlive its owner, nor wait for an inactive one to come back: it is
        // destroyed, not paused.
        r->handle.destroy();
        r->handle = {};
        continue;
      }
    }
    if (!WaitIsOver(r->handle.promise().wait)) continue;
    // Resuming may start routines (appending to the list), so work on a moved-out handle.
    RoutineEntry entry = std::move(*r);
    // Moving a coroutine handle only copies it, so the old one is emptied by hand to leave a
    // single holder.
    r->handle = {};
    bool alive = ResumeRoutine(entry);
    // Indexed afresh instead of through `r`, which may dangle if the resumed code appended to the
    // list.
    if (alive) routines_[i] = std::move(entry);
  }
  std::erase_if(routines_, [](const RoutineEntry& r) { return !r.handle; });
}

// --- systems -------------------------------------------------------------------------------------

void World::AddSystem(size_t slot, std::unique_ptr<WorldSystem> system) {
  WorldSystem* raw = system.get();
  // Slots that have no system yet stay null.
  if (slot >= systems_.size()) systems_.resize(slot + 1);
  systems_[slot] = std::move(system);
  systemOrder_.push_back(raw);
  // Systems with equal Order() keep the order they were added in: orders 10, 0, 10 give 0, then
  // the first 10, then the second.
  std::stable_sort(systemOrder_.begin(), systemOrder_.end(),
                   [](WorldSystem* a, WorldSystem* b) { return a->Order() < b->Order(); });
}

// Returns a copy, so a system added while a caller loops does not disturb that loop and joins at
// the next call.
std::vector<WorldSystem*> World::SortedSystems() const { return systemOrder_; }

// --- shorthands ----------------------------------------------------------------------------------

Node* CreateNode(std::string name, Node* parent) { return World::Current()->CreateNode(std::move(name), parent); }
// Like the other shorthands, needs a World to exist.
void Destroy(Node* node) { World::Current()->Destroy(node); }
void Destroy(Behaviour* behaviour) { World::Current()->Destroy(behaviour); }
Node* FindNode(const std::string& name) { return World::Current()->FindNode(name); }

}  // namespace km
