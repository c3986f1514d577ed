#pragma once
// The scene's sun: a directional light shining along its node's +z. One is used (the first
// live one); it lights "Lit" materials and casts the shadow map.
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"

namespace km {

enum class LightShadows { None, Hard, Soft };

class Light : public Behaviour {
 public:
  vec3 color{1.0f, 0.96f, 0.88f};
  float intensity = 1.0f;
  LightShadows shadows = LightShadows::Soft;
  float shadowStrength = 0.75f;   // 0: shadows invisible, 1: only ambient light in shadow
  float shadowBias = 0.05f;       // world units a receiver must be behind a caster to be shadowed

  vec3 Direction() const;  // where the light travels (world)
  // The first live light of the current world, nullptr when there is none.
  static Light* Sun();

  void OnCreate() override;
};

}  // namespace km
