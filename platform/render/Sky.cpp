/*
 * Describes a sky as a SkyGradient and carries it to and from a Material. Preset is the usual
 * path: PresetGradient fills the values, Make writes them into a new material with the shared
 * Noise picture, and a cache keeps the result. WriteTo and ReadFrom meet only through the property
 * names and the packing of each vec4, so the two must change together. Sample and Baked compute
 * sky colours on the CPU, the first with an average cloud share and the second with actual cloud
 * shapes.
 */
#include "platform/render/Sky.h"

#include <cmath>
#include <map>

#include "platform/render/Material.h"
#include "platform/render/Texture.h"

namespace km {

// Below the horizon the colour reaches full ground at d.y = -1/6 and clouds are ignored. Above it,
// an exponent over 1 brings the zenith colour down sooner: with exponent 2, a height of 0.25 is
// already half zenith. The floor of 0.01 keeps the division finite.
vec3 SkyGradient::Sample(const vec3& direction) const {
  vec3 d = SafeNormalize(direction, kUp);
  if (d.y < 0) return glm::mix(horizon, ground, Clamp01(-d.y * 6.0f));
  vec3 c = glm::mix(horizon, zenith, std::pow(d.y, 1.0f / std::max(exponent, 0.01f)));
  // The clouds' share of the sky, as the shader's threshold on the noise leaves it, thinning
  // into the horizon haze as the shader thins them.
  float share = Clamp01(cloudCover * 1.1f - 0.05f) * SmoothStep01(Clamp01(d.y / 0.12f));
  // Midway between the lit colour and the shaded one: a cloudShade of 0.74 gives 0.87 of
  // cloudColor.
  vec3 cloud = cloudColor * (0.5f * (1.0f + cloudShade));
  return glm::mix(c, cloud, share);
}

// Scalars ride in the fourth component where there is room, such as cloudShade behind cloudColor.
// The sun direction is normalised here, so reading it back may give a different length than was
// stored.
void SkyGradient::WriteTo(Material& m) const {
  m.SetColor("_SkyZenith", vec4(zenith, 1));
  m.SetColor("_SkyHorizon", vec4(horizon, 1));
  m.SetColor("_SkyGround", vec4(ground, 1));
  m.SetColor("_SunDirection", vec4(SafeNormalize(sunDirection, kUp), 0));
  m.SetColor("_SunColor", vec4(sunColor, 1));
  m.SetFloat("_SunSize", sunSize);
  m.SetFloat("_SunGlow", sunGlow);
  m.SetFloat("_Exponent", exponent);
  m.SetColor("_Clouds", vec4(cloudCover, cloudSoftness, cloudScale, cloudSpeed));
  m.SetColor("_CloudColor", vec4(cloudColor, cloudShade));
  m.SetFloat("_Stars", stars);
  m.SetColor("_LightColor", vec4(lightColor, lightIntensity));
}

// Each lookup passes the default gradient's own value as the fallback, so a material lacking some
// of these properties still yields a complete gradient.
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
  vec4 clouds = m.GetColor("_Clouds", vec4(g.cloudCover, g.cloudSoftness, g.cloudScale, g.cloudSpeed));
  g.cloudCover = clouds.x, g.cloudSoftness = clouds.y, g.cloudScale = clouds.z, g.cloudSpeed = clouds.w;
  vec4 cloudColor = m.GetColor("_CloudColor", vec4(g.cloudColor, g.cloudShade));
  g.cloudColor = vec3(cloudColor), g.cloudShade = cloudColor.w;
  g.stars = m.GetFloat("_Stars", g.stars);
  vec4 light = m.GetColor("_LightColor", vec4(g.lightColor, g.lightIntensity));
  g.lightColor = vec3(light), g.lightIntensity = light.w;
  return g;
}

