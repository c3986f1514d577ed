// Every packaged track raced headless: one lap, the whole field, the player on the autopilot.
// Each track is its own test case, so CTest runs them side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "bikes/BikeAI.h"
#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "content/tracks/TrackData.h"
#include "content/tracks/TrackRoad.h"
#include "platform/core/App.h"
#include "platform/core/Random.h"
#include "race/RaceLaneMarkings.h"
#include "race/RaceManager.h"
#include "race/RaceRescue.h"
#include "race/RaceParticipant.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

// Horizontal distance from a point to a closed polyline (the road's centre).
float DistanceToLine(const vec3& p, const std::vector<vec3>& line) {
  float best = 1e9f;
  for (size_t i = 0; i < line.size(); ++i) {
    const vec3 a = line[i], b = line[(i + 1) % line.size()];
    const vec2 d{b.x - a.x, b.z - a.z}, q{p.x - a.x, p.z - a.z};
    const float l2 = glm::dot(d, d);
    const float t = l2 > 0 ? Clamp01(glm::dot(q, d) / l2) : 0.0f;
    best = std::min(best, glm::length(q - d * t));
  }
  return best;
}

class EveryTrack : public test::HeadlessWorld, public ::testing::WithParamInterface<int> {};

TEST_P(EveryTrack, OneLapWholeFieldEveryoneFinishesOnTheRoad) {
  const int number = GetParam();
  auto track = content::LoadTrack(number);
  ASSERT_TRUE(track.has_value()) << "track " << number;
  // The riders' paces come from the shared random numbers: a fixed seed per track makes every
  // run of the race the same race.
  Random::Seed(1000u + static_cast<unsigned>(number));
  content::RegisterGame();
  App::Current().headless = true;
  App::Current().autopilot = true;
  ASSERT_TRUE(world->LoadSceneNow("GamePlay" + std::to_string(number)));
  RaceManager* manager = world->FindFirst<RaceManager>();
  ASSERT_NE(manager, nullptr);
  manager->totalLaps = 1;

  const std::vector<vec3> centre = RaceLaneMarkings::BuildCurve(track->waypoints, true, 14);
  float lowest = 1e9f;
  for (const vec3& p : centre) lowest = std::min(lowest, p.y);
  // The barriers' inner faces, and half a bike beyond them for a rider leaning on one.
  const float limit = content::RoadClearance(*track) + 1.0f;

  Frame();
  const auto riders = world->FindAll<RaceParticipant>();
  ASSERT_EQ(riders.size(), 12u) << "a full grid: the player and eleven computer riders";
  std::map<RaceParticipant*, float> worstOff, worstDrop;

  const double giveUp = 8 + 3.5 * track->PathLength() / 20.0;  // a lap at a crawl of 20 units/s
  int frame = 0;
  auto allFinished = [&] {
    for (RaceParticipant* r : riders)
      if (!r->finished) return false;
    return true;
  };
  while (!allFinished() && world->GetClock().gameTime < giveUp) {
    Frame();
    if (++frame % 3) continue;
    for (RaceParticipant* r : riders) {
      const vec3 p = r->GetNode().Position();
      worstOff[r] = std::max(worstOff[r], DistanceToLine(p, centre));
      worstDrop[r] = std::max(worstDrop[r], lowest - p.y);
    }
  }
  for (RaceParticipant* r : riders) {
    SCOPED_TRACE(r->displayName);
    EXPECT_TRUE(r->finished) << "laps " << r->lapsCompleted << ", waypoint " << r->Expected() << " of "
                             << track->waypoints.size() << " after " << world->GetClock().gameTime << " s";
    EXPECT_LT(worstDrop[r], 3.0f) << "fell below the road";
    EXPECT_LE(worstOff[r], limit) << "left the circuit";
    if (r->isPlayer) continue;
    // Put back by its own driver (flown off, lost its way) or by the race's rescue (stuck, off
    // the circuit, upside down): either way the track let it down once. A rider thrown off by a
    // wall it rode into is set back too, but that is its riding, counted as a crash.
    const BikeAI* ai = r->GetNode().Get<BikeAI>();
    const RaceRescue* rescue = r->GetNode().Get<RaceRescue>();
    ASSERT_NE(ai, nullptr);
    const int putBack = ai->Repositions() + (rescue ? std::max(rescue->Rescues() - rescue->Crashes(), 0) : 0);
    EXPECT_LE(putBack, 1) << "repositions " << ai->Repositions() << ", rescues " << (rescue ? rescue->Rescues() : 0)
                          << (rescue ? Str(" (last for reason ", static_cast<int>(rescue->LastReason()), ")") : "");
  }
}

INSTANTIATE_TEST_SUITE_P(AllTracks, EveryTrack, ::testing::Range(1, 21),
                         [](const ::testing::TestParamInfo<int>& info) { return "Track" + std::to_string(info.param); });

}  // namespace
}  // namespace km
