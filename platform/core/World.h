#pragma once
// The World runs the frame (see RunFrame) over the current scene: its nodes, the behaviours on
// them, routines, clocks and the engine systems (physics, drawing, UI) that plug into the frame.
// One World exists at a time; World::Current() reaches it from anywhere on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Node.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"

namespace km {

// An engine service that takes part in the frame. Systems live as long as their World and
// survive scene loads; they see scene loads through OnSceneUnloading / OnSceneLoaded.
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual int Order() const { return 0; }             // lower runs first in every phase
  virtual void OnFrameBegin(World&) {}                // step 1: after input, before physics
  virtual void OnPhysicsStep(World&, float) {}        // step 2: after every PhysicsTick
  virtual void OnAfterLateTick(World&) {}             // step 5: after every LateTick
  virtual void OnDraw(World&) {}                      // step 7
  virtual void OnSceneUnloading(World&) {}
  virtual void OnSceneLoaded(World&, const std::string&) {}
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  static World* Current();

  // --- nodes -------------------------------------------------------------------
  Node* CreateNode(std::string name, Node* parent = nullptr);
  // Deferred: the object is gone at the end of this frame (step 6). Safe to call twice.
  void Destroy(Node* node);
  void Destroy(Behaviour* behaviour);
  // At once, with OnDisable and OnDestroy. For tools and tests; not from inside a tick of the
  // object being destroyed.
  void DestroyImmediate(Node* node);
  void DestroyImmediate(Behaviour* behaviour);
  // The node (a root, or the root above it) survives scene loads.
  void KeepAcrossLoads(Node* node);
  std::vector<Node*> Roots() const;
  size_t NodeCount() const;

  // --- queries -----------------------------------------------------------------
  // Behaviours of a type come from a registry per queried type (built on the first query, then
  // kept current as behaviours are added and torn down), so a query costs what it returns, not
  // what the scene holds. The order is the order the behaviours were added, inactive ones are
  // those whose node is not active in the hierarchy, and a behaviour waiting for deferred
  // destruction is still found until the end of the frame.
  Node* FindNode(const std::string& name, bool includeInactive = false) const;
  template <class T> T* FindFirst(bool includeInactive = false) const;
  template <class T> std::vector<T*> FindAll(bool includeInactive = false) const;
  // Calls fn(T*) for every match, in FindAll's order, without building a list. Behaviours that
  // fn adds are not visited; ones it destroys at once are skipped.
  template <class T, class Fn> void ForEach(Fn&& fn, bool includeInactive = false) const;

  // --- scenes ------------------------------------------------------------------
  // Requests a load; it happens at the end of this frame (step 6) or at the next RunFrame.
  void LoadScene(const std::string& name);
  // Replaces the scene now. Returns false (and keeps the current scene) when no scene has the name.
  bool LoadSceneNow(const std::string& name);
  const std::string& ActiveSceneName() const { return activeScene_; }
  bool HasPendingLoad() const { return !pendingLoad_.empty(); }
  int ScenesLoaded() const { return scenesLoaded_; }
  using SceneLoadedHandler = std::function<void(const std::string& sceneName)>;
  int AddSceneLoadedHandler(SceneLoadedHandler handler);
  void RemoveSceneLoadedHandler(int id);

  // --- the frame ---------------------------------------------------------------
  // Steps 1–6 of a frame: frameSeconds is the real duration of the frame.
  void RunFrame(double frameSeconds);
  // Step 7: drawing systems.
  void Draw();
  Clock& GetClock() { return clock_; }
  const Clock& GetClock() const { return clock_; }
  // Whether the frame about to run will be drawn. The window host draws every frame; the
  // headless host says before each frame whether it draws it (a screenshot, every frame when
  // asked). On a frame that nobody draws, nothing counts as seen, so work done only for the
  // picture (posing riders, painting pictures ahead) is left out.
  void SetFrameDrawn(bool drawn) { frameDrawn_ = drawn; }
  bool FrameDrawn() const { return frameDrawn_; }
  // Whether a drawn frame is near (this one or one within a few seconds). Looks that build up
  // over time (smoke trails) run only then, so the picture of a drawn frame is whole while a
  // headless race spends nothing on them.
  void SetDrawnSoon(bool soon) { drawnSoon_ = soon; }
  bool DrawnSoon() const { return drawnSoon_; }

  // --- routines ----------------------------------------------------------------
  // A routine owned by nobody: it survives scene loads and ends only by itself.
  RoutineId StartRoutine(Routine routine);
  RoutineId StartRoutineFor(Behaviour* owner, Routine routine);
  void StopRoutine(RoutineId id);
  void StopRoutinesOf(const Behaviour* owner);
  size_t RoutineCount() const { return routines_.size(); }

  // --- systems -----------------------------------------------------------------
  template <class T> T& System();
  template <class T> T* FindSystem() const;

  // Internal: used by Node and Behaviour.
  void RegisterBehaviour(Behaviour* b);
  void ActivateBehaviour(Behaviour* b);    // becomes active and enabled
  void DeactivateBehaviour(Behaviour* b);  // stops being active and enabled
  void PropagateActivation(Node* node, bool active);
  std::unique_ptr<Node> DetachRoot(Node* node);
  void AdoptRoot(std::unique_ptr<Node> node, int index = -1);
  const std::vector<std::unique_ptr<Node>>& RootList() const { return roots_; }

