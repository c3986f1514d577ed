// Trains: the arc-length table of their line, where a distance lies and which way the line points
// there, the ramping speed, and the carriages strung out behind the head through a bend.
#include <gtest/gtest.h>

#include "tests/support/HeadlessWorld.h"
#include "world/TrainController.h"
#include "world/TrainPath.h"
#include "world/WagonController.h"

namespace km {
namespace {

class Trains : public test::HeadlessWorld {
 protected:
  TrainPath* Path(const std::vector<vec3>& points, bool loop) {
    Node* node = world->CreateNode("Railway");
    for (const vec3& p : points) node->CreateChild("Waypoint")->SetPosition(p);
    auto* path = node->Add<TrainPath>();  // builds its table for the default, a loop
    path->loop = loop;
    path->Rebuild();
    return path;
  }
  TrainPath* Circle(float radius, int points) {
    std::vector<vec3> ring;
    for (int i = 0; i < points; ++i) {
      const float a = 2 * kPi * i / points;
      ring.emplace_back(radius * std::sin(a), 0, radius * std::cos(a));
    }
    return Path(ring, true);
  }
};

TEST_F(Trains, TheTableHasItsSamplesAndMeasuresKnownCurves) {
  // Evenly spaced points on a line: the curve is the line itself.
  TrainPath* line = Path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, false);
  EXPECT_EQ(line->SampleCount(), 37u);
  EXPECT_NEAR(line->Length(), 30.0f, 1e-3f);
  EXPECT_LT(glm::distance(line->GetPositionAtDistance(12.5f), vec3(12.5f, 0, 0)), 1e-3f);
  EXPECT_LT(Angle(line->GetRotationAtDistance(12.5f) * kForward, kRight), 0.1f);
  line->loop = true;
  line->Rebuild();
  EXPECT_EQ(line->SampleCount(), 49u);

