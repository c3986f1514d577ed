#pragma once
// Lays a skid line and puffs smoke under one wheel while the bike slides sideways on the road.
// Sits on a skid emitter node with a TrailRenderer and a ParticleEmitter.
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/TrailRenderer.h"

class ArcadeBikeController;

class SkidMarks : public km::Behaviour {
 public:
  km::Ref<km::TrailRenderer> skidMark;          ///< found on this node at creation
  km::Ref<km::ParticleEmitter> smoke;           ///< found on this node at creation
  km::Ref<ArcadeBikeController> bikeController; ///< the bike whose slide this shows

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void PhysicsTick() override;
};
