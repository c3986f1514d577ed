#include "platform/render/Sky.h"

#include <cmath>
#include <map>

#include "platform/render/Material.h"

namespace km {

vec3 SkyGradient::Sample(const vec3& direction) const {
  vec3 d = SafeNormalize(direction, kUp);
  if (d.y >= 0) return glm::mix(horizon, zenith, std::pow(d.y, 1.0f / std::max(exponent, 0.01f)));
  return glm::mix(horizon, ground, Clamp01(-d.y * 6.0f));
}

void SkyGradient::WriteTo(Material& m) const {
  m.SetColor("_SkyZenith", vec4(zenith, 1));
  m.SetColor("_SkyHorizon", vec4(horizon, 1));
  m.SetColor("_SkyGround", vec4(ground, 1));
  m.SetColor("_SunDirection", vec4(SafeNormalize(sunDirection, kUp), 0));
  m.SetColor("_SunColor", vec4(sunColor, 1));
  m.SetFloat("_SunSize", sunSize);
  m.SetFloat("_SunGlow", sunGlow);
  m.SetFloat("_Exponent", exponent);
}

SkyGradient SkyGradient::ReadFrom(const Material& m) {
  SkyGradient g;
  g.zenith = vec3(m.GetColor("_SkyZenith", vec4(g.zenith, 1)));
  g.horizon = vec3(m.GetColor("_SkyHorizon", vec4(g.horizon, 1)));
  g.ground = vec3(m.GetColor("_SkyGround", vec4(g.ground, 1)));
  g.sunDirection = vec3(m.GetColor("_SunDirection", vec4(g.sunDirection, 0)));
  g.sunColor = vec3(m.GetColor("_SunColor", vec4(g.sunColor, 1)));
  g.sunSize = m.GetFloat("_SunSize", g.sunSize);
  g.sunGlow = m.GetFloat("_SunGlow", g.sunGlow);
  g.exponent = m.GetFloat("_Exponent", g.exponent);
  return g;
}

namespace Sky {

std::shared_ptr<Material> Make(const SkyGradient& gradient, const std::string& name) {
  auto m = std::make_shared<Material>(Shader::Find("Sky/Gradient"), name);
  gradient.WriteTo(*m);
  return m;
}

namespace {
SkyGradient PresetGradient(SkyPreset p) {
  SkyGradient g;
  switch (p) {
    case SkyPreset::ClearDay:
      break;
    case SkyPreset::Sunset:
      g.zenith = {0.22f, 0.25f, 0.52f};
      g.horizon = {0.98f, 0.56f, 0.30f};
      g.ground = {0.30f, 0.22f, 0.20f};
      g.sunDirection = {-0.6f, 0.12f, 0.8f};
      g.sunColor = {1.0f, 0.70f, 0.40f};
      g.sunSize = 0.05f;
      g.sunGlow = 0.6f;
      g.exponent = 2.2f;
      break;
    case SkyPreset::Overcast:
      g.zenith = {0.56f, 0.60f, 0.64f};
      g.horizon = {0.74f, 0.76f, 0.78f};
      g.ground = {0.34f, 0.34f, 0.34f};
      g.sunColor = {0.25f, 0.25f, 0.25f};
      g.sunSize = 0.0f;
      g.sunGlow = 0.15f;
      g.exponent = 1.2f;
      break;
    case SkyPreset::Dusk:
      g.zenith = {0.10f, 0.12f, 0.30f};
      g.horizon = {0.55f, 0.38f, 0.52f};
      g.ground = {0.16f, 0.14f, 0.16f};
      g.sunDirection = {0.7f, 0.04f, 0.7f};
      g.sunColor = {0.9f, 0.45f, 0.35f};
      g.sunSize = 0.045f;
      g.sunGlow = 0.45f;
      g.exponent = 1.8f;
      break;
    case SkyPreset::Night:
      g.zenith = {0.01f, 0.02f, 0.06f};
      g.horizon = {0.08f, 0.10f, 0.18f};
      g.ground = {0.04f, 0.04f, 0.05f};
      g.sunDirection = {-0.3f, 0.5f, 0.8f};
      g.sunColor = {0.75f, 0.80f, 0.90f};  // a moon
      g.sunSize = 0.02f;
      g.sunGlow = 0.08f;
      g.exponent = 1.4f;
      break;
  }
  return g;
}

const char* PresetName(SkyPreset p) {
  switch (p) {
    case SkyPreset::ClearDay: return "Sky/ClearDay";
    case SkyPreset::Sunset: return "Sky/Sunset";
    case SkyPreset::Overcast: return "Sky/Overcast";
    case SkyPreset::Dusk: return "Sky/Dusk";
    case SkyPreset::Night: return "Sky/Night";
  }
  return "Sky";
}
}  // namespace

std::shared_ptr<Material> Preset(SkyPreset p) {
  static std::map<SkyPreset, std::shared_ptr<Material>> cache;
  auto& m = cache[p];
  if (!m) m = Make(PresetGradient(p), PresetName(p));
  return m;
}

std::vector<std::shared_ptr<Material>> AllPresets() {
  return {Preset(SkyPreset::ClearDay), Preset(SkyPreset::Sunset), Preset(SkyPreset::Overcast),
          Preset(SkyPreset::Dusk), Preset(SkyPreset::Night)};
}

}  // namespace Sky
}  // namespace km
