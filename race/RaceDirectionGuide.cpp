/*
 * Shows the player an arrow for the next bend and a pulsing warning when they ride against the
 * route. Each frame Tick copies the route's positions, Step turns them and the player's movement
 * into a View, and Apply puts that View on the interface elements BuildScreen made. Step carries
 * state between calls (last position, last target and its distance, the warning and arrow-hold
 * timers), so it should run once per frame. A confirmed warning takes the arrow over from any
 * bend.
 */
#include "race/RaceDirectionGuide.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Texture.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiEffects.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiText.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"

using namespace km;

namespace {
vec3 Flat(const vec3& v) { return {v.x, 0, v.z}; }
float FlatDistance(const vec3& a, const vec3& b) { return glm::length(Flat(b - a)); }

float DistanceToSegment(const vec2& p, const vec2& a, const vec2& b) {
  vec2 ab = b - a;
  float len2 = glm::dot(ab, ab);
  // The two ends practically coincide; dividing by len2 would blow up.
  if (len2 < 0.00001f) return glm::distance(p, a);
  float t = Clamp01(glm::dot(p - a, ab) / len2);
  return glm::distance(p, a + ab * t);
}
}  // namespace

// Compares the direction from a point about turnWindow back with the direction to one as far
// ahead, so a bend spread over many close points is measured whole. Each walk stops at the first
// point at or past the window: with points 5 apart and a window of 12 it goes 3 steps, 15 away.
// The step limit of n ends it on routes shorter than the window.
float RaceDirectionGuide::WindowedTurnAngle(const std::vector<vec3>& route, int i, float turnWindow) {
  const int n = static_cast<int>(route.size());
  if (n < 2) return 0;
  // The route is a closed loop, and % keeps the sign in C++: with n = 10, k = -1 gives -1, then 9.
  auto at = [&](int k) { return route[static_cast<size_t>(((k % n) + n) % n)]; };
  auto walk = [&](int dir) {
    int k = i;
    float sum = 0;
    for (int steps = 0; steps < n && sum < turnWindow; ++steps) {
      sum += FlatDistance(at(k), at(k + dir));
      k += dir;
    }
    return at(k);
  };
  vec3 b = walk(-1), f = walk(+1), here = at(i);
  vec3 in = Flat(here - b), out = Flat(f - here);
  // A direction shorter than 0.1 has no dependable angle, for example when points coincide; it
  // counts as straight.
  if (glm::dot(in, in) < 0.01f || glm::dot(out, out) < 0.01f) return 0;
  return SignedAngle(in, out, kUp);
}

// Returns the first point from e onward whose turn reaches turnThreshold, not the sharpest one.
// The distance is the straight line to point e plus the route's legs after it, and the search ends
// past previewDistance or after one lap. e must already be a valid index.
RaceDirectionGuide::Bend RaceDirectionGuide::FindNextBend(const std::vector<vec3>& route, int e,
                                                          const vec3& from) const {
  const int n = static_cast<int>(route.size());
  Bend bend;
  if (n < 2) return bend;
  float d = FlatDistance(from, route[static_cast<size_t>(e)]);
  int k = e;
  for (int visited = 0; visited < n && d <= previewDistance; ++visited) {
    float a = WindowedTurnAngle(route, k, turnWindow);
    if (std::fabs(a) >= turnThreshold) return {true, a, d};
    int next = (k + 1) % n;
    d += FlatDistance(route[static_cast<size_t>(k)], route[static_cast<size_t>(next)]);
    k = next;
  }
  return bend;
}

// Moves the point that the next Step measures movement from, so a sudden change of position is not
// taken for speed.
void RaceDirectionGuide::ResetMotion(const vec3& p) { prevPos = p; }

vec4 RaceDirectionGuide::BendColor(float angle, float alpha) const {
  return std::fabs(angle) < sharpThreshold ? vec4(1, 0.92f, 0.2f, alpha) : vec4(1, 0.45f, 0.1f, alpha);
}

void RaceDirectionGuide::ShowBend(View& view, float angle, float distance) const {
  // 0 at previewDistance, 1 at the bend: halfway there, both opacity and scale are 0.725.
  float k = Clamp01(1 - distance / previewDistance);
  view.arrowOn = true;
  view.arrowColor = BendColor(angle, 0.45f + 0.55f * k);
  view.arrowRotation = angle > 0 ? 0.0f : 180.0f;
  view.arrowScale = 0.55f + 0.35f * k;
}

