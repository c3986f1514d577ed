#pragma once
// The pictures and meshes of a track's world, all made in code: car paint jobs and the four car
// shapes, the locomotive and its carriages, rails and ballast, crossing barriers, rain streaks,
// splashes and the pools of lamplight on the road at night. Each is made once per run and shared.
//
// Car meshes read their texture only from its left half (the paint); glass, tyres, lights and
// trim take the right half, which every paint job leaves white, and get their colour from the
// vertex colours. So a car takes any paint job without painting its windows.
#include <memory>
#include <vector>

#include "content/tracks/TrackData.h"
#include "platform/core/Math.h"

namespace km {
class Mesh;
class Texture;
}  // namespace km

namespace km::content::worldart {

// --- cars ----------------------------------------------------------------------------------
struct CarShape {
  std::shared_ptr<Mesh> body;   // everything but the wheels; the car's nose is +z, ground y = 0
  std::shared_ptr<Mesh> wheel;  // centred on its node: the wheel turns about its own x axis
  float wheelRadius = 0.33f;
  std::vector<vec3> wheelCentres;  // front left, front right, rear left, rear right
  vec3 size{1.8f, 1.5f, 4.2f};     // the body's box, for its collider
};
const CarShape& Car(CarModel model);
// The paint jobs a car draws from.
const std::vector<std::shared_ptr<Texture>>& CarPaints();

// --- trains ---------------------------------------------------------------------------------
struct WagonShape {
  std::shared_ptr<Mesh> mesh;  // nose +z, standing on the rails' top at y = 0
  float length = 16;
  vec3 size{3, 4, 16};
};
const WagonShape& Locomotive();
const WagonShape& Carriage();

// --- railway --------------------------------------------------------------------------------
inline constexpr float kRailGauge = 1.5f;     // world units between the rails' centres
inline constexpr float kRailTop = 0.16f;      // height of the rails' top above the ground
inline constexpr float kBallastWidth = 3.6f;  // world units across the stone bed
inline constexpr float kSleeperEvery = 0.75f;
std::shared_ptr<Texture> Ballast();
// Rails and sleepers along a piece of the line; sleepers whose centre is within `clearRadius` of
// one of `clearings` (level crossings) are left out, as the crossing's deck covers them there.
std::shared_ptr<Mesh> Track(const std::vector<vec3>& line, const std::vector<vec3>& clearings, float clearRadius);
std::shared_ptr<Mesh> CrossingDeck(vec3 size);
// A barrier post with its warning cross and lamps (one mesh), and the striped boom reaching
// `length` along +x from its pivot.
std::shared_ptr<Mesh> BarrierPost();
std::shared_ptr<Mesh> BarrierBoom(float length);

// --- weather and light ------------------------------------------------------------------------
std::shared_ptr<Texture> RainStreak();
std::shared_ptr<Texture> Splash();
std::shared_ptr<Texture> LightPool();

}  // namespace km::content::worldart