  // Twelve points round a circle of 50: within half a percent of its circumference.
  TrainPath* ring = Circle(50, 12);
  EXPECT_NEAR(ring->Length(), 2 * kPi * 50, 2 * kPi * 50 * 0.005f);
  const float quarter = ring->Length() / 4;
  EXPECT_LT(glm::distance(ring->GetPositionAtDistance(quarter), vec3(50, 0, 0)), 0.3f);
  // Clockwise seen from above: at the top of the ring it heads along +x, at the right along -z.
  EXPECT_LT(Angle(ring->GetRotationAtDistance(0) * kForward, kRight), 2.0f);
  EXPECT_LT(Angle(ring->GetRotationAtDistance(quarter) * kForward, -kForward), 2.0f);
}

TEST_F(Trains, DistancesWrapOnALoopAndStopAtTheEndsOtherwise) {
  TrainPath* ring = Circle(50, 12);
  const float L = ring->Length();
  EXPECT_LT(glm::distance(ring->GetPositionAtDistance(-5), ring->GetPositionAtDistance(L - 5)), 1e-3f);
  EXPECT_LT(glm::distance(ring->GetPositionAtDistance(2 * L + 30), ring->GetPositionAtDistance(30)), 1e-2f);

  TrainPath* line = Path({{0, 0, 0}, {0, 0, 40}, {40, 0, 40}}, false);
  const vec3 end = line->GetPositionAtDistance(line->Length());
  EXPECT_LT(glm::distance(end, vec3(40, 0, 40)), 1e-3f);
  EXPECT_EQ(line->GetPositionAtDistance(line->Length() + 500), end);
  EXPECT_EQ(line->GetPositionAtDistance(-20), vec3(0));
  // At the very end the look-ahead is clamped onto the same point: no direction, the identity.
  EXPECT_EQ(line->GetRotationAtDistance(line->Length()), kIdentity);
}

TEST_F(Trains, APathOfOnePointAnswersItsOwnPlaceAndAWaypointAddedLaterCounts) {
  TrainPath* path = Path({{5, 0, 5}}, false);
  path->GetNode().SetPosition({1, 2, 3});
  EXPECT_EQ(path->Length(), 0.0f);
  EXPECT_EQ(path->GetPositionAtDistance(10), vec3(1, 2, 3));
  EXPECT_EQ(path->GetRotationAtDistance(10), kIdentity);

  TrainPath* two = Path({{0, 0, 0}, {0, 0, 30}}, false);
  EXPECT_NEAR(two->Length(), 30.0f, 1e-3f);
  two->GetNode().CreateChild("Waypoint 3")->SetPosition({30, 0, 30});
  EXPECT_GT(two->Length(), 55.0f);  // the next query sees three points
  two->GetNode().CreateChild("Signal")->SetPosition({500, 0, 0});
  const float three = two->Length();
  EXPECT_LT(three, 70.0f);  // only "Waypoint…" children are control points
  // The children are read again when they change in any way, not only when one is added.
  Node* signal = two->GetNode().Child(3);
  signal->SetName("Waypoint 4");
  EXPECT_GT(two->Length(), three + 400.0f);
  signal->SetParent(nullptr);
  EXPECT_NEAR(two->Length(), three, 1e-3f);
}

TEST_F(Trains, SpeedRampsAtTheAccelerationAndIsCappedAtMaxSpeed) {
  TrainPath* path = Circle(200, 16);
  Node* node = world->CreateNode("Train");
  auto* train = node->Add<TrainController>();
  train->path = path;
  train->isMoving = false;  // standing at the start
  Frame();
  EXPECT_EQ(train->CurrentSpeed(), 0.0f);
  train->Begin();
  Simulate(1.5);
  EXPECT_NEAR(train->CurrentSpeed(), 6.0f, 0.1f);
  Simulate(1.6);
  EXPECT_NEAR(train->CurrentSpeed(), 12.0f, 1e-4f);  // full speed after 3 s
  train->speed = 30;
  Simulate(5);
  EXPECT_NEAR(train->CurrentSpeed(), 20.0f, 1e-4f);
  train->Stop();
  Simulate(1);
  EXPECT_NEAR(train->CurrentSpeed(), 16.0f, 0.1f);  // coasting down at the same rate
  train->SetSpeed(-3);
  EXPECT_EQ(train->speed, 0.0f);
  train->SetSpeed(50);
  EXPECT_EQ(train->speed, train->maxSpeed);
}

TEST_F(Trains, CarriagesRideAtTheirDistancesBehindTheHeadThroughABend) {
  TrainPath* ring = Circle(60, 12);
  Node* node = world->CreateNode("Train");
  auto* train = node->Add<TrainController>();
  train->path = ring;
  train->startDistance = 100;
  std::vector<WagonController*> wagons;
  for (int i = 0; i < 4; ++i) {
    auto* w = world->CreateNode("Wagon", node)->Add<WagonController>();
    w->pathOffset = 16.0f * i;
    w->verticalOffset = 0.2f;
    w->modelEulerOffset = vec3(0);
    train->wagons.push_back(w);
    wagons.push_back(w);
  }
  Simulate(2);
  const float head = train->Distance();
  EXPECT_NEAR(head, 100 + 12 * 2, 0.3f);
  for (size_t i = 0; i < wagons.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(wagons[i]->path.Get(), ring);  // handed over by the train at its start
    EXPECT_EQ(wagons[i]->distanceTravelled, head);
    const vec3 p = wagons[i]->GetNode().Position();
    EXPECT_LT(glm::distance(p, ring->GetPositionAtDistance(head - 16.0f * i) + vec3(0, 0.2f, 0)), 1e-3f);
    EXPECT_NEAR(glm::length(vec2(p.x, p.z)), 60.0f, 0.5f);  // on the curve, not cutting the bend
    // Turned along the track where it stands (eased, so within a few degrees).
    EXPECT_LT(Angle(wagons[i]->GetNode().Forward(), ring->GetRotationAtDistance(head - 16.0f * i) * kForward), 3.0f);
    if (i > 0) {
      // The chord of 16 units of a circle of 60.
      EXPECT_NEAR(glm::distance(p, wagons[i - 1]->GetNode().Position()), 2 * 60 * std::sin(8.0f / 60), 0.2f);
    }
  }
}

}  // namespace
}  // namespace km
