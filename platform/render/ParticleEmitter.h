#pragma once
// A particle emitter on a node: particles are born at the emission rate (or in bursts), live
// for their start lifetime, move with their velocity and gravity, and change size and colour
// over their life. Simulated after all ticks; drawn as billboards by the renderer.
#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/render/Curve.h"

namespace km {

class Material;

struct FloatRange {
  float min = 0, max = 0;
  FloatRange() = default;
  FloatRange(float v) : min(v), max(v) {}
  FloatRange(float lo, float hi) : min(lo), max(hi) {}
};

// Colour keys (time 0..1) and alpha keys, blended linearly.
struct ColorGradient {
  std::vector<std::pair<float, vec3>> colorKeys{{0.0f, vec3(1)}, {1.0f, vec3(1)}};
  std::vector<std::pair<float, float>> alphaKeys{{0.0f, 1.0f}, {1.0f, 1.0f}};
  vec4 Evaluate(float t) const;
};

enum class SimulationSpace { Local, World };
enum class EmitterShape { Cone, Box, Sphere };
enum class ParticleRenderMode { Billboard, StretchedBillboard };

class ParticleEmitter : public Behaviour {
 public:
  struct Particle {
    vec3 position;
    vec3 velocity;
    float age, lifetime;
    float startSize, rotation;
    vec4 startColor;
  };

  // --- main -------------------------------------------------------------------
  FloatRange startLifetime{5.0f};  // seconds
  FloatRange startSpeed{5.0f};     // units per second along the shape's direction
  FloatRange startSize{1.0f};      // world units
  FloatRange startRotation{0.0f};  // radians
  vec4 startColor{1, 1, 1, 1};
  float gravityModifier = 0.0f;    // × world gravity (9.81 down)
  int maxParticles = 1000;
  bool playOnStart = true;
  bool looping = true;
  SimulationSpace simulationSpace = SimulationSpace::Local;
  // --- emission ---------------------------------------------------------------
  bool emissionEnabled = true;
  float rateOverTime = 10.0f;      // particles per second
  // --- shape ------------------------------------------------------------------
  EmitterShape shape = EmitterShape::Cone;
  float coneAngle = 25.0f;         // degrees from the emitter's forward axis
  float coneRadius = 1.0f;         // world units
  vec3 boxSize{1, 1, 1};           // for the box shape: particles start anywhere inside
  // --- over lifetime ------------------------------------------------------------
  bool sizeOverLifetimeEnabled = false;
  Curve sizeOverLifetime;
  float sizeMultiplier = 1.0f;
  bool colorOverLifetimeEnabled = false;
  ColorGradient colorOverLifetime;
  // --- rendering --------------------------------------------------------------------
  ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
  float velocityScale = 0.0f;      // stretched billboards: length per unit of speed
  float lengthScale = 1.0f;        // stretched billboards: length per unit of size
  float sortingFudge = 0.0f;       // added to the camera distance when sorting transparent things
  bool castShadows = false;
  bool receiveShadows = false;
  std::shared_ptr<Material> material;

  void Play();
  void Stop(bool clear = false);  // stops emitting; live particles finish their lives
  void Clear() { particles_.clear(); }
  void Emit(int count);
  bool IsPlaying() const { return playing_; }
  bool IsEmitting() const { return playing_ && emissionEnabled; }
  int ParticleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& Particles() const { return particles_; }
  // Size and colour of a particle right now.
  float SizeOf(const Particle& p) const;
  vec4 ColorOf(const Particle& p) const;
  // World position of a particle (local-space particles move with the node).
  vec3 WorldPosition(const Particle& p) const;

  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  void LateTick() override;
  void Simulate(float dt);

 private:
  void Spawn();
  std::vector<Particle> particles_;
  bool playing_ = false;
  float emitDebt_ = 0;
};

}  // namespace km