 private:
  enum List { kAll = 0, kTick = 1, kPhysics = 2, kLate = 3 };
  // Every behaviour (active or not) that is a T, for one queried T, in the order added.
  struct TypeRegistry {
    bool (*isA)(const Behaviour*) = nullptr;
    struct Member {
      uint64_t serial;  // the behaviour's, kept when it is torn down so the list stays sorted
      Behaviour* behaviour;  // null where torn down, until the end of the frame
    };
    std::vector<Member> members;
    bool hasHoles = false;
  };
  struct RoutineEntry {
    RoutineId id;
    Routine::Handle handle;
    bool owned;
    Ref<Behaviour> owner;
  };

  static void MarkSubtreeForDestruction(Node* n);
  void RunPendingStarts();
  void RunPhysicsSteps();
  void RunRoutines();
  void FlushDestroyQueue();
  void DestroyNodeNow(Node* node);
  void TearDownNode(Node* node);
  void DetachAndFree(Node* node);
  void TearDownBehaviour(Behaviour* b);
  void CompactLists();
  void ApplySceneLoad(const std::string& name);
  bool ResumeRoutine(RoutineEntry& entry);  // false when the routine is over
  bool WaitIsOver(const RoutineWait& wait) const;
  template <class T> const TypeRegistry& RegistryOf() const;
  const TypeRegistry& BuildRegistry(size_t slot, bool (*isA)(const Behaviour*)) const;
  const std::vector<int>& RegistriesHolding(const Behaviour* b) const;
  void AddToRegistries(Behaviour* b);
  void RemoveFromRegistries(Behaviour* b);
  std::vector<WorldSystem*> SortedSystems() const;
  void AddSystem(size_t slot, std::unique_ptr<WorldSystem> system);

  std::vector<std::unique_ptr<Node>> roots_;
  std::vector<Behaviour*> lists_[4];
  bool listsNeedCompaction_ = false;
  uint64_t nextSerial_ = 1;
  // Indexed by detail::QueryTypeSlot<T>(); built lazily by const queries, hence mutable.
  mutable std::vector<std::unique_ptr<TypeRegistry>> registries_;
  mutable std::vector<int> builtRegistries_;
  // For each concrete behaviour class: the registries it belongs in (forgotten when one is built).
  mutable std::unordered_map<std::type_index, std::vector<int>> registriesOfClass_;
  std::vector<Ref<Behaviour>> pendingStarts_;
  std::vector<Ref<Object>> destroyQueue_;
  std::vector<RoutineEntry> routines_;
  RoutineId nextRoutineId_ = 1;
  // Indexed by detail::SystemTypeSlot<T>(): game code asks for a system many times a step.
  std::vector<std::unique_ptr<WorldSystem>> systems_;
  std::vector<WorldSystem*> systemOrder_;
  std::string activeScene_;
  std::string pendingLoad_;
  int scenesLoaded_ = 0;
  std::vector<std::pair<int, SceneLoadedHandler>> sceneLoadedHandlers_;
  int nextHandlerId_ = 1;
  bool frameDrawn_ = true;
  bool drawnSoon_ = true;
  Clock clock_;
  friend class Routine;
};

namespace detail {
size_t NextQueryTypeSlot();
template <class T>
size_t QueryTypeSlot() {
  static const size_t slot = NextQueryTypeSlot();
  return slot;
}
size_t NextSystemTypeSlot();
template <class T>
size_t SystemTypeSlot() {
  static const size_t slot = NextSystemTypeSlot();
  return slot;
}
template <class T>
bool IsA(const Behaviour* b) {
  return dynamic_cast<const T*>(b) != nullptr;
}
template <class T>
T* As(Behaviour* b) {
  if constexpr (std::is_base_of_v<Behaviour, T>) return static_cast<T*>(b);
  else return dynamic_cast<T*>(b);
}
}  // namespace detail

template <class T>
const World::TypeRegistry& World::RegistryOf() const {
  size_t slot = detail::QueryTypeSlot<T>();
  if (slot < registries_.size() && registries_[slot]) return *registries_[slot];
  return BuildRegistry(slot, &detail::IsA<T>);
}

template <class T, class Fn>
void World::ForEach(Fn&& fn, bool includeInactive) const {
  const auto& members = RegistryOf<T>().members;
  // Indexed: a behaviour added meanwhile may grow the list; it is not visited.
  for (size_t i = 0, n = members.size(); i < n; ++i) {
    Behaviour* b = members[i].behaviour;
    if (!b || b->destroyed_) continue;
    if (!includeInactive && !b->node_->ActiveInHierarchy()) continue;
    fn(detail::As<T>(b));
  }
}

template <class T>
T* World::FindFirst(bool includeInactive) const {
  for (const auto& m : RegistryOf<T>().members) {
    Behaviour* b = m.behaviour;
    if (!b || b->destroyed_) continue;
    if (!includeInactive && !b->node_->ActiveInHierarchy()) continue;
    return detail::As<T>(b);
  }
  return nullptr;
}

template <class T>
std::vector<T*> World::FindAll(bool includeInactive) const {
  std::vector<T*> out;
  ForEach<T>([&](T* t) { out.push_back(t); }, includeInactive);
  return out;
}

template <class T>
T& World::System() {
  if (T* found = FindSystem<T>()) return *found;
  auto system = std::make_unique<T>(*this);
  T& ref = *system;
  AddSystem(detail::SystemTypeSlot<T>(), std::move(system));
  return ref;
}

template <class T>
T* World::FindSystem() const {
  const size_t slot = detail::SystemTypeSlot<T>();
  return slot < systems_.size() ? static_cast<T*>(systems_[slot].get()) : nullptr;
}

// Shorthands for game code, on the current world.
Node* CreateNode(std::string name, Node* parent = nullptr);
void Destroy(Node* node);
void Destroy(Behaviour* behaviour);
Node* FindNode(const std::string& name);

}  // namespace km
