// Ray casts and sphere sweeps: what they hit, where, and what the mask and triggers let through.
#include "platform/core/Log.h"
#include "tests/physics/PhysicsFixture.h"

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
    if (found && c.sweepRadius == 0) EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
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
