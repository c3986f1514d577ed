// The lab's close-ups: each second the camera looks at the next bike from outside every bike of
// the line-up, and sees it past its neighbours.
#include <gtest/gtest.h>

#include <cmath>

#include "content/Game.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Renderer.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

class BikeLabShots : public HeadlessWorld {};

// The box round everything a bike draws (its rider too), in the world.
Bounds BoxOf(const Node& bike) {
  Bounds box(bike.Position(), vec3(0));
  for (const Renderer* r : bike.GetAllInChildren<Renderer>()) box.Encapsulate(r->WorldBounds());
  return box;
}

TEST_F(BikeLabShots, TheCameraKeepsOutsideTheBikesAndSeesEachPastTheOthers) {
  content::RegisterGame();
  ASSERT_TRUE(world->LoadSceneNow("BikeLab"));
  Frame();
  std::vector<Node*> bikes;
  for (int model = 1; model <= 5; ++model)
    for (int livery = 1; livery <= 2; ++livery) {
      Node* bike = world->FindNode("Bike" + std::to_string(model) + "_" + std::to_string(livery));
      ASSERT_NE(bike, nullptr);
      bikes.push_back(bike);
    }
  Node* camera = world->FindNode("Main Camera");
  Frames(90);  // past the wide shot, into the middle of the first close-up's second
  for (size_t k = 0; k < bikes.size(); ++k, Frames(60)) {
    SCOPED_TRACE(bikes[k]->Name());
    const vec3 eye = camera->Position();
    // A lens nearer than this to a bike has a neighbour's wheel filling a corner of the frame,
    // or its near plane cutting into the bike.
    for (Node* bike : bikes)
      EXPECT_GE(std::sqrt(BoxOf(*bike).SqrDistance(eye)), 1.5f) << "the camera is up against " << bike->Name();
    // Nothing but the bike shown stands between the eye and it.
    const vec3 target = BoxOf(*bikes[k]).center;
    for (Node* bike : bikes) {
      if (bike == bikes[k]) continue;
      const Bounds box = BoxOf(*bike);
      for (float t = 0.05f; t < 0.8f; t += 0.05f)
        ASSERT_FALSE(box.Contains(glm::mix(eye, target, t))) << bike->Name() << " hides it";
    }
  }
}

}  // namespace
}  // namespace km::test