namespace Sky {

std::shared_ptr<Material> Make(const SkyGradient& gradient, const std::string& name) {
  auto m = std::make_shared<Material>(Shader::Find("Sky/Gradient"), name);
  gradient.WriteTo(*m);
  m->mainTexture = Noise();
  return m;
}

// Every case starts from the struct's defaults and sets only what differs. Changing a default
// therefore also changes the presets that leave it alone, for instance the zenith of ClearDay.
SkyGradient PresetGradient(SkyPreset p) {
  SkyGradient g;
  switch (p) {
    case SkyPreset::ClearDay:
      g.sunDirection = {0.02f, 0.276f, 0.961f};  // 16 degrees up: low enough to stand in a rider's view
      g.cloudCover = 0.42f;
      g.cloudSoftness = 0.22f;
      g.cloudColor = {1.0f, 1.0f, 1.0f};
      g.cloudShade = 0.74f;
      break;
    case SkyPreset::Sunset:
      g.zenith = {0.22f, 0.25f, 0.52f};
      g.horizon = {0.98f, 0.56f, 0.30f};
      g.ground = {0.30f, 0.22f, 0.20f};
      g.sunDirection = {-0.6f, 0.14f, 0.8f};
      g.sunColor = {1.0f, 0.70f, 0.40f};
      g.sunSize = 0.05f;
      g.sunGlow = 0.6f;
      g.exponent = 2.2f;
      g.cloudCover = 0.40f;
      g.cloudSoftness = 0.30f;
      g.cloudScale = 0.3f;
      g.cloudColor = {1.0f, 0.66f, 0.52f};
      g.cloudShade = 0.55f;
      g.lightColor = {1.0f, 0.70f, 0.46f};
      g.lightIntensity = 0.9f;
      break;
    case SkyPreset::Overcast:
      g.zenith = {0.56f, 0.60f, 0.64f};
      g.horizon = {0.74f, 0.76f, 0.78f};
      g.ground = {0.34f, 0.34f, 0.34f};
      g.sunDirection = {0.3f, 0.8f, 0.5f};
      g.sunColor = {0.25f, 0.25f, 0.25f};
      g.sunSize = 0.0f;
      g.sunGlow = 0.15f;
      g.exponent = 1.2f;
      g.cloudCover = 0.92f;
      g.cloudSoftness = 0.45f;
      g.cloudScale = 0.25f;
      g.cloudSpeed = 0.006f;
      g.cloudColor = {0.80f, 0.81f, 0.84f};
      g.cloudShade = 0.62f;
      g.lightColor = {0.86f, 0.88f, 0.92f};
      g.lightIntensity = 0.55f;
      break;
    case SkyPreset::Dusk:
      g.zenith = {0.10f, 0.12f, 0.30f};
      g.horizon = {0.55f, 0.38f, 0.52f};
      g.ground = {0.16f, 0.14f, 0.16f};
      g.sunDirection = {0.7f, 0.09f, 0.7f};
      g.sunColor = {0.9f, 0.45f, 0.35f};
      g.sunSize = 0.045f;
      g.sunGlow = 0.45f;
      g.exponent = 1.8f;
      g.cloudCover = 0.34f;
      g.cloudSoftness = 0.3f;
      g.cloudColor = {0.78f, 0.46f, 0.52f};
      g.cloudShade = 0.45f;
      g.stars = 0.35f;
      g.lightColor = {0.95f, 0.62f, 0.55f};
      g.lightIntensity = 0.6f;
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
      g.cloudCover = 0.25f;
      g.cloudSoftness = 0.3f;
      g.cloudColor = {0.13f, 0.14f, 0.20f};
      g.cloudShade = 0.75f;
      g.stars = 1.0f;
      g.lightColor = {0.6f, 0.68f, 0.9f};
      g.lightIntensity = 0.5f;  // a bright moon: the road and the riders must still read
      break;
  }
  return g;
}

const char* PresetName(SkyPreset p) {
  switch (p) {
    case SkyPreset::ClearDay: return "ClearDay";
    case SkyPreset::Sunset: return "Sunset";
    case SkyPreset::Overcast: return "Overcast";
    case SkyPreset::Dusk: return "Dusk";
    case SkyPreset::Night: return "Night";
  }
  // Reached only by a value outside the enumerators; a new preset needs its own case above, or it
  // would share ClearDay's name.
  return "ClearDay";
}

// The match is exact, including case, and `out` is left untouched when nothing matches.
bool PresetByName(const std::string& name, SkyPreset& out) {
  for (SkyPreset p : kAllSkyPresets)
    if (name == PresetName(p)) {
      out = p;
      return true;
    }
  return false;
}

// Built on first request and then shared: every caller gets the same material, so an edit to it
// shows wherever that preset is used.
std::shared_ptr<Material> Preset(SkyPreset p) {
  static std::map<SkyPreset, std::shared_ptr<Material>> cache;
  auto& m = cache[p];
  if (!m) m = Make(PresetGradient(p), std::string("Sky/") + PresetName(p));
  return m;
}

std::vector<std::shared_ptr<Material>> AllPresets() {
  std::vector<std::shared_ptr<Material>> all;
  for (SkyPreset p : kAllSkyPresets) all.push_back(Preset(p));
  return all;
}

namespace {
// Value noise that repeats every `period` cells across the picture, so the picture tiles.
float Lattice(int x, int y, int period, uint32_t seed) {
  // C++ keeps the sign in %, so the period is added before a second %: with period 4, x = -1 gives
  // -1, then 3. Cell 4 likewise becomes cell 0, which makes opposite edges meet.
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  // Unsigned arithmetic wraps on overflow by definition, so the same cell and seed give the same
  // value on every platform.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// Blends the four lattice corners around the point. With u = 0.3 and period 4, fx is 1.2: columns
// 1 and 2, a fifth of the way across before smoothing. floor, unlike a plain cast, stays correct
// for negative coordinates.
float ValueNoise(float u, float v, int period, uint32_t seed) {
  float fx = u * period, fy = v * period;
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = SmoothStep01(fx - x0), ty = SmoothStep01(fy - y0);
  float a = Lattice(x0, y0, period, seed), b = Lattice(x0 + 1, y0, period, seed);
  float c = Lattice(x0, y0 + 1, period, seed), d = Lattice(x0 + 1, y0 + 1, period, seed);
  return glm::mix(glm::mix(a, b, tx), glm::mix(c, d, tx), ty);
}

// Octaves from `period` up, each twice as fine and half as strong; 0..1.
float Fbm(float u, float v, int period, int octaves, uint32_t seed) {
  float sum = 0, weight = 0, w = 1;
  for (int o = 0; o < octaves; ++o) {
    // Doubling the period keeps it a whole number of cells, so each octave still tiles. The seed
    // shift stops the octaves from repeating one another's pattern.
    sum += w * ValueNoise(u, v, period << o, seed + static_cast<uint32_t>(o) * 17u);
    weight += w;
    w *= 0.5f;
  }
  // Dividing by the summed weights, 1.875 for four octaves, brings the result back to 0..1.
  return sum / weight;
}
}  // namespace

// Returns the sky colour with the clouds already blended in, and the cloud cover in w. Sun and
// stars are not part of it.
vec4 Baked(const SkyGradient& g, const vec3& direction) {
  const vec3 d = SafeNormalize(direction, kUp);
  const float up = d.y;
  vec3 c = up >= 0 ? glm::mix(g.horizon, g.zenith, std::pow(up, 1.0f / std::max(g.exponent, 0.01f)))
                   : glm::mix(g.horizon, g.ground, Clamp01(-up * 6.0f));
  float cover = 0;
  // The 0.08 added to the height below bounds the projection onto the cloud layer, which would
  // otherwise run to infinity at the horizon.
  if (g.cloudCover > 0 && up > 0) {
    // The shader's flat layer overhead and its threshold on the noise's red picture.
    const vec2 p = vec2(d.x, d.z) / (up + 0.08f) * g.cloudScale;
    // Same period, seed and contrast as the red channel of Noise, but two octaves instead of four,
    // so only the broad shapes appear. Change them together.
    const float shape = Clamp01((Fbm(p.x, p.y, 4, 2, 1) - 0.5f) * 1.8f + 0.5f);
    // With cover 0.42 and softness 0.22, edge is 0.58 and soft 0.11, so cloud starts at a shape of
    // 0.47 and is full at 0.69. More cover lowers the edge.
    const float edge = 1.0f - Clamp01(g.cloudCover), soft = std::max(g.cloudSoftness, 0.01f) * 0.5f;
    cover = SmoothStep01(Clamp01((shape - (edge - soft)) / (2 * soft))) * SmoothStep01(Clamp01(up / 0.12f));
    // Thickness runs from the edge up to a shape of 1 and darkens the cloud towards cloudShade.
    // The 1e-3 floor guards the division when the cover is nearly zero and the edge close to 1.
    const float thick = SmoothStep01(Clamp01((shape - edge) / std::max(1.0f - edge, 1e-3f)));
    c = glm::mix(c, g.cloudColor * glm::mix(1.0f, g.cloudShade, thick), cover);
  }
  return vec4(c, cover);
}

// Made once and handed to every sky material. Repeat wrapping relies on each channel having a
// whole number of cells across the picture.
std::shared_ptr<Texture> Noise() {
  static std::shared_ptr<Texture> noise;
  if (noise) return noise;
  constexpr int kSize = 128;
  auto t = std::make_shared<Texture>(kSize, kSize, true, "Noise");
  t->wrap = TextureWrap::Repeat;
  t->filter = TextureFilter::Trilinear;
  std::vector<vec4> px(static_cast<size_t>(kSize * kSize));
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
      // Stretched apart around the middle, so thresholds on it give crisp shapes with soft edges.
      auto contrast = [](float n) { return Clamp01((n - 0.5f) * 1.8f + 0.5f); };
      // Red, green and blue hold smooth noise at different scales and seeds, stretched so that
      // anything below about 0.22 becomes 0 and above about 0.78 becomes 1. Alpha is a raw,
      // unsmoothed lattice value for each pixel.
      px[static_cast<size_t>(y * kSize + x)] = vec4(contrast(Fbm(u, v, 4, 4, 1)), contrast(Fbm(u, v, 8, 3, 2)),
                                                    contrast(Fbm(u, v, 2, 3, 3)), Lattice(x, y, kSize, 4));
    }
  t->SetPixels(px);
  t->Apply();
  noise = t;
  return noise;
}

}  // namespace Sky
}  // namespace km
