// km_handling_bench: how the bikes ride, in the figures a rider feels, each beside its goal band
// and marked met or NOT MET. Every figure comes from the real bike prefab on a flat road in the
// real physics world, stepped at the game's physics step with one step per frame (as the
// headless host runs), the input held steady as a key held down would be.
//
//   straight line   0 → 100 km/h, top speed, braking 100 → 0, the reverse it brakes into
//   steering        full lock at 30 and 120 km/h: turn rate, sideways pull, how soon the turn
//                   builds, how far the heading runs on after the bars are let go, the lean shown
//   walls           a glancing hit and a hard one: speed scrubbed, whether the bike comes off the
//                   wall, whether the rider is thrown and for how long; riding into a railing
//   surfaces        the speed held at full throttle on each ground, against the road's
//
// The player's bike at Normal is the goal; the computer riders' bike is measured beside it, as
// it must ride the same physics (its own MaxSpeed, nothing beyond).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bikes/ArcadeBikeController.h"
#include "bikes/BikeCrash.h"
#include "bikes/EnemyBikeController.h"
#include "bikes/MobileInput.h"
#include "content/bikes/BikePrefab.h"
#include "content/bikes/PhysicsLayers.h"
#include "content/tracks/Surfaces.h"
#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"

namespace {
using namespace km;

constexpr double kStep = 0.02;
constexpr float kKmh = 3.6f;  // a world unit is a metre
constexpr float kG = 9.81f;

float Kmh(float unitsPerSecond) { return unitsPerSecond * kKmh; }
float Units(float kmh) { return kmh / kKmh; }
float Wrap(float a) { return a > 180 ? a - 360 : (a < -180 ? a + 360 : a); }

// --- the table ---------------------------------------------------------------------------------

struct Row {
  std::string what, unit;
  float value;
  float lo, hi;  // the band; NaN: that side is open
  bool measured = true;
};
std::vector<Row> rows;

void Add(const std::string& what, float value, float lo, float hi, const std::string& unit) {
  rows.push_back({what, unit, value, lo, hi, std::isfinite(value)});
}
bool Met(const Row& r) {
  if (!r.measured) return false;
  return !(r.value < r.lo) && !(r.value > r.hi);
}
std::string Band(const Row& r) {
  char buf[64];
  if (std::isnan(r.lo)) std::snprintf(buf, sizeof buf, "< %.3g", r.hi);
  else if (std::isnan(r.hi)) std::snprintf(buf, sizeof buf, ">= %.3g", r.lo);
  else std::snprintf(buf, sizeof buf, "%.3g - %.3g", r.lo, r.hi);
  return buf;
}
void Print() {
  std::printf("%-58s %10s %14s  %s\n", "handling (flat road, step 0.02 s)", "figure", "band", "");
  int missed = 0;
  for (const Row& r : rows) {
    char value[32];
    if (r.measured) std::snprintf(value, sizeof value, "%.2f %s", r.value, r.unit.c_str());
    else std::snprintf(value, sizeof value, "none");
    const bool met = Met(r);
    missed += !met;
    std::printf("%-58s %10s %14s  %s\n", r.what.c_str(), value, (Band(r) + " " + r.unit).c_str(),
                met ? "met" : "NOT MET");
  }
  std::printf("%d of %zu figures met\n", static_cast<int>(rows.size()) - missed, rows.size());
}
constexpr float kOpen = NAN;

// --- the rig -----------------------------------------------------------------------------------

// A flat world with one bike; the input is the player's, held as a script holds it.
struct Rig {
  std::unique_ptr<World> world = std::make_unique<World>();
  Node* bike = nullptr;
  bool opponent = false;

  explicit Rig(bool asOpponent = false, const std::shared_ptr<PhysicsMaterial>& ground = nullptr) : opponent(asOpponent) {
    Input::ClearScripted();
    world->GetClock().fixedStep = static_cast<float>(kStep);
    world->CreateNode("Input")->Add<MobileInput>();
    Node* road = world->CreateNode("Road");
    road->SetLayer(content::kRoadLayer);
    road->SetPosition(vec3(0, -0.5f, 0));
    auto* box = road->Add<BoxCollider>();
    box->size = vec3(4000, 1, 4000);
    box->material = ground ? ground : content::surfaces::Asphalt();
    content::BikeSpawn spawn;
    spawn.position = vec3(0, content::kDriveSphereRadius, 0);
    spawn.visuals = false;
    bike = opponent ? content::BuildOpponentBike(*world, spawn) : content::BuildPlayerBike(*world, spawn);
    Step();
  }
  ~Rig() { Input::ClearScripted(); }

