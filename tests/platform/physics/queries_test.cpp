// Ray casts and sphere sweeps: what they hit, where, and what the mask and triggers let through.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include "platform/core/Log.h"
#include "platform/physics/BulletMath.h"
#include "tests/platform/physics/PhysicsFixture.h"

namespace km::test {
namespace {

class Queries : public PhysicsTest {};

TEST_F(Queries, RayReportsPointNormalDistanceAndCollider) {
  BoxCollider* floor = Floor(0, 5000);  // road-sized: must stay exact
  Step();
  for (float x : {0.0f, 123.4f, -2047.7f, 2400.0f}) {
    SCOPED_TRACE(x);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(vec3(x, 0.5f, 77.7f), -kUp, hit, 0.7f));
    EXPECT_NEAR(hit.distance, 0.5f, 1e-4f);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_TRUE(hit.collider == floor);
    EXPECT_FALSE(hit.rigidbody);
  }
  EXPECT_FALSE(Physics::Raycast(vec3(0, 0.5f, 0), -kUp, 0.49f)) << "out of reach";
  EXPECT_FALSE(Physics::Raycast(vec3(0, 0.5f, 0), vec3(0), 10)) << "no direction, no hit";
  EXPECT_FALSE(Physics::Raycast(vec3(0, 0.5f, 0), -kUp, 0)) << "no length, no hit";
}

// Rays past a ball: those that pass well clear of it skip the convex cast, and the answers at
// every distance from its surface are the cast's own.
TEST_F(Queries, RaysPastABallHitItUpToItsSurfaceAndNoFurther) {
  RigidBody* ball = Ball(vec3(0, 5, 0), 0.5f);
  ball->useGravity = false;
  Step();
  const vec3 centre = ball->Position();
  for (float passBy : {0.0f, 0.3f, 0.49f, 0.51f, 0.54f, 0.6f, 2.0f}) {
    SCOPED_TRACE(passBy);
    RaycastHit hit;
    const bool met = Physics::Raycast(centre + vec3(passBy, 0, -3), kForward, hit, 6);
    EXPECT_EQ(met, passBy < 0.5f);
    if (met) {
      EXPECT_NEAR(hit.distance, 3 - std::sqrt(0.25f - passBy * passBy), 0.01f);  // the cast rounds a graze
      EXPECT_TRUE(hit.rigidbody == ball);
    }
  }
}

TEST_F(Queries, MaskAndTriggersDecideWhatIsSeen) {
  Floor(0, 100, 8);
  Node* zone = world->CreateNode("RainZone");
  zone->SetLayer(8);
  zone->SetPosition(vec3(0, 3, 0));
  auto* trigger = zone->Add<BoxCollider>();
  trigger->isTrigger = true;
  Step();
  struct Case {
    const char* name;
    LayerMask mask;
    TriggerQuery triggers;
    bool globalHits;
    float distance;  // -1: nothing
  } cases[] = {
      {"road layer, triggers hit by default", LayerMask::Of(8), TriggerQuery::UseGlobal, true, 6.5f},
      {"global setting off", LayerMask::Of(8), TriggerQuery::UseGlobal, false, 10.0f},
      {"ignored for this query", LayerMask::Of(8), TriggerQuery::Ignore, true, 10.0f},
      {"asked for although globally off", LayerMask::Of(8), TriggerQuery::Collide, false, 6.5f},
      {"other layer only", LayerMask::Of(2), TriggerQuery::Collide, true, -1},
      {"empty mask", LayerMask(), TriggerQuery::Collide, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Physics::SetQueriesHitTriggers(c.globalHits);
    RaycastHit hit;
    bool found = Physics::Raycast(vec3(0, 10, 0), -kUp, hit, 50, c.mask, c.triggers);
    EXPECT_EQ(found, c.distance >= 0);
    if (found) {
      EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    }
  }
}

TEST_F(Queries, SphereSweepStopsWhereTheSphereTouches) {
  Floor();
  Node* wall = world->CreateNode("Wall");
  wall->SetPosition(vec3(0, 1, 10));
  wall->Add<BoxCollider>()->size = vec3(10, 2, 1);  // front face at z = 9.5
  Step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast(vec3(0, 1, 0), 0.5f, kForward, hit, 20));
  EXPECT_NEAR(hit.distance, 9.0f, 0.02f);
  EXPECT_NEAR(hit.point.z, 9.5f, 0.02f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  EXPECT_FALSE(Physics::SphereCast(vec3(0, 1, 0), 0.5f, kForward, hit, 8.9f));
  // Downward sweeps find the floor as the bike's ground test does.
  ASSERT_TRUE(Physics::SphereCast(vec3(0, 1.0f, 0), 0.6f, -kUp, hit, 0.7f));
  EXPECT_NEAR(hit.distance, 0.4f, 0.02f);
}

TEST_F(Queries, MeshColliderIsHitOnItsTrianglesAndBadIndicesAreDropped) {
  Node* n = world->CreateNode("Ramp");
  auto* mesh = n->Add<MeshCollider>();
  LogCapture log;
  // A 10 × 10 slope rising 5 along +z, and one triangle naming a vertex that does not exist.
  mesh->SetMesh({{-5, 0, 0}, {5, 0, 0}, {-5, 5, 10}, {5, 5, 10}}, {0, 2, 1, 1, 2, 3, 0, 1, 9});
  EXPECT_TRUE(log.ContainsWarning("dropped 3 indices"));
  EXPECT_EQ(mesh->Indices().size(), 6u);
  Step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(vec3(0, 10, 5), -kUp, hit, 20));
  EXPECT_NEAR(hit.point.y, 2.5f, 1e-3f);
  vec3 expectedNormal = glm::normalize(vec3(0, 10, -5));
  EXPECT_NEAR(glm::dot(hit.normal, expectedNormal), 1.0f, 1e-4f);
  EXPECT_TRUE(hit.collider == mesh);
}

// A long thin strip across a big square, like a kerb along a whole track: its bounds cover the
// square, its triangles only a band. Queries skip what cannot be under them, never what is.
TEST_F(Queries, ALongMeshIsFoundWhereItsTrianglesAreAndNowhereElse) {
  std::vector<vec3> vertices;
  std::vector<uint32_t> indices;
  for (int i = 0; i <= 100; ++i) {  // from (0, 0) to (200, 200), 2 units wide, at y = 1
    const vec3 along(2.0f * i, 1, 2.0f * i), across(0.7071f, 0, -0.7071f);
    vertices.push_back(along - across);
    vertices.push_back(along + across);
    if (i == 0) continue;
    const uint32_t a = 2 * (i - 1), b = a + 1, c = a + 2, d = a + 3;
    indices.insert(indices.end(), {a, c, b, b, c, d});
  }
  Node* n = world->CreateNode("Kerb");
  auto* mesh = n->Add<MeshCollider>();
  mesh->SetMesh(vertices, indices);
  n->SetPosition(vec3(10, 0, 0));
  n->SetLocalScale(vec3(1, 2, 1));  // the strip at y = 2
  Step();
  ASSERT_NE(mesh->Footprint(), nullptr);
  struct Case {
    vec3 at;
    float sweepRadius;  // 0: a ray
    bool hits;
  } cases[] = {
      {{110, 5, 100}, 0, true},       // on the strip
      {{160, 5, 20}, 0, false},       // far beside it, inside its bounds
      {{113, 5, 100}, 0, false},      // 2 units beside its edge
      {{113, 5, 100}, 2.0f, true},    // the same, a sphere wide enough to graze it
      {{113, 5, 100}, 0.5f, false},   // and one that passes it
      {{-40, 5, -40}, 0, false},      // outside its bounds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.z << " r " << c.sweepRadius);
    RaycastHit hit;
    const bool found = c.sweepRadius > 0 ? Physics::SphereCast(c.at, c.sweepRadius, -kUp, hit, 20)
                                         : Physics::Raycast(c.at, -kUp, hit, 20);
    EXPECT_EQ(found, c.hits);
    if (found && c.sweepRadius == 0) {
      EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
    }
  }
  // Moved and turned a quarter round, the strip runs from (0, 0) to (200, -200): it is found
  // there and no longer where it was.
  n->SetPosition(vec3(0));
  n->SetRotation(AngleAxis(90, kUp));
  Step();
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast(vec3(100, 5, -100), -kUp, hit, 20));
  EXPECT_FALSE(Physics::Raycast(vec3(110, 5, 100), -kUp, hit, 20));
}

