// Bikes touch one another by their whole length: one riding into the back of another stops a
// bike's length behind it instead of inside it, and two put down on top of each other part at
// walking pace.
#include "tests/bikes/BikeFixture.h"

namespace km::test {
namespace {

class BikeToBike : public BikeWorld {
 protected:
  // The body's length and width: closer than these, two bikes in line or abreast overlap.
  static constexpr float kLength = 1.9f, kWidth = 0.5f;
  static vec3 Apart(Node* a, Node* b) { return a->Position() - b->Position(); }
};

TEST_F(BikeToBike, ABikeRidingIntoAQueueStopsBehindItsLastBike) {
  Road();
  // Two bikes waiting in line, brakes on, nose to tail; the player's comes up behind at full speed.
  Node* front = Opponent({0, content::kDriveSphereRadius, 30}, 0);
  Node* back = Opponent({0, content::kDriveSphereRadius, 30 - kLength - 0.3f}, 0);
  for (Node* b : {front, back}) Enemy(b).aiBrake = true;
  Node* bike = Player();
  Throttle(1);
  float closest = 1e9f, closestInQueue = 1e9f;
  for (int i = 0; i < 150; ++i) {
    Step();
    if (i == 70) Throttle(0);  // it rode into them at speed, and stops pushing
    closest = std::min(closest, Apart(back, bike).z);
    closestInQueue = std::min(closestInQueue, Apart(front, back).z);
  }
  EXPECT_GT(closest, kLength - 0.2f) << "the bike rode into the back of the queue";
  EXPECT_GT(closestInQueue, kLength - 0.2f) << "the last bike was shoved into the one ahead";
  EXPECT_LT(std::fabs(Apart(back, bike).x), 0.5f) << "still in line";
  EXPECT_LT(Apart(back, bike).z, kLength + 2.0f) << "it stopped at the queue, not bounced off it";
}

TEST_F(BikeToBike, BikesPutDownOnTopOfEachOtherPartGently) {
  Road();
  struct Case {
    const char* name;
    vec3 offset;  // of the second bike from the first, both facing +z
  };
  const Case cases[] = {
      {"nose to tail", {0, 0, 0.6f}},
      {"abreast", {0.2f, 0, 0}},
      {"on one spot", {0, 0, 0}},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vec3 at(x += 20, content::kDriveSphereRadius, 0);
    Node* a = Opponent(at, 0);
    Node* b = Opponent(at + c.offset, 0);
    for (Node* bike : {a, b}) Enemy(bike).aiBrake = true;
    float fastest = 0;
    for (int i = 0; i < 100; ++i) {
      Step();
      fastest = std::max({fastest, Speed(a), Speed(b)});
    }
    const vec3 apart = Apart(b, a);
    EXPECT_TRUE(std::fabs(apart.z) > kLength - 0.1f || std::fabs(apart.x) > kWidth - 0.05f)
        << "still overlapping: " << apart.x << ", " << apart.z;
    EXPECT_LT(fastest, 2.5f) << "flung apart";
  }
}

}  // namespace
}  // namespace km::test
