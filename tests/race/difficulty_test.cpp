// The difficulty is the player's setting, kept across runs, and it changes how the computer
// riders ride, never their bikes.
#include <gtest/gtest.h>

#include <algorithm>

#include "bikes/ArcadeBikeController.h"
#include "bikes/BikeAI.h"
#include "bikes/EnemyBikeController.h"
#include "content/bikes/BikePrefab.h"
#include "content/tracks/TrackOpponents.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "race/RaceDifficulty.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

class DifficultySetting : public test::HeadlessWorld {};

TEST_F(DifficultySetting, IsStoredUnderItsKeyAndADamagedValueReadsAsNormal) {
  EXPECT_EQ(RaceDifficulty::Get(), Difficulty::Normal) << "nothing stored yet";
  RaceDifficulty::Set(Difficulty::Hard);
  Prefs::Reload();  // as the next run reads it from disk
  EXPECT_EQ(RaceDifficulty::Get(), Difficulty::Hard);
  EXPECT_EQ(Prefs::GetString("km_difficulty"), "Hard");
  Prefs::SetString("km_difficulty", "Nightmare");
  LogCapture log;
  EXPECT_EQ(RaceDifficulty::Get(), Difficulty::Normal);
  EXPECT_TRUE(log.ContainsWarning("Nightmare"));
}

TEST_F(DifficultySetting, HarderRidersAreBolderButNeverFasterThanTheirBike) {
  content::TrackDef track;
  // A corner, to give the riders a bend speed to compare.
  track.waypoints = {{0, 0, 0}, {0, 0, 40}, {30, 0, 60}, {60, 0, 60}};
  struct Rode {
    float straight, bend, top, bike;
  };
  auto ride = [&](Difficulty d) {
    Rode r{};
    content::BikeSpawn spawn;
    spawn.visuals = false;
    spawn.beforeWake = [&](Node* bike) {
      bike->Add<BikeAI>();
      content::TuneRider(bike, track, 5, d);  // the boldest rider of a field of five
    };
    Node* bike = content::BuildOpponentBike(*world, spawn);
    const BikeAI& ai = *bike->Get<BikeAI>();
    r.straight = ai.maxThrottle;
    r.bend = ai.cornerSpeeds.empty() ? 0 : *std::max_element(ai.cornerSpeeds.begin(), ai.cornerSpeeds.end());
    r.top = bike->Get<EnemyBikeController>()->MaxSpeed;
    r.bike = bike->Get<ArcadeBikeController>()->MaxSpeed;
    return r;
  };
  const Rode easy = ride(Difficulty::Easy), normal = ride(Difficulty::Normal), hard = ride(Difficulty::Hard);
  EXPECT_LT(easy.straight, normal.straight);
  EXPECT_LE(normal.straight, hard.straight);
  EXPECT_LT(easy.bend, normal.bend);
  EXPECT_LT(normal.bend, hard.bend);
  EXPECT_LT(easy.top, hard.top);
  for (const Rode& r : {easy, normal, hard}) {
    EXPECT_LE(r.straight, 1.0f);
    EXPECT_LE(r.top, r.bike) << "no rider's top speed beyond its bike's";
  }
}

}  // namespace
}  // namespace km
