#pragma once
// Keeps the record of a race for the log and the run report: every rider's lap times, the
// standings each time a lap is completed, and the final standings when the player finishes.
// In a headless run it also ends the run a few seconds after the player's finish (with
// --race-to-end: after every rider's finish), or when the race plainly is not going to finish,
// so a scripted race needs no frame count.
#include <string>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

class RaceParticipant;

class RaceResultsLog : public km::Behaviour {
 public:
  int trackNumber = 0;
  float quitDelay = 3.0f;       ///< game seconds after the player's finish before a headless run ends
  float giveUpAfter = 900.0f;   ///< game seconds after the start when a headless run stops waiting

  struct Rider {
    km::Ref<RaceParticipant> participant;
    std::string name;
    std::vector<float> lapTimes;  // seconds, in lap order
    int lapsSeen = 0;
  };
  const std::vector<Rider>& Riders() const { return riders_; }
  bool PlayerFinished() const { return playerFinishedAt_ >= 0; }
  bool AllFinished() const;

  void LateTick() override;

 private:
  void Track(float now);
  void LogStandings(const std::string& heading) const;
  void WriteReport(bool final) const;
  const Rider* Find(const RaceParticipant* p) const;

  std::vector<Rider> riders_;
  float startedAt_ = -1;
  float playerFinishedAt_ = -1;
  float allFinishedAt_ = -1;
  bool gaveUp_ = false;
};

// "1:05.32": minutes and seconds to the hundredth.
std::string FormatRaceTime(float seconds);
