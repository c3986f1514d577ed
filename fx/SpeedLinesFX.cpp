#include "fx/SpeedLinesFX.h"

#include <algorithm>
#include <array>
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

// A wedge is widened by this many bins each side and starts this many texels nearer the middle
// than its streak: filtering spreads a texel half a texel beyond its own, and a texel's bin is
// that of its centre.
constexpr int kWedgeMarginBins = 2;
constexpr float kWedgeMarginTexels = 2.0f;

float BinAngle(int edge) { return static_cast<float>(edge) / kBins * 2 * kPi - kPi; }

// Where a ray from the middle of the picture at `angle` leaves it (0..1 across and up).
vec2 PictureEdge(float angle) {
  const vec2 d(std::cos(angle), std::sin(angle));
  return vec2(0.5f) + d * (0.5f / std::max(std::abs(d.x), std::abs(d.y)));
}

// The wedges the streaks lie in, as quads: from each run of streaked bins' nearest start out to
// the picture's edge, split where a wedge would turn a corner of the picture. Under a third of the
// square, where the whole picture would be blended over the whole screen.
std::vector<std::array<vec2, 4>> StreakWedges(const std::vector<float>& strength, const std::vector<float>& inner) {
  auto wrap = [](int i) { return ((i % kBins) + kBins) % kBins; };
  std::vector<bool> shown(kBins, false);
  for (int i = 0; i < kBins; ++i)
    if (strength[static_cast<size_t>(i)] > 0)
      for (int k = -kWedgeMarginBins; k <= kWedgeMarginBins; ++k) shown[static_cast<size_t>(wrap(i + k))] = true;
  std::vector<std::array<vec2, 4>> wedges;
  int start = 0;
  while (start < kBins && shown[static_cast<size_t>(start)]) ++start;
  if (start == kBins) return wedges;  // streaks all round: the whole picture
  // Runs of shown bins, walked from a clear one so none is cut at the wrap.
  for (int n = 0; n < kBins;) {
    int i = wrap(start + n);
    if (!shown[static_cast<size_t>(i)]) {
      ++n;
      continue;
    }
    int first = start + n;
    float nearest = 2.0f;
    while (n < kBins && shown[static_cast<size_t>(wrap(start + n))]) {
      for (int k = -kWedgeMarginBins; k <= kWedgeMarginBins; ++k) {
        size_t b = static_cast<size_t>(wrap(start + n + k));
        if (strength[b] > 0) nearest = std::min(nearest, inner[b]);
      }
      ++n;
    }
    const float r = std::max(0.0f, nearest * 0.5f - kWedgeMarginTexels / kImageSize);
    // Split at the picture's corners (every quarter turn from -3/4 of a half turn).
    std::vector<float> cuts = {BinAngle(first)};
    for (int corner = -3; corner <= 11; corner += 2) {
      const float a = static_cast<float>(corner) * kPi / 4;
      if (a > cuts.front() && a < BinAngle(start + n)) cuts.push_back(a);
    }
    cuts.push_back(BinAngle(start + n));
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
      const float a0 = cuts[c], a1 = cuts[c + 1];
      wedges.push_back({vec2(0.5f) + r * vec2(std::cos(a0), std::sin(a0)), PictureEdge(a0), PictureEdge(a1),
                        vec2(0.5f) + r * vec2(std::cos(a1), std::sin(a1))});
    }
  }
  return wedges;
}
}  // namespace

void SpeedLinesFX::AutoBootstrap() {
  if (World* world = World::Current()) world->System<SpeedLinesSceneHook>();
}

void SpeedLinesFX::OnSceneLoaded(const std::string& sceneName) {
  World* world = World::Current();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (!world || sceneName.rfind("GamePlay", 0) != 0) return;
  // An overlay already present is kept, so a scene never gets a second one from here.
  if (world->FindFirst<SpeedLinesFX>(true)) return;
  world->CreateNode("SpeedLinesFX (auto)")->Add<SpeedLinesFX>();
}

float SpeedLinesFX::Hash(int n) {
  // All in wrapping 32-bit arithmetic, as the picture must come out the same everywhere.
  const uint32_t u = static_cast<uint32_t>(n);
  const uint32_t m = u ^ (u << 13);
  // The mask clears the top bit, leaving 0..2147483647. The largest value rounds to exactly 1.0 as
  // a float, so the result's range includes 1.
  const uint32_t r = (m * (m * m * 15731u + 789221u) + 1376312589u) & 2147483647u;
  return static_cast<float>(static_cast<double>(r) / 2147483648.0);
}

namespace {
// Each bin of the turn round the middle: how strong its streak is, and where it starts.
struct Streaks {
  std::vector<float> strength = std::vector<float>(kBins, 0.0f), inner = std::vector<float>(kBins, 2.0f);
};

Streaks PlaceStreaks() {
  Streaks st;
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
      if (st.strength[i] < u) st.strength[i] = u, st.inner[i] = q;
    }
  }
  return st;
}

std::vector<uint8_t> PictureOf(const Streaks& st) {
  const std::vector<float>& strength = st.strength;
  const std::vector<float>& inner = st.inner;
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

// The same picture on every call: made again from here when wanted, rather than a megabyte
// held on the CPU once it is on the GPU.
std::vector<uint8_t> SpeedLinesPixels() { return PictureOf(PlaceStreaks()); }
}  // namespace

std::shared_ptr<Sprite> SpeedLinesFX::BuildSprite() {
  const Streaks streaks = PlaceStreaks();
  auto texture = std::make_shared<Texture>(kImageSize, kImageSize, false, "SpeedLines");
  texture->wrap = TextureWrap::Clamp;
  texture->SetPixelsRgba8(PictureOf(streaks));
  texture->KeepPixelsOnlyUntilUploaded(&SpeedLinesPixels);
  texture->Apply();
  auto sprite = Sprite::Create(texture, vec2(0.5f), 100.0f);
  sprite->shownQuads = StreakWedges(streaks.strength, streaks.inner);
  return sprite;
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
  // The rectangle overhangs the canvas by 120 units on each side.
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
  // With no player, or no earlier position to compare, the speed factor stays 1 and throttle alone
  // decides.
  float v = 1.0f;
  if (Node* player = _playerTf.Get()) {
    const vec3 here = player->Position();
    if (_hasLast && dt > 0) {
      const float speed = glm::distance(here, _lastPos) / dt;
      // With the default limits, 8 units/s gives (8 - 2) / 12 = 0.5. The floor of 0.01 avoids
      // dividing by zero when both limits are equal.
      v = Clamp01((speed - moveMinSpeed) / std::max(moveFullSpeed - moveMinSpeed, 0.01f));
    }
    _lastPos = here;
    _hasLast = true;
  }
  _reach = MoveTowards(_reach, std::min(a, v), reachSpeed * dt);
  const float pulse = 0.5f * std::sin(Time::Now() * bounceSpeed) + 0.5f;
  // At level 0.5 with the defaults the scale is 3 - 2 × 0.5 = 2, plus up to 0.07 of pulse.
  const float scale = restScale + (1 - restScale) * Clamp01(_reach) + _reach * bounceAmount * pulse;
  _rt->SetScale(vec2(scale));
  const float f = Clamp01(_reach / 0.15f);
  _img->colour = vec4(1, 1, 1, f * f * (3 - 2 * f) * maxAlpha);
}
