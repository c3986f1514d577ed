#pragma once
// The scene's environment: the sky behind everything, the ambient light computed from the sky,
// and distance fog. Reset to defaults when a scene unloads.
#include <memory>

#include "platform/core/Math.h"

namespace km {

class Material;

enum class FogMode { Linear, Exponential, ExponentialSquared };

struct Environment {
  std::shared_ptr<Material> sky;       // a "Sky/Gradient" material; none: cameras clear to colour
  float ambientIntensity = 1.0f;       // × the ambient computed from the sky
  // Ambient light from above, the horizon and below, blended by a surface's normal. Written by
  // RefreshAmbient(); content may also set it by hand.
  vec3 ambientSky{0.45f, 0.52f, 0.62f};
  vec3 ambientEquator{0.38f, 0.40f, 0.42f};
  vec3 ambientGround{0.22f, 0.21f, 0.20f};

  // 0 dry .. 1 soaked: "Lit" surfaces facing up darken and catch the sun's glint and the sky,
  // as a wet road does in rain.
  float wetness = 0.0f;
  // 0 day .. 1 night: how many facade windows are lit (and how brightly), far and near.
  float nightLights = 0.0f;

  bool fog = false;
  FogMode fogMode = FogMode::Linear;
  vec4 fogColor{0.62f, 0.70f, 0.80f, 1.0f};
  float fogStart = 40.0f;    // linear: world units from the camera where fog begins
  float fogEnd = 300.0f;     // linear: where it is complete
  float fogDensity = 0.01f;  // exponential modes

  // Recomputes the ambient colours from the sky material (sampled like the sky shader does).
  // Without a sky the ambient keeps its values.
  void RefreshAmbient();
  // Fog amount 0..1 at a distance, as the shaders compute it.
  float FogFactor(float distance) const;
  vec3 AmbientFor(const vec3& normal) const;  // × ambientIntensity

  // The current world's environment (a process-wide fallback when no world exists).
  static Environment& Current();
};

}  // namespace km
