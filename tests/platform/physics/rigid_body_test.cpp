// Rigid bodies in the real Bullet world: gravity and rest, nodes following bodies, teleports,
// torques, locks, spin limits, followers, materials and the collision matrix.
#include <cmath>

#include "tests/platform/physics/PhysicsFixture.h"

namespace km::test {
namespace {

class RigidBodyTest : public PhysicsTest {};

TEST_F(RigidBodyTest, FallsAndComesToRestOnTheFloorWithItsNodeFollowing) {
  Floor();
  RigidBody* ball = Ball(vec3(0, 3, 0));
  Simulate(0.5);
  float fallen = 3 - ball->GetNode().Position().y;
  EXPECT_NEAR(fallen, 0.5f * 9.81f * 0.25f, 0.15f);  // ½ g t² while still in the air
  Simulate(2.0);
  EXPECT_NEAR(ball->GetNode().Position().y, 0.5f, 0.02f);
  EXPECT_NEAR(ball->Velocity().y, 0.0f, 0.05f);
  EXPECT_EQ(ball->GetNode().Position(), ball->Position());
}

TEST_F(RigidBodyTest, MovingTheNodeTeleportsTheBodyAtTheNextStep) {
  Floor();
  RigidBody* ball = Ball(vec3(0, 0.5f, 0));
  Step(5);
  ball->GetNode().SetPosition(vec3(10, 0.5f, -4));
  Step();
  EXPECT_NEAR(glm::length(ball->Position() - vec3(10, 0.5f, -4)), 0.0f, 0.01f);
  // The body API moves node and body at once.
  ball->SetPosition(vec3(-3, 2, 0));
  EXPECT_EQ(ball->GetNode().Position(), vec3(-3, 2, 0));
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast(vec3(-3, 5, 0), -kUp, hit, 10));
  EXPECT_TRUE(hit.rigidbody == ball) << "queries see a teleported body at once";
}

TEST_F(RigidBodyTest, ContinuousTorqueIsScaledByTheStepAndDragSlowsSpin) {
  RigidBody* ball = Ball(vec3(0, 10, 0), 0.5f, 0, 2.0f);
  ball->useGravity = false;
  ball->angularDrag = 0;
  Step();
  float inertia = 0.4f * 2.0f * 0.25f;  // solid ball: 2/5 m r²
  ball->AddTorque(vec3(0, 1, 0), ForceMode::Force);
  Step();
  EXPECT_NEAR(ball->AngularVelocity().y, 1.0f / inertia * 0.02f, 1e-4f);
  Step();
  EXPECT_NEAR(ball->AngularVelocity().y, 1.0f / inertia * 0.02f, 1e-4f) << "a force lasts one step";
  ball->angularDrag = 5;  // keeps 1 / (1 + 5 · 0.02) per step
  float before = ball->AngularVelocity().y;
  Step();
  EXPECT_NEAR(ball->AngularVelocity().y, before / 1.1f, 1e-4f);
}

TEST_F(RigidBodyTest, RotationLockStopsThatAxisAndClearsItsSpin) {
  RigidBody* ball = Ball(vec3(0, 10, 0));
  ball->useGravity = false;
  ball->angularDrag = 0;
  Step();
  ball->SetAngularVelocity(vec3(2, 3, 0));
  ball->SetConstraints(RigidBody::kFreezeRotationX);
  EXPECT_FLOAT_EQ(ball->AngularVelocity().x, 0);
  EXPECT_FLOAT_EQ(ball->AngularVelocity().y, 3);
  ball->AddTorque(vec3(5, 0, 0), ForceMode::Force);
  Step();
  EXPECT_FLOAT_EQ(ball->AngularVelocity().x, 0) << "torque about a locked axis does nothing";
  ball->SetConstraints(RigidBody::kNone);
  ball->AddTorque(vec3(5, 0, 0), ForceMode::Force);
  Step();
  EXPECT_GT(ball->AngularVelocity().x, 0);
}

TEST_F(RigidBodyTest, SpinIsLimitedByItsOwnOrTheWorldsMaximum) {
  RigidBody* a = Ball(vec3(0, 10, 0));
  RigidBody* b = Ball(vec3(5, 10, 0));
  a->useGravity = b->useGravity = false;
  a->angularDrag = b->angularDrag = 0;
  b->maxAngularVelocity = 20;
  Physics::SetDefaultMaxAngularSpeed(10);
  Step();
  a->SetAngularVelocity(vec3(0, 60, 0));
  b->SetAngularVelocity(vec3(0, 60, 0));
  Step();
  EXPECT_NEAR(a->AngularVelocity().y, 10, 1e-3f);
  EXPECT_NEAR(b->AngularVelocity().y, 20, 1e-3f);
  Physics::SetDefaultMaxAngularSpeed(150);
  a->SetAngularVelocity(vec3(0, 60, 0));
  Step();
  EXPECT_NEAR(a->AngularVelocity().y, 60, 1e-3f);
}

TEST_F(RigidBodyTest, BodyTurnsAboutItsCentreOfMass) {
  RigidBody* ball = Ball(vec3(0, 10, 0));
  ball->useGravity = false;
  ball->angularDrag = 0;
  ball->SetCenterOfMass(vec3(0, -1, 0));
  EXPECT_NEAR(glm::length(ball->WorldCenterOfMass() - vec3(0, 9, 0)), 0.0f, 1e-5f);
  EXPECT_EQ(ball->GetNode().Position(), vec3(0, 10, 0)) << "moving the centre of mass moves nothing";
  ball->SetAngularVelocity(vec3(0, 0, kPi));
  Simulate(1.0);  // half a turn about the centre of mass
  EXPECT_NEAR(glm::length(ball->GetNode().Position() - vec3(0, 8, 0)), 0.0f, 0.02f);
  EXPECT_NEAR(glm::length(ball->WorldCenterOfMass() - vec3(0, 9, 0)), 0.0f, 0.02f);
}

TEST_F(RigidBodyTest, MoveRotationTurnsTheBodyAndKeepsItsVelocity) {
  RigidBody* ball = Ball(vec3(0, 10, 0));
  ball->useGravity = false;
  Step();
  ball->SetVelocity(vec3(1, 0, 0));
  quat target = Euler(0, 90, 0);
  ball->MoveRotation(target);
  EXPECT_NEAR(Angle(ball->Rotation(), target), 0.0f, 0.01f);
  Step();
  EXPECT_NEAR(Angle(ball->GetNode().Rotation(), target), 0.0f, 0.01f);
  EXPECT_NEAR(ball->Velocity().x, 1.0f, 1e-4f);
}

TEST_F(RigidBodyTest, FollowerRidesOnItsLeaderAndTurnsOnItsOwn) {
  Floor();
  RigidBody* leader = Ball(vec3(0, 0.5f, 0));
  Node* n = world->CreateNode("Rider");
  n->SetPosition(vec3(0, 1.5f, 0));
  auto* follower = n->Add<RigidBody>();
  follower->useGravity = false;
  follower->positionLeader = leader;
  follower->leaderOffset = vec3(0, 1, 0);
  Step();
  leader->SetVelocity(vec3(0, 0, 5));
  follower->AddTorque(vec3(0, 10, 0));
  Simulate(0.5);
  EXPECT_NEAR(glm::length(follower->Position() - (leader->Position() + vec3(0, 1, 0))), 0.0f, 1e-4f);
  EXPECT_EQ(follower->Velocity(), leader->Velocity());
  EXPECT_GT(follower->AngularVelocity().y, 0.1f);
  leader->SetPosition(vec3(50, 0.5f, 50));  // a teleport carries the follower along at once
  EXPECT_NEAR(glm::length(n->Position() - vec3(50, 1.5f, 50)), 0.0f, 1e-4f);
}

// A kerb along a whole track: its bounds cover the square, its triangles a 2-unit band. Balls
// are held wherever they touch a triangle, up to the band's very edge, and fall beside it.
TEST_F(RigidBodyTest, ALongMeshHoldsBallsWhereverTheyTouchItsTriangles) {
  std::vector<vec3> vertices;
  std::vector<uint32_t> indices;
  for (int i = 0; i <= 100; ++i) {  // along x from 0 to 200, z from -1 to 1, at y = 0
    vertices.push_back(vec3(2.0f * i, 0, -1));
    vertices.push_back(vec3(2.0f * i, 0, 1));
    if (i == 0) continue;
    const uint32_t a = 2 * (i - 1), b = a + 1, c = a + 2, d = a + 3;
    indices.insert(indices.end(), {a, b, c, b, d, c});
  }
  Node* kerb = world->CreateNode("Kerb");
  auto* mesh = kerb->Add<MeshCollider>();
  mesh->SetMesh(vertices, indices);
  kerb->SetPose(vec3(-100, 0, 30), AngleAxis(20, kUp));
  Step();
  ASSERT_NE(mesh->Footprint(), nullptr);
  struct Case {
    float along, across;  // in the kerb's frame
    bool held;
  } cases[] = {{50, 0, true}, {120, 0.9f, true}, {31, -1.3f, true}, {150, 1.3f, true}, {80, 2.0f, false}, {60, 30, false}};
  std::vector<RigidBody*> balls;
  for (const Case& c : cases) balls.push_back(Ball(kerb->TransformPoint(vec3(c.along, 0.52f, c.across))));
  Simulate(0.3);
  for (size_t i = 0; i < balls.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "ball at " << cases[i].along << ", " << cases[i].across);
    const float height = balls[i]->Position().y;
    if (cases[i].held) {
      EXPECT_GT(height, 0.2f);
    } else {
      EXPECT_LT(height, 0.52f - 0.5f * 9.81f * 0.3f * 0.3f + 0.05f);  // in free fall all the while
    }
  }
}

