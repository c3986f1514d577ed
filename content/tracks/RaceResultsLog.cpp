/*
 * Times a race from the late tick in which it is first seen to have started, and keeps the lap
 * times of each rider it tracks. Each late tick first turns newly completed laps into times, log
 * lines and a fresh report, then checks whether the player has just finished, and last decides
 * whether a headless run should end. Start, player finish and whole-field finish are moments on
 * the scene clock, and a negative value means "not yet". The report is built in two steps: live
 * objects are copied into plain rows at once, and the rows become JSON when the report is read.
 */
#include "content/tracks/RaceResultsLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/Report.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "race/RaceManager.h"
#include "bikes/BikeAI.h"
#include "race/RaceParticipant.h"
#include "race/RacePause.h"
#include "race/RaceRescue.h"

using namespace km;

namespace {
// Thousandths, as plain decimals in the report (no float noise past the third place).
double Ms(float seconds) { return std::round(static_cast<double>(seconds) * 1000.0) / 1000.0; }
}  // namespace

// Rounds to whole hundredths before splitting, so a carry reaches the minutes: 59.999 gives 6000
// hundredths and "1:00.00", not "0:60.00". Likewise 83.456 becomes 8346, which splits into 1, 23
// and 46. The negated test also turns NaN into "-", which a plain `seconds < 0` would let through.
std::string FormatRaceTime(float seconds) {
  if (!(seconds >= 0)) return "-";
  int hundredths = static_cast<int>(std::lround(seconds * 100));
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d.%02d", hundredths / 6000, (hundredths / 100) % 60, hundredths % 100);
  return text;
}

// An empty field counts as not finished, so a race without riders cannot end the run as complete.
// Null entries in the list are skipped.
bool RaceResultsLog::AllFinished() const {
  RaceManager* race = RaceManager::Instance();
  if (!race || race->participants.empty()) return false;
  for (auto& p : race->participants)
    if (p && !p->finished) return false;
  return true;
}

const RaceResultsLog::Rider* RaceResultsLog::Find(const RaceParticipant* p) const {
  for (const Rider& r : riders_)
    if (r.participant.Get() == p) return &r;
  return nullptr;
}

// Expects a live RaceManager; LateTick checks that before calling. The rider list is filled once,
// while it is still empty, so its order and members stay fixed from then on.
void RaceResultsLog::Track(float now) {
  RaceManager* race = RaceManager::Instance();
  if (riders_.empty())
    for (auto& p : race->participants)
      if (p) riders_.push_back({p, p->displayName, {}, 0});
  for (Rider& r : riders_) {
    RaceParticipant* p = r.participant.Get();
    if (!p) continue;
    r.name = p->displayName;
    // A loop rather than a test, so several laps completed since the last tick each get their own
    // entry. A lap starts where the earlier ones end: with a start at 4 s and laps of 30 and 31 s,
    // a lap seen at 97 s took 97 - 65 = 32 s.
    while (r.lapsSeen < p->lapsCompleted) {
      // Only the last lap of a finished rider ends at the recorded finish time; the others end at
      // the tick that notices them. Finish time and `now` must therefore be on the same clock.
      float lapEnd = (p->finished && r.lapsSeen + 1 == p->lapsCompleted && p->finishTime >= 0) ? p->finishTime : now;
      float lapStart = startedAt_;
      for (float t : r.lapTimes) lapStart += t;
      r.lapTimes.push_back(lapEnd - lapStart);
      ++r.lapsSeen;
      Log(Str("[race] ", r.name, " completed lap ", r.lapsSeen, " in ", FormatRaceTime(r.lapTimes.back())));
      // The new lap is already stored here, so the standings and the report below include it.
      LogStandings(Str("[race] standings after ", r.name, "'s lap ", r.lapsSeen, ":"));
      // Once the player has finished the report stays final; the others' laps only add to it.
      WriteReport(playerFinishedAt_ >= 0);
    }
  }
}

// A finished rider's total is the sum of the tracked laps, so it stays 0 for a participant who is
// not in the rider list.
void RaceResultsLog::LogStandings(const std::string& heading) const {
  RaceManager* race = RaceManager::Instance();
  if (!race) return;
  Log(heading);
  for (RaceParticipant* p : race->Standings()) {
    const Rider* r = Find(p);
    float total = 0;
    if (r)
      for (float t : r->lapTimes) total += t;
    // A rider still out on the road is on the lap after the ones completed.
    std::string state = p->finished ? "finished " + FormatRaceTime(total)
                                    : Str("still riding, lap ", std::min(p->lapsCompleted + 1, race->totalLaps), "/",
                                          race->totalLaps);
    Log(Str("  ", race->ComputePosition(p), ". ", p->displayName, p->isPlayer ? " (player)" : "", "  laps ",
            p->lapsCompleted, "  ", state));
  }
}

