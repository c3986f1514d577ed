/*
 * Runs a race as a countdown routine and a per-frame Tick that share two flags: the routine sets
 * _raceStarted, which opens the HUD and finish checks in Tick, and finished lets the finish be
 * handled a single time. The participants list, filled at the start, feeds both ComputePosition
 * and Standings through each rider's RankScore. At the finish the resulting position decides the
 * unlock, the button and the banner. The movement lock is a static flag outside this object, so it
 * is set again at creation, start and finish, and cleared at "GO!" or just before a scene load.
 */
#include "race/RaceManager.h"

#include <algorithm>

#include "ads/AdsController.h"
#include "bikes/BikeVariantRandomizer.h"
#include "bikes/MobileInput.h"
#include "bikes/RiderSkinRandomizer.h"
#include "fx/TireSmoke.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Scenes.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"
#include "profile/GameProgress.h"
#include "profile/GarageSelection.h"
#include "profile/OnlineNames.h"
#include "profile/PlayerProfile.h"
#include "race/RaceIntroCinematic.h"
#include "race/RacePause.h"
#include "race/RaceTimes.h"
#include "race/RaceWarmup.h"

namespace {

void SetMovementLocked(bool locked) { MobileInput::MovementLocked = locked; }

const km::vec4 kGoColour{0.3f, 1.0f, 0.4f, 1.0f};
const km::vec4 kWhite{1, 1, 1, 1};
const km::vec4 kNextRaceColour{0.95f, 0.62f, 0.12f, 1.0f};
const km::vec4 kRaceAgainColour{0.2f, 0.75f, 0.35f, 1.0f};
const km::vec4 kUnlockedColour{1.0f, 0.82f, 0.2f, 1.0f};
const km::vec4 kTryAgainColour{1.0f, 0.55f, 0.25f, 1.0f};
// The final track has no successor, so with 10 levels tracks 1 to 9 can unlock something.
constexpr int kLastTrackThatUnlocks = GameProgress::TotalLevels - 1;

}  // namespace

// --- creation and start ----------------------------------------------------------------

void RaceManager::OnCreate() {
  // Returning before SetScene leaves the first manager registered. When the duplicate is
  // destroyed, OnDestroy compares itself with Instance() and so does not clear that registration
  // either.
  if (RaceManager* other = Instance(); other && other != this) {
    km::Log("RaceManager: a second race manager in the scene removes its own object");
    GetWorld().Destroy(&GetNode());
    return;
  }
  SetScene(this);
  _raceStarted = false;
  SetMovementLocked(true);
  adsController = GetWorld().FindFirst<AdsController>();
}

void RaceManager::OnDestroy() {
  if (Instance() == this) SetScene(nullptr);
}

// The order matters: collecting sets the player that ApplyPlayerBike uses and the names the riders
// race under, and the countdown routine comes last because it writes to the race screens.
void RaceManager::OnStart() {
  uiFont = km::UiFont::Default();  // the built-in UI font, or the fallback when it is missing
  CollectParticipants();
  ApplyPlayerBike();
  BuildUI();
  // The player's own additions over the race screens: the clock and speed, and the pause.
  GetNode().Add<RaceTimes>();
  GetNode().Add<RacePause>();
  SetMovementLocked(true);
  StartRoutine(CountdownRoutine());
}

// Riders whose component is disabled are left out, so they get no name, take no place in the
// ranking and do not count in the total on the finish panel. Each remaining rider gets its lap
// count here, and a TireSmoke only if it has none yet. Names come last because AssignNames needs
// the player to be known.
void RaceManager::CollectParticipants() {
  participants.clear();
  player.Reset();
  for (RaceParticipant* p : GetWorld().FindAll<RaceParticipant>())
    if (p->Enabled()) participants.emplace_back(p);
  for (auto& ref : participants) {
    RaceParticipant* p = ref.Get();
    p->Init(totalLaps);
    if (p->isPlayer) player = p;
    if (!p->GetNode().Get<TireSmoke>()) p->GetNode().Add<TireSmoke>();
    // Computer riders nobody sees are not posed.
    if (!p->isPlayer)
      for (km::Animator* a : p->GetNode().GetAllInChildren<km::Animator>(true))
        a->cullingMode = km::AnimatorCulling::CullUpdateTransforms;
  }
  AssignNames();
}

