#pragma once
// The race's clock as a player reads it, on the race manager's object: every rider's lap times
// from "GO!", the speed readout (bottom centre, between the touch controls) and the player's
// current, last and best lap (under the badge) on an overlay of its own just below the race
// screens, and at the finish each rider's race time beside the finish list, the player's best
// lap and the personal bests of the track ("NEW BEST!").
//
// All times are game time, so a paused race adds nothing to them. Laps are noticed in LateTick,
// after every participant has ticked, at the same game time a participant stamps its finish.
//
//   state      entered by                              what runs
//   waiting    created with the manager                nothing (readouts show zero)
//   timing     the first LateTick after "GO!"          lap times, readouts every frame
//   finished   the manager shows its finish panel      + the finish additions; the others' times
//                                                      appear beside their rows as they finish
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"
#include "profile/PersonalBests.h"

class ArcadeBikeController;
class RaceParticipant;

namespace km {
class Node;
class UiText;
}  // namespace km

class RaceTimes : public km::Behaviour {
 public:
  // World units are metres; speeds are units per second.
  static constexpr float METRES_PER_UNIT = 1.0f;
  static float KmhFromWorldSpeed(float unitsPerSecond) { return unitsPerSecond * METRES_PER_UNIT * 3.6f; }

  static constexpr int kDrawOrder = 190;  ///< over the touch controls (100), under the race screens (200)

  // Game seconds since the scene loaded at "GO!"; -1 before it.
  float StartedAt() const { return startedAt_; }
  // A rider's completed laps, in seconds, in riding order (empty for an unknown rider).
  const std::vector<float>& LapTimes(const RaceParticipant* p) const;
  // From "GO!" to the rider's finish; -1 while it has not finished.
  float RaceTime(const RaceParticipant* p) const;
  float BestLap(const RaceParticipant* p) const;  ///< -1 before a first lap
  float CurrentLap() const;                       ///< the player's lap under way; 0 before "GO!"
  float PlayerSpeedKmh() const;
  const PersonalBests::Outcome& BestsOutcome() const { return outcome_; }

  // The manager's finish panel has just been filled with the riders in this order.
  void OnFinishShown(const std::vector<RaceParticipant*>& order);

  void OnStart() override;
  void LateTick() override;

 private:
  void UploadBests(int track);

  struct Rider {
    km::Ref<RaceParticipant> p;
    std::vector<float> laps;
    float lapStartedAt = 0;
    int lapsSeen = 0;
  };
  struct FinishRow {
    km::Ref<RaceParticipant> p;
    km::Ref<km::UiText> time;
  };

  void BuildHud();
  void BuildFinishAdditions(const std::vector<RaceParticipant*>& order);
  void TrackLaps(float now);
  void RefreshHud();
  void RefreshFinishRows();
  const Rider* Find(const RaceParticipant* p) const;

  float startedAt_ = -1;
  std::vector<Rider> riders_;
  km::Ref<RaceParticipant> player_;
  km::Ref<ArcadeBikeController> playerBike_;
  km::Ref<km::UiText> speedText_, currentText_, lastText_, bestText_;
  std::vector<FinishRow> finishRows_;
  PersonalBests::Outcome outcome_;
  int shownKmh_ = -1;
};