RaceDirectionGuide::View RaceDirectionGuide::Step(const std::vector<vec3>& route, int expected, const vec3& p,
                                                  float dt, float realTime) {
  View view;
  const int n = static_cast<int>(route.size());
  if (n < 2) return view;
  vec3 movement = Flat(p - prevPos);
  prevPos = p;
  const int e = std::clamp(expected, 0, n - 1);
  const vec3 target = route[static_cast<size_t>(e)];

  Bend bend = FindNextBend(route, e, p);
  // A sharp bend close ahead makes `wrong` false below, so the warning timer drains there even if
  // the rider moves away from the target.
  bool sharpAhead = bend.found && std::fabs(bend.angle) >= sharpThreshold && bend.distance <= sharpSuppressDist;

  // A fresh target has no history: its first frame never counts as riding away.
  float d = FlatDistance(p, target);
  float rate = (e == lastExp && dt > 0) ? (d - lastDistExp) / dt : -999.0f;
  lastExp = e;
  lastDistExp = d;

  // The floor on dt avoids dividing by zero on a frame in which no time passes.
  vec3 v = movement / std::max(dt, 0.0001f);
  float speed = glm::length(v);
  float alignment = 1;
  vec3 toTarget = Flat(target - p);
  if (speed > 0.1f && glm::dot(toTarget, toTarget) > 0.01f)
    alignment = glm::dot(v / speed, glm::normalize(toTarget));

  bool wrong = speed > wrongMinSpeed && alignment < wrongDot && rate > wrongAwayRate && !sharpAhead;
  // Drains twice as fast as it fills, so brief slips fade out. The cap of 0.5 above the confirm
  // time means a long wrong ride clears within about 0.25 s of turning back, and the floor of 0
  // stops good riding from being saved up against a later mistake.
  wrongTimer += wrong ? dt : -2 * dt;
  wrongTimer = Clamp(wrongTimer, 0, wrongConfirmTime + 0.5f);

  if (wrongTimer >= wrongConfirmTime) {
    // Maps the sine to 0..1: the text fades out fully, while the vignette keeps at least 0.55
    // opacity.
    float pulse = std::sin(8 * realTime) * 0.5f + 0.5f;
    view.arrowOn = true;
    view.arrowColor = {1, 0.2f, 0.2f, 1};
    view.arrowRotation = -90;
    view.arrowScale = 1;
    view.textOn = true;
    view.textColor = {1, 0.15f, 0.15f, pulse};
    view.vignetteOn = true;
    view.vignetteColor = {1, 1, 1, 0.55f + 0.45f * pulse};
    // Without this, an old bend arrow could reappear as soon as the warning ends.
    arrowHoldTimer = 0;
    return view;
  }
  if (bend.found) {
    ShowBend(view, bend.angle, bend.distance);
    arrowHoldTimer = arrowHold;
    lastShownAngle = bend.angle;
  } else if (arrowHoldTimer > 0) {
    // No bend in range now: the last arrow stays up until the hold time runs out, so it does not
    // flicker when detection drops out for a moment.
    arrowHoldTimer -= dt;
    view.arrowOn = true;
    view.arrowColor = BendColor(lastShownAngle, 1);
    view.arrowRotation = lastShownAngle > 0 ? 0.0f : 180.0f;
    view.arrowScale = 0.9f;
  }
  return view;
}

// Draws a chevron from two thick strokes with round ends, its tip towards larger x, which is why a
// rotation of 180 shows the opposite turn. The pixels are white with the shape in alpha, so the
// image's colour sets the tint. The strokes reach x = 204.8 + 26.88 = 231.68 at most, inside the
// 256 texture.
std::shared_ptr<Texture> RaceDirectionGuide::MakeArrowTexture() {
  auto tex = std::make_shared<Texture>(256, 256, false, "DirectionArrow");
  tex->wrap = TextureWrap::Clamp;
  const vec2 a{71.68f, 35.84f}, tip{204.8f, 128.0f}, c{71.68f, 220.16f};
  const float halfThickness = 26.88f;
  std::vector<vec4> pixels(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      vec2 p{static_cast<float>(x), static_cast<float>(y)};
      bool inside = DistanceToSegment(p, a, tip) <= halfThickness || DistanceToSegment(p, tip, c) <= halfThickness;
      pixels[static_cast<size_t>(y * 256 + x)] = vec4(1, 1, 1, inside ? 1.0f : 0.0f);
    }
  tex->SetPixels(pixels);
  tex->Apply();
  return tex;
}

std::shared_ptr<Texture> RaceDirectionGuide::MakeVignetteTexture() {
  auto tex = std::make_shared<Texture>(128, 128, false, "WrongWayVignette");
  tex->wrap = TextureWrap::Clamp;
  std::vector<vec4> pixels(128 * 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float fx = x / 127.0f, fy = y / 127.0f;
      float e = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy));
      // Opacity falls from 1 at the edge to 0 at 22% inward; squaring softens the inner end:
      // halfway, at 0.11, it is 0.25.
      float a = Clamp01((0.22f - e) / 0.22f);
      pixels[static_cast<size_t>(y * 128 + x)] = vec4(1, 0, 0, a * a);
    }
  tex->SetPixels(pixels);
  tex->Apply();
  return tex;
}