void RaceManager::AssignNames() {
  if (RaceParticipant* p = player.Get()) p->displayName = PlayerProfile::RaceDisplayName();
  std::vector<RaceParticipant*> others;
  for (auto& ref : participants)
    if (RaceParticipant* p = ref.Get(); p && !p->isPlayer) others.push_back(p);
  // Numbered names go to every computer rider first, so whoever gets no pool name below still has
  // one.
  for (size_t i = 0; i < others.size(); ++i) others[i]->displayName = "Racer" + std::to_string(i + 1);

  std::vector<std::string> names = OnlineNames::Pool();
  Shuffle(names);
  std::vector<int> slots(others.size());
  for (size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<int>(i);
  Shuffle(slots);
  // Shuffled slots make it random which riders get pool names, not just which names are used. With
  // 3 names, 5 riders and slots 4, 0, 2, 1, 3, the names go to riders 4, 0 and 2, while riders 1
  // and 3 stay "Racer2" and "Racer4".
  for (size_t k = 0; k < std::min(names.size(), others.size()); ++k) others[slots[k]]->displayName = names[k];
}

void RaceManager::ApplyPlayerBike() {
  RaceParticipant* p = player.Get();
  // This second search does not test Enabled(), so a player's participant that CollectParticipants
  // skipped can still have its bike dressed.
  if (!p) {
    for (RaceParticipant* candidate : GetWorld().FindAll<RaceParticipant>())
      if (candidate->isPlayer) {
        p = candidate;
        break;
      }
  }
  if (!p) return;
  if (auto* skin = p->GetNode().GetInChildren<RiderSkinRandomizer>(true)) skin->ApplyIndex(0);
  auto* bike = p->GetNode().GetInChildren<BikeVariantRandomizer>(true);
  if (!bike) return;
  if (GarageSelection::HasSelection)
    bike->ApplyConfig(GarageSelection::baseModel, GarageSelection::baseLivery, GarageSelection::wheelModel,
                      GarageSelection::wheelLivery, GarageSelection::knalpotModel,
                      GarageSelection::knalpotLivery, GarageSelection::engineLivery);
  else
    bike->ApplyRandom();
}

// --- countdown ---------------------------------------------------------------------------

km::Routine RaceManager::CountdownRoutine() {
  if (RaceIntroCinematic* intro = introCinematic.Get()) intro->BeginIntro();
  ShowCountdown("3", kWhite);
  // Yielding one frame lets the first countdown text go up before the shader warm-up starts.
  co_await km::NextFrame{};
  WarmupShaders();
  // Each number holds for one second, so a start of 5 puts "GO!" five seconds after the first
  // number. At 0 or below the loop body does not run.
  for (int n = countdownFrom; n >= 1; --n) {
    ShowCountdown(std::to_string(n), kWhite);
    co_await km::WaitSeconds{1.0};
  }
  ShowCountdown("GO!", kGoColour);
  if (RaceIntroCinematic* intro = introCinematic.Get()) intro->EndIntro();
  _raceStarted = true;
  SetMovementLocked(false);
  // The race is already running during this second; only the "GO!" text is still waiting to be
  // hidden.
  co_await km::WaitSeconds{1.0};
  HideCountdown();
}

void RaceManager::WarmupShaders() {
  if (_shadersWarmed) return;
  // The flag is set only on success, so a failed warm-up does not block another call.
  if (WarmSceneShaders()) _shadersWarmed = true;
}

// --- per frame ---------------------------------------------------------------------------

void RaceManager::Tick() {
  // The standings refresh during the countdown too, while the lap and position HUD waits for the
  // start.
  UpdateLeaderboard();
  if (!_raceStarted) return;
  UpdateHud();
  RaceParticipant* p = player.Get();
  if (!finished && p && p->finished) {
    finished = true;
    ShowFinish();
  }
}

void RaceManager::OnParticipantFinished(RaceParticipant* p) {
  // A finish order already handed out is kept, so a repeated call neither renumbers the rider nor
  // uses up a number.
  if (!p || p->finishOrder >= 0) return;
  p->finishOrder = ++finishCounter;
}

// Scores 50, 40, 40 and 30 give places 1, 2, 2 and 4. A null rider gives 0, which is no real
// place.
int RaceManager::ComputePosition(const RaceParticipant* who) const {
  if (!who) return 0;
  float s = who->RankScore();
  int position = 1;
  for (auto& ref : participants) {
    const RaceParticipant* other = ref.Get();
    if (other && other != who && other->RankScore() > s) ++position;
  }
  return position;
}

std::vector<RaceParticipant*> RaceManager::Standings() const {
  // Each score is read once and stored beside its rider, so the sort compares fixed values.
  std::vector<std::pair<float, RaceParticipant*>> scored;
  scored.reserve(participants.size());
  for (auto& ref : participants)
    if (RaceParticipant* p = ref.Get()) scored.emplace_back(p->RankScore(), p);
  std::stable_sort(scored.begin(), scored.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<RaceParticipant*> sorted;
  sorted.reserve(scored.size());
  for (auto& entry : scored) sorted.push_back(entry.second);
  return sorted;
}

// --- finish ------------------------------------------------------------------------------

void RaceManager::ShowFinish() {
  int pos = ComputePosition(player.Get());
  std::vector<RaceParticipant*> sorted = Standings();
  if (km::UiText* text = finishText.Get())
    text->text = "<b>FINISH!</b>\n\nYou finished " + std::to_string(pos) + " / " + std::to_string(participants.size());
  if (!standingsBuilt) {
    BuildStandingsScroll();
    standingsBuilt = true;
  }
  PopulateStandings(sorted);
  ConfigureFinishButtons(pos);
  if (km::Node* panel = finishPanel.Get()) panel->SetActive(true);
  RevealPlayersFinishRow();
  if (RaceTimes* times = GetNode().Get<RaceTimes>()) times->OnFinishShown(sorted);
  SetMovementLocked(true);
  if (AdsController* ads = adsController.Get()) ads->GameOver();
}

void RaceManager::ConfigureFinishButtons(int pos) {
  int t = GameProgress::LevelFromScene(GetWorld().ActiveSceneName());
  OnlineNames::LogEvent("race_finish", "position", pos);
  km::UiButton* button = restartBtn.Get();
  // Old listeners go first, so a click runs only the action chosen below.
  if (button) button->RemoveAllClickListeners();

  // A good place on the last track, or in a scene that is not a numbered track, unlocks nothing:
  // the button then offers the same race again and the banner is disabled.
  bool unlocks = pos <= GameProgress::TopRankToUnlock && t >= 1 && t <= kLastTrackThatUnlocks;
  bool canUnlock = t >= 1 && t <= kLastTrackThatUnlocks;
  if (unlocks) {
    GameProgress::UnlockUpTo(t + 1);
    OnlineNames::PushProfile();
  }
  if (km::UiText* label = restartLabel.Get()) label->text = unlocks ? "NEXT RACE" : "RACE AGAIN";
  if (km::UiImage* image = restartImg.Get()) image->colour = unlocks ? kNextRaceColour : kRaceAgainColour;
  if (button) {
    km::Ref<RaceManager> self(this);
    button->AddClickListener([self, unlocks] {
      if (RaceManager* m = self.Get()) unlocks ? m->NextRace() : m->Restart();
    });
  }
  if (km::UiText* banner = unlockBanner.Get()) {
    banner->SetEnabled(canUnlock);
    if (unlocks) {
      banner->text = "\u2605  TRACK " + std::to_string(t + 1) + " UNLOCKED!  \u2605";
      banner->colour = kUnlockedColour;
    } else if (canUnlock) {
      banner->text = "Finish TOP " + std::to_string(GameProgress::TopRankToUnlock) + " to unlock the next track!";
      banner->colour = kTryAgainColour;
    }
  }
}

// --- leaving -----------------------------------------------------------------------------

// Each way out releases the movement lock only when a scene will really load: a way that leads
// nowhere logs why, and the bike stays held behind the finish panel.
void RaceManager::Restart() { LeaveThroughLoading(GetWorld().ActiveSceneName()); }

void RaceManager::NextRace() {
  const std::string& scene = GetWorld().ActiveSceneName();
  int t = GameProgress::LevelFromScene(scene);
  // Level 0 leads on to track 1; the last track or a negative level replays the current scene.
  LeaveThroughLoading(t >= 0 && t <= kLastTrackThatUnlocks ? GameProgress::SceneForLevel(t + 1) : scene);
}

void RaceManager::GoToGarage() {
  // Returning without a load also matters to RacePause::Leave, which pauses the race again when no
  // load is pending.
  if (!km::Scenes::Has(kGarageScene)) {
    km::Log("race: the garage is not in this build; staying on the finish panel");
    return;
  }
  SetMovementLocked(false);
  GetWorld().LoadScene(kGarageScene);
}

void RaceManager::LeaveThroughLoading(const std::string& raceScene) {
  // Calling an empty std::function throws, so canEnter is tested before use. Only canEnter is
  // tested, so enter must be connected along with it.
  if (!entrance.canEnter || !entrance.canEnter(raceScene)) {
    km::Log(km::Str("race: neither \"", raceScene, "\" nor the garage is in this build; staying on the finish panel"));
    return;
  }
  SetMovementLocked(false);
  entrance.enter(raceScene);
}