TEST_F(Queries, ShortRaysOnABigMeshFindWhatTheMeshTreeFinds) {
  // A bumpy, tilted, scaled and turned road: the rays a wheel makes are answered from the
  // triangles under them; they must agree with the mesh's own tree, seams and back faces too.
  std::vector<vec3> vertices;
  std::vector<uint32_t> indices;
  constexpr int kSide = 24;
  for (int z = 0; z <= kSide; ++z)
    for (int x = 0; x <= kSide; ++x)
      vertices.push_back({x * 3.0f, std::sin(x * 0.7f) * 0.8f + std::cos(z * 0.45f) * 0.6f, z * 3.0f});
  for (int z = 0; z < kSide; ++z)
    for (int x = 0; x < kSide; ++x) {
      const uint32_t a = z * (kSide + 1) + x, b = a + 1, c = a + kSide + 1, d = c + 1;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  Node* n = world->CreateNode("Road");
  auto* mesh = n->Add<MeshCollider>();
  mesh->SetMesh(vertices, indices);
  n->SetPosition(vec3(-30, 2, 15));
  n->SetRotation(AngleAxis(30, kUp) * AngleAxis(2, kRight));
  n->SetLocalScale(vec3(1.5f, 1.2f, 1.0f));
  Step();
  ASSERT_NE(mesh->Footprint(), nullptr);
  btCollisionWorld& bullet = CurrentPhysics().Bullet();
  int hits = 0;
  for (int i = 0; i < 400; ++i) {
    // Down from above, up from below, slanted, and exactly down the seam lines of the grid.
    const vec3 local(1.5f * (i % 20) * 3.0f * 1.03f, 0, (i / 20) * 3.0f * 1.07f);
    const vec3 at = n->TransformPoint(vec3(local.x / 1.5f, 0, local.z));
    const vec3 dir = i % 7 == 0 ? glm::normalize(vec3(0.3f, -1, 0.2f)) : (i % 11 == 0 ? kUp : -kUp);
    const vec3 from = at - dir * 6.0f;
    SCOPED_TRACE(testing::Message() << "ray " << i << " from " << from.x << "," << from.y << "," << from.z);
    RaycastHit hit;
    const bool found = Physics::Raycast(from, dir, hit, 12.0f);
    btCollisionWorld::ClosestRayResultCallback tree(bt::V(from), bt::V(from + dir * 12.0f));
    bullet.rayTest(tree.m_rayFromWorld, tree.m_rayToWorld, tree);
    ASSERT_EQ(found, tree.hasHit());
    if (!found) continue;
    ++hits;
    EXPECT_NEAR(glm::distance(hit.point, bt::V(tree.m_hitPointWorld)), 0.0f, 2e-3f);
    EXPECT_NEAR(glm::dot(hit.normal, glm::normalize(bt::V(tree.m_hitNormalWorld))), 1.0f, 1e-4f);
    EXPECT_TRUE(hit.collider == mesh);
  }
  EXPECT_GT(hits, 300);
  // A fixed box, turned, scaled and off-centre, answers from its faces: rays from outside and
  // from within it (which meet the face they leave by) agree with its triangles.
  Node* block = world->CreateNode("Block");
  block->SetPose(vec3(200, 3, -40), AngleAxis(25, kUp) * AngleAxis(10, kForward));
  block->SetLocalScale(vec3(2, 1, 1.5f));
  auto* box = block->Add<BoxCollider>();
  box->size = vec3(4, 2, 3);
  box->center = vec3(0.5f, 0.2f, -0.3f);
  Step();
  for (int i = 0; i < 120; ++i) {
    const vec3 at = block->TransformPoint(box->center + vec3((i % 5 - 2) * 0.9f, (i % 3 - 1) * 0.8f, (i / 15 - 4) * 0.7f));
    const vec3 dir = glm::normalize(vec3(std::sin(i * 1.3f), std::cos(i * 0.7f), std::sin(i * 2.1f + 1)));
    const vec3 from = i % 2 ? at : at - dir * 9.0f;  // odd ones start inside
    SCOPED_TRACE(testing::Message() << "box ray " << i);
    RaycastHit hit;
    const bool found = Physics::Raycast(from, dir, hit, 20.0f);
    btCollisionWorld::ClosestRayResultCallback tree(bt::V(from), bt::V(from + dir * 20.0f));
    bullet.rayTest(tree.m_rayFromWorld, tree.m_rayToWorld, tree);
    ASSERT_EQ(found, tree.hasHit());
    if (!found) continue;
    EXPECT_NEAR(glm::distance(hit.point, bt::V(tree.m_hitPointWorld)), 0.0f, 2e-3f);
    EXPECT_NEAR(glm::dot(hit.normal, glm::normalize(bt::V(tree.m_hitNormalWorld))), 1.0f, 1e-4f);
    EXPECT_TRUE(hit.collider == box);
  }
  // A box body (a car), turned, with its mass off centre: rays at its faces from outside meet
  // them where the body's own convex shape does (its corners are rounded by the margin, so the
  // rays aim away from them); from inside, as before, it is not seen.
  Node* car = world->CreateNode("Car");
  car->SetPose(vec3(-150, 1, 60), AngleAxis(40, kUp));
  auto* carBody = car->Add<RigidBody>();
  carBody->useGravity = false;
  carBody->isKinematic = true;
  car->Add<BoxCollider>()->size = vec3(2, 1.5f, 4.5f);
  carBody->SetCenterOfMass(vec3(0, -0.3f, 0.4f));
  Step();
  for (int i = 0; i < 60; ++i) {
    const vec3 face[] = {kRight, -kRight, kForward, -kForward, kUp};
    const vec3 n = face[i % 5];
    const vec3 across = glm::abs(n.y) > 0.5f ? kRight : kUp;
    const vec3 local = n * 3.0f + across * (static_cast<float>((i / 5) % 3 - 1) * 0.3f);
    const vec3 from = car->TransformPoint(local);
    const vec3 dir = glm::normalize(car->TransformDirection(-n + vec3(0.05f * static_cast<float>(i % 3), 0, 0.04f * static_cast<float>(i % 4))));
    SCOPED_TRACE(testing::Message() << "car ray " << i);
    RaycastHit hit;
    const bool found = Physics::Raycast(from, dir, hit, 10.0f);
    btCollisionWorld::ClosestRayResultCallback convex(bt::V(from), bt::V(from + dir * 10.0f));
    convex.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    bullet.rayTest(convex.m_rayFromWorld, convex.m_rayToWorld, convex);
    ASSERT_EQ(found, convex.hasHit());
    ASSERT_TRUE(found);
    // The convex cast stops within its own tolerance short of the face.
    EXPECT_NEAR(glm::distance(hit.point, bt::V(convex.m_hitPointWorld)), 0.0f, 1e-2f);
    EXPECT_NEAR(glm::dot(hit.normal, glm::normalize(bt::V(convex.m_hitNormalWorld))), 1.0f, 1e-3f);
    EXPECT_TRUE(hit.rigidbody == carBody);
  }
  RaycastHit inside;
  EXPECT_FALSE(Physics::Raycast(car->Position(), kUp, inside, 10.0f)) << "a body is not seen from within it";
  // Long rays cross too many cells for the short path and still find the road.
  RaycastHit hit;
  const vec3 mid = n->TransformPoint(vec3(36, 0, 36));
  EXPECT_TRUE(Physics::Raycast(mid + vec3(-60, 30, -50), glm::normalize(vec3(60, -30, 50)), hit, 200));
}

TEST_F(Queries, BallRollsAcrossTheSeamOfTwoTrianglesWithoutBumping) {
  Node* n = world->CreateNode("Road");
  auto* mesh = n->Add<MeshCollider>();
  mesh->SetMesh({{-50, 0, -50}, {50, 0, -50}, {-50, 0, 50}, {50, 0, 50}}, {0, 2, 1, 1, 2, 3});
  RigidBody* ball = Ball(vec3(-20, 0.5f, -20));
  Step(10);
  ball->SetVelocity(vec3(15, 0, 15));  // straight over the diagonal seam
  float highest = 0;
  for (int i = 0; i < 150; ++i) {
    Step();
    highest = std::max(highest, ball->Position().y);
  }
  EXPECT_GT(ball->Position().x, 10.0f);
  EXPECT_LT(highest, 0.52f);
}

}  // namespace
}  // namespace km::test
