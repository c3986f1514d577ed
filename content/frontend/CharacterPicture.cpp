#include <algorithm>
#include <cmath>

#include "content/frontend/FrontendScenes.h"
#include "platform/core/Math.h"
#include "platform/core/Resources.h"
#include "platform/render/Texture.h"

// The racer is built from signed distances (negative inside) in a 400 × 600 design space, y up,
// so the same drawing scales to any size with clean anti-aliased edges: jacket and shoulders,
// neck, helmet with a chin bar, a visor with a sky reflection, a racing stripe, and a dark
// outline around the whole figure for the cartoon look of the other screens.
namespace km::content {

namespace {

float Circle(vec2 p, vec2 c, float r) { return glm::length(p - c) - r; }

float Ellipse(vec2 p, vec2 c, vec2 r) {
  vec2 q = (p - c) / r;
  float k = glm::length(q);
  return (k - 1.0f) * std::min(r.x, r.y);  // close enough near the edge, which is all that is drawn
}

float RoundBox(vec2 p, vec2 c, vec2 half, float radius) {
  vec2 q = glm::abs(p - c) - half + vec2(radius);
  return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float Segment(vec2 p, vec2 a, vec2 b, float r) {
  vec2 pa = p - a, ba = b - a;
  float h = Clamp01(glm::dot(pa, ba) / glm::dot(ba, ba));
  return glm::length(pa - ba * h) - r;
}

// The jacket: a trapezoid from the hips (wide) to the shoulders, with rounded shoulders.
float Torso(vec2 p) {
  float t = Clamp01(p.y / 300.0f);
  float half = 185.0f - 50.0f * t;
  float body = std::max(std::fabs(p.x - 200.0f) - half, p.y - 300.0f);
  float shoulders = std::min(Circle(p, vec2(95, 262), 58), Circle(p, vec2(305, 262), 58));
  return std::min(std::max(body, -p.y - 40.0f), shoulders);
}

float Helmet(vec2 p) { return Ellipse(p, vec2(200, 438), vec2(122, 132)); }
float Neck(vec2 p) { return RoundBox(p, vec2(200, 318), vec2(52, 40), 16); }
float Visor(vec2 p) {
  return std::max(RoundBox(p, vec2(214, 436), vec2(98, 40), 30), Helmet(p) + 14.0f);
}

vec4 Over(const vec4& under, const vec3& colour, float coverage) {
  float a = coverage + under.a * (1 - coverage);
  if (a <= 0) return vec4(0);
  vec3 c = (colour * coverage + vec3(under) * under.a * (1 - coverage)) / a;
  return vec4(c, a);
}

vec4 Shade(vec2 p) {
  const float aa = 1.5f;  // design units of edge softening
  auto cover = [aa](float d) { return Clamp01(0.5f - d / aa); };
  const vec3 outline(0.03f, 0.03f, 0.05f);
  const vec3 red(0.86f, 0.13f, 0.16f), darkRed(0.55f, 0.06f, 0.09f), white(0.96f, 0.97f, 0.99f);
  const vec3 jacket(0.13f, 0.14f, 0.18f), jacketLit(0.22f, 0.23f, 0.29f);

  float torso = Torso(p), neck = Neck(p), helmet = Helmet(p);
  float figure = std::min({torso, neck, helmet});
  vec4 c(0);
  c = Over(c, outline, cover(figure - 7.0f));  // the outline is the figure grown by 7

  // Jacket, lit from the upper left, with red side panels, a white zip stripe and a chevron.
  float light = Clamp01(0.55f + (200.0f - p.x) / 500.0f + p.y / 900.0f);
  c = Over(c, glm::mix(jacket, jacketLit, light), cover(torso));
  float panels = std::max(torso, 120.0f - std::fabs(p.x - 200.0f));
  c = Over(c, glm::mix(darkRed, red, light), cover(panels));
  c = Over(c, white, cover(std::max(torso, std::fabs(p.x - 200.0f) - 6.0f)));
  float chevron = std::min(Segment(p, vec2(150, 205), vec2(200, 165), 9), Segment(p, vec2(250, 205), vec2(200, 165), 9));
  c = Over(c, red, cover(std::max(chevron, torso)));
  c = Over(c, outline, cover(std::max(std::fabs(torso + 3.0f) - 3.0f, -torso - 20.0f)));  // inner rim

  c = Over(c, vec3(0.07f, 0.07f, 0.09f), cover(neck));  // balaclava

  // Helmet: a sphere lit from the upper left, a white racing stripe over the crown, the chin bar.
  vec2 q = (p - vec2(200, 438)) / vec2(122, 132);
  float nz = std::sqrt(Clamp01(1.0f - glm::dot(q, q)));
  vec3 normal = glm::normalize(vec3(q.x, q.y, nz + 1e-4f));
  float lambert = Clamp01(glm::dot(normal, glm::normalize(vec3(-0.45f, 0.55f, 0.7f))));
  vec3 shell = red * (0.45f + 0.65f * lambert);
  c = Over(c, shell, cover(helmet));
  float stripe = std::max(helmet, std::fabs(p.x - 175.0f + (p.y - 438.0f) * 0.25f) - 16.0f);
  c = Over(c, white * (0.6f + 0.45f * lambert), cover(std::max(stripe, 420.0f - p.y)));
  float chin = std::max(helmet, RoundBox(p, vec2(214, 336), vec2(84, 36), 24));
  c = Over(c, darkRed * (0.7f + 0.5f * lambert), cover(chin));

  // Visor: dark glass with a band of evening sky across it and a hard highlight.
  float visor = Visor(p);
  float sky = Clamp01((p.y - 405.0f) / 60.0f);
  vec3 glass = glm::mix(vec3(0.95f, 0.45f, 0.22f), vec3(0.05f, 0.07f, 0.14f), sky);
  c = Over(c, glass, cover(visor));
  float glint = std::max(visor, Segment(p, vec2(150, 450), vec2(200, 468), 6));
  c = Over(c, vec3(1), cover(glint) * 0.85f);
  c = Over(c, outline, cover(std::fabs(visor) - 3.0f));
  float shine = Circle(p, vec2(150, 520), 16);
  c = Over(c, vec3(1), cover(std::max(shine, helmet)) * 0.55f);
  c = Over(c, outline, cover(std::max(std::fabs(helmet + 2.5f) - 2.5f, -helmet - 12.0f)));
  return c;
}

}  // namespace

std::shared_ptr<Texture> DrawCharacterPicture(int width, int height) {
  width = std::max(width, 8);
  height = std::max(height, 8);
  auto texture = std::make_shared<Texture>(width, height, false, "character");
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  const float sx = 400.0f / width, sy = 600.0f / height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      vec4 c = Shade(vec2((x + 0.5f) * sx, (y + 0.5f) * sy));
      uint8_t* px = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      for (int k = 0; k < 4; ++k) px[k] = Texture::ToByte(c[k]);
    }
  texture->SetPixelsRgba8(rgba);
  texture->wrap = TextureWrap::Clamp;
  texture->Apply();
  return texture;
}

// Painted when a screen first shows the racer, not at start-up: a race started straight from
// the command line never does.
void RegisterCharacterPicture() {
  if (Resources::Has("character")) return;
  Resources::PutLater<Texture>("character", [] { return DrawCharacterPicture(); });
}

}  // namespace km::content
