#pragma once
// Cartoon smoke from a bike's rear wheel when it slides sideways, and from the player's wheel
// as a burnout when the throttle is held before the start. Added by the race manager to every
// participant that has none; builds its own emitter ("TireSmokeFX", at the scene root) and
// drives its position, direction and rate after all per-frame ticks.
#include <memory>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/physics/Physics.h"
#include "platform/render/ParticleEmitter.h"

class ArcadeBikeController;
class EnemyBikeController;

namespace km {
class ParticleEmitter;
class Texture;
}  // namespace km

class TireSmoke : public km::Behaviour {
 public:
  float driftThreshold = 8.0f;   ///< sideways speed (units/s) above which smoke starts
  float fullSlip = 24.0f;        ///< sideways speed (units/s) at which smoke reaches maxRate
  float minForwardSpeed = 5.0f;  ///< forward speed (units/s) the bike must exceed for slide smoke
  float maxRate = 70.0f;         ///< highest emission rate, particles per second

  // Emission rate for a sideways speed s and forward speed v.z, with the ground hit or not.
  float SlideRate(float sideSpeed, float forwardSpeed, bool grounded) const;
  // `point` moved straight up or down onto the plane of a ground hit.
  static km::vec3 OnGroundPlane(const km::vec3& point, const km::RaycastHit& ground);
  // The shared smoke puff image, made on first use.
  static std::shared_ptr<km::Texture> CloudTexture();

  km::ParticleEmitter* Emitter() const { return _ps.Get(); }
  bool IsPlayerSmoke() const { return _isPlayer; }

  void OnStart() override;
  void LateTick() override;

 private:
  void BuildEmitter(const km::vec4& colour);
  bool GroundUnderBike(km::RaycastHit& hit) const;
  km::vec3 Velocity() const;
  km::Node& Root() const;

  km::Ref<ArcadeBikeController> _arcade;
  km::Ref<EnemyBikeController> _enemy;
  km::Ref<km::Node> _rearWheel;
  km::Ref<km::ParticleEmitter> _ps;
  bool _isPlayer = false;
  float _sideSign = 1.0f;
  static inline std::shared_ptr<km::Texture> _cloudTex;
};
