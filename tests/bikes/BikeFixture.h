#pragma once
// A headless world with a flat road and bikes from the content prefabs, advanced at the physics
// step (one step per frame) so every frame is one step of the bike model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bikes/ArcadeBikeController.h"
#include "bikes/EnemyBikeController.h"
#include "bikes/MobileInput.h"
#include "content/bikes/BikePrefab.h"
#include "content/bikes/PhysicsLayers.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {

class BikeWorld : public HeadlessWorld {
 protected:
  static constexpr double kStep = 0.02;

  void SetUp() override {
    HeadlessWorld::SetUp();
    Physics::ResetLayerCollisions();
    Input::SetAxisSmoothing(false);
    world->GetClock().fixedStep = static_cast<float>(kStep);
    world->CreateNode("Input")->Add<MobileInput>();
  }
  void TearDown() override {
    Input::ClearScripted();
    HeadlessWorld::TearDown();
  }

  // A flat road: a box whose top face is y = 0, `size` across in x and z, centred on `centre`.
  Node* Road(float size = 2000.0f, const vec3& centre = vec3(0)) {
    Node* n = world->CreateNode("Road");
    n->SetLayer(content::kRoadLayer);
    n->SetPosition(centre + vec3(0, -0.5f, 0));
    n->Add<BoxCollider>()->size = vec3(size, 1, size);
    return n;
  }
  // A ramp rising along +z from z0, `length` long, `degrees` steep, `width` wide.
  Node* Ramp(float z0, float length, float degrees, float width = 12.0f) {
    Node* n = world->CreateNode("Ramp");
    n->SetLayer(content::kRoadLayer);
    float a = degrees * kDeg2Rad;
    float thick = 0.6f;
    // The top face runs from (z0, 0) up to (z0 + length·cos a, length·sin a).
    vec3 topMid(0, 0.5f * length * std::sin(a), z0 + 0.5f * length * std::cos(a));
    quat r = Euler(-degrees, 0, 0);
    n->SetPose(topMid - r * kUp * (thick * 0.5f), r);
    n->Add<BoxCollider>()->size = vec3(width, thick, length);
    return n;
  }

  static content::BikeSpawn Spawn(const vec3& at, float yaw, std::function<void(Node*)> beforeWake) {
    content::BikeSpawn s;
    s.position = at;
    s.yawDegrees = yaw;
    s.visuals = false;
    s.beforeWake = std::move(beforeWake);
    return s;
  }
  Node* Player(const vec3& at = vec3(0, content::kDriveSphereRadius, 0), float yaw = 0,
               std::function<void(Node*)> beforeWake = {}) {
    return content::BuildPlayerBike(*world, Spawn(at, yaw, std::move(beforeWake)));
  }
  Node* Opponent(const vec3& at = vec3(5, content::kDriveSphereRadius, 0), float yaw = 0,
                 std::function<void(Node*)> beforeWake = {}) {
    return content::BuildOpponentBike(*world, Spawn(at, yaw, std::move(beforeWake)));
  }

  void Steer(float h) { Input::SetScriptedAxis("Horizontal", h); }
  void Throttle(float v) { Input::SetScriptedAxis("Vertical", v); }
  void HandBrake(float j) { Input::SetScriptedAxis("Jump", j); }

  void Step(int steps = 1) { Frames(steps, kStep); }
  void Simulate(double seconds) { Frames(static_cast<int>(std::lround(seconds / kStep)), kStep); }

  static ArcadeBikeController& Controller(Node* bike) { return *bike->Get<ArcadeBikeController>(); }
  static EnemyBikeController& Enemy(Node* bike) { return *bike->Get<EnemyBikeController>(); }
  static RigidBody& Sphere(Node* bike) { return *bike->FindChild("DriveSphere")->Get<RigidBody>(); }
  static RigidBody& Body(Node* bike) { return *bike->Get<RigidBody>(); }
  static float Speed(Node* bike) { return glm::length(Body(bike).Velocity()); }
  // Whether the drive sphere's roll is locked about the bike's own axle (the hand brake).
  static bool AxleLocked(Node* bike) {
    return std::fabs(glm::dot(Sphere(bike).SpinLockAxis(), Body(bike).Rotation() * kRight)) > 0.999f;
  }
  static bool SpinFree(Node* bike) {
    return Sphere(bike).SpinLockAxis() == vec3(0) && Sphere(bike).Constraints() == RigidBody::kNone;
  }
  // Degrees between the body's up axis and world up.
  static float Tilt(Node* bike) { return Angle(Body(bike).Rotation() * kUp, kUp); }
  // Heading in degrees about +y (0 = +z, positive = turned right).
  static float Heading(Node* bike) {
    vec3 f = Body(bike).Rotation() * kForward;
    return std::atan2(f.x, f.z) * kRad2Deg;
  }
};

}  // namespace km::test
