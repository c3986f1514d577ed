#include "fx/SpeedLinesFX.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "bikes/MobileInput.h"
#include "bikes/RaceStatus.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Texture.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiRect.h"

using namespace km;

namespace {
// Hears every scene load of the world it belongs to; one per world, made by the start-up hook.
class SpeedLinesSceneHook final : public WorldSystem {
 public:
  explicit SpeedLinesSceneHook(World&) {}
  void OnSceneLoaded(World&, const std::string& name) override { SpeedLinesFX::OnSceneLoaded(name); }
};

constexpr int kBins = 1440;
constexpr int kStreaks = 80;
constexpr int kImageSize = 512;
}  // namespace

void SpeedLinesFX::AutoBootstrap() {
  if (World* world = World::Current()) world->System<SpeedLinesSceneHook>();
}

void SpeedLinesFX::OnSceneLoaded(const std::string& sceneName) {
  World* world = World::Current();
  if (!world || sceneName.rfind("GamePlay", 0) != 0) return;
  if (world->FindFirst<SpeedLinesFX>(true)) return;
  world->CreateNode("SpeedLinesFX (auto)")->Add<SpeedLinesFX>();
}

float SpeedLinesFX::Hash(int n) {
  // All in wrapping 32-bit arithmetic, as the picture must come out the same everywhere.
  const uint32_t u = static_cast<uint32_t>(n);
  const uint32_t m = u ^ (u << 13);
  const uint32_t r = (m * (m * m * 15731u + 789221u) + 1376312589u) & 2147483647u;
  return static_cast<float>(static_cast<double>(r) / 2147483648.0);
}

namespace {
// The streaks' picture, the same on every call: made again from here when wanted, rather than
// a megabyte held on the CPU once it is on the GPU.
std::vector<uint8_t> SpeedLinesPixels() {
  std::vector<float> strength(kBins, 0.0f), inner(kBins, 2.0f);
  auto wrap = [](int i) { return ((i % kBins) + kBins) % kBins; };
  for (int j = 0; j < kStreaks; ++j) {
    const float b = ((SpeedLinesFX::Hash(7 * j + 3) - 0.5f) * 0.85f + static_cast<float>(j)) / kStreaks * kBins;
    const int c = wrap(static_cast<int>(b));
    const int w = static_cast<int>(SpeedLinesFX::Hash(3 * j + 5) * 1.99f) + 1;
    const float s = SpeedLinesFX::Hash(3 * j + 2) * 0.55f + 0.35f;
    const float q = SpeedLinesFX::Hash(3 * j + 8) * 0.34f + 0.46f;
    for (int k = -w; k <= w; ++k) {
      const int i = wrap(c + k);
      const float u = s * (1.0f - static_cast<float>(std::abs(k)) / static_cast<float>(w + 1));
      if (strength[i] < u) strength[i] = u, inner[i] = q;
    }
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(kImageSize * kImageSize * 4), 255);
  for (int y = 0; y < kImageSize; ++y)
    for (int x = 0; x < kImageSize; ++x) {
      const float dy = static_cast<float>(y) / (kImageSize - 1) - 0.5f;
      const float dx = static_cast<float>(x) / (kImageSize - 1) - 0.5f;
      int bin = static_cast<int>((std::atan2(dy, dx) + kPi) / (2 * kPi) * kBins);
      bin = std::clamp(bin, 0, kBins - 1);
      float alpha = 0;
      if (strength[bin] > 0) {
        const float t = Clamp01((2 * std::sqrt(dx * dx + dy * dy) - inner[bin]) / 0.18f);
        alpha = Clamp01(strength[bin] * t * t * (3 - 2 * t));
      }
      rgba[(static_cast<size_t>(y) * kImageSize + x) * 4 + 3] = static_cast<uint8_t>(alpha * 255.0f);
    }
  return rgba;
}
}  // namespace

std::shared_ptr<Sprite> SpeedLinesFX::BuildSprite() {
  auto texture = std::make_shared<Texture>(kImageSize, kImageSize, false, "SpeedLines");
  texture->wrap = TextureWrap::Clamp;
  texture->SetPixelsRgba8(SpeedLinesPixels());
  texture->KeepPixelsOnlyUntilUploaded(&SpeedLinesPixels);
  texture->Apply();
  return Sprite::Create(texture, vec2(0.5f), 100.0f);
}

void SpeedLinesFX::OnStart() {
  BuildOverlay();
  FindPlayer();
}

void SpeedLinesFX::BuildOverlay() {
  UiCanvas* canvas = UiCanvas::Create(&GetNode(), "SpeedLinesCanvas", sortingOrder);
  canvas->referenceResolution = {1920, 1080};
  canvas->matchWidthOrHeight = 0.5f;
  canvas->acceptsPointer = false;
  UiRect* rect = UiRect::Create(&canvas->GetNode(), "SpeedLines");
  rect->SetAnchors(vec2(0), vec2(1));
  rect->SetOffsetMin(vec2(-120));
  rect->SetOffsetMax(vec2(120));
  rect->pivot = vec2(0.5f);
  auto* image = rect->GetNode().Add<UiImage>();
  image->touchTarget = false;
  // A host that draws nothing never needs the streaks: they are made on the first drawn frame.
  if (!_sprite && GetWorld().FrameDrawn()) _sprite = BuildSprite();
  image->sprite = _sprite;
  image->colour = vec4(1, 1, 1, 0);
  rect->SetScale(vec2(restScale));
  _img = image;
  _rt = rect;
}

void SpeedLinesFX::FindPlayer() {
  for (RaceRider* p : GetWorld().FindAll<RaceRider>())
    if (p->IsPlayer()) {
      _playerTf = &p->GetNode();
      return;
    }
}

void SpeedLinesFX::Tick() {
  if (_img && !_sprite && GetWorld().FrameDrawn()) _img->sprite = _sprite = BuildSprite();
  if (!_img || !_sprite) return;
  const float dt = Time::Delta();
  const float a = Clamp01(MobileInput::Vertical());
  // Scenes without a player (a test bench, a tool) would search every frame: twice a second will do.
  if (!_playerTf && Time::Frame() % 30 == 0) FindPlayer();
  float v = 1.0f;
  if (Node* player = _playerTf.Get()) {
    const vec3 here = player->Position();
    if (_hasLast && dt > 0) {
      const float speed = glm::distance(here, _lastPos) / dt;
      v = Clamp01((speed - moveMinSpeed) / std::max(moveFullSpeed - moveMinSpeed, 0.01f));
    }
    _lastPos = here;
    _hasLast = true;
  }
  _reach = MoveTowards(_reach, std::min(a, v), reachSpeed * dt);
  const float pulse = 0.5f * std::sin(Time::Now() * bounceSpeed) + 0.5f;
  const float scale = restScale + (1 - restScale) * Clamp01(_reach) + _reach * bounceAmount * pulse;
  _rt->SetScale(vec2(scale));
  const float f = Clamp01(_reach / 0.15f);
  _img->colour = vec4(1, 1, 1, f * f * (3 - 2 * f) * maxAlpha);
}
