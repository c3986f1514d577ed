#pragma once
// The headless demo's player: it rides the whole game loop by tapping the buttons where they are
// on screen, one simulated finger going down and up through the input service exactly as a touch
// screen reports it, so the screens see nothing but a player's taps:
//
//   scene          what the finger does
//   Garage (1st)   GO on the intro, NO THANKS to sharing usage data, types a racing name and
//                  SAVEs, steps to the next motor and buys it with ADS (the rewarded card is
//                  watched to the end), then START RACE
//   track select   the highest unlocked track that the build holds
//   race           nothing: the autopilot rides; at the finish panel NEXT RACE (or RACE AGAIN)
//   race (last)    BACK TO GARAGE at the finish panel
//   Garage (later) START RACE again while races are left (NEXT RACE to a track the build does
//                  not hold leads here); after the last race the tour is over and the run ends
// While an advert's card is up it only watches (and takes one shot of each kind of card).
// A card of the track select that lies outside the grid's view is brought into it as a player
// would, by a drag on the grid (down, moved over a few frames, held, up), then tapped.
// A tour that cannot go on (a scene that does not move on, a card that no drag brings into view,
// a tap that changes nothing, no track to race) says why and ends the run with kTourFailed.
// It asks for a screenshot of the garage, the track select, the loading screen, a race and each
// finish panel (the last one is the final screenshot).
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace km {
class World;
}

namespace km::app {

inline constexpr int kTourFailed = 4;  ///< the run's exit status when the tour could not go on

class MenuTour {
 public:
  int races = 2;               ///< races ridden before going back to the garage
  std::string racingName = "Rider";
  double giveUpSeconds = 900;  ///< game seconds in one scene after which the tour gives up

  // Before the frame runs: this frame's touches.
  void BeforeFrame(World& world);
  // After the frame ran: the screenshot file this frame should be saved to, or empty.
  std::string ShotAfterFrame(World& world);
  bool Finished() const { return finished_; }
  // Why the tour could not go on; empty while it goes on or when it ended as planned.
  const std::string& Failure() const { return failure_; }
  int RacesLeft() const { return racesLeft_ < 0 ? races : racesLeft_; }

 private:
  void Tap(vec2 screen);
  void Drag(vec2 from, vec2 by);
  bool MoveFinger();
  bool TapCard(World& world, int level);
  bool TapNode(World& world, const std::string& name);
  void GarageStep(World& world);
  void TrackSelectStep(World& world);
  void RaceStep(World& world);
  void BuyStep(World& world);
  bool AdShowing(World& world);
  void Finish(const std::string& why);
  void GiveUp(const std::string& why);

  std::string scene_;
  int sceneLoads_ = -1;
  long framesInScene_ = 0;
  long waitUntil_ = 0;      // no new tap before this frame of the scene
  bool fingerDown_ = false;
  vec2 fingerAt_{0};
  int garageVisits_ = 0;
  int racesLeft_ = -1;
  bool typed_ = false;
  bool leftRace_ = false;
  bool steppedMotor_ = false, doneBuying_ = false;
  int buyTaps_ = 0;
  std::vector<std::string> shotsTaken_;
  std::string pendingShot_;
  bool finished_ = false;
  std::string failure_;
  int dragFramesLeft_ = 0, holdFramesLeft_ = 0;
  vec2 dragStep_{0};
  int dragsInScene_ = 0;
  std::string lastTap_;
  int sameTaps_ = 0;
};

}  // namespace km::app
