/*
 * Spawns, ages and removes particles on the CPU, and registers the emitter with the RenderSystem
 * while it is enabled. Each LateTick either drops everything, when no drawn frame is near, or runs
 * Simulate, which moves live particles, removes expired ones and then spawns what the rate owes.
 * Emit can also be called directly, whether or not the emitter is playing, and goes through the
 * same Spawn and its cap.
 */
#include "platform/render/ParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/RenderSystem.h"

namespace km {

vec4 ColorGradient::Evaluate(float t) const {
  auto sample = [t](const auto& keys, auto fallback) {
    if (keys.empty()) return fallback;
    if (t <= keys.front().first) return keys.front().second;
    // Takes the first key at or after t, so keys must be in ascending order. Keys (0, 1) and (0.5,
    // 0) at t = 0.25 give f = 0.5 and a value of 0.5; past the last key its value holds.
    for (size_t i = 1; i < keys.size(); ++i)
      if (t <= keys[i].first) {
        float span = keys[i].first - keys[i - 1].first;
        float f = span > 0 ? (t - keys[i - 1].first) / span : 1.0f;
        return keys[i - 1].second + (keys[i].second - keys[i - 1].second) * f;
      }
    return keys.back().second;
  };
  return vec4(sample(colorKeys, vec3(1)), sample(alphaKeys, 1.0f));
}

static float Pick(const FloatRange& r) { return r.min == r.max ? r.min : Random::Looks::Range(r.min, r.max); }

void ParticleEmitter::Play() { playing_ = true; }

void ParticleEmitter::Stop(bool clear) {
  playing_ = false;
  // Drops the owed fraction of a particle, so a later Play starts counting from zero.
  emitDebt_ = 0;
  if (clear) particles_.clear();
}

void ParticleEmitter::OnStart() {
  if (playOnStart) Play();
}

void ParticleEmitter::OnEnable() { GetWorld().System<RenderSystem>().Add(this); }

void ParticleEmitter::OnDisable() {
  if (auto* rs = GetWorld().FindSystem<RenderSystem>()) rs->Remove(this);
}

void ParticleEmitter::Emit(int count) {
  for (int i = 0; i < count; ++i) Spawn();
}

void ParticleEmitter::Spawn() {
  // At the cap new particles are silently skipped; live ones are not replaced.
  if (static_cast<int>(particles_.size()) >= maxParticles) return;
  Particle p{};
  vec3 localPos(0), localDir(0, 0, 1);
  if (shape == EmitterShape::Cone) {
    float a = Random::Looks::Range(0.0f, 2.0f * kPi);
    // The square root spreads points evenly over the disc's area rather than crowding the centre:
    // a value of 0.25 gives half the radius, which encloses a quarter of the area.
    float r = coneRadius * std::sqrt(Random::Looks::Value());
    localPos = vec3(std::cos(a) * r, std::sin(a) * r, 0);
    // Direction spreads outwards with the distance from the centre, up to the cone angle.
    float spread = std::tan(coneAngle * kDeg2Rad) * (coneRadius > 0 ? r / coneRadius : Random::Looks::Value());
    localDir = glm::normalize(vec3(std::cos(a) * spread, std::sin(a) * spread, 1));
  } else if (shape == EmitterShape::Box) {
    localPos = vec3(Random::Looks::Range(-0.5f, 0.5f), Random::Looks::Range(-0.5f, 0.5f), Random::Looks::Range(-0.5f, 0.5f)) * boxSize;
    localDir = vec3(0, 0, 1);
  } else {
    vec3 d(Random::Looks::Range(-1.f, 1.f), Random::Looks::Range(-1.f, 1.f), Random::Looks::Range(-1.f, 1.f));
    localDir = SafeNormalize(d, kForward);
    localPos = localDir * coneRadius * Random::Looks::Value();
  }
  float speed = Pick(startSpeed);
  // World-space particles are converted once, here, and stay behind when the node moves; local
  // ones follow it, because WorldPosition transforms them when asked.
  if (simulationSpace == SimulationSpace::World) {
    const Node& n = GetNode();
    p.position = n.TransformPoint(localPos);
    p.velocity = n.TransformDirection(localDir) * speed;
  } else {
    p.position = localPos;
    p.velocity = localDir * speed;
  }
  // The floor keeps age / lifetime in SizeOf and ColorOf from dividing by zero.
  p.lifetime = std::max(0.001f, Pick(startLifetime));
  p.startSize = Pick(startSize);
  p.rotation = Pick(startRotation);
  p.startColor = startColor;
  particles_.push_back(p);
}

float ParticleEmitter::SizeOf(const Particle& p) const {
  float f = sizeOverLifetimeEnabled ? sizeOverLifetime.Evaluate(p.age / p.lifetime) * sizeMultiplier : 1.0f;
  return p.startSize * f;
}

vec4 ParticleEmitter::ColorOf(const Particle& p) const {
  return colorOverLifetimeEnabled ? p.startColor * colorOverLifetime.Evaluate(p.age / p.lifetime) : p.startColor;
}

vec3 ParticleEmitter::WorldPosition(const Particle& p) const {
  return simulationSpace == SimulationSpace::World ? p.position : GetNode().TransformPoint(p.position);
}

void ParticleEmitter::Simulate(float dt) {
  if (dt <= 0) return;
  vec3 gravity(0, -9.81f * gravityModifier, 0);
  // Local velocities are in the node's axes, so gravity is turned into them and still pulls down
  // in the world when the node is tilted.
  if (simulationSpace == SimulationSpace::Local) gravity = GetNode().InverseTransformDirection(gravity);
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  // Expired particles go before new ones are made, which frees room under maxParticles in the same
  // step.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (IsEmitting() && rateOverTime > 0) {
    emitDebt_ += rateOverTime * dt;
    // Only whole particles are spawned and the fraction carries over: at 10 per second and dt =
    // 0.0625 the debt is 0.625, then 1.25, which spawns one and leaves 0.25.
    int n = static_cast<int>(emitDebt_);
    emitDebt_ -= n;
    Emit(n);
  }
}

void ParticleEmitter::LateTick() {
  // Smoke nobody will see costs nothing: while no drawn frame is near, live puffs are dropped and
  // none are made. Drawing resumes long enough before a drawn frame that its trail is whole.
  if (!GetWorld().DrawnSoon()) {
    particles_.clear();
    emitDebt_ = 0;
    return;
  }
  Simulate(Time::Delta());
}

}  // namespace km
