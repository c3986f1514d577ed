/*
 * Builds the list of house adverts for a format and holds the painters of their pictures.
 * RegisterHouseAds gives the ad service MakeHouseAds, which pairs each advert's text and colour
 * with a paint callback through Poster. When a callback runs, it paints an AdCanvas from back to
 * front and returns it as a texture. The callbacks may run later and on another thread, so they
 * use only their own copies or constant data, and their random generators are local.
 */
#include "content/ads/HouseAds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "content/ads/AdArt.h"
#include "content/tracks/TrackData.h"
#include "platform/ads/AdService.h"
#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "profile/GameProgress.h"

namespace km::content {
namespace {

// The painters below place things at absolute positions on this canvas, such as the map panel
// ending at column 928, so a new size means moving them too.
constexpr int kWidth = 960;
constexpr int kHeight = 390;
constexpr float kGround = 112;  // the horizon's row

struct SkyLook {
  vec3 bottom, top, sun;
  bool lights;    // windows lit
  vec4 accent;    // the card's button
};

// A sky name not listed here gets the daylight look at the end.
SkyLook LookFor(const std::string& sky) {
  if (sky == "Sunset") return {{0.98f, 0.58f, 0.30f}, {0.32f, 0.16f, 0.38f}, {1.0f, 0.86f, 0.55f}, true, {0.93f, 0.42f, 0.16f, 1}};
  if (sky == "Dusk") return {{0.80f, 0.40f, 0.38f}, {0.12f, 0.10f, 0.30f}, {1.0f, 0.75f, 0.60f}, true, {0.62f, 0.30f, 0.85f, 1}};
  if (sky == "Night") return {{0.14f, 0.12f, 0.28f}, {0.02f, 0.03f, 0.09f}, {0.85f, 0.88f, 1.0f}, true, {0.20f, 0.45f, 0.95f, 1}};
  if (sky == "Overcast") return {{0.66f, 0.68f, 0.72f}, {0.40f, 0.43f, 0.48f}, {0.90f, 0.90f, 0.92f}, false, {0.30f, 0.55f, 0.60f, 1}};
  return {{0.78f, 0.88f, 0.98f}, {0.30f, 0.56f, 0.90f}, {1.0f, 0.97f, 0.85f}, false, {0.86f, 0.13f, 0.16f, 1}};
}

// Fills the width with buildings standing on the horizon, left to right. It advances the caller's
// generator, so two rows painted with one generator differ, and changing the first row also
// changes the second.
void Skyline(AdCanvas& c, std::mt19937& rng, const vec3& colour, float minH, float maxH, bool windows) {
  std::uniform_real_distribution<float> width(28, 74), height(minH, maxH), lit(0, 1);
  for (float x = -10; x < kWidth;) {
    float w = width(rng), h = height(rng);
    // Two columns are left open between neighbours. The last building may run past the right edge,
    // where FillRect clips it.
    c.FillRect(x, kGround, x + w - 2, kGround + h, vec4(colour, 1));
    if (windows)
      for (float wy = kGround + 10; wy < kGround + h - 10; wy += 14)
        for (float wx = x + 6; wx < x + w - 10; wx += 12)
          if (lit(rng) < 0.45f) c.FillRect(wx, wy, wx + 5, wy + 7, vec4(1.0f, 0.85f, 0.45f, 0.85f));
    x += w;
  }
}

void Road(AdCanvas& c) {
  c.FillRect(0, 0, kWidth, kGround, vec4(0.11f, 0.11f, 0.13f, 1));
  vec2 vanish(300, kGround);
  // The road narrows from 1020 columns at the bottom to 28 at the horizon. Its bottom middle is
  // column 250, which is where the centre dashes start.
  c.FillPolygon({{-260, 0}, {760, 0}, {vanish.x + 14, kGround}, {vanish.x - 14, kGround}}, vec4(0.20f, 0.20f, 0.23f, 1));
  // Kerbs in red and white, growing towards the viewer.
  for (int side : {-1, 1}) {
    vec2 near(side < 0 ? -260.0f : 760.0f, 0), far(vanish.x + side * 14.0f, kGround);
    for (int i = 0; i < 12; ++i) {
      // The power below 1 makes near bands longer than far ones: the first covers about 18% of the
      // way to the horizon, the last about 6%.
      float t0 = std::pow(i / 12.0f, 0.7f), t1 = std::pow((i + 1) / 12.0f, 0.7f);
      vec2 a = near + (far - near) * t0, b = near + (far - near) * t1;
      float w0 = 26 * (1 - t0) + 2, w1 = 26 * (1 - t1) + 2;
      vec4 colour = i % 2 ? vec4(0.95f, 0.95f, 0.95f, 1) : vec4(0.86f, 0.13f, 0.16f, 1);
      // Subtracting the width times side puts the kerb inside the road's edge on both sides.
      c.FillPolygon({{a.x - w0 * side, a.y}, {a.x, a.y}, {b.x, b.y}, {b.x - w1 * side, b.y}}, colour);
    }
  }
  // Centre dashes.
  for (int i = 0; i < 9; i += 2) {
    // Nine slots, of which every second one is painted, giving five dashes that shorten with
    // distance like the kerbs.
    float t0 = std::pow(i / 9.0f, 0.6f), t1 = std::pow((i + 1) / 9.0f, 0.6f);
    vec2 a = vec2(250, 0) + (vanish - vec2(250, 0)) * t0, b = vec2(250, 0) + (vanish - vec2(250, 0)) * t1;
    float w0 = 10 * (1 - t0) + 1, w1 = 10 * (1 - t1) + 1;
    c.FillPolygon({{a.x - w0, a.y}, {a.x + w0, a.y}, {b.x + w1, b.y}, {b.x - w1, b.y}}, vec4(0.98f, 0.85f, 0.30f, 0.9f));
  }
}

// Draws the route seen from above, x across and z up, scaled to fit a panel on the right. With
// fewer than three waypoints the panel stays empty.
void RouteMap(AdCanvas& c, const std::vector<vec3>& waypoints, const vec4& accent) {
  const float x0 = 622, y0 = 34, x1 = 928, y1 = 356, inset = 26;
  c.FillRect(x0, y0, x1, y1, vec4(0.04f, 0.05f, 0.08f, 0.80f));
  c.FillRect(x0, y1 - 4, x1, y1, accent);
  if (waypoints.size() < 3) return;
  vec2 lo(waypoints[0].x, waypoints[0].z), hi = lo;
  for (const vec3& w : waypoints) lo = glm::min(lo, vec2(w.x, w.z)), hi = glm::max(hi, vec2(w.x, w.z));
  // At least 1 each way, so a route running straight along one axis doesn't divide by zero.
  vec2 span = glm::max(hi - lo, vec2(1));
  // The tighter direction sets one scale for both, which keeps the route's proportions. The room
  // is 254 by 262, so a route 508 wide and 262 deep is drawn at 0.5. The 8 rows taken off keep it
  // clear of the accent bar.
  float scale = std::min((x1 - x0 - 2 * inset) / span.x, (y1 - y0 - 2 * inset - 8) / span.y);
  vec2 centre((x0 + x1) * 0.5f, (y0 + y1 - 8) * 0.5f);
  std::vector<vec2> route;
  for (const vec3& w : waypoints) route.push_back(centre + (vec2(w.x, w.z) - (lo + hi) * 0.5f) * scale);
  // A wide translucent band under a narrow bright line, both closed from the last waypoint back to
  // the first, which then gets the marker.
  c.Stroke(route, 16, vec4(vec3(accent), 0.35f), true);
  c.Stroke(route, 6, vec4(0.96f, 0.97f, 0.99f, 1), true);
  c.FillCircle(route[0], 9, vec4(0.96f, 0.97f, 0.99f, 1));
  c.FillCircle(route[0], 5, accent);
}

// What a track's poster is painted from, copied out of the track so a worker may paint it.
struct PosterOfTrack {
  int number;
  std::string sky;
  std::vector<vec3> waypoints;
};

std::shared_ptr<Texture> TrackPoster(const PosterOfTrack& track) {
  SkyLook look = LookFor(track.sky);
  AdCanvas c(kWidth, kHeight);
  c.VerticalGradient(look.bottom, look.top);
  c.Glow(vec2(230, 250), 150, vec4(look.sun, 0.55f));
  c.FillCircle(vec2(230, 250), 38, vec4(look.sun, 1));
  // Seeded by the track number, so a track gets the same skyline at each painting and other tracks
  // get their own.
  std::mt19937 rng(1000u + static_cast<unsigned>(track.number));
  // The taller, paler row goes first and the darker one over it, which gives depth. Only the near
  // row can have lit windows. Roofs reach up to row 282, so a building can hide part of the sun.
  Skyline(c, rng, glm::mix(look.top, vec3(0.05f), 0.45f), 60, 170, false);
  Skyline(c, rng, glm::mix(look.top, vec3(0.02f), 0.75f), 30, 120, look.lights);
  Road(c);
  RouteMap(c, track.waypoints, look.accent);
  c.Vignette(0.35f);
  return c.ToTexture();
}

struct Livery {
  const char* name;
  vec3 body, trim;
};

const Livery kLiveries[] = {
    {"N1NJ4 GP", {0.20f, 0.78f, 0.30f}, {0.10f, 0.10f, 0.12f}},
    {"N1TR0 R", {0.95f, 0.55f, 0.10f}, {0.96f, 0.96f, 0.98f}},
    {"S4TR1A NOS", {0.16f, 0.40f, 0.92f}, {0.98f, 0.82f, 0.20f}},
    {"M1O TURBO", {0.86f, 0.13f, 0.16f}, {0.96f, 0.96f, 0.98f}},
};

void Wheel(AdCanvas& c, vec2 at, const vec3& trim) {
  c.FillCircle(at, 74, vec4(0.05f, 0.05f, 0.06f, 1));
  c.Ring(at, 54, 7, vec4(trim, 1));
  for (int i = 0; i < 5; ++i) {
    // A fifth of a turn per spoke, all tilted by 0.3 radians. At 52 long they reach into the ring,
    // whose inner edge is at 50.5.
    float a = i * 1.2566f + 0.3f;
    c.Stroke({at, at + vec2(std::cos(a), std::sin(a)) * 52.0f}, 6, vec4(trim * 0.85f, 1));
  }
  c.FillCircle(at, 12, vec4(0.75f, 0.77f, 0.80f, 1));
}

// The seed changes only the speed streaks; the motorcycle has fixed shapes in the livery's
// colours. Later shapes cover earlier ones, so their order matters.
std::shared_ptr<Texture> BikePoster(const Livery& livery, unsigned seed) {
  AdCanvas c(kWidth, kHeight);
  c.VerticalGradient(livery.body * 0.18f, glm::mix(livery.body, vec3(0.05f), 0.55f));
  c.Glow(vec2(500, 200), 330, vec4(livery.body, 0.35f));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> y(20, 370), len(80, 420), x(-100, 900);
  for (int i = 0; i < 26; ++i) {
    float sy = y(rng), sx = x(rng);
    // Three strengths in turn: 0.10, 0.22 and 0.34.
    c.FillRect(sx, sy, sx + len(rng), sy + 3, vec4(0.96f, 0.97f, 0.99f, 0.10f + 0.12f * (i % 3)));
  }
  c.FillRect(0, 0, kWidth, 44, vec4(0.04f, 0.04f, 0.05f, 0.85f));
  const vec4 body(livery.body, 1), trim(livery.trim, 1), dark(0.07f, 0.07f, 0.09f, 1);
  // Centre 118 less the tyre's radius of 74 is 44, the top of the floor band, so the wheels stand
  // on it.
  Wheel(c, vec2(300, 118), livery.trim);
  Wheel(c, vec2(660, 118), livery.trim);
  c.FillPolygon({{330, 130}, {470, 128}, {560, 150}, {640, 130}, {665, 150}, {600, 180}, {450, 170}}, dark);  // frame
  c.FillPolygon({{250, 215}, {330, 240}, {430, 228}, {470, 205}, {420, 180}, {330, 180}}, body);             // tail
  c.FillPolygon({{440, 230}, {560, 262}, {650, 252}, {712, 210}, {690, 168}, {600, 150}, {470, 168}}, body);  // fairing
  c.FillPolygon({{600, 252}, {650, 252}, {700, 214}, {660, 222}}, vec4(0.55f, 0.75f, 0.90f, 0.9f));          // screen
  c.Stroke({{470, 200}, {560, 230}, {690, 190}}, 8, trim);                                                   // stripe
  c.FillPolygon({{360, 150}, {470, 140}, {470, 126}, {370, 132}}, vec4(0.78f, 0.80f, 0.84f, 1));              // exhaust
  c.FillPolygon({{420, 235}, {470, 300}, {560, 318}, {600, 280}, {520, 250}, {470, 228}}, dark);              // rider
  c.FillPolygon({{520, 250}, {600, 280}, {640, 240}, {610, 232}, {560, 244}}, dark);                          // arm
  c.FillCircle(vec2(598, 318), 36, trim);                                                                    // helmet
  c.FillPolygon({{600, 310}, {636, 322}, {630, 300}, {604, 300}}, vec4(0.08f, 0.10f, 0.14f, 1));              // visor
  c.Vignette(0.4f);
  return c.ToTexture();
}

std::shared_ptr<Texture> CityAtNight() {
  AdCanvas c(kWidth, kHeight);
  SkyLook look = LookFor("Night");
  c.VerticalGradient(look.bottom, look.top);
  c.Glow(vec2(760, 300), 120, vec4(look.sun, 0.4f));
  c.FillCircle(vec2(760, 300), 30, vec4(look.sun, 1));
  std::mt19937 rng(77);
  Skyline(c, rng, vec3(0.10f, 0.10f, 0.20f), 80, 200, true);
  Skyline(c, rng, vec3(0.04f, 0.04f, 0.08f), 40, 140, true);
  Road(c);
  c.Vignette(0.35f);
  return c.ToTexture();
}

}  // namespace

static std::vector<TrackDef> PackagedTracks() {
  std::vector<TrackDef> tracks;
  for (int n = 1; n <= GameProgress::TotalLevels; ++n) {
    // A number without a file is passed over before LoadTrack is tried, and a track that fails to
    // load is left out, so the result may be shorter than TotalLevels or empty.
    if (!Resources::FindFile(TrackResourceName(n))) continue;
    if (std::optional<TrackDef> track = LoadTrack(n)) tracks.push_back(std::move(*track));
  }
  return tracks;
}

namespace {

ads::AdCreative Poster(std::string id, std::string title, std::string callToAction, vec4 accent,
                       std::function<std::shared_ptr<Texture>()> paint) {
  ads::AdCreative c{std::move(id), std::move(title), std::move(callToAction), nullptr, accent, nullptr};
  // The size given here must match what the callback paints; the painters in use all work at
  // kWidth by kHeight.
  c.later = std::make_shared<ads::LaterPicture>(kWidth, kHeight, std::move(paint));
  return c;
}

}  // namespace

// The track files are read here, on the caller's thread, where their problems can be logged;
// the painting, wherever it runs, only reads its own copy of what it needs.
std::vector<ads::AdCreative> MakeHouseAds(ads::AdFormat format) {
  std::vector<ads::AdCreative> out;
  // Rewarded adverts show the liveries; any other format gets the tracks plus two general posters,
  // which are there even when no track loads.
  if (format == ads::AdFormat::Rewarded) {
    unsigned seed = 11;
    for (const Livery& livery : kLiveries) {
      // The livery is held by reference, which is sound because kLiveries lives as long as the
      // program. The seed is copied, so the increment below doesn't reach it; it also makes the
      // ids, bike-11 to bike-14.
      out.push_back(Poster("bike-" + std::to_string(seed), Str("Meet the ", livery.name), "RIDE IT", vec4(livery.body, 1),
                           [&livery, seed] { return BikePoster(livery, seed); }));
      ++seed;
    }
    return out;
  }
  for (const TrackDef& track : PackagedTracks()) {
    // The track list is gone once this loop ends, so the callback owns a copy. That copy is moved
    // into it, which is why the other arguments read from track.
    PosterOfTrack from{track.number, track.sky, track.waypoints};
    out.push_back(Poster(Str("track-", track.number), Str("Track ", track.number, ": ", track.name), "RACE NOW",
                         LookFor(track.sky).accent, [from = std::move(from)] { return TrackPoster(from); }));
  }
  // Index 3 is the last livery; reordering the table changes this poster.
  out.push_back(Poster("garage", "Ten motors. Make one yours.", "OPEN GARAGE", vec4(kLiveries[3].body, 1),
                       [] { return BikePoster(kLiveries[3], 5); }));
  out.push_back(Poster("city-night", "Twenty city tracks to unlock", "RACE NOW", LookFor("Night").accent, CityAtNight));
  return out;
}

void RegisterHouseAds() { ads::AdService::SetHouseAds(&MakeHouseAds); }

}  // namespace km::content