TEST_F(RigidBodyTest, DynamicFrictionDecidesHowFarASlidingBoxGoesAndCountsFromTheNextStep) {
  BoxCollider* floor = Floor(0, 400);
  auto grip = std::make_shared<PhysicsMaterial>(PhysicsMaterial{0, 0, 0});
  floor->material = grip;
  auto slide = [&](float friction, float changeTo, double changeAfter) {
    grip->dynamicFriction = grip->staticFriction = friction;
    Node* n = world->CreateNode("Crate");
    n->SetPosition(vec3(0, 0.5f, 0));
    auto* body = n->Add<RigidBody>();
    n->Add<BoxCollider>()->material = grip;  // the same material on both: the average is its value
    Step(10);
    body->SetVelocity(vec3(0, 0, 10));
    Simulate(changeAfter);
    grip->dynamicFriction = grip->staticFriction = changeTo;
    Simulate(3.0 - changeAfter);
    float travelled = n->Position().z;
    world->DestroyImmediate(n);
    return travelled;
  };
  float ice = slide(0.0f, 0.0f, 1.0);
  float rubber = slide(1.0f, 1.0f, 1.0);
  float iceThenRubber = slide(0.0f, 1.0f, 0.5);
  EXPECT_NEAR(ice, 30.0f, 0.5f);
  EXPECT_LT(rubber, 8.0f);
  EXPECT_GT(rubber, 4.0f);  // about v² / 2μg = 5.1
  EXPECT_GT(iceThenRubber, 5.0f + 4.0f);
  EXPECT_LT(iceThenRubber, 5.0f + 8.0f) << "the new friction took hold mid-slide";
}