namespace {
// What the report shows of a race at one moment. The report is written every time a lap is
// completed but read only when the run ends, so the moment is kept in plain numbers and made
// into the report's text only when it is read.
struct StandingRow {
  int position = 0;
  std::string name;
  bool isPlayer = false;
  int lapsCompleted = 0;
  bool finished = false;
  int finishOrder = -1;
  std::vector<float> lapTimes;
  // Kept apart from the value so that a missing finish time is written as JSON null, not as 0.
  bool hasFinishTime = false;
  float finishTime = 0;
  int repositions = 0, backOuts = 0;
  double secondsStuck = 0, secondsOffMesh = 0;
  int rescues = 0, crashes = 0, wallHits = 0;
};
struct RaceMoment {
  std::string scene;
  int track = 0, laps = 0;
  size_t participants = 0;
  bool final = false, playerFinished = false;
  // 0 when the race has no player.
  int playerPosition = 0;
  bool gaveUp = false, everyoneFinished = false;
  double raceSeconds = 0, pausedSeconds = 0;
  std::vector<StandingRow> standings;
};

nlohmann::json StandingJson(const StandingRow& row) {
  nlohmann::json laps = nlohmann::json::array();
  // -1 marks "no lap yet" and leaves bestLap null. Laps of 31.2 and 30.5 give a total of 61.7 and
  // a best of 30.5.
  float total = 0, best = -1;
  for (float t : row.lapTimes) {
    laps.push_back(Ms(t));
    total += t;
    best = best < 0 ? t : std::min(best, t);
  }
  return {{"position", row.position},
          {"name", row.name},
          {"isPlayer", row.isPlayer},
          {"lapsCompleted", row.lapsCompleted},
          {"finished", row.finished},
          {"finishOrder", row.finishOrder},
          {"raceTime", row.finished ? nlohmann::json(Ms(total)) : nlohmann::json()},
          {"bestLap", best >= 0 ? nlohmann::json(Ms(best)) : nlohmann::json()},
          {"lapTimes", laps},
          {"finishTime", row.hasFinishTime ? nlohmann::json(Ms(row.finishTime)) : nlohmann::json()},
          {"repositions", row.repositions},
          {"backOuts", row.backOuts},
          {"secondsStuck", row.secondsStuck},
          {"secondsOffMesh", row.secondsOffMesh},
          {"rescues", row.rescues},
          {"crashes", row.crashes},
          {"wallHits", row.wallHits}};
}

nlohmann::json RaceJson(const RaceMoment& m) {
  nlohmann::json standings = nlohmann::json::array();
  for (const StandingRow& row : m.standings) standings.push_back(StandingJson(row));
  return {{"scene", m.scene},
          {"track", m.track},
          {"laps", m.laps},
          {"participants", m.participants},
          {"final", m.final},
          {"playerFinished", m.playerFinished},
          {"playerPosition", m.playerPosition},
          {"gaveUp", m.gaveUp},
          {"everyoneFinished", m.everyoneFinished},
          {"raceSeconds", m.raceSeconds},
          // Real time the race stood still; game time (every time above) skips it.
          {"pausedSeconds", m.pausedSeconds},
          {"standings", standings}};
}
}  // namespace

