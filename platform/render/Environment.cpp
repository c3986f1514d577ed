/*
 * Derives three ambient colours from the sky gradient and answers fog and ambient lookups from the
 * fields. RefreshAmbient has to run again after the sky material changes, as AmbientFor reads only
 * the stored colours.
 */
#include "platform/render/Environment.h"

#include <cmath>

#include "platform/render/Material.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Sky.h"

namespace km {

Environment& Environment::Current() {
  if (RenderSystem* rs = RenderSystem::Current()) return rs->GetEnvironment();
  static Environment fallback;
  return fallback;
}

void Environment::RefreshAmbient() {
  if (!sky) return;
  SkyGradient g = SkyGradient::ReadFrom(*sky);
  // Cosine-weighted mean of the sky over the hemisphere around each of three normals: what a
  // surface facing up, sideways or down receives from the sky.
  auto irradiance = [&](const vec3& normal) {
    vec3 sum(0);
    float weight = 0;
    const int kRings = 12, kSegments = 24;
    for (int r = 0; r < kRings; ++r)
      for (int s = 0; s < kSegments; ++s) {
        float elev = ((r + 0.5f) / kRings - 0.5f) * kPi;  // -90..90 degrees
        float azim = (s + 0.5f) / kSegments * 2.0f * kPi;
        vec3 d(std::cos(elev) * std::sin(azim), std::sin(elev), std::cos(elev) * std::cos(azim));
        // Directions behind the surface give a negative dot and are skipped. Dividing by the
        // summed weights makes a uniform sky return its own colour.
        float w = glm::dot(d, normal) * std::cos(elev);  // cos(elev): area of the ring
        if (w <= 0) continue;
        sum += g.Sample(d) * w;
        weight += w;
      }
    return weight > 0 ? sum / weight : g.horizon;
  };
  ambientSky = irradiance(kUp);
  // One diagonal stands in for every sideways direction.
  ambientEquator = irradiance(glm::normalize(vec3(1, 0, 1)));
  ambientGround = irradiance(-kUp);
}

float Environment::FogFactor(float d) const {
  if (!fog) return 0;
  switch (fogMode) {
    // With fog from 40 to 300, a distance of 170 gives 130 / 260 = 0.5. The floor on the span
    // prevents a division by zero when both are equal.
    case FogMode::Linear: return Clamp01((d - fogStart) / std::max(fogEnd - fogStart, 1e-4f));
    case FogMode::Exponential: return 1.0f - std::exp(-fogDensity * d);
    case FogMode::ExponentialSquared: {
      float k = fogDensity * d;
      return 1.0f - std::exp(-k * k);
    }
  }
  return 0;
}

vec3 Environment::AmbientFor(const vec3& normal) const {
  vec3 n = SafeNormalize(normal, kUp);
  vec3 a = n.y >= 0 ? glm::mix(ambientEquator, ambientSky, n.y) : glm::mix(ambientEquator, ambientGround, -n.y);
  return a * ambientIntensity;
}

}  // namespace km