TEST_F(RigidBodyTest, IgnoredLayerPairsPassThroughEachOtherBothWays) {
  Floor(0, 200, 3);
  RigidBody* ghost = Ball(vec3(0, 2, 0), 0.5f, 5);
  RigidBody* solid = Ball(vec3(3, 2, 0), 0.5f, 6);
  Physics::IgnoreLayerCollision(5, 3);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(3, 5));
  Simulate(1.0);
  EXPECT_LT(ghost->Position().y, -1.0f);
  EXPECT_NEAR(solid->Position().y, 0.5f, 0.05f);
  Physics::IgnoreLayerCollision(40, 1);  // no such layer: refused, nothing changes
  EXPECT_TRUE(Physics::LayersCollide(1, 1));
}

// A layer that collides with nothing (a bike's body) lets its bodies through everything, and the
// moment one of its pairs is switched back on, that pair collides again; a layer left with a
// single partner keeps it.
TEST_F(RigidBodyTest, ALayerThatCollidesWithNothingPassesEverythingUntilAPairIsSwitchedBackOn) {
  Floor(0, 200, 3);
  for (int layer = 0; layer < Physics::kLayerCount; ++layer) {
    Physics::IgnoreLayerCollision(8, layer);
    if (layer != 3) Physics::IgnoreLayerCollision(7, layer);
  }
  RigidBody* nothing = Ball(vec3(0, 1, 0), 0.5f, 8);
  RigidBody* later = Ball(vec3(5, 8, 0), 0.5f, 8);
  RigidBody* single = Ball(vec3(-5, 1, 0), 0.5f, 7);
  RigidBody* above = Ball(vec3(0, 2.2f, 0), 0.5f, 7);  // through `nothing`, onto the floor
  Simulate(0.8);
  EXPECT_LT(nothing->Position().y, -1.5f);  // through the floor, 1 deep
  EXPECT_NEAR(single->Position().y, 0.5f, 0.05f);
  Physics::IgnoreLayerCollision(8, 3, false);
  Simulate(1.5);
  EXPECT_NEAR(later->Position().y, 0.5f, 0.05f);
  EXPECT_LT(nothing->Position().y, -5.0f);  // already below the floor when it came back on
  EXPECT_NEAR(above->Position().y, 0.5f, 0.05f);
}

