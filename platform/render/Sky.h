#pragma once
// Skies: a zenith colour blending to a horizon colour and down to the ground colour, a sun (or
// moon) disc with its glow, a drifting layer of clouds and, after dark, stars. Materials on
// "Sky/Gradient" carry these as named values, so the ambient light, the fog and the scene's sun
// can all be taken from whichever sky material a scene draws.
//
// Each preset also says how its sun lights the world (colour, strength and the direction the sky
// draws its disc in), so a scene that follows the sky never shows a sun in one place and shadows
// cast from another.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace km {

class Material;
class Texture;

struct SkyGradient {
  vec3 zenith{0.18f, 0.40f, 0.78f};
  vec3 horizon{0.70f, 0.82f, 0.95f};
  vec3 ground{0.33f, 0.32f, 0.30f};
  vec3 sunDirection{0.4f, 0.6f, 0.7f};  // towards the sun
  vec3 sunColor{1.0f, 0.95f, 0.82f};    // the disc and its glow
  float sunSize = 0.035f;               // radians of the disc
  float sunGlow = 0.35f;                // strength of the halo
  float exponent = 1.6f;                // higher: the horizon colour hugs the horizon
  // Clouds: none by default (0 cover), so a plain gradient stays plain.
  float cloudCover = 0.0f;              // 0 clear .. 1 overcast
  float cloudSoftness = 0.25f;          // width of a cloud's edge, in noise units
  float cloudScale = 0.35f;             // noise repeats per unit of the cloud plane (smaller: bigger clouds)
  float cloudSpeed = 0.004f;            // drift, cloud-plane units per second
  vec3 cloudColor{1.0f, 1.0f, 1.0f};    // a cloud's lit top
  float cloudShade = 0.7f;              // × cloudColor in its thickest part
  float stars = 0.0f;                   // 0 none .. 1 a clear night's
  // How this sky's sun lights the scene (a scene's light takes these when it follows the sky).
  vec3 lightColor{1.0f, 0.96f, 0.88f};
  float lightIntensity = 1.05f;

  // The colour looking along a direction as the sky shader draws it, with the clouds' mean
  // cover in place of their shapes and without the sun and stars.
  vec3 Sample(const vec3& direction) const;
  // Where the light travels: away from the sun.
  vec3 LightDirection() const { return -SafeNormalize(sunDirection, kUp); }
  void WriteTo(Material& m) const;
  static SkyGradient ReadFrom(const Material& m);
};

enum class SkyPreset { ClearDay, Sunset, Overcast, Dusk, Night };
inline constexpr SkyPreset kAllSkyPresets[] = {SkyPreset::ClearDay, SkyPreset::Sunset, SkyPreset::Overcast,
                                               SkyPreset::Dusk, SkyPreset::Night};

namespace Sky {
std::shared_ptr<Material> Make(const SkyGradient& gradient, const std::string& name);
// Shared per preset: every call with the same preset returns the same material.
std::shared_ptr<Material> Preset(SkyPreset preset);
std::vector<std::shared_ptr<Material>> AllPresets();
SkyGradient PresetGradient(SkyPreset preset);
// "ClearDay", "Sunset", ...: the preset's name as track files spell it.
const char* PresetName(SkyPreset preset);
// The preset of a name; false when the name is none of them.
bool PresetByName(const std::string& name, SkyPreset& out);
// The sky along a direction as a dome of vertex colours carries it, for the level that can
// afford no lookup a pixel: the gradient and the clouds' broad shapes from the same noise as the
// lookups (its two coarsest scales, without drift), lit by the sun's glow as the shader lights
// them. Alpha: the clouds' cover there, which hides the sun's disc.
vec4 Baked(const SkyGradient& gradient, const vec3& direction);
// A small tileable noise picture (made once): smooth cloud shapes in red, finer shapes in green,
// broad patches in blue and grain in alpha. The sky draws its clouds from it; surfaces take their
// large-scale variation from it.
std::shared_ptr<Texture> Noise();
}  // namespace Sky

}  // namespace km