  // A railing standing on the road: its face toward the bike passes through `at`, at `yaw`
  // degrees (0 runs across the +z direction).
  void Railing(const vec3& at, float yaw) {
    Node* n = world->CreateNode("Railing");
    n->SetLayer(content::kObstacleLayer);
    n->SetPose(at + vec3(0, 1, 0), Euler(0, yaw, 0));
    auto* box = n->Add<BoxCollider>();
    box->size = vec3(400, 2, 1);
    box->center = vec3(0, 0, 0.5f);
    box->material = content::surfaces::Wall();
  }

  void Steer(float h) {
    if (opponent) Enemy().aiHorizontal = h;
    else Input::SetScriptedAxis("Horizontal", h);
  }
  void Throttle(float v) {
    if (opponent) Enemy().aiVertical = v;
    else Input::SetScriptedAxis("Vertical", v);
  }
  void Step() {
    Input::BeginFrame();
    Input::UpdateAxes(static_cast<float>(kStep));
    world->RunFrame(kStep);
  }
  EnemyBikeController& Enemy() { return *bike->Get<EnemyBikeController>(); }
  ArcadeBikeController& Controller() { return *bike->Get<ArcadeBikeController>(); }
  RigidBody& Body() { return *bike->Get<RigidBody>(); }
  RigidBody& Sphere() { return *bike->FindChild("DriveSphere")->Get<RigidBody>(); }
  float MaxSpeed() { return opponent ? Enemy().MaxSpeed : Controller().MaxSpeed; }
  float Forward() { return Controller().bikeVelocity.z; }
  float Speed() { vec3 v = Body().Velocity(); return glm::length(vec2(v.x, v.z)); }
  float Heading() {
    vec3 f = Body().Rotation() * kForward;
    return std::atan2(f.x, f.z) * kRad2Deg;
  }
  // The lean the rider is shown at, degrees, positive into a right-hand bend.
  float LeanShown() {
    Node* mesh = Controller().BodyMesh.Get();
    if (!mesh) return NAN;
    vec3 up = mesh->LocalRotation() * kUp;
    return std::atan2(up.x, up.y) * kRad2Deg;
  }
  // Full throttle (or `throttle`) until the bike rolls at `speed` forward, up to `seconds`.
  bool RideUpTo(float speed, float seconds = 30, float throttle = 1) {
    Throttle(throttle);
    for (int i = 0; i < seconds / kStep; ++i) {
      if (Forward() >= speed) return true;
      Step();
    }
    return false;
  }
  // Holds a forward speed with the throttle the way a rider's thumb would: open below it, eased
  // to the share of top speed above it.
  void Hold(float speed) { Throttle(Forward() < speed ? 1.0f : Clamp01(speed / MaxSpeed())); }
};

// --- straight line -----------------------------------------------------------------------------

float TimeTo(Rig& r, float speed, float limit) {
  r.Throttle(1);
  for (int i = 0; i < limit / kStep; ++i) {
    if (r.Forward() >= speed) return static_cast<float>(i * kStep);
    r.Step();
  }
  return NAN;
}

float TopSpeed(Rig& r, float seconds) {
  r.Throttle(1);
  float top = 0;
  for (int i = 0; i < seconds / kStep; ++i) {
    r.Step();
    top = std::max(top, r.Forward());
  }
  return top;
}

struct Braking {
  float stopSeconds = NAN;   // from 100 km/h to standing
  float reverseKmh = NAN;    // the fastest backwards while the brake stays held
  float backwardsBeforeStop = 0;  // km/h backwards reached before the bike had stood still
};
Braking Brake(Rig& r) {
  Braking b;
  if (!r.RideUpTo(Units(100))) return b;
  r.Throttle(-1);
  int i = 0;
  for (; i < 10 / kStep; ++i) {
    r.Step();
    if (r.Forward() <= 0.05f) break;
  }
  b.stopSeconds = r.Forward() <= 0.05f ? static_cast<float>((i + 1) * kStep) : NAN;
  float fastest = 0;
  for (int k = 0; k < 6 / kStep; ++k) {
    r.Step();
    fastest = std::max(fastest, -r.Forward());
  }
  b.reverseKmh = Kmh(fastest);
  return b;
}

void StraightLine(const char* who, bool opponent) {
  const std::string w = who;
  {
    Rig r(opponent);
    Add(w + ": 0 -> 100 km/h", TimeTo(r, Units(100), 20), 2.5f, 4.0f, "s");
  }
  {
    Rig r(opponent);
    const float top = Kmh(TopSpeed(r, 30));
    Add(w + ": top speed (30 s of full throttle)", top, 120, 160, "km/h");
    // Nothing carries a computer rider past what its bike's MaxSpeed allows.
    if (opponent) Add(w + ": top speed within its MaxSpeed", top, kOpen, Kmh(r.MaxSpeed()), "km/h");
  }
  {
    Rig r(opponent);
    Braking b = Brake(r);
    Add(w + ": braking 100 -> 0 km/h", b.stopSeconds, 2.5f, 3.5f, "s");
    Add(w + ": reverse with the brake held on", b.reverseKmh, 1, 20, "km/h");
  }
}

// --- steering ----------------------------------------------------------------------------------

struct Turn {
  float rate = NAN;          // degrees/s of heading, steady at full lock
  float sideways = NAN;      // g of sideways pull on the bike's path, steady
  float buildSeconds = NAN;  // until the turn rate first reaches 90 % of steady
  float runOn = NAN;         // degrees the heading still moves after the bars are let go
  float leanShown = NAN;     // degrees, steady
  float leanNeeded = NAN;    // degrees the pull asks for: atan(sideways / g)
};

Turn FullLock(bool opponent, float kmh) {
  Turn t;
  Rig r(opponent);
  const float speed = Units(kmh);
  if (!r.RideUpTo(speed)) return t;
  for (int i = 0; i < 1.5 / kStep; ++i) {
    r.Hold(speed);
    r.Step();
  }
  const int steps = static_cast<int>(1.0 / kStep);
  std::vector<float> rate, pull;
  float heading = r.Heading();
  vec3 velocity = r.Body().Velocity();
  r.Steer(1);
  for (int i = 0; i < steps; ++i) {
    r.Hold(speed);
    r.Step();
    const float h = r.Heading();
    rate.push_back(Wrap(h - heading) / static_cast<float>(kStep));
    heading = h;
    const vec3 v = r.Body().Velocity();
    const vec2 a(v.x - velocity.x, v.z - velocity.z), d = glm::normalize(vec2(v.x, v.z));
    pull.push_back(std::fabs(a.x * d.y - a.y * d.x) / static_cast<float>(kStep) / kG);
    velocity = v;
  }
  // Steady: the mean of the last fifth of the second.
  auto tail = [&](const std::vector<float>& s) {
    float sum = 0;
    const size_t from = s.size() * 4 / 5;
    for (size_t i = from; i < s.size(); ++i) sum += s[i];
    return sum / static_cast<float>(s.size() - from);
  };
  t.rate = tail(rate);
  t.sideways = tail(pull);
  for (size_t i = 0; i < rate.size(); ++i)
    if (rate[i] >= 0.9f * t.rate) {
      t.buildSeconds = static_cast<float>((i + 1) * kStep);
      break;
    }
  t.leanShown = r.LeanShown();
  t.leanNeeded = std::atan(t.sideways) * kRad2Deg;
  r.Steer(0);
  float moved = 0;
  for (int i = 0; i < 2 / kStep; ++i) {
    r.Hold(speed);
    r.Step();
    const float h = r.Heading();
    moved += Wrap(h - heading);
    heading = h;
  }
  t.runOn = std::fabs(moved);
  return t;
}

void Steering(const char* who, bool opponent) {
  const std::string w = who;
  const Turn fast = FullLock(opponent, 120), slow = FullLock(opponent, 30);
  Add(w + ": full lock at 120 km/h, sideways pull", fast.sideways, kOpen, 1.3f, "g");
  Add(w + ": full lock at 120 km/h, turn rate", fast.rate, kOpen, 23, "deg/s");
  Add(w + ": full lock at 30 km/h, turn rate", slow.rate, 60, kOpen, "deg/s");
  Add(w + ": 90 % of the turn rate reached, 120 km/h", fast.buildSeconds, 0.15f, 0.3f, "s");
  Add(w + ": 90 % of the turn rate reached, 30 km/h", slow.buildSeconds, 0.15f, 0.3f, "s");
  Add(w + ": heading run-on after letting go, 120 km/h", fast.runOn, kOpen, 5, "deg");
  Add(w + ": heading run-on after letting go, 30 km/h", slow.runOn, kOpen, 5, "deg");
  Add(w + ": lean shown at 120 km/h (the turn asks " + std::to_string(static_cast<int>(std::lround(fast.leanNeeded))) +
          ")",
      fast.leanShown, fast.leanNeeded - 6, fast.leanNeeded + 6, "deg");
  Add(w + ": lean shown at 30 km/h (the turn asks " + std::to_string(static_cast<int>(std::lround(slow.leanNeeded))) +
          ")",
      slow.leanShown, slow.leanNeeded - 6, slow.leanNeeded + 6, "deg");
}

// --- walls -------------------------------------------------------------------------------------

struct WallRide {
  float before = NAN, after = NAN;  // km/h: the step before the hit, the step after it
  float offWall = NAN;              // units between wheel and wall 1 s after the hit
  float downSeconds = NAN;          // the rider thrown off, until back on the bike (none: NaN)
  float riderOver = NAN;            // degrees the rider figure lies over, 1 s after the hit
  int hits = 0, crashes = 0;
  float grindKmh = NAN;             // km/h after 2 s pressing on along the wall
};

// Rides at `kmh` straight along +z into a railing `angle` degrees across the path, 150 ahead;
// `pressOn` steers into it from the hit on.
WallRide IntoARailing(float kmh, float angle, bool pressOn = false) {
  WallRide w;
  Rig r;
  const vec3 at(0, 0, 150);
  const float yaw = 90 - angle;
  r.Railing(at, yaw);
  const vec3 face = Euler(0, yaw, 0) * -kForward;  // the railing's face, toward the bike
  BikeCrash& crash = *r.bike->Get<BikeCrash>();
  const float speed = Units(kmh);
  float last = 0, earlier = 0;
  int hitStep = -1;
  for (int i = 0; i < 20 / kStep; ++i) {
    if (hitStep < 0) r.Hold(speed);
    else r.Throttle(pressOn ? 1.0f : 0.0f);
    if (pressOn && hitStep >= 0) r.Steer(angle > 0 ? 1.0f : -1.0f);
    r.Step();
    const float now = Kmh(r.Speed());
    // The wall stops the wheel in one world step and the bike answers it in the next: the speed
    // before is the one of the step before both.
    if (hitStep < 0 && crash.WallHits() > 0) {
      hitStep = i;
      w.before = earlier;
      w.after = now;
    }
    earlier = last;
    last = now;
    if (hitStep < 0) continue;
    const int since = i - hitStep;
    if (since == static_cast<int>(1 / kStep)) {
      w.offWall = glm::dot(r.Sphere().Position() - at, face) - content::kDriveSphereRadius;
      for (Node* child : r.bike->Children())
        if (child->Name() == "rider" && crash.Down()) w.riderOver = Angle(child->LocalRotation() * kUp, kUp);
    }
    if (since == static_cast<int>(2 / kStep)) w.grindKmh = now;
    if (since > 4 / kStep) break;
  }
  w.hits = crash.WallHits();
  w.crashes = crash.Crashes();
  if (w.crashes > 0) w.downSeconds = crash.LastCrashSeconds();
  return w;
}

void Walls() {
  for (float angle : {8.0f, 18.0f}) {
    const WallRide w = IntoARailing(100, angle);
    const std::string what = "wall: glancing hit at " + std::to_string(static_cast<int>(angle)) + " deg, 100 km/h";
    Add(what + ", speed scrubbed", 100 * (1 - w.after / w.before), 15, 40, "%");
    Add(what + ", off the wall 1 s later", w.offWall, 0.5f, kOpen, "units");
    Add(what + ", riders thrown", static_cast<float>(w.crashes), 0, 0, "");
  }
  for (float angle : {45.0f, 90.0f}) {
    const WallRide w = IntoARailing(100, angle);
    const std::string what = "wall: hit at " + std::to_string(static_cast<int>(angle)) + " deg, 100 km/h";
    Add(what + ", riders thrown", static_cast<float>(w.crashes), 1, 1, "");
    Add(what + ", rider down for", w.downSeconds, 1.5f, 2.5f, "s");
    Add(what + ", rider lying over 1 s after", w.riderOver, 60, kOpen, "deg");
  }
  {
    const WallRide w = IntoARailing(40, 90);
    Add("wall: square hit at 40 km/h, riders thrown", static_cast<float>(w.crashes), 0, 0, "");
    Add("wall: square hit at 40 km/h, speed scrubbed", 100 * (1 - w.after / w.before), 50, kOpen, "%");
  }
  {
    const WallRide w = IntoARailing(100, 8, true);
    Add("wall: pressing on along a railing from 100 km/h, 2 s on", w.grindKmh, kOpen, 40, "km/h");
  }
}

// --- surfaces -----------------------------------------------------------------------------------

void Surfaces() {
  auto top = [](std::shared_ptr<PhysicsMaterial> ground) {
    Rig r(false, std::move(ground));
    return TopSpeed(r, 30);
  };
  const float road = top(content::surfaces::Asphalt());
  const struct {
    const char* name;
    std::shared_ptr<PhysicsMaterial> ground;
    float least;
  } grounds[] = {{"kerb", content::surfaces::Kerb(), 25},
                 {"pavement", content::surfaces::Pavement(), 25},
                 {"grass", content::surfaces::Grass(), 40}};
  for (const auto& g : grounds)
    Add(std::string("surface: ") + g.name + ", top speed below the road's", 100 * (1 - top(g.ground) / road), g.least,
        80, "%");
}

}  // namespace

int main() {
  SetLogEcho(false);
  MobileInput::MovementLocked = false;
  Input::SetAxisSmoothing(false);
  StraightLine("player", false);
  Steering("player", false);
  StraightLine("computer rider", true);
  Steering("computer rider", true);
  Walls();
  Surfaces();
  Print();
  return 0;
}