void RaceResultsLog::WriteReport(bool final) const {
  RaceManager* race = RaceManager::Instance();
  if (!race) return;
  // Shared, because the callback handed over at the end outlives this call.
  auto m = std::make_shared<RaceMoment>();
  for (RaceParticipant* p : race->Standings()) {
    StandingRow& row = m->standings.emplace_back();
    if (const Rider* r = Find(p)) row.lapTimes = r->lapTimes;
    const BikeAI* ai = p->GetNode().Get<BikeAI>();
    const RaceRescue* rescue = p->GetNode().Get<RaceRescue>();
    row.position = race->ComputePosition(p);
    row.name = p->displayName;
    row.isPlayer = p->isPlayer;
    row.lapsCompleted = p->lapsCompleted;
    row.finished = p->finished;
    row.finishOrder = p->finishOrder;
    // Without a known start the finish time could not be made relative to it.
    row.hasFinishTime = p->finished && startedAt_ >= 0;
    if (row.hasFinishTime) row.finishTime = p->finishTime - startedAt_;
    row.repositions = ai ? ai->Repositions() : 0;
    row.backOuts = ai ? ai->BackOuts() : 0;
    // A rider without the rescue component reports zeros, as does one without the AI component
    // above.
    row.secondsStuck = rescue ? Ms(rescue->SecondsStuck()) : 0.0;
    row.secondsOffMesh = rescue ? Ms(rescue->SecondsOffMesh()) : 0.0;
    row.rescues = rescue ? rescue->Rescues() : 0;
    row.crashes = rescue ? rescue->Crashes() : 0;
    row.wallHits = rescue ? rescue->WallHits() : 0;
  }
  RaceParticipant* player = race->player.Get();
  m->scene = GetWorld().ActiveSceneName();
  m->track = trackNumber;
  m->laps = race->totalLaps;
  m->participants = race->participants.size();
  m->final = final;
  m->playerFinished = player && player->finished;
  m->playerPosition = player ? race->ComputePosition(player) : 0;
  m->gaveUp = gaveUp_;
  m->everyoneFinished = AllFinished();
  m->raceSeconds = startedAt_ >= 0 ? Ms(Time::SinceSceneLoad() - startedAt_) : 0.0;
  m->pausedSeconds = RacePause::Instance() ? Ms(static_cast<float>(RacePause::Instance()->PausedSeconds())) : 0.0;
  // Captures only the copied moment, neither `this` nor any participant, so reading the report
  // later does not depend on the scene still existing.
  Report::SetLater("race", [m] { return RaceJson(*m); });
}

void RaceResultsLog::LateTick() {
  RaceManager* race = RaceManager::Instance();
  if (!race || !race->RaceStarted()) return;
  const float now = Time::SinceSceneLoad();
  if (startedAt_ < 0) {
    // The countdown says "GO!" after the ticks of a frame, before its late ticks: this frame.
    startedAt_ = now;
    Log("[race] GO!");
  }
  // Must run before the player check below: it stores the player's last lap, which the logged
  // total and the final report need.
  Track(now);

  RaceParticipant* player = race->player.Get();
  // playerFinishedAt_ makes this happen once, although `finished` stays true in later ticks.
  if (player && player->finished && playerFinishedAt_ < 0) {
    playerFinishedAt_ = now;
    const Rider* r = Find(player);
    float total = 0;
    if (r)
      for (float t : r->lapTimes) total += t;
    Log(Str("[race] ", player->displayName, " finished ", race->ComputePosition(player), " / ",
            race->participants.size(), " in ", FormatRaceTime(total)));
    LogStandings("[race] final standings:");
    WriteReport(true);
  }

  // Only a run that opened on this race ends with it; a run that came through the menus goes on.
  const std::string& first = App::Current().firstScene;
  // An empty first scene does not block the ending; a named one must match the active scene.
  if (!App::Current().headless || App::QuitRequested() || (!first.empty() && first != GetWorld().ActiveSceneName()))
    return;
  if (App::Current().raceToEnd) {
    // The whole field's figures: wait for the last rider, not only the player.
    if (AllFinished()) {
      // Set once, so the delay below counts from the tick that first saw the whole field home.
      if (allFinishedAt_ < 0) {
        allFinishedAt_ = now;
        Log("[race] every rider has finished");
        WriteReport(true);
      }
      if (now - allFinishedAt_ >= quitDelay) App::Quit();
    } else if (now - startedAt_ > giveUpAfter) {
      // Set before WriteReport, which copies the flag into the report.
      gaveUp_ = true;
      LogWarning(Str("[race] not every rider has finished after ", giveUpAfter, " s of racing; ending the run"));
      LogStandings("[race] standings when the run ended:");
      WriteReport(true);
      App::Quit();
    }
    return;
  }
  // Between the player's finish and the end of quitDelay neither branch applies, and the race
  // simply runs on. The time limit counts from the start of the race, and it also ends a run that
  // has no player.
  if (playerFinishedAt_ >= 0 && now - playerFinishedAt_ >= quitDelay) {
    App::Quit();
  } else if (playerFinishedAt_ < 0 && now - startedAt_ > giveUpAfter) {
    gaveUp_ = true;
    LogWarning(Str("[race] the player has not finished after ", giveUpAfter, " s of racing; ending the run"));
    LogStandings("[race] standings when the run ended:");
    WriteReport(true);
    App::Quit();
  }
}