TEST_F(RigidBodyTest, ChangingTheColliderRadiusReshapesTheBody) {
  Floor();
  RigidBody* ball = Ball(vec3(0, 0.5f, 0));
  Simulate(0.5);
  ball->GetNode().Get<SphereCollider>()->radius = 1.0f;
  Simulate(1.0);
  EXPECT_NEAR(ball->Position().y, 1.0f, 0.03f);
}

TEST_F(RigidBodyTest, KinematicBodyFollowsItsNodeAndPushesDynamicOnes) {
  Floor();
  Node* pusher = world->CreateNode("Pusher");
  pusher->SetPosition(vec3(-3, 0.5f, 0));
  auto* kin = pusher->Add<RigidBody>();
  kin->isKinematic = true;
  pusher->Add<BoxCollider>();
  RigidBody* ball = Ball(vec3(0, 0.5f, 0));
  for (int i = 0; i < 100; ++i) {
    pusher->SetPosition(pusher->Position() + vec3(0.05f, 0, 0));  // 2.5 units/s
    Step();
  }
  EXPECT_NEAR(pusher->Position().x, 2.0f, 1e-3f);
  EXPECT_GT(ball->Position().x, 2.4f) << "the ball was pushed ahead of the box";
}

}  // namespace
}  // namespace km::test

namespace km::test {
namespace {

TEST_F(RigidBodyTest, TeleportingOneBodyKeepsAMoveMadeOnAnothersNode) {
  Floor();
  RigidBody* a = Ball(vec3(0, 0.5f, 0));
  RigidBody* b = Ball(vec3(5, 0.5f, 0));
  Step(3);
  a->GetNode().SetPosition(vec3(-20, 0.5f, 0));  // placed by scene code, not yet stepped
  b->SetPosition(vec3(20, 0.5f, 0));
  EXPECT_EQ(a->GetNode().Position(), vec3(-20, 0.5f, 0));
  Step();
  EXPECT_NEAR(a->Position().x, -20.0f, 0.01f);
  EXPECT_NEAR(b->Position().x, 20.0f, 0.01f);
}

}  // namespace
}  // namespace km::test

namespace km::test {
namespace {

TEST_F(RigidBodyTest, InterpolatedBodiesAreDrawnBetweenStepsAndRideOnUnchanged) {
  // Two identical worlds of a ball rolling off; one is drawn every frame.
  auto run = [&](bool draw, std::vector<vec3>* drawn) {
    world = std::make_unique<World>();
    world->GetClock().fixedStep = 0.02f;
    Floor();
    RigidBody* ball = Ball(vec3(0, 0.5f, 0));
    ball->interpolate = true;
    Frames(3, 1.0 / 60);
    ball->SetVelocity(vec3(6, 0, 0));
    for (int i = 0; i < 60; ++i) {
      Frame(1.0 / 60);
      if (draw) {
        vec3 physics = ball->GetNode().Position();
        world->Draw();
        vec3 shown = ball->GetNode().Position();
        EXPECT_LE(shown.x, physics.x + 1e-5f) << "drawn at or behind the latest step";
        EXPECT_GT(shown.x, physics.x - 6 * 0.02f - 1e-3f) << "never more than one step behind";
        drawn->push_back(shown);
      }
    }
    return ball->Position();
  };
  std::vector<vec3> drawn;
  vec3 plain = run(false, nullptr);
  vec3 withDrawing = run(true, &drawn);
  EXPECT_EQ(plain, withDrawing) << "drawing never changes the ride";
  // Smooth on screen: every frame moves the ball forward, none stands still.
  for (size_t i = 10; i < drawn.size(); ++i) EXPECT_GT(drawn[i].x - drawn[i - 1].x, 0.02f) << "frame " << i;
}

}  // namespace
}  // namespace km::test
