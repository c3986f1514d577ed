#pragma once
// Gradient skies: a zenith colour blending to a horizon colour and down to the ground colour,
// with a sun disc and glow. Materials on "Sky/Gradient" carry these as named values, so the
// ambient light can be computed from any sky material.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace km {

class Material;

struct SkyGradient {
  vec3 zenith{0.18f, 0.40f, 0.78f};
  vec3 horizon{0.70f, 0.82f, 0.95f};
  vec3 ground{0.33f, 0.32f, 0.30f};
  vec3 sunDirection{0.4f, 0.6f, 0.7f};  // towards the sun
  vec3 sunColor{1.0f, 0.95f, 0.82f};
  float sunSize = 0.035f;               // radians of the disc
  float sunGlow = 0.35f;                // strength of the halo
  float exponent = 1.6f;                // higher: the horizon colour hugs the horizon

  // The colour looking along a direction, as the sky shader draws it (sun excluded).
  vec3 Sample(const vec3& direction) const;
  void WriteTo(Material& m) const;
  static SkyGradient ReadFrom(const Material& m);
};

enum class SkyPreset { ClearDay, Sunset, Overcast, Dusk, Night };

namespace Sky {
std::shared_ptr<Material> Make(const SkyGradient& gradient, const std::string& name);
// Shared per preset: every call with the same preset returns the same material.
std::shared_ptr<Material> Preset(SkyPreset preset);
std::vector<std::shared_ptr<Material>> AllPresets();
}  // namespace Sky

}  // namespace km