// --- the screen ------------------------------------------------------------------------------

UiImage* RaceDirectionGuide::Arrow() const { return arrowImg.Get(); }
UiText* RaceDirectionGuide::WarningText() const { return warnText.Get(); }
UiImage* RaceDirectionGuide::Vignette() const { return vignette.Get(); }

void RaceDirectionGuide::OnStart() {
  for (RaceParticipant* p : GetWorld().FindAll<RaceParticipant>())
    if (p->isPlayer) {
      player = p;
      // Starts from the player's real position, so the first movement is not measured from an
      // unrelated point.
      prevPos = p->GetNode().Position();
      break;
    }
  BuildScreen();
}

// Neither the canvas nor its elements take pointer input, so the overlay cannot block controls
// beneath it. It ends hidden because Tick leaves the screen alone while there is no player.
void RaceDirectionGuide::BuildScreen() {
  UiCanvas* canvas = UiCanvas::Create(&GetNode(), "DirectionGuideCanvas", 150);
  canvas->referenceResolution = {1920, 1080};
  canvas->matchWidthOrHeight = 0.5f;
  canvas->acceptsPointer = false;
  Node* root = &canvas->GetNode();

  UiRect* glowRect = UiRect::Create(root, "WrongVignette");
  glowRect->Stretch();
  auto* glow = glowRect->GetNode().Add<UiImage>();
  glow->sprite = Sprite::Create(MakeVignetteTexture());
  glow->touchTarget = false;
  vignette = glow;

  UiRect* arrowRect = UiRect::Create(root, "TurnArrow");
  arrowRect->Place({0.5f, 1}, {0, -170}, {150, 150});
  auto* arrow = arrowRect->GetNode().Add<UiImage>();
  arrow->sprite = Sprite::Create(MakeArrowTexture());
  arrow->touchTarget = false;
  arrowImg = arrow;

  UiRect* textRect = UiRect::Create(root, "WrongText");
  textRect->Place({0.5f, 1}, {0, -310}, {1000, 150});
  auto* text = textRect->GetNode().Add<UiText>();
  text->text = "WRONG WAY";
  text->colour = {1, 0, 0, 1};
  text->fontSize = 92;
  text->fontStyle = UiFontStyle::Bold;
  text->alignment = UiAlign::MiddleCenter;
  text->horizontalOverflow = UiHorizontalOverflow::Overflow;
  text->verticalOverflow = UiVerticalOverflow::Overflow;
  text->font = UiFont::Default();  // the built-in UI font, or its fallback
  text->touchTarget = false;
  auto* outline = textRect->GetNode().Add<UiOutline>();
  outline->effectColour = {0, 0, 0, 0.85f};
  outline->effectDistance = {3, -3};
  warnText = text;

  HideAll();
}

void RaceDirectionGuide::HideAll() {
  if (arrowImg) arrowImg->GetNode().SetActive(false);
  if (warnText) warnText->GetNode().SetActive(false);
  if (vignette) vignette->GetNode().SetActive(false);
}

// The caller must have checked arrowImg, as Tick does; the text and vignette are checked here.
void RaceDirectionGuide::Apply(const View& view) {
  Node& arrowNode = arrowImg->GetNode();
  arrowNode.SetActive(view.arrowOn);
  if (view.arrowOn) {
    arrowImg->colour = view.arrowColor;
    UiRect* rect = arrowNode.Get<UiRect>();
    rect->SetRotation(view.arrowRotation);
    rect->SetScale(view.arrowScale);
  }
  if (warnText) {
    warnText->GetNode().SetActive(view.textOn);
    if (view.textOn) warnText->colour = view.textColor;
  }
  if (vignette) {
    vignette->GetNode().SetActive(view.vignetteOn);
    if (view.vignetteOn) vignette->colour = view.vignetteColor;
  }
}

void RaceDirectionGuide::Tick() {
  RaceParticipant* me = player.Get();
  if (!me || !arrowImg) return;
  RaceManager* race = RaceManager::Instance();
  if (!race || !race->RaceStarted() || me->finished || me->route.size() < 3) {
    HideAll();
    return;
  }
  routePoints.clear();
  // An empty entry still takes a place, because Expected() is used as an index into this list and
  // skipping one would shift all later points.
  for (auto& w : me->route) routePoints.push_back(w ? w->Position() : vec3(0));
  Apply(Step(routePoints, me->Expected(), me->GetNode().Position(), Time::Delta(), Time::RealNow()));
}
