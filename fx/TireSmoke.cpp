#include "fx/TireSmoke.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Node.h"
#include "platform/render/Texture.h"

namespace {

struct Circle {
  float x, y, r;
};
constexpr Circle kPuff[] = {{0.50f, 0.50f, 0.20f}, {0.33f, 0.52f, 0.14f}, {0.67f, 0.52f, 0.14f},
                            {0.42f, 0.40f, 0.13f}, {0.58f, 0.40f, 0.13f}, {0.50f, 0.63f, 0.15f}};
constexpr int kPuffSize = 128;

}  // namespace

std::shared_ptr<km::Texture> TireSmoke::CloudTexture() {
  if (_cloudTex) return _cloudTex;
  auto texture = std::make_shared<km::Texture>(kPuffSize, kPuffSize, false, "TireSmokeCloud");
  texture->wrap = km::TextureWrap::Clamp;
  for (int y = 0; y < kPuffSize; ++y)
    for (int x = 0; x < kPuffSize; ++x) {
      float u = x / 127.0f, v = y / 127.0f;
      float d = 999.0f;
      for (const Circle& c : kPuff) d = std::min(d, std::hypot(u - c.x, v - c.y) - c.r);
      // A dark rim just inside the edge, white further in, and a soft outer edge.
      float grey = 0.05f + 0.95f * km::Clamp01((-0.0325f - d) / 0.0325f);
      float alpha = km::Clamp01(d / -0.008f);
      texture->SetPixel(x, y, km::vec4(grey, grey, grey, alpha));
    }
  texture->Apply();
  _cloudTex = texture;
  return _cloudTex;
}

float TireSmoke::SlideRate(float sideSpeed, float forwardSpeed, bool grounded) const {
  if (!grounded || std::fabs(forwardSpeed) <= minForwardSpeed || driftThreshold == fullSlip) return 0.0f;
  float t = (std::fabs(sideSpeed) - driftThreshold) / (fullSlip - driftThreshold);
  if (t <= 0.0f) return 0.0f;
  return 0.25f * maxRate + std::min(t, 1.0f) * 0.75f * maxRate;
}

void TireSmoke::OnStart() {
  // Smoke comes from a bike controller's rear wheel; an object without one gets no emitter and
  // no per-frame work.
  SetEnabled(false);
}

void TireSmoke::LateTick() {}
