#pragma once
// A Behaviour is game code attached to a Node. The world calls the hooks below; override the
// ones you need. The contract of each hook:
//
//   OnCreate    once, when the behaviour is added to an active node (or, if the node is inactive,
//               the first time it becomes active). Other behaviours on the same node added in the
//               same call chain may not exist yet. May create and destroy objects.
//   OnEnable    each time the behaviour becomes active and enabled (right after OnCreate the first
//               time). OnDisable is its mirror: the behaviour or any parent node was switched off,
//               or the object is being destroyed (then it runs before OnDestroy).
//   OnStart     once, before the first PhysicsTick/Tick of the behaviour. A behaviour added during
//               a frame starts at the latest before step 3 (Tick) of its first frame.
//   PhysicsTick every fixed physics step (Time::Delta() reads the step), before the physics world
//               steps. Must not load scenes.
//   Tick        every frame, after the physics steps.
//   LateTick    every frame, after all Ticks and routines. Cameras follow here.
//   OnDestroy   once, when the object is really destroyed (end of the frame for Destroy()).
//
// Behaviours that are disabled, on inactive nodes, or waiting for destruction get no ticks.
#include <cstdint>

#include "platform/core/Object.h"
#include "platform/core/Routine.h"

namespace km {

class Node;
class World;

class Behaviour : public Object {
 public:
  Behaviour() = default;
  ~Behaviour() override = default;

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnStart() {}
  virtual void PhysicsTick() {}
  virtual void Tick() {}
  virtual void LateTick() {}
  virtual void OnDestroy() {}

  Node& GetNode() const { return *node_; }
  World& GetWorld() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Active and enabled: the behaviour receives ticks (once started).
  bool IsLive() const { return live_; }
  bool HasStarted() const { return started_; }

  // Runs the routine at once up to its first wait, then once per frame after all Ticks.
  // Routines stop when the behaviour is destroyed or its node is switched off.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

  // Convenience lookups on this behaviour's node.
  template <class T> T* Get() const;

 private:
  friend class World;
  friend class Node;
  enum HookBits : uint8_t { kTick = 1, kPhysics = 2, kLate = 4 };

  Node* node_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool live_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  uint8_t hooks_ = 0;
  int32_t listIndex_[4] = {-1, -1, -1, -1};  // all, tick, physics, late
  uint64_t serial_ = 0;                       // order of registration in its world
};

}  // namespace km
