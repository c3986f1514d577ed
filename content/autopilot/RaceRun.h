#pragma once
// Whole races of a track, headless, each in a process of the game's own executable exactly as
// `kotamoto --headless --autopilot --race-to-end` runs it: the autopilot rides the player's bike
// from its grid slot against the computer riders until every rider has finished (or a cap), and
// each rider's figures come back from the run's report. The multi-seed test and the field
// benchmark share it.
#include <cstdint>
#include <string>
#include <vector>

namespace km::content {

struct RaceRunRider {
  std::string name;
  bool isPlayer = false;
  bool finished = false;
  int position = 0;
  float raceTime = -1;  // seconds from GO! to the finish; -1 when not finished
  float bestLap = -1;
  int repositions = 0, backOuts = 0, rescues = 0;
  float secondsStuck = 0, secondsOffMesh = 0;
  int crashes = -1, wallHits = -1;  // -1: the report does not count them
};

struct RaceRunResult {
  bool loaded = false;          // the run ended and wrote a race report
  bool everyoneFinished = false;
  float raceSeconds = 0;        // from GO! to the end of the run
  std::vector<RaceRunRider> riders;
  std::string log;              // where the run's log was written
  const RaceRunRider* Player() const;
};

struct RaceRunPlan {
  int track = 1;
  uint64_t seed = 1;
  int laps = 0;                 // 0: the track's own
  std::string difficulty;       // "Easy", "Normal" or "Hard"; empty: the stored setting
};

// Runs the races of `plans` with the executable at `binary`, up to `parallel` at a time, in a
// scratch folder under `workDir` (the runs' data folders, reports and logs stay there).
std::vector<RaceRunResult> RunRaces(const std::string& binary, const std::vector<RaceRunPlan>& plans,
                                    const std::string& workDir, int parallel = 3);

}  // namespace km::content
